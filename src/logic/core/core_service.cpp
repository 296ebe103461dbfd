// The one place that decides which core the program runs: the desktop core service.
#include "logic/core/core_service.h"

#include "logic/core/singbox_service_pc.h"

CoreService *CoreService::create(QObject *parent) { return SingBoxServicePc::create(parent); }
