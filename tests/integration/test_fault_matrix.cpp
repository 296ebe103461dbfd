// What the client does when one of its outside parts fails, one table: every network
// road (backend endpoints, both catalogue mirrors, the four IP services) against every
// way of failing (refused, silent past the time limit, slow within it, status 500,
// garbage, an oversized body, a body cut short). In every row the client shows its
// message or falls back, the event loop keeps beating, the session, the stored choice
// and the theme survive, and the same action succeeds once the fault is lifted. The
// account endpoints, the core's stop and controller, and the stores at start-up have
// suites of their own (test_fault_matrix_*.cpp).
#include "fault_matrix.h"

#include "logic/connection/version_check.h"
#include "logic/catalogue/region_question.h"
#include "logic/backend/api.h"
#include "logic/prefs/sp_util.h"
#include "account_store.h"
#include "logic/model/login_rules.h"
#include "logic/connection/connection_control.h"
#include "logic/account/login_form.h"
#include "logic/translation/all_translations.h"
#include "logic/catalogue/geo_detector.h"

using namespace faultmatrix;

namespace {

// What one row's action found, for its checks.
struct Outcome {
    int nodes = -1;
    GeoInfo geo;
    bool closed = false; // a form asked for its page to close
};

// One road of the client: what it asks, how it is run, and what the user gets when it
// fails (`recovers`: it falls back to another source and succeeds all the same).
struct Road {
    const char *name;
    const char *listener;
    const char *path;
    const char *method;
    qint64 replyCap;
    bool recovers;
    bool changesSession; // success replaces the session
    void (*prepare)(DevWorld &);
    QCoro::Task<Outcome> (*run)(DevWorld &);
    void (*failed)(DevWorld &, const Outcome &);
    void (*succeeded)(DevWorld &, const Outcome &);
};

// --- the roads ---

QCoro::Task<Outcome> refreshAccount(DevWorld &w)
{
    auto refreshing = w.user->getUserInfo(true);
    co_await refreshing;
    co_return Outcome{};
}

void recordKept(DevWorld &w, const Outcome &)
{
    QVERIFY(w.user->hasUserInfo()); // a failed refresh keeps the record it had
    QVERIFY(!w.user->userInfo().username.value_or(QString()).isEmpty());
}

void recordFresh(DevWorld &w, const Outcome &)
{
    QVERIFY(w.user->hasUserInfo());
    QVERIFY(w.user->userInfo().username.value_or(QString()).startsWith(QLatin1String("guest_")));
}

void newVersionPublished(DevWorld &w)
{
    auto values = w.service->settings().current();
    values.latestVersion = "99.0.0";
    w.service->settings().set(values);
    ServiceRegistry::instance<VersionCheck>().setHasNewVersion(false);
}

QCoro::Task<Outcome> checkVersion(DevWorld &w)
{
    auto checking = ServiceRegistry::instance<VersionCheck>().checkVersion();
    co_await checking;
    co_return Outcome{};
}

void noNotice(DevWorld &w, const Outcome &) { QVERIFY(!ServiceRegistry::instance<VersionCheck>().hasNewVersion()); }
void notice(DevWorld &w, const Outcome &) { QVERIFY(ServiceRegistry::instance<VersionCheck>().hasNewVersion()); }

QCoro::Task<Outcome> fetchCatalogue(DevWorld &w)
{
    auto fetching = w.nodes->fetchProxyInfo(true);
    const QList<ProxyNode> nodes = co_await fetching;
    Outcome outcome;
    outcome.nodes = int(nodes.size());
    co_return outcome;
}

void catalogueLoaded(DevWorld &w, const Outcome &o)
{
    QCOMPARE(o.nodes, int(w.service->catalogue().nodes().size()));
}

void catalogueMissing(DevWorld &w, const Outcome &o)
{
    QCOMPARE(o.nodes, 0);
    QVERIFY(w.events->messages().contains(translate(QStringLiteral("Net Error, Try Again"))));
}

// The second mirror fails for the whole row: the backend's list is the last source.
void secondMirrorDown(DevWorld &w)
{
    FaultSpec down;
    down.listener = "mirror2";
    down.path = "/";
    down.status = 500;
    w.service->faults().add(down);
}

// Mainland users: the region says CN, so the first mirror (through the address the
// backend gives) is asked first.
void mainland(DevWorld &w)
{
    auto values = w.service->settings().current();
    values.country = "CN";
    w.service->settings().set(values);
    QCoro::waitFor(SpUtil::remove(QStringLiteral("cached_geo_info")));
}

QCoro::Task<Outcome> detectRegion(DevWorld &)
{
    auto detecting = GeoDetector::detect(true);
    Outcome outcome;
    outcome.geo = co_await detecting;
    co_return outcome;
}

void regionFound(DevWorld &, const Outcome &o)
{
    QVERIFY(o.geo.isValid());
    QCOMPARE(o.geo.countryCode, QStringLiteral("US"));
}

void regionUnknownCacheKept(DevWorld &, const Outcome &o)
{
    QVERIFY(!o.geo.isValid());
    // The answer of the row's first, successful detection is still the cached one.
    const QString cached = SpUtil::getData<QString>(QStringLiteral("cached_geo_info"));
    QVERIFY(cached.contains(QLatin1String("\"US\"")));
}

// The services asked before `listener` fail for the whole row.
template <int Before>
void earlierServicesDown(DevWorld &w)
{
    static const std::pair<const char *, const char *> services[] = {
        {"ipApi", "/json"}, {"ipInfo", "/json"}, {"ipApiCo", "/json"}};
    for (int i = 0; i < Before; ++i) {
        FaultSpec down;
        down.listener = services[i].first;
        down.path = services[i].second;
        down.status = 500;
        w.service->faults().add(down);
    }
    QCoro::waitFor(GeoDetector::detect(true)); // so a cached answer exists
    if (Before == 3)
        QVERIFY(SpUtil::getData<QString>(QStringLiteral("cached_geo_info")).contains(QLatin1String("\"US\"")));
}

// An e-mail account of the service that the log-in road signs in to.
const QString kMatrixEmail = QStringLiteral("matrix@example.com");
const QString kMatrixPassword = QStringLiteral("Matrix-pass-1");

void createEmailAccount(DevWorld &w)
{
    using devservice::LoginKind;
    auto &accounts = w.service->accounts();
    const std::string digest = LoginRules::passwordDigest(kMatrixPassword).toStdString();
    const auto grant = accounts.login(LoginKind::deviceUid, "matrix-device", "matrix-device", "matrix-device");
    QVERIFY(grant.ok());
    const std::string code = accounts.issueCode(LoginKind::email, kMatrixEmail.toStdString());
    QVERIFY(accounts.bind(grant.value().token, LoginKind::email, kMatrixEmail.toStdString(), digest, code).ok());
}

QCoro::Task<Outcome> logInByEmail(DevWorld &)
{
    LoginForm form;
    form.setEmailForm(true);
    form.setAgreed(true);
    auto signingIn = form.login(kMatrixEmail, kMatrixPassword);
    Outcome outcome;
    outcome.closed = co_await signingIn;
    co_return outcome;
}

void stillOut(DevWorld &w, const Outcome &o)
{
    QVERIFY(!o.closed);
    QVERIFY(!w.events->spinnerUp());
    // The network error, and nothing else (the backend client may say it too, on a time-out).
    const QString networkError = translate(QStringLiteral("Network error, please try again"));
    const QStringList shown = w.events->messages();
    QVERIFY2(!shown.isEmpty() && shown.count(networkError) == shown.size(), qPrintable(shown.join(QLatin1Char('|'))));
}

void signedIn(DevWorld &w, const Outcome &o)
{
    QVERIFY(o.closed);
    QTRY_VERIFY(w.user->isLogin() && !w.user->isLoginUid());
    QTRY_COMPARE(w.user->userInfo().username.value_or(QString()), kMatrixEmail);
}

const Road kRoads[] = {
    {"account refresh", "backend", "/api/v1/auth/user", "GET", HttpUtils::maxReplyBytes, false, false, nullptr,
     refreshAccount, recordKept, recordFresh},
    {"version check", "backend", "/api/v1/version/Windows", "GET", HttpUtils::maxReplyBytes, false, false,
     newVersionPublished, checkVersion, noNotice, notice},
    {"catalogue, second mirror", "mirror2", "/", "GET", ProxyNodeController::maxMirrorReplyBytes, true, false, nullptr,
     fetchCatalogue, catalogueLoaded, catalogueLoaded},
    {"catalogue, backend list", "backend", "/api/v2/proxy_all", "GET", HttpUtils::maxReplyBytes, false, false,
     secondMirrorDown, fetchCatalogue, catalogueMissing, catalogueLoaded},
    {"catalogue, first mirror", "mirror1", "/server2.json", "GET", ProxyNodeController::maxMirrorReplyBytes, true, false,
     mainland, fetchCatalogue, catalogueLoaded, catalogueLoaded},
    {"catalogue address", "backend", "/api/v1/auth/get_config", "POST", HttpUtils::maxReplyBytes, true, false, mainland,
     fetchCatalogue, catalogueLoaded, catalogueLoaded},
    {"region, first service", "ipApi", "/json", "GET", GeoDetector::maxAnswerBytes, true, false, earlierServicesDown<0>,
     detectRegion, regionFound, regionFound},
    {"region, second service", "ipInfo", "/json", "GET", GeoDetector::maxAnswerBytes, true, false, earlierServicesDown<1>,
     detectRegion, regionFound, regionFound},
    {"region, third service", "ipApiCo", "/json", "GET", GeoDetector::maxAnswerBytes, true, false, earlierServicesDown<2>,
     detectRegion, regionFound, regionFound},
    {"region, last service", "cloudflareTrace", "/cdn-cgi/trace", "GET", GeoDetector::maxAnswerBytes, false, false,
     earlierServicesDown<3>, detectRegion, regionUnknownCacheKept, regionFound},
    {"log-in", "backend", "/api/v1/login", "POST", HttpUtils::maxReplyBytes, false, true, nullptr, logInByEmail,
     stillOut, signedIn},
};

// A fault of the proxy core (through the development core's knobs) or of the network
// during a press on the connect button.
struct CoreFault {
    const char *name;
    const char *knob;        // environment knob of the development core, or nullptr
    const char *value;
    const char *downPath;    // a backend path answering 500 during the press, or nullptr
    bool mirrorDown;         // the second mirror answers 500 during the press
    const char *status;      // where the press ends, once everything has settled
    const char *message;     // the message shown, "" for none
    bool selected;           // the stored choice is the selector's member afterwards
};

const CoreFault kCoreFaults[] = {
    // The core service answers a refused start with false: the message of a failed start.
    {"start refused", "ORVANE_DEVCORE_START_ERROR", "listen tcp: address already in use", nullptr, false, "Stopped",
     "连接失败，请重试", false},
    {"start slow within the limit", "ORVANE_DEVCORE_START_DELAY_MS", "300", nullptr, false, "Started", "", true},
    {"start past the limit", "ORVANE_DEVCORE_START_DELAY_MS", "2500", nullptr, false, "Started",
     "连接超时，请检查网络后重试", false},
    // A start that succeeded is "Started" by itself, whatever the core posts.
    {"started never reported", "ORVANE_DEVCORE_NO_STARTED", "1", nullptr, false, "Started", "", true},
    {"selector switches refused", "ORVANE_DEVCORE_SELECT_REFUSALS", "20", nullptr, false, "Started", "", false},
    {"account refresh fails", nullptr, nullptr, "/api/v1/auth/user", false, "Started", "", true},
    {"catalogue fails, stored configuration used", nullptr, nullptr, "/api/v2/proxy_all", true, "Started",
     "Net Error, Try Again", true},
};

} // namespace

