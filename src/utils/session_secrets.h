#pragma once

#include <QString>

#include <optional>
#include <qcoro/qcorotask.h>

// Where the session token and the device identifier rest: the operating system's
// secret store when one answers, otherwise the owner-only preferences file (the
// callers keep them there; a warning is logged once per process). The preferences
// file holds no copy while the secret store works.
class SessionSecrets {
public:
    static inline const QString deviceIdKey = QStringLiteral("glimmer_uuid");
    static inline const QString tokenKey = QStringLiteral("session_token");

    // True when the secret store kept the value; false means the caller keeps it in
    // the preferences file instead.
    static QCoro::Task<bool> store(QString key, QString value);

    // The value from the secret store; nothing when it holds none or did not answer.
    static QCoro::Task<std::optional<QString>> load(QString key);

    // Removes both secrets from the secret store (started, not awaited; the store runs
    // its calls in order, so a later store() lands after the removal) and counts one
    // more clean-up, which tells memory copies to drop what they hold.
    static void eraseAll();

    // Grows by one with every eraseAll().
    static quint64 epoch();

    // Logs the fallback warning the first time it is needed in this process.
    static void warnFallback();

    // Forgets that the warning was given (tests only).
    static void resetForTesting();
};
