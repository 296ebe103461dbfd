#pragma once

#include <QStringList>

#include <qcoro/qcorotask.h>

namespace MaintenanceNotices {

// The maintenance notices the service publishes in its remote configuration, in order;
// none when the configuration cannot be read.
QCoro::Task<QStringList> fetch();

} // namespace MaintenanceNotices