class FaultMatrixTest : public QObject {
    Q_OBJECT

    DevWorld _w;
    FaultInjector _faults{_w};

    void injectFault(const Road &road, Failure failure)
    {
        _faults.inject(road.listener, road.path, road.method, road.replyCap, failure);
    }

    void liftFaults() { _faults.lift(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_w.tmp.isValid());
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.3"));
        Timeouts &t = Timeouts::current();
        t.backendTransfer = kLimit;
        t.mirrorRequest = kLimit;
        t.geoProbe = kLimit;
        t.toastDuration = std::chrono::milliseconds(60);
        t.coreStartLimit = std::chrono::milliseconds(1500);
        t.statusPoll = std::chrono::milliseconds(10);
        t.selectRetry = std::chrono::milliseconds(20);
        t.coreStopSettle = std::chrono::milliseconds(20);
        t.coreInitSettle = std::chrono::milliseconds(1);
        RegionQuestion::setLocaleNameForTesting(QStringLiteral("en_US"));
        QVERIFY(_w.start(this, {true}));
        _w.service->accounts().setDeviceLimit(0); // many log-ins from one device in a row
        createEmailAccount(_w);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(_faults.deadPort() > 0);
    }

    void cleanupTestCase() { _w.stop(); }

    void cleanup()
    {
        liftFaults();
        for (const CoreFault &f : kCoreFaults) {
            if (f.knob)
                qunsetenv(f.knob);
        }
    }

