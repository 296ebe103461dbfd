// The stores the client finds when it starts, failing: the secret store absent,
// refusing writes, refusing reads, answering late, or never answering, at the first
// start of an installation; and the preferences file damaged, beside entries it cannot
// read, unreadable or unwritable. Each row starts the whole client anew (development
// service and core included) over the store as the row leaves it, and shows that the
// client still starts without freezing, connects, and what it keeps.
#include "fault_matrix.h"

#include "account_store.h"
#include "logic/prefs/prefs_file.h"
#include "log_recorder.h"
#include "logic/model/login_rules.h"
#include "logic/connection/connection_control.h"
#include "logic/account/login_form.h"
#include "logic/translation/all_translations.h"
#include "logic/account/session_secrets.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QUuid>

#include <map>
#include <qcoro/qcorotimer.h>

using namespace faultmatrix;
using devservice::LoginKind;

namespace {

using ms = std::chrono::milliseconds;

struct SecretRow {
    const char *name;
    bool present;
    int refusedReads;
    bool refuseWrites;
    int answerDelayMs;
    bool deviceSession; // the first start ends with a device session
    // Where the session token and the identifier end up: in the secret store, and in
    // the owner-only preferences file (where no store took them in time).
    bool inStore;
    bool inFile;
};

// The client waits 100 ms for a store's answer and asks again 150 ms after a silence
// or a refusal (injected; the product waits 10 s and 30 s). A write that is not
// answered in time is kept in the file as well, until the late write lands.
const SecretRow kSecretRows[] = {
    {"absent", false, 0, false, 0, true, false, true},
    {"refuses writes", true, 0, true, 0, true, false, true},
    {"refuses two reads, then answers", true, 2, false, 0, true, true, false},
    {"answers past its time limit", true, 0, false, 300, true, true, false},
    {"refuses every read", true, -1, false, 0, false, false, true},
};

// How the preferences file is found at start.
enum class Prefs { Garbage, SessionBesideUnknownEntries, FolderInItsPlace, ParentIsAFile };

struct PrefsRow {
    const char *name;
    Prefs prefs;
    bool restoresSession;    // the stored session comes back: no device log-in
    bool keptForNextStart;   // what this run stored is there at the next start
};

const PrefsRow kPrefsRows[] = {
    {"not a store at all", Prefs::Garbage, false, true},
    {"a session beside entries it cannot read", Prefs::SessionBesideUnknownEntries, true, true},
    {"unreadable: a folder in its place", Prefs::FolderInItsPlace, false, false},
    {"unwritable: its folder is a file", Prefs::ParentIsAFile, false, false},
};

const QString kLockedEmail = QStringLiteral("locked@example.com");
const QString kLockedPassword = QStringLiteral("Locked-pass-1");
const QString kStoredChoice = QStringLiteral("US-auto");
const QByteArray kGarbage = QByteArray::fromHex("00ff206e6f74206a736f6e"); // "\0\xff not json"

void writeFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int deviceLogins(DevWorld &w)
{
    int n = 0;
    for (const auto &entry : w.service->journal().entries(0, "backend", "/api/v1/login")) {
        if (entry.body.find("APPLE_UID") != std::string::npos)
            ++n;
    }
    return n;
}

} // namespace

class FaultMatrixStartTest : public QObject {
    Q_OBJECT

    LogRecorder _log;

    static void shortLimits()
    {
        Timeouts &t = Timeouts::current();
        t.backendTransfer = kLimit;
        t.mirrorRequest = kLimit;
        t.geoProbe = kLimit;
        t.toastDuration = ms(60);
        t.coreStartLimit = kLimit;
        t.statusPoll = ms(10);
        t.selectRetry = ms(20);
        t.coreStopSettle = ms(20);
        t.coreInitSettle = ms(1);
        t.secretStoreAnswer = ms(100);
        t.secretStoreRetry = ms(150);
    }

