// The secret store as the platform gives it. Run twice by CTest: inside a private
// D-Bus session with an unlocked keyring (ORVANE_EXPECT_SECRET_STORE=1), and with no
// session bus at all (=0), where the session falls back to the preferences file.
#include "client_world.h"
#include "fake_backend.h"

#include <QUuid>

using Json = nlohmann::ordered_json;

namespace {

// What rests where at the moment a log-out stops the core.
struct StopLook {
    bool done = false;
    SecureStorage::Status idStatus{}, tokenStatus{};
    QString idCopy = QStringLiteral("unset"), record = QStringLiteral("unset");
};

QCoro::Task<void> lookAtStop(StopLook *look)
{
    SecureStorage *store = SecureStorage::platformDefault();
    const auto id = co_await store->read(SessionSecrets::deviceIdKey);
    const auto token = co_await store->read(SessionSecrets::tokenKey);
    look->idStatus = id.status;
    look->tokenStatus = token.status;
    look->idCopy = SpUtil::getData<QString>(QStringLiteral("glimmer_uuid"));
    look->record = SpUtil::getData<QString>(QStringLiteral("token_info"));
    look->done = true;
}

} // namespace

class TestBackendKeychain : public QObject {
    Q_OBJECT
private:
    bool expectStore = false;
    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<ClientWorld> world;

    SecureStorage *platform() { return SecureStorage::platformDefault(); }

private Q_SLOTS:
    void initTestCase()
    {
        expectStore = qEnvironmentVariableIntValue("ORVANE_EXPECT_SECRET_STORE") == 1;
    }

    void init()
    {
        backend = std::make_unique<FakeBackend>();
        world = std::make_unique<ClientWorld>(backend->apiBase(), false);
        ServiceRegistry::put<SecureStorage>(nullptr); // the real one
        Timeouts::current().secretStoreAnswer = std::chrono::milliseconds(20000);
    }

    void cleanup()
    {
        world.reset();
        backend.reset();
    }

    void roundTrip()
    {
        const QString key = QStringLiteral("orvane-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const auto written = await(platform()->write(key, QStringLiteral("value-1")));
        if (!expectStore) {
            QCOMPARE(written, SecureStorage::Status::Unavailable);
            QCOMPARE(await(platform()->read(key)).status, SecureStorage::Status::Unavailable);
            return;
        }
        QCOMPARE(written, SecureStorage::Status::Ok);
        const auto read = await(platform()->read(key));
        QCOMPARE(read.status, SecureStorage::Status::Ok);
        QCOMPARE(read.value, QStringLiteral("value-1"));
        QCOMPARE(await(platform()->remove(key)), SecureStorage::Status::Ok);
        QCOMPARE(await(platform()->read(key)).status, SecureStorage::Status::NotFound);
        QCOMPARE(await(platform()->remove(key)), SecureStorage::Status::Ok); // nothing left: still fine
    }

    void sessionRestsInTheSecretStore()
    {
        LogRecorder capture;
        capture.start();
        auto *controller = world->makeController();
        await(controller->init());
        QTRY_VERIFY_WITH_TIMEOUT(controller->isLogin() && controller->hasUserInfo(), 20000);
        SETTLE();
        const QString id = DeviceUtil::getDeviceIdFromCache();
        const QString token = controller->authorization();
        QVERIFY(!id.isEmpty());
        QVERIFY(!token.isEmpty());

        const Json stored = Json::parse(SpUtil::getData<QString>(QStringLiteral("token_info")).toStdString());
        const int warnings = capture.lines().filter(QStringLiteral("no secret store answered")).size();
        if (expectStore) {
            QVERIFY(!stored.contains("token"));
            QCOMPARE(SpUtil::getData<QString>(QStringLiteral("glimmer_uuid")), QString());
            QCOMPARE(await(platform()->read(SessionSecrets::deviceIdKey)).value, id);
            QCOMPARE(await(platform()->read(SessionSecrets::tokenKey)).value, token);
            QCOMPARE(warnings, 0);
        } else {
            QCOMPARE(QString::fromStdString(stored.value("token", "")), token);
            QCOMPARE(SpUtil::getData<QString>(QStringLiteral("glimmer_uuid")), id);
            QCOMPARE(warnings, 1); // once, however often the store was asked
        }

        // The next start finds the same session and identifier.
        DeviceUtil::resetForTesting();
        auto *again = world->makeController();
        await(again->init());
        QVERIFY(again->isLogin());
        QCOMPARE(again->authorization(), token);
        QCOMPARE(DeviceUtil::getDeviceIdFromCache(), id);

        // Log-out clears them wherever they are: look while the core would be stopped,
        // between the clean-up and the device login that follows it.
        StopLook look;
        again->stopCoreHook = [&look] { return lookAtStop(&look); };
        await(again->resetLogin());
        QTRY_VERIFY_WITH_TIMEOUT(look.done, 20000);
        const auto expected = expectStore ? SecureStorage::Status::NotFound : SecureStorage::Status::Unavailable;
        QCOMPARE(look.idStatus, expected);
        QCOMPARE(look.tokenStatus, expected);
        QCOMPARE(look.idCopy, QString());
        QCOMPARE(look.record, QString());

        QTRY_VERIFY_WITH_TIMEOUT(again->isLogin(), 20000); // the device login that follows
        QVERIFY(DeviceUtil::getDeviceIdFromCache() != id);
        SETTLE();
    }
};

QTEST_GUILESS_MAIN(TestBackendKeychain)
#include "test_secret_store.moc"