    // Presses the connect button's action and waits until the status stays put.
    void press(ConnectionControl &control)
    {
        QCoro::waitFor(control.handlerConnect());
        QTRY_VERIFY_WITH_TIMEOUT(!control.isOperationInProgress(), 10000);
    }

    void stopIfRunning(ConnectionControl &control)
    {
        if (_w.global->connectionStatus() == QLatin1String("Started"))
            press(control);
        QTRY_COMPARE_WITH_TIMEOUT(_w.global->connectionStatus(), QStringLiteral("Stopped"), 10000);
    }

    void roadSurvivesFault_data()
    {
        QTest::addColumn<int>("road");
        QTest::addColumn<int>("failure");
        for (int r = 0; r < int(std::size(kRoads)); ++r) {
            for (Failure f : kFailures)
                QTest::addRow("%s, %s", kRoads[r].name, failureName(f)) << r << int(f);
        }
    }

    void roadSurvivesFault()
    {
        QFETCH(int, road);
        QFETCH(int, failure);
        const Road &r = kRoads[road];
        const auto kind = Failure(failure);

        // What must survive: the session, the stored choice, the theme.
        QCoro::waitFor(SpUtil::setData(QStringLiteral("currentProxyName"), QStringLiteral("US-auto")));
        QCoro::waitFor(SpUtil::setData(QStringLiteral("theme_mode"), 2));
        const QString token = _w.user->authorization();
        QVERIFY(!token.isEmpty());
        if (r.prepare)
            r.prepare(_w);
        QVERIFY(!QTest::currentTestFailed());
        QCoreApplication::processEvents(); // messages of the row before are delivered, then forgotten
        _w.events->forgetToasts();

        injectFault(r, kind);
        Outcome outcome;
        {
            const auto witness = _faults.witness(kind);
            outcome = witness->run(r.run(_w));
            // A row that recovers proves nothing unless the faulty source was asked first.
            FAULT_MATRIX_VERIFY_REACHED(_faults, kind);
            FAULT_MATRIX_VERIFY_TURNED(*witness);
        }
        if (kind == Failure::Slow || r.recovers)
            r.succeeded(_w, outcome);
        else
            r.failed(_w, outcome);
        QVERIFY2(!QTest::currentTestFailed(), "while the fault was on");

        if (!(r.changesSession && (kind == Failure::Slow || r.recovers)))
            QCOMPARE(_w.user->authorization(), token);
        QVERIFY(_w.user->isLogin());
        QCOMPARE(SpUtil::getData<QString>(QStringLiteral("currentProxyName")), QStringLiteral("US-auto"));
        QCOMPARE(SpUtil::getData<int>(QStringLiteral("theme_mode")), 2);

        // Lifted: the same action succeeds.
        liftFaults();
        if (r.prepare)
            r.prepare(_w);
        _w.service->faults().clear(); // the road's setting stays, its background faults go
        r.succeeded(_w, QCoro::waitFor(r.run(_w)));
    }

