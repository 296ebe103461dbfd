#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// The one region question the catalogue and the configuration generator ask.
namespace RegionQuestion {

// True when the locale's language code, the detected country or the account's region
// tag is "CN"; false on any error (no account controller yet, say).
QCoro::Task<bool> isFromCN();
// Stands in for the system's locale; empty: the system's.
void setLocaleNameForTesting(const QString &name);

} // namespace RegionQuestion
