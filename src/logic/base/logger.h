#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcOrvane)

// The one app-wide logger. Entries reach the console only in development builds;
// a release build disables the category, so nothing is formatted or written.
// Never pass a session token, password digest or device identifier to it.
class Logger {
public:
    void debug(const QString &text) const;
    void info(const QString &text) const;
    void warning(const QString &text) const;
    void error(const QString &text) const;
};

inline const Logger logger;
