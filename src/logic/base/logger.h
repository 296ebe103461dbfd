#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcOrvane)

// The one app-wide logger. Development builds log from debug up, to the console and
// the diagnostics log (LogFile); release builds from info up, to the log file only.
// Never pass a session token, password digest or device identifier to it (the log
// file masks the remembered ones again, as a second guard).
class Logger {
public:
    void debug(const QString &text) const;
    void info(const QString &text) const;
    void warning(const QString &text) const;
    void error(const QString &text) const;
};

inline const Logger logger;
