#include "account_flows.h"

#include "logic/backend/api.h"
#include "client_world.h"
#include "logic/model/event.h"
#include "logic/translation/all_translations.h"
#include "logic/prefs/cache_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

using Json = nlohmann::ordered_json;

namespace {

const QRegularExpression uuidV4(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
const QString forcedDefault = QStringLiteral("您好，登录设备超出指定数量，该设备已被强制下线");

// Events published on the bus, by name, in arrival order.
struct EventLog {
    QObject context;
    QStringList names;
    QStringList tips;

    explicit EventLog(GlobalService *global)
    {
        global->eventBus.subscribe<LoginEvent>(&context, [this](const LoginEvent &e) {
            names << QStringLiteral("LoginEvent:") + e.action;
        });
        global->eventBus.subscribe<UpdateUserInfoEvent>(&context, [this](const UpdateUserInfoEvent &) {
            names << QStringLiteral("UpdateUserInfoEvent");
        });
        global->eventBus.subscribe<TipsInfoEvent>(&context, [this](const TipsInfoEvent &e) { tips << e.tipText; });
    }
};

std::vector<RecordedRequest> deviceLogins(const BackendPeer &peer)
{
    std::vector<RecordedRequest> out;
    for (auto &r : peer.requestsTo("/v1/login")) {
        if (r.json().value("account_type", "") == "APPLE_UID")
            out.push_back(r);
    }
    return out;
}

Json storedSession() { return Json::parse(SpUtil::getData<QString>(QStringLiteral("token_info")).toStdString(), nullptr, false); }

} // namespace

AccountFlows::AccountFlows(PeerFactory factory) : _factory(std::move(factory)) {}
AccountFlows::~AccountFlows() = default;

void AccountFlows::init() { _peer = _factory(); }

void AccountFlows::cleanup()
{
    _world.reset();
    _peer.reset();
}

void AccountFlows::startWorld(bool secretStore)
{
    _world = std::make_unique<ClientWorld>(_peer->apiBase(), secretStore);
}

void AccountFlows::startDeviceSession()
{
    auto *controller = _world->makeController();
    await(controller->init());
    QTRY_VERIFY_WITH_TIMEOUT(controller->isLogin() && controller->hasUserInfo(), 10000);
}

void AccountFlows::firstStartWithoutData_data()
{
    QTest::addColumn<bool>("secretStore");
    QTest::newRow("secret store") << true;
    QTest::newRow("no secret store") << false;
}

void AccountFlows::firstStartWithoutData()
{
    QFETCH(bool, secretStore);
    startWorld(secretStore);

    // A request before anything exists carries an empty identifier (and makes one).
    await(CommonRequest::getVersion());
    auto *controller = _world->makeController();
    await(controller->init());
    QTRY_VERIFY_WITH_TIMEOUT(controller->isLogin() && controller->hasUserInfo(), 10000);

    const auto journal = _peer->journal();
    QVERIFY(journal.size() >= 4);
    // No identifier went out (the header's presence with an empty value is checked on the
    // wire in backend_http: HTTP servers' parsers may drop empty header lines).
    QCOMPARE(journal[0].header("X-Device-Id"), std::string());

    // The device login: a log-out first, then the identifier as name and credential.
    const auto logins = deviceLogins(*_peer);
    QCOMPARE(logins.size(), 1u);
    const Json body = logins[0].json();
    const QString id = QString::fromStdString(body.value("account", ""));
    QVERIFY2(uuidV4.match(id).hasMatch(), qPrintable(id));
    QCOMPARE(body.value("account_key", ""), id.toStdString());
    QCOMPARE(body.value("device_id", ""), id.toStdString());
    QCOMPARE(body.value("platform", ""), std::string("Windows"));
    QCOMPARE(journal[1].path, std::string("/v1/auth/logout/1"));
    QCOMPARE(journal[2].path, std::string("/v1/login"));

    // One identifier only: the header's background generation and the login share it.
    for (std::size_t i = 1; i < journal.size(); ++i)
        QCOMPARE(journal[i].header("X-Device-Id"), id.toStdString());

    // The session as stored.
    QVERIFY(controller->isLoginUid());
    const Json stored = storedSession();
    QVERIFY(stored.is_object());
    QCOMPARE(stored.value("is_login_uid", false), true);
    std::vector<std::string> keys;
    for (auto it = stored.begin(); it != stored.end(); ++it)
        keys.push_back(it.key());
    std::vector<std::string> expectedKeys = {"id", "nickname", "account", "is_vip", "expiration_at", "status",
                                             "create_at", "token", "is_login_uid", "device_count"};
    if (secretStore) {
        // The token and the identifier rest in the secret store; the file has no copy.
        expectedKeys.erase(expectedKeys.begin() + 7);
        auto &entries = FakeSecureStorage::instance().entries;
        QCOMPARE(entries[SessionSecrets::tokenKey], controller->authorization());
        QCOMPARE(entries[SessionSecrets::deviceIdKey], id);
        QCOMPARE(SpUtil::getData<QString>(QStringLiteral("glimmer_uuid")), QString());
    } else {
        QCOMPARE(QString::fromStdString(stored.value("token", "")), controller->authorization());
        QCOMPARE(SpUtil::getData<QString>(QStringLiteral("glimmer_uuid")), id);
    }
    QCOMPARE(keys, expectedKeys);
    QVERIFY(SpUtil::getData<bool>(QStringLiteral("isLogin"), false));

    // The next start restores the session without a new login.
    _peer->clearJournal();
    DeviceUtil::resetForTesting();
    auto *again = _world->makeController();
    await(again->init());
    QVERIFY(again->isLogin());
    QVERIFY(again->isLoginUid());
    QVERIFY(again->hasUserInfo());
    QCOMPARE(DeviceUtil::getDeviceIdFromCache(), id);
    SETTLE();
    QCOMPARE(deviceLogins(*_peer).size(), 0u);
}

void AccountFlows::deviceLoginAnswers_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("session");
    QTest::newRow("0") << 0 << true;
    QTest::newRow("1503 like 0") << 1503 << true;
    QTest::newRow("refused") << 1001 << false;
}

