/*
 * Creates the desktop service, whose initialisation completes at once and whose status stream is
 * null.
 */
#include "service/singbox_service_pc.h"

CoreService *CoreService::create(QObject *parent) { return new SingBoxServicePc(parent); }

QCoro::Task<void> SingBoxServicePc::waitForInit() { co_return; }

ConnectionStatusStream *SingBoxServicePc::watchConnectionStatus() { return nullptr; }
