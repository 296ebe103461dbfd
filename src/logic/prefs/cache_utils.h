#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// Named operations on the preferences keys of the node choice, the generated
// configuration and the log-out clean-up.
class CacheUtils {
public:
    // `entry`: display name, outbound tag and shown delay joined by ",".
    static QCoro::Task<void> setCurrentProxy(QString entry);
    static QCoro::Task<void> setCurrentProxyName(QString tag);
    static QString getCurrentProxyName();
    static QCoro::Task<bool> setCurrentConfig(QString json);
    // Removes the session keys, then clears the whole store; returns at once.
    static void clean();
};