void AccountFlows::deviceLoginAnswers()
{
    QFETCH(int, code);
    QFETCH(bool, session);
    startWorld(false);
    QString known;
    if (code == BaseResponse::deviceLoginAccepted) {
        // A device that signed in before and lost its session: the backend knows its identifier.
        known = QUuid::createUuid().toString(QUuid::WithoutBraces);
        await(SpUtil::setData(QStringLiteral("glimmer_uuid"), known));
        _peer->addDeviceAccount(known.toStdString());
    } else if (code != BaseResponse::success) {
        _peer->forceCode("/v1/login", code, std::nullopt, 1);
    }
    auto *controller = _world->makeController();
    await(controller->init());
    QTRY_COMPARE_WITH_TIMEOUT(deviceLogins(*_peer).size(), 1u, 10000);
    if (!known.isEmpty())
        QCOMPARE(deviceLogins(*_peer)[0].json().value("account", ""), known.toStdString());
    if (session) {
        QTRY_VERIFY_WITH_TIMEOUT(controller->isLogin(), 10000);
        QVERIFY(controller->isLoginUid());
        QCOMPARE(storedSession().value("is_login_uid", false), true);
    } else {
        SETTLE();
        QVERIFY(!controller->isLogin());
        QCOMPARE(SpUtil::getData<QString>(QStringLiteral("token_info")), QString());
        QCOMPARE(controller->authorization(), QString());
    }
}

void AccountFlows::storedSessionWithoutToken_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("no token") << R"({"id":"1","nickname":"n","account":"a","is_login_uid":false})";
    QTest::newRow("empty token") << R"({"id":"1","token":""})";
    QTest::newRow("token not text") << R"({"token":{"x":1}})";
    QTest::newRow("not JSON") << "{broken";
    QTest::newRow("a list") << R"(["token"])";
}

void AccountFlows::storedSessionWithoutToken()
{
    QFETCH(QString, stored);
    startWorld(false);
    await(SpUtil::setData(QStringLiteral("token_info"), stored));
    auto *controller = _world->makeController();
    await(controller->init());
    QVERIFY(!controller->isLogin() || controller->isLoginUid()); // no session of its own
    QTRY_VERIFY_WITH_TIMEOUT(controller->isLogin(), 10000);     // the device login's
    QCOMPARE(deviceLogins(*_peer).size(), 1u);
    QVERIFY(controller->isLoginUid());
}

