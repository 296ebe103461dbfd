// Every suite runs through the test launcher: this one checks that the world it gets
// cannot reach a real installation's preferences, secrets or single-instance guard,
// nor the screen of the desktop it was started from.
#include "logic/prefs/sp_util.h"
#include "logic/platform/secure_storage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

class IsolationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void foldersAreTheTestsOwn();
    void noSecretStoreIsReachable();
    void noScreenOfTheDesktop();
};

void IsolationTest::foldersAreTheTestsOwn()
{
    const QString world = qEnvironmentVariable("ORVANE_TEST_WORLD");
    QVERIFY2(!world.isEmpty(), "not started through the test launcher");
    const passwd *account = ::getpwuid(::getuid());
    QVERIFY(account);
    QVERIFY(QDir::homePath() != QDir(QString::fromLocal8Bit(account->pw_dir)).absolutePath());

    const auto inWorld = [&world](const QString &path) { return QDir(path).absolutePath().startsWith(world + '/'); };
    QVERIFY(inWorld(QDir::homePath()));
    QVERIFY(inWorld(QDir::tempPath()));
    for (auto location : {QStandardPaths::AppDataLocation, QStandardPaths::ConfigLocation,
                          QStandardPaths::CacheLocation, QStandardPaths::RuntimeLocation})
        QVERIFY2(inWorld(QStandardPaths::writableLocation(location)),
                 qPrintable(QStandardPaths::writableLocation(location)));
    QVERIFY(inWorld(SpUtil::storePath()));
}

void IsolationTest::noSecretStoreIsReachable()
{
    const auto answer = QCoro::waitFor(SecureStorage::platformDefault()->read(QStringLiteral("glimmer_uuid")));
    QCOMPARE(answer.status, SecureStorage::Status::Unavailable);
}

// The desktop's variables are set for this suite (see tests/harness/CMakeLists.txt):
// the launcher must have taken them away, and a suite drawing through X must be on an
// X server the launcher started for it alone.
void IsolationTest::noScreenOfTheDesktop()
{
    for (const char *name : {"WAYLAND_DISPLAY", "XAUTHORITY", "AT_SPI_BUS_ADDRESS"})
        QVERIFY2(!qEnvironmentVariableIsSet(name), name);
    const QString display = qEnvironmentVariable("DISPLAY");
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb")) {
        QVERIFY2(display.isEmpty(), qPrintable(display));
        return;
    }
    QVERIFY(display.startsWith(QLatin1Char(':')));
    // The display's socket belongs to an Xvfb that the launcher (this process's parent)
    // started.
    const QByteArray socketPath = "/tmp/.X11-unix/X" + display.mid(1).section(QLatin1Char('.'), 0, 0).toLatin1();
    QSet<QByteArray> inodes; // of the sockets listening at that path
    QFile table(QStringLiteral("/proc/net/unix"));
    QVERIFY(table.open(QIODevice::ReadOnly));
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 8 && (fields[7] == socketPath || fields[7] == '@' + socketPath))
            inodes.insert(fields[6]);
    }
    QVERIFY2(!inodes.isEmpty(), socketPath.constData());
    bool found = false;
    const QString parent = QString::number(::getppid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = stat.readAll().split(' ');
        if (fields.size() < 4 || fields[1] != "(Xvfb)" || fields[3] != parent.toLatin1())
            continue;
        const QString fds = QStringLiteral("/proc/%1/fd/").arg(pid);
        for (const QString &fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            char target[64] = {};
            const ssize_t size = ::readlink(QFile::encodeName(fds + fd).constData(), target, sizeof target - 1);
            const QByteArray link(target, size > 0 ? size : 0); // "socket:[inode]"
            if (link.startsWith("socket:[") && inodes.contains(link.mid(8).chopped(1)))
                found = true;
        }
    }
    QVERIFY2(found, qPrintable(display + QStringLiteral(" is not served by an X server of this suite's own")));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    IsolationTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_isolation.moc"
