#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The diagnostics log: the program's log lines and the toolkit's own messages,
// appended to "orvane.log" in a folder of the user's, from any thread. Each line
// passes through the redaction the console uses (no remembered secret reaches the
// file). When the file would grow past its limit it becomes "orvane.log.1" (and that
// one ".2", and so on); the oldest beyond the count is deleted.
class LogFile {
public:
    struct Options {
        QString folder;
        qint64 maxBytes = 1024 * 1024;
        int files = 3; // the current one and two older
        QtMsgType minimum = QtInfoMsg; // lower levels are not written
        bool console = false;          // also hand each message to the previous handler
    };

    // Takes over the toolkit's message handler. A folder that cannot be made leaves
    // the console as it was and returns false.
    static bool install(const Options &options);
    // Gives the previous handler back and closes the file.
    static void uninstall();

    static QString folder();
    static QString currentPath();
    // The last `count` lines written (the current file, then the one before it).
    static QStringList lastLines(int count);

    // The line as written: time, level, category, text.
    static QString format(QtMsgType type, const char *category, const QString &text);
};