void AccountFlows::storedSessionWithToken()
{
    startWorld(false);
    // A token the backend no longer accepts: the session stays, the user record is empty,
    // and no device login replaces it.
    await(SpUtil::setData(QStringLiteral("token_info"),
                          QStringLiteral(R"({"id":"9","nickname":"","account":"a@b.c","token":"stale-token-0001","is_login_uid":false})")));
    auto *controller = _world->makeController();
    await(controller->init());
    QVERIFY(controller->isLogin());
    QVERIFY(!controller->isLoginUid());
    QCOMPARE(controller->authorization(), QStringLiteral("stale-token-0001"));
    QCOMPARE(controller->loginInfo().account, QStringLiteral("a@b.c"));
    const auto fetches = _peer->requestsTo("/v1/auth/user");
    QCOMPARE(fetches.size(), 1u);
    QCOMPARE(fetches[0].header("Authorization"), std::string("stale-token-0001"));
    QVERIFY(!controller->hasUserInfo());
    SETTLE();
    QCOMPARE(deviceLogins(*_peer).size(), 0u);
}

void AccountFlows::userInfoCachedUnlessForced()
{
    startWorld(false);
    startDeviceSession();
    auto *controller = _world->controller;
    const auto fetches = [this] { return _peer->requestsTo("/v1/auth/user").size(); };
    const auto before = fetches();

    const UserInfo first = await(controller->getUserInfo());
    await(controller->getUserInfo());
    QCOMPARE(fetches(), before);
    QVERIFY(first.isHeld());

    await(controller->getUserInfo(true));
    await(controller->getUserInfo(true));
    QCOMPARE(fetches(), before + 2);

    // 1400 empties the record (the session stays), after which every call asks again.
    _peer->forceCode("/v1/auth/user", 1400, std::string("请先登录"), 1);
    await(controller->getUserInfo(true));
    QVERIFY(!controller->hasUserInfo());
    QVERIFY(controller->isLogin());
    const UserInfo refetched = await(controller->getUserInfo());
    QCOMPARE(fetches(), before + 4);
    QVERIFY(refetched.isHeld());

    // Any other failure leaves the record as it was.
    _peer->forceCode("/v1/auth/user", 1001, std::string("busy"), 1);
    await(controller->getUserInfo(true));
    QVERIFY(controller->hasUserInfo());
}

void AccountFlows::forcedLogout_data()
{
    // How the 1507 answers come about: forced on a path, with or without a message, or
    // for real, by the account signing in from more devices than it may have.
    QTest::addColumn<bool>("newerDevices");
    QTest::addColumn<bool>("withMessage");
    QTest::newRow("with message") << false << true;
    QTest::newRow("without message") << false << false;
    QTest::newRow("pushed out by newer devices") << true << true;
}

void AccountFlows::forcedLogout()
{
    QFETCH(bool, newerDevices);
    QFETCH(bool, withMessage);
    startWorld(false);
    startDeviceSession();
    auto *controller = _world->controller;
    const std::string oldToken = controller->authorization().toStdString();
    EventLog events(_world->global);
    _peer->clearJournal();

    // Two 1507 answers arriving together. A pushed-out session hears it on "/v1/auth/..." paths.
    if (newerDevices)
        _peer->signInFromOtherDevices(DeviceUtil::getDeviceIdFromCache().toStdString());
    else
        _peer->forceCode("/v2/config", 1507, withMessage ? std::optional<std::string>("M") : std::nullopt, 2);
    const auto request = newerDevices ? &CommonRequest::getConfigPath : &CommonRequest::getConfig;
    auto first = request();
    auto second = request();
    const BaseResponse a = await(std::move(first));
    const BaseResponse b = await(std::move(second));
    QCOMPARE(a.code, 1507);
    if (newerDevices) {
        // The second request may leave after the forced log-out the first answer
        // started: it then goes without a session (no longer a 1507), or, when the next
        // device login has already ended, with the new session, and succeeds.
        QVERIFY2(b.code == 1507 || b.code == BaseResponse::sessionInvalid || b.code == BaseResponse::success,
                 qPrintable(QString::number(b.code)));
    } else {
        QCOMPARE(b.code, 1507);
    }
    if (newerDevices)
        QVERIFY(!a.message.isEmpty()); // the backend's own wording
    else
        QCOMPARE(a.message, withMessage ? QStringLiteral("M") : QString());

    QTRY_COMPARE(events.tips.size(), 1);
    QCOMPARE(events.tips[0], withMessage ? a.message : forcedDefault);
    QVERIFY(controller->limitLoginDone());

    // The device continues under a new device session.
    QTRY_VERIFY_WITH_TIMEOUT(controller->isLogin() && controller->authorization().toStdString() != oldToken, 10000);
    SETTLE();
    QCOMPARE(events.tips.size(), 1);
    int logoutsWithOldToken = 0;
    for (const auto &r : _peer->requestsTo("/v1/auth/logout/1"))
        logoutsWithOldToken += r.header("Authorization") == oldToken ? 1 : 0;
    QCOMPARE(logoutsWithOldToken, 1);
    QCOMPARE(deviceLogins(*_peer).size(), 1u);

    // A later 1507 only reaches its caller.
    if (newerDevices)
        _peer->signInFromOtherDevices(DeviceUtil::getDeviceIdFromCache().toStdString());
    else
        _peer->forceCode("/v2/config", 1507, std::string("again"), 1);
    QCOMPARE(await(request()).code, 1507);
    SETTLE();
    QCOMPARE(deviceLogins(*_peer).size(), 1u);
    QCoreApplication::processEvents(); // queued event delivery
    QCOMPARE(events.tips.size(), 1);
}

