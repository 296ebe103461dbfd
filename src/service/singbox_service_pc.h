#pragma once

#include "service/core_service.h"

// Desktop core service. For now it only ends its initialisation; loading and
// driving the native core arrive with the core binding.
class SingBoxServicePc : public CoreService {
    Q_OBJECT
public:
    using CoreService::CoreService;

    QCoro::Task<void> waitForInit() override;
    ConnectionStatusStream *watchConnectionStatus() override;
};
