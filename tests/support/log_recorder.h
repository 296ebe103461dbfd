#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QMutex>
#include <QStringList>

// Records every log line of the process as "level: text" once started, debug lines of
// the client included, and passes each on to the handler before it (QtTest's, which
// prints it). Start it inside a test function or in initTestCase, after QtTest has put
// its own handler in place. One store for the process.
class LogRecorder {
public:
    LogRecorder() = default;
    LogRecorder(const LogRecorder &) = delete;
    LogRecorder &operator=(const LogRecorder &) = delete;
    ~LogRecorder()
    {
        if (_started)
            qInstallMessageHandler(previous());
    }

    void start()
    {
        if (_started)
            return;
        _started = true;
        clear();
        QLoggingCategory::setFilterRules(QStringLiteral("orvane.debug=true"));
        previous() = qInstallMessageHandler(&LogRecorder::handle);
    }

    static QStringList lines()
    {
        QMutexLocker locker(&lock());
        return store();
    }
    static bool contains(const QString &line) { return lines().contains(line); }
    static bool containsPrefix(const QString &prefix)
    {
        for (const QString &l : lines()) {
            if (l.startsWith(prefix))
                return true;
        }
        return false;
    }
    static void clear()
    {
        QMutexLocker locker(&lock());
        store().clear();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        static const char *const names[] = {"debug", "warning", "error", "fatal", "info"};
        {
            QMutexLocker locker(&lock());
            store() << QString::fromLatin1(names[type]) + QStringLiteral(": ") + message;
        }
        if (previous())
            previous()(type, context, message);
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static QMutex &lock()
    {
        static QMutex m;
        return m;
    }
    static QStringList &store()
    {
        static QStringList lines;
        return lines;
    }

    bool _started = false;
};