void AccountFlows::newIdentifierAfterForcedLogout_data()
{
    QTest::addColumn<bool>("secretStore");
    QTest::newRow("secret store") << true;
    QTest::newRow("no secret store") << false;
}

void AccountFlows::newIdentifierAfterForcedLogout()
{
    QFETCH(bool, secretStore);
    startWorld(secretStore);
    startDeviceSession();
    auto *controller = _world->controller;
    const QString before = DeviceUtil::getDeviceIdFromCache();
    QVERIFY(!before.isEmpty());
    await(SpUtil::setData(QStringLiteral("theme_mode"), 2));

    _peer->forceCode("/v1/version/Windows", 1507, std::string("M"), 1);
    await(CommonRequest::getVersion());
    QTRY_VERIFY_WITH_TIMEOUT(controller->limitLoginDone() && controller->isLogin() &&
                                 DeviceUtil::getDeviceIdFromCache() != before,
                             10000);
    const QString after = DeviceUtil::getDeviceIdFromCache();
    QVERIFY(uuidV4.match(after).hasMatch());
    SETTLE();
    QCOMPARE(QString::fromStdString(deviceLogins(*_peer).back().json().value("account", "")), after);

    // Everything stored before is gone; the new identifier rests where the old one did.
    QCOMPARE(SpUtil::getData<int>(QStringLiteral("theme_mode"), -1), -1);
    if (secretStore) {
        QCOMPARE(FakeSecureStorage::instance().entries[SessionSecrets::deviceIdKey], after);
        QCOMPARE(SpUtil::getData<QString>(QStringLiteral("glimmer_uuid")), QString());
    } else {
        QCOMPARE(SpUtil::getData<QString>(QStringLiteral("glimmer_uuid")), after);
    }
}

void AccountFlows::identifierIsSingleFlight()
{
    startWorld(true);
    auto one = DeviceUtil::getDeviceId();
    QCOMPARE(DeviceUtil::getDeviceIdFromCache(), QString()); // still being made
    auto two = DeviceUtil::getDeviceId();
    const QString a = await(std::move(one));
    const QString b = await(std::move(two));
    QCOMPARE(a, b);
    QCOMPARE(DeviceUtil::getDeviceIdFromCache(), a);
    QCOMPARE(FakeSecureStorage::instance().writes, 1);

    // After the clean-up of a log-out the next identifier is a new one, made once.
    CacheUtils::clean();
    QCOMPARE(DeviceUtil::getDeviceIdFromCache(), QString());
    const QString c = await(DeviceUtil::getDeviceId());
    QVERIFY(c != a);
    QCOMPARE(await(DeviceUtil::getDeviceId()), c);
    QTRY_COMPARE(FakeSecureStorage::instance().pending, 0);
    QCOMPARE(FakeSecureStorage::instance().entries[SessionSecrets::deviceIdKey], c);
}

void AccountFlows::silentSecretStoreKeepsTheSession_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("refusals");
    QTest::newRow("answers after the time limit") << 300 << 0;
    QTest::newRow("refuses twice") << 0 << 2;
}

