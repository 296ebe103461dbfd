#pragma once

#include "component/sp_util.h"
#include "utils/timeouts.h"

#include <QTemporaryDir>

// A fresh preferences store in a temporary folder for each test, and time limits
// shortened so tests never wait for the product's real ones.
struct FreshStore {
    QTemporaryDir dir;
    FreshStore()
    {
        SpUtil::setStorePath(dir.filePath(QStringLiteral("prefs/preferences.json")));
        SpUtil::resetForTesting();
    }
    ~FreshStore() { SpUtil::resetForTesting(); }
    QString path() const { return dir.filePath(QStringLiteral("prefs/preferences.json")); }
};

inline void useShortTimeouts()
{
    using ms = std::chrono::milliseconds;
    Timeouts &t = Timeouts::current();
    t.netListenDelay = ms(40);
    t.netLoginEventDelay = ms(40);
    t.coreInitSettle = ms(1);
    t.toastDuration = ms(60);
}
