// The diagnostics log: levels, redaction, rotation into a fixed number of files, lines
// from many threads, the last lines read back, and a folder that cannot be written.
#include "logic/base/log_file.h"
#include "logic/base/logger.h"
#include "logic/base/redact.h"
#include "logic/connection/diagnostics_summary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <vector>

namespace {

QString read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList logFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("orvane.log*")}, QDir::Files, QDir::Name);
}

} // namespace

class LogFileTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    QString _folder;

    void install(qint64 maxBytes = 1024 * 1024, int files = 3, QtMsgType minimum = QtInfoMsg)
    {
        LogFile::Options options;
        options.folder = _folder;
        options.maxBytes = maxBytes;
        options.files = files;
        options.minimum = minimum;
        QVERIFY(LogFile::install(options));
    }

private Q_SLOTS:
    void init()
    {
        _folder = _dir.filePath(QStringLiteral("state/Orvane"));
        QDir(_folder).removeRecursively();
    }
    void cleanup() { LogFile::uninstall(); }

    // Info and above by default; debug only where asked for. The file is the owner's.
    void levels()
    {
        install();
        qDebug("a debug line");
        logger.info(QStringLiteral("an info line"));
        qWarning("a warning line");
        const QString text = read(LogFile::currentPath());
        QVERIFY(!text.contains(QStringLiteral("a debug line")));
        QVERIFY(text.contains(QStringLiteral(" INFO orvane: an info line\n")));
        QVERIFY(text.contains(QStringLiteral(" WARN default: a warning line\n")));
        QCOMPARE(QFile::permissions(LogFile::currentPath()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        LogFile::uninstall();

        install(1024 * 1024, 3, QtDebugMsg);
        qDebug("now a debug line");
        QVERIFY(read(LogFile::currentPath()).contains(QStringLiteral("now a debug line")));
    }

    // A remembered secret never reaches the file, even from a line that forgot it; a
    // line of several lines stays one entry.
    void secretsAreMasked()
    {
        install();
        const QString token = QStringLiteral("tok-5f8a1c2e9d7b");
        Redact::addSecret(token);
        qWarning("answer: {\"token\":\"%s\"}\nsecond line", qPrintable(token));
        const QString text = read(LogFile::currentPath());
        QVERIFY(!text.contains(token));
        QVERIFY(text.contains(QStringLiteral("answer: {\"token\":\"***\"}\n    second line\n")));
    }

    // Past its limit the file becomes ".1", ".1" becomes ".2", and the oldest goes: never
    // more than the count, none bigger than the limit, the newest line in the current one.
    void rotation()
    {
        install(600, 3);
        for (int i = 0; i < 200; ++i)
            logger.info(QStringLiteral("line %1").arg(i, 4, 10, QLatin1Char('0')));
        QCOMPARE(logFiles(_folder), (QStringList{"orvane.log", "orvane.log.1", "orvane.log.2"}));
        for (const QString &name : logFiles(_folder)) {
            const QFileInfo file(_folder + QLatin1Char('/') + name);
            QVERIFY2(file.size() <= 600, qPrintable(name));
            QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        }
        QVERIFY(read(LogFile::currentPath()).contains(QStringLiteral("line 0199")));
        QVERIFY(!read(_folder + QStringLiteral("/orvane.log.2")).contains(QStringLiteral("line 0000")));
        // The last lines read across the files, oldest first.
        const QStringList last = LogFile::lastLines(15);
        QCOMPARE(last.size(), 15);
        QVERIFY(last.first().endsWith(QStringLiteral("line 0185")));
        QVERIFY(last.last().endsWith(QStringLiteral("line 0199")));
    }

    // Lines from several threads at once: none lost, none torn.
    void manyThreads()
    {
        install();
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back(QThread::create([t] {
                for (int i = 0; i < 500; ++i)
                    logger.info(QStringLiteral("thread %1 line %2 end").arg(t).arg(i));
            }));
            threads.back()->start();
        }
        for (auto &thread : threads)
            QVERIFY(thread->wait(30000));
        const QStringList lines = read(LogFile::currentPath()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2000);
        for (const QString &line : lines)
            QVERIFY2(line.contains(QStringLiteral(" INFO orvane: thread ")) && line.endsWith(QStringLiteral(" end")),
                     qPrintable(line));
    }

    // A folder that cannot be made: told, and the program logs on as before.
    void unwritableFolder()
    {
        QFile blocker(_dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        LogFile::Options options;
        options.folder = blocker.fileName() + QStringLiteral("/Orvane");
        QVERIFY(!LogFile::install(options));
        logger.info(QStringLiteral("still fine"));
    }

    // The summary tells versions, platform, state and settings, with the log's last
    // lines, and masks what the log masks.
    void summary()
    {
        install();
        const QString secret = QStringLiteral("device-3c9e77a1b2");
        Redact::addSecret(secret);
        logger.info(QStringLiteral("the last thing that happened to ") + secret);
        const QString text = DiagnosticsSummary::text();
        for (const char *part : {"Orvane ", "Platform: ", "Connection: ", "Settings: ", "Log folder: ", "Last log lines:",
                                 "the last thing that happened"})
            QVERIFY2(text.contains(QString::fromUtf8(part)), part);
        QVERIFY(!text.contains(secret));
    }
};

QTEST_GUILESS_MAIN(LogFileTest)
#include "test_log_file.moc"