void AccountFlows::silentSecretStoreKeepsTheSession()
{
    QFETCH(int, delayMs);
    QFETCH(int, refusals);
    using ms = std::chrono::milliseconds;
    startWorld(true);
    const QString email = QStringLiteral("morpheus@example.com");
    const QString digest = md5Hex(QStringLiteral("red pill"));
    _peer->addEmailAccount(email.toStdString(), digest.toStdString());

    // An e-mail session from an earlier run: its token and the identifier in the store.
    startDeviceSession();
    Json body = {{"account", email.toStdString()}, {"account_key", digest.toStdString()}, {"account_type", "email"}};
    const BaseResponse login = await(UserRequest::login(body));
    QCOMPARE(login.code, 0);
    await(_world->controller->setLogin(LoginInfo::fromJson(login.data)));
    SETTLE();
    const QString token = _world->controller->authorization();
    const QString id = DeviceUtil::getDeviceIdFromCache();
    auto &store = FakeSecureStorage::instance();
    QCOMPARE(store.entries[SessionSecrets::tokenKey], token);
    QCOMPARE(store.entries[SessionSecrets::deviceIdKey], id);

    // The next start finds the keyring locked: it answers late, or refuses at first.
    Timeouts::current().secretStoreAnswer = ms(30);
    Timeouts::current().secretStoreRetry = ms(60);
    store.answerDelay = ms(delayMs);
    store.refuseReads = refusals;
    store.writes = 0;
    DeviceUtil::resetForTesting();
    SessionSecrets::resetForTesting();
    _peer->clearJournal();
    auto *again = _world->makeController();
    await(again->init());
    QVERIFY(!again->isLogin());
    QVERIFY(again->sessionPending());
    await(CommonRequest::getVersion()); // the window goes on asking the backend meanwhile

    // Once the store answers, the account comes back as it was; nothing replaced it.
    QTRY_VERIFY_WITH_TIMEOUT(again->isLogin(), 10000);
    QCOMPARE(again->authorization(), token);
    QVERIFY(!again->isLoginUid());
    QVERIFY(!again->sessionPending());
    QTRY_VERIFY_WITH_TIMEOUT(again->hasUserInfo(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(DeviceUtil::getDeviceIdFromCache(), id, 10000);
    SETTLE();
    QCOMPARE(deviceLogins(*_peer).size(), 0u);
    QCOMPARE(store.writes, 0);
    QCOMPARE(store.entries[SessionSecrets::tokenKey], token);
    QCOMPARE(store.entries[SessionSecrets::deviceIdKey], id);
    QCOMPARE(SpUtil::getData<QString>(QStringLiteral("glimmer_uuid")), QString());
}

void AccountFlows::lateWriteLeavesNoFileCopy_data()
{
    QTest::addColumn<bool>("token");
    QTest::newRow("session token") << true;
    QTest::newRow("device identifier") << false;
}

// A write to the secret store that outlives its time limit leaves the value in the
// owner-only file meanwhile; once the write lands, that copy goes and nothing else.
void AccountFlows::lateWriteLeavesNoFileCopy()
{
    QFETCH(bool, token);
    startWorld(true);
    auto &store = FakeSecureStorage::instance();
    Timeouts::current().secretStoreAnswer = std::chrono::milliseconds(30);
    const QString email = QStringLiteral("cypher@example.com");
    const QString digest = md5Hex(QStringLiteral("steak"));
    QString secret;
    QString key;
    if (token) {
        _peer->addEmailAccount(email.toStdString(), digest.toStdString());
        startDeviceSession(); // the store has answered its reads, so it is written to
        await(SpUtil::setData(QStringLiteral("theme_mode"), 2));
        store.holdWrites();
        Json body = {{"account", email.toStdString()}, {"account_key", digest.toStdString()}, {"account_type", "email"}};
        const BaseResponse login = await(UserRequest::login(body));
        QCOMPARE(login.code, 0);
        await(_world->controller->setLogin(LoginInfo::fromJson(login.data)));
        secret = _world->controller->authorization();
        key = SessionSecrets::tokenKey;
        QCOMPARE(QString::fromStdString(storedSession().value("token", "")), secret);
    } else {
        await(SpUtil::setData(QStringLiteral("theme_mode"), 2));
        QCOMPARE(await(SessionSecrets::load(SessionSecrets::tokenKey)).answer, SessionSecrets::Answer::Absent);
        store.holdWrites();
        secret = await(DeviceUtil::getDeviceId());
        key = SessionSecrets::deviceIdKey;
        QCOMPARE(SpUtil::getData<QString>(QStringLiteral("glimmer_uuid")), secret);
    }
    QVERIFY(!secret.isEmpty());
    QVERIFY(store.entries[key] != secret); // the write has not landed

    store.releaseWrites();
    QTRY_COMPARE_WITH_TIMEOUT(store.entries[key], secret, 10000);
    if (token) {
        QTRY_VERIFY_WITH_TIMEOUT(!storedSession().contains("token"), 10000);
        // The rest of the record stays as it was.
        const Json stored = storedSession();
        QCOMPARE(stored.value("account", ""), email.toStdString());
        QCOMPARE(stored.value("is_login_uid", true), false);
        QVERIFY(!stored.value("id", "").empty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(SpUtil::getData<QString>(QStringLiteral("glimmer_uuid")), QString(), 10000);
    }
    QCOMPARE(SpUtil::getData<int>(QStringLiteral("theme_mode")), 2);
    SETTLE();

    // The next start finds the value in the store.
    DeviceUtil::resetForTesting();
    SessionSecrets::resetForTesting();
    if (token) {
        auto *again = _world->makeController();
        await(again->init());
        QVERIFY(again->isLogin());
        QCOMPARE(again->authorization(), secret);
        QVERIFY(!again->isLoginUid());
    } else {
        QVERIFY(await(DeviceUtil::restore()));
        QCOMPARE(DeviceUtil::getDeviceIdFromCache(), secret);
    }
}

// No secret store and a preferences folder nothing can be written in: the run works,
// the person is told once that settings (the log-in among them) cannot be saved, and
// the log says so, naming the folder, without claiming the session was kept.
void AccountFlows::unsavableSettingsSaidOnce()
{
    LogRecorder capture;
    capture.start();
    startWorld(false);
    const QString folder = QFileInfo(SpUtil::storePath()).absolutePath();
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QFile probe(folder + QStringLiteral("/probe"));
    if (probe.open(QIODevice::WriteOnly)) {
        // The permission does not hold (root passes it): a file where the folder should be.
        probe.close();
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a folder");
    }
    LogRecorder::clear();

    auto *controller = _world->makeController();
    await(controller->init());
    QTRY_VERIFY_WITH_TIMEOUT(controller->isLogin() && controller->hasUserInfo(), 10000);
    // More writes in the same run: said once all the same.
    QVERIFY(!await(SpUtil::setData(QStringLiteral("theme_mode"), 2)));
    QVERIFY(!await(SpUtil::setData(QStringLiteral("currentProxyName"), QStringLiteral("US-auto"))));
    SETTLE();

    const QString notice = translate(QStringLiteral("设置无法保存，登录状态不会被保留"));
    QCOMPARE(_world->messages(), QStringList{notice});
    QVERIFY(SpUtil::saveFailed());

    // The log tells what happened, where, and keeps the secrets out.
    const QStringList lines = LogRecorder::lines();
    const QStringList told = lines.filter(QStringLiteral("warning: ")).filter(folder);
    QVERIFY2(told.size() == 1 && told.first().contains(QLatin1String("lost when the program ends")),
             qPrintable(lines.join(QLatin1Char('\n'))));
    const QStringList secrets = {controller->authorization(), DeviceUtil::getDeviceIdFromCache()};
    for (const QString &line : lines) {
        QVERIFY2(!line.contains(QLatin1String("session is kept")), qPrintable(line));
        for (const QString &secret : secrets)
            QVERIFY2(secret.isEmpty() || !line.contains(secret), qPrintable(QStringLiteral("secret in log line: ") + line));
    }
    QVERIFY(!secrets.first().isEmpty());
}

void AccountFlows::periodicRefresh()
{
    startWorld(false);
    Timeouts::current().accountRefresh = std::chrono::milliseconds(50);
    startDeviceSession();
    // How many user-record fetches the backend had seen when each LoginEvent arrived.
    QObject context;
    std::vector<std::size_t> fetchesAtEvent;
    _world->global->eventBus.subscribe<LoginEvent>(&context, [this, &fetchesAtEvent](const LoginEvent &) {
        fetchesAtEvent.push_back(_peer->requestsTo("/v1/auth/user").size());
    });
    EventLog events(_world->global);

    // Each tick: a user-record fetch, then LoginEvent, then UpdateUserInfoEvent.
    QTRY_VERIFY_WITH_TIMEOUT(events.names.size() >= 4, 10000);
    QCOMPARE(events.names.mid(0, 4), (QStringList{QStringLiteral("LoginEvent:login_success"),
                                                  QStringLiteral("UpdateUserInfoEvent"),
                                                  QStringLiteral("LoginEvent:login_success"),
                                                  QStringLiteral("UpdateUserInfoEvent")}));
    // Ticks may overlap, so the k-th tick's events imply only that k ticks have finished
    // their own fetch, besides the one that followed the device login.
    QVERIFY(fetchesAtEvent.size() >= 2);
    for (std::size_t k = 1; k <= 2; ++k)
        QVERIFY2(fetchesAtEvent[k - 1] >= 1 + k, qPrintable(QString::number(fetchesAtEvent[k - 1])));
}

void AccountFlows::secretsNeverLogged_data()
{
    QTest::addColumn<bool>("secretStore");
    QTest::newRow("secret store") << true;
    QTest::newRow("no secret store") << false;
}

void AccountFlows::secretsNeverLogged()
{
    QFETCH(bool, secretStore);
    LogRecorder capture;
    capture.start();
    startWorld(secretStore);
    const QString email = QStringLiteral("neo@example.com");
    const QString digest = md5Hex(QStringLiteral("correct horse"));
    const QString bindDigest = md5Hex(QStringLiteral("battery staple"));
    _peer->addEmailAccount(email.toStdString(), digest.toStdString());

    // Device login.
    startDeviceSession();
    auto *controller = _world->controller;

    // Binding an address to the device account with the code sent there, then the record
    // again as an account session.
    const std::string bindAddress = "trinity@example.com";
    QCOMPARE(await(UserRequest::sendDeviceCode(Json{{"email", bindAddress}})).code, 0);
    const std::string code = _peer->verificationCode(bindAddress);
    QVERIFY(!code.empty());
    Json bind = {{"account", bindAddress}, {"account_key", bindDigest.toStdString()}, {"account_type", "email"},
                 {"code", code}};
    QCOMPARE(await(UserRequest::bindAccount(bind)).code, 0);
    LoginInfo bound = controller->loginInfo();
    bound.isLoginUid = false;
    await(controller->setLogin(bound));

    // E-mail login.
    Json body = {{"account", email.toStdString()}, {"account_key", digest.toStdString()}, {"account_type", "email"}};
    const BaseResponse login = await(UserRequest::login(body));
    QCOMPARE(login.code, 0);
    await(controller->setLogin(LoginInfo::fromJson(login.data)));
    QVERIFY(controller->isLogin() && !controller->isLoginUid());

    // A forced log-out and the device login after it.
    const QString tokenBefore = controller->authorization();
    _peer->forceCode("/v2/config", 1507, std::string("M"), 1);
    await(CommonRequest::getConfig());
    QTRY_VERIFY_WITH_TIMEOUT(controller->isLogin() && controller->authorization() != tokenBefore, 10000);
    SETTLE();

    QStringList secrets = {digest, bindDigest};
    for (const auto &r : _peer->journal()) {
        for (const char *name : {"Authorization", "X-Device-Id"}) {
            if (!r.header(name).empty())
                secrets << QString::fromStdString(r.header(name));
        }
        const Json sent = r.json();
        if (sent.is_object() && sent.value("account_type", "") == "APPLE_UID")
            secrets << QString::fromStdString(sent.value("account", ""));
    }
    secrets.removeDuplicates();
    QVERIFY(secrets.size() >= 6); // two digests, three tokens at least, two identifiers

    const QStringList lines = capture.lines();
    QVERIFY(lines.filter(QStringLiteral("loginByUID")).size() >= 2); // the flows did log
    QVERIFY(lines.filter(QStringLiteral("setLogin")).size() >= 3);
    for (const QString &line : lines) {
        for (const QString &secret : secrets)
            QVERIFY2(!line.contains(secret), qPrintable(QStringLiteral("secret in log line: ") + line));
    }
}