    void connectSurvivesFault_data()
    {
        QTest::addColumn<int>("fault");
        for (int f = 0; f < int(std::size(kCoreFaults)); ++f)
            QTest::addRow("%s", kCoreFaults[f].name) << f;
    }

    void connectSurvivesFault()
    {
        QFETCH(int, fault);
        const CoreFault &f = kCoreFaults[fault];
        ConnectionControl control;
        const QString choice = QStringLiteral("US-auto");
        QCoro::waitFor(SpUtil::setData(QStringLiteral("currentProxyName"), choice));
        // A first connect leaves a configuration that a later failed catalogue falls back on.
        stopIfRunning(control);
        const QString token = _w.user->authorization();

        if (f.knob)
            qputenv(f.knob, f.value);
        if (f.downPath) {
            FaultSpec down;
            down.listener = "backend";
            down.path = f.downPath;
            down.status = 500;
            _w.service->faults().add(down);
        }
        if (f.mirrorDown)
            secondMirrorDown(_w);
        _w.events->forgetToasts();
        {
            // Every row starts the core: its start is held until a turn of the loop sees it.
            CoreHold hold(_w.tmp.filePath(QStringLiteral("core-hold")));
            const auto witness = hold.witness();
            witness->started();
            press(control);
            QTRY_COMPARE_WITH_TIMEOUT(_w.global->connectionStatus(), QString::fromLatin1(f.status), 10000);
            witness->finished();
            FAULT_MATRIX_VERIFY_TURNED(*witness);
        }
        if (*f.message)
            QTRY_VERIFY2(_w.events->messages().contains(translate(QString::fromUtf8(f.message))),
                         qPrintable(_w.events->messages().join(QLatin1Char('|'))));
        else
            QVERIFY2(_w.events->messages().isEmpty(), qPrintable(_w.events->messages().join(QLatin1Char('|'))));
        if (f.selected)
            QTRY_COMPARE_WITH_TIMEOUT(QCoro::waitFor(devworld::selectorNow()), choice, 5000);
        else if (QLatin1String(f.status) == QLatin1String("Started"))
            QVERIFY(QCoro::waitFor(devworld::selectorNow()) != choice);
        QCOMPARE(_w.user->authorization(), token);
        QCOMPARE(SpUtil::getData<QString>(QStringLiteral("currentProxyName")), choice);

        // Lifted: a stop (when it runs) and a new press connect with the choice.
        if (f.knob)
            qunsetenv(f.knob);
        liftFaults();
        stopIfRunning(control);
        press(control);
        QTRY_COMPARE_WITH_TIMEOUT(_w.global->connectionStatus(), QStringLiteral("Started"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(QCoro::waitFor(devworld::selectorNow()), choice, 5000);
        stopIfRunning(control);
    }
};

QTEST_GUILESS_MAIN(FaultMatrixTest)
#include "test_fault_matrix.moc"
