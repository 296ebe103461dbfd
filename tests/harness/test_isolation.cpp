// Every suite runs through the test launcher: this one checks that the world it gets
// cannot reach a real installation's preferences, secrets or single-instance guard.
#include "component/sp_util.h"
#include "platform/secure_storage.h"

#include <QCoreApplication>
#include <QDir>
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

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    IsolationTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_isolation.moc"