    // A press connects with the stored choice ("auto" when none is stored); the next
    // press stops again.
    static void connectsAndStops(DevWorld &w, const QString &choice)
    {
        ConnectionControl control;
        QCoro::waitFor(control.handlerConnect());
        QTRY_COMPARE_WITH_TIMEOUT(w.global->connectionStatus(), QStringLiteral("Started"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(QCoro::waitFor(devworld::selectorNow()), choice, 5000);
        QCoro::waitFor(control.handlerConnect());
        QTRY_COMPARE_WITH_TIMEOUT(w.global->connectionStatus(), QStringLiteral("Stopped"), 10000);
    }

    static void settle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(HttpUtils::getInstance()->pendingRequests() == 0 &&
                                     FakeSecureStorage::instance().pending == 0,
                                 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        _log.start();
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.3"));
    }

    void firstStartWithSecretStoreFault_data()
    {
        QTest::addColumn<int>("row");
        for (int r = 0; r < int(std::size(kSecretRows)); ++r)
            QTest::addRow("%s", kSecretRows[r].name) << r;
    }

    // A store that is absent or will not keep a secret is no reason to start without a
    // session: the session and the identifier go to the owner-only preferences file
    // instead. A store that is there but has not answered holds the device log-in back
    // (it may still hold this installation's identifier) until it answers; one that
    // never answers leaves the log-in page as the way in, and that works.
    void firstStartWithSecretStoreFault()
    {
        QFETCH(int, row);
        const SecretRow &r = kSecretRows[row];
        DevWorld w;
        auto owner = std::make_unique<QObject>();
        shortLimits();
        auto &store = FakeSecureStorage::instance();
        store.reset(r.present);
        store.refuseReads = r.refusedReads;
        store.refuseWrites = r.refuseWrites;
        store.answerDelay = ms(r.answerDelayMs);
        LogRecorder::clear();

        DevWorld::Options options;
        options.withCore = true;
        options.secretStore = &store;
        options.waitForSession = false;
        options.beforeClient = [](DevWorld &world) { createLockedAccount(world); };
        QVERIFY(w.start(owner.get(), options));
        // From the restored (or missing) session on: the services' one-time construction
        // comes before the window and is not what a person waits on.
        // The core's start and stop are held until a turn of the loop sees each held.
        CoreHold hold(w.tmp.filePath(QStringLiteral("core-hold")));
        const auto witness = hold.witness();
        witness->started();
        if (r.deviceSession) {
            QTRY_VERIFY_WITH_TIMEOUT(w.user->isLogin() && w.user->isLoginUid(), 10000);
            settle();
            QCOMPARE(deviceLogins(w), 1); // one installation, one identifier
            connectsAndStops(w, QStringLiteral("auto"));
        } else {
            settle();
            QVERIFY(!w.user->isLogin());
            QVERIFY(!DeviceUtil::isKnown());
            QCOMPARE(deviceLogins(w), 0); // nothing generated over an identifier that may be there
            ConnectionControl control;
            QSignalSpy asked(&control, &ConnectionControl::loginRequested);
            QCoro::waitFor(control.handlerConnect());
            QCOMPARE(asked.count(), 1);
            QVERIFY(w.events->messages().contains(translate(QStringLiteral("请先登录"))));
            // The way in that remains: the e-mail log-in.
            LoginForm form;
            form.setEmailForm(true);
            form.setAgreed(true);
            QVERIFY(QCoro::waitFor(form.login(kLockedEmail, kLockedPassword)));
            QTRY_VERIFY_WITH_TIMEOUT(w.user->isLogin() && !w.user->isLoginUid(), 10000);
            settle();
            connectsAndStops(w, QStringLiteral("auto"));
        }
        witness->finished();
        QVERIFY2(witness->turns() >= 2, "the event loop did not turn while the core's start and stop were held");
        if (r.refusedReads > 0)
            QCOMPARE(store.refuseReads, 0); // the refusals were met before the store answered

        const QString token = w.user->authorization();
        const QString id = DeviceUtil::getDeviceIdFromCache();
        const auto storedRecord = [] { return SpUtil::getData<QString>(QStringLiteral("token_info")); };
        QVERIFY(!storedRecord().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(storedRecord().contains(token), r.inFile, 10000);
        QCOMPARE(store.entries.count(SessionSecrets::tokenKey) == 1, r.inStore);
        if (r.inStore) {
            QCOMPARE(store.entries[SessionSecrets::tokenKey], token);
            QCOMPARE(store.entries[SessionSecrets::deviceIdKey], id);
        }
        if (r.deviceSession)
            QTRY_COMPARE_WITH_TIMEOUT(SpUtil::getData<QString>(QStringLiteral("glimmer_uuid")), r.inFile ? id : QString(),
                                      10000);
        if (r.inFile || r.answerDelayMs > 0)
            QVERIFY(LogRecorder::containsPrefix(QStringLiteral("warning: secure storage: no secret store answered")));
        // Owner-only, whatever it holds.
        const auto perms = QFile::permissions(w.store.path());
        QVERIFY(!(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));

        settle();
        w.stop();
        owner.reset();
    }

    void startOverDamagedPreferences_data()
    {
        QTest::addColumn<int>("row");
        for (int r = 0; r < int(std::size(kPrefsRows)); ++r)
            QTest::addRow("%s", kPrefsRows[r].name) << r;
    }

    // The client starts over whatever it finds, connects, and never writes over a file
    // it could not read. What it keeps: the readable entries of a damaged file (and the
    // damaged file itself, put aside); nothing, across a restart, where it cannot write.
    void startOverDamagedPreferences()
    {
        QFETCH(int, row);
        const PrefsRow &r = kPrefsRows[row];
        DevWorld w;
        auto owner = std::make_unique<QObject>();
        shortLimits();
        const QString path = w.store.path();
        const QString folder = QFileInfo(path).path();
        switch (r.prefs) {
        case Prefs::Garbage:
            writeFile(path, kGarbage);
            break;
        case Prefs::SessionBesideUnknownEntries:
            break; // written once the service has the account (below)
        case Prefs::FolderInItsPlace:
            QVERIFY(QDir().mkpath(path));
            writeFile(path + QStringLiteral("/keep"), "keep");
            break;
        case Prefs::ParentIsAFile:
            writeFile(folder, "a file where the folder should be");
            break;
        }
        QVERIFY(!QTest::currentTestFailed());

        QString storedToken;
        DevWorld::Options options;
        options.withCore = true;
        options.waitForSession = false;
        options.beforeClient = [&](DevWorld &world) {
            if (r.prefs == Prefs::SessionBesideUnknownEntries) {
                storedToken = storeSessionBesideUnknownEntries(world, path);
                SpUtil::resetForTesting(); // the client opens the file as it is now
            }
        };
        QVERIFY(w.start(owner.get(), options));
        // The core's start and stop are held until a turn of the loop sees each held.
        CoreHold hold(w.tmp.filePath(QStringLiteral("core-hold")));
        const auto witness = hold.witness();
        witness->started();
        QTRY_VERIFY_WITH_TIMEOUT(w.user->isLogin(), 10000);
        settle();
        if (r.restoresSession) {
            QCOMPARE(w.user->authorization(), storedToken);
            QVERIFY(w.user->isLoginUid());
            QCOMPARE(deviceLogins(w), 0);
            QCOMPARE(SpUtil::getData<int>(QStringLiteral("theme_mode")), 2);
            QCOMPARE(SpUtil::getData<QString>(QStringLiteral("currentProxyName")), kStoredChoice);
            QTRY_VERIFY_WITH_TIMEOUT(w.user->hasUserInfo(), 10000);
        } else {
            QVERIFY(w.user->isLoginUid());
            QCOMPARE(deviceLogins(w), 1);
        }
        connectsAndStops(w, r.restoresSession ? kStoredChoice : QStringLiteral("auto"));
        witness->finished();
        QVERIFY2(witness->turns() >= 2, "the event loop did not turn while the core's start and stop were held");
        // Where nothing can be kept, the person is told so, once.
        const QStringList expected = r.keptForNextStart
            ? QStringList()
            : QStringList{translate(QStringLiteral("设置无法保存，登录状态不会被保留"))};
        QCOMPARE(w.events->messages(), expected);

        // On the disk: the damaged file is kept aside, the unreadable one untouched.
        const QStringList aside = QDir(folder).entryList({QStringLiteral("preferences.json.corrupt-*")});
        switch (r.prefs) {
        case Prefs::Garbage:
            QCOMPARE(aside.size(), 1);
            QCOMPARE(readFile(QDir(folder).filePath(aside.first())), kGarbage);
            break;
        case Prefs::SessionBesideUnknownEntries:
            QCOMPARE(aside.size(), 1);
            QVERIFY(readFile(QDir(folder).filePath(aside.first())).contains("later_kind"));
            break;
        case Prefs::FolderInItsPlace:
            QVERIFY(QFileInfo(path).isDir());
            QCOMPARE(readFile(path + QStringLiteral("/keep")), QByteArray("keep"));
            break;
        case Prefs::ParentIsAFile:
            QCOMPARE(readFile(folder), QByteArray("a file where the folder should be"));
            break;
        }

        // The next start reads what this run could keep.
        const QString token = w.user->authorization();
        settle();
        SpUtil::resetForTesting();
        QCoro::waitFor(SpUtil::getInstance());
        const bool sessionKept = SpUtil::getData<QString>(QStringLiteral("token_info")).contains(token);
        const bool configKept = !SpUtil::getData<QString>(QStringLiteral("current_config")).isEmpty();
        QCOMPARE(sessionKept, r.keptForNextStart);
        QCOMPARE(configKept, r.keptForNextStart);
        if (r.restoresSession)
            QCOMPARE(SpUtil::getData<int>(QStringLiteral("theme_mode")), 2);

        w.stop();
        owner.reset();
    }

private:
    // An e-mail account of the service, for the log-in that remains when no device
    // session can be had.
    static void createLockedAccount(DevWorld &w)
    {
        auto &accounts = w.service->accounts();
        const auto grant = accounts.login(LoginKind::deviceUid, "locked-device", "locked-device", "locked-device");
        QVERIFY(grant.ok());
        const std::string code = accounts.issueCode(LoginKind::email, kLockedEmail.toStdString());
        const std::string digest = LoginRules::passwordDigest(kLockedPassword).toStdString();
        QVERIFY(accounts.bind(grant.value().token, LoginKind::email, kLockedEmail.toStdString(), digest, code).ok());
    }

    // A device session of an earlier run (no secret store), the theme and the choice,
    // beside two entries of kinds this version does not know. Returns the token.
    static QString storeSessionBesideUnknownEntries(DevWorld &w, const QString &path)
    {
        const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        const auto grant = w.service->accounts().login(LoginKind::deviceUid, id, id, id);
        if (!grant.ok())
            return {};
        const std::string token = grant.value().token;
        const nlohmann::ordered_json record = {
            {"id", grant.value().account.id}, {"nickname", grant.value().account.username}, {"account", id},
            {"is_vip", 0}, {"expiration_at", nullptr}, {"status", 1}, {"create_at", nullptr}, {"token", token},
            {"is_login_uid", true}, {"device_count", 2}};
        const nlohmann::ordered_json file = {
            {"version", 2},
            {"entries",
             {{"token_info", {{"kind", "text"}, {"value", record.dump()}}},
              {"isLogin", {{"kind", "bool"}, {"value", true}}},
              {"glimmer_uuid", {{"kind", "text"}, {"value", id}}},
              {"later_kind", {{"kind", "map"}, {"value", nlohmann::ordered_json::object()}}},
              {"theme_mode", {{"kind", "int"}, {"value", 2}}},
              {"currentProxyName", {{"kind", "text"}, {"value", kStoredChoice.toStdString()}}},
              {"later_list", {{"kind", "list"}, {"value", {"a", 1}}}}}}};
        writeFile(path, QByteArray::fromStdString(file.dump()));
        return QString::fromStdString(token);
    }
};

QTEST_GUILESS_MAIN(FaultMatrixStartTest)
#include "test_fault_matrix_start.moc"
