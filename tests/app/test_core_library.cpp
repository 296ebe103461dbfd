// The core service without a usable core: a missing library, a library that lacks
// exports, and the status port with the relay into GlobalService.
#include "core_fixtures.h"

#include "logic/prefs/sp_util.h"
#include "logic/core/native_library.h"
#include "logic/model/event.h"
#include "logic/platform/system_proxy.h"
#include "logic/connection/global.h"
#include "logic/core/receive_port.h"
#include "logic/core/singbox_service_pc.h"
#include "logic/prefs/cache_utils.h"
#include "logic/base/service_registry.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace coretest;

namespace {

// clear() completes at once without running the base class's version, so a service built with this
// proxy finishes that step immediately. Everything else is inherited unchanged.
class QuietSystemProxy : public SystemProxy {
public:
    using SystemProxy::SystemProxy;
    QCoro::Task<void> clear() override { co_return; }
};

} // namespace

// The slots run in the order they are declared and share one GlobalService and one service built
// by initTestCase(), whose library path leads nowhere. A status travels from post() through the
// receiver's native port to the ConnectionStatusStream, and from there to GlobalService. Because
// that state carries over, a test that counts changes first puts the status or the proxy flag into
// a known value.
class TestCoreLibrary : public QObject {
    Q_OBJECT

private:
    LogRecorder _log;
    QTemporaryDir _tmp;
    GlobalService *_global = nullptr;
    // Set as a side effect of the factory lambda handed to GlobalService, so it stays null until
    // that factory has run.
    SingBoxServicePc *_service = nullptr; // its library is missing

    // Two levels below the temporary directory, neither of which exists beforehand, so start-up
    // has to create the parents too.
    QString supportDir() const { return _tmp.filePath(QStringLiteral("nested/support")); }

    // Sends through the same C function table a core would call. A result of 1 means the text was
    // accepted, not that it was delivered, so callers wait with QTRY_ macros for the effect. A
    // failed QCOMPARE here leaves just this helper; the calling test runs on.
    void post(const QString &message)
    {
        QCOMPARE(ReceivePort::messagingApi()->post(_service->statusReceiver()->nativePort(), message.toUtf8().constData()),
                 1);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Recording starts before the service is created, because later tests look for lines that
        // are written during its creation.
        _log.start();
        QVERIFY(_tmp.isValid());
        // The path has to be set before the first getInstance(), so that the preferences are read
        // from the temporary directory.
        SpUtil::setStorePath(_tmp.filePath(QStringLiteral("prefs.json")));
        QCoro::waitFor(SpUtil::getInstance());

        SingBoxServicePc::Options options;
        options.appSupportDir = supportDir();
        options.libraryPath = _tmp.filePath(QStringLiteral("absent/libcore.so"));
        options.systemProxy = new QuietSystemProxy;
        // The options are captured by copy, so the factory does not depend on this function's
        // local variable. It also keeps the created service in _service for the tests to reach
        // directly.
        _global = new GlobalService(this, [this, options](QObject *parent) {
            _service = SingBoxServicePc::create(parent, options);
            return _service;
        });
        ServiceRegistry::put(_global);
        // The relay tests depend on this step: without it, posted statuses would have no listener
        // in GlobalService.
        QCoro::waitFor(_global->listenCoreConnection());
        QVERIFY(_service);
    }

    void initCreatesDirectoriesButNotCore()
    {
        const QDir support(supportDir());
        QVERIFY(support.exists(QStringLiteral("Working")));
        QVERIFY(support.exists(QStringLiteral("Tmp")));
        // The service reports Core as its base directory and logs it, but leaves it uncreated,
        // unlike Working and Tmp.
        QVERIFY(!support.exists(QStringLiteral("Core")));
        QCOMPARE(_service->baseDir(), support.filePath(QStringLiteral("Core")));
        QVERIFY(_log.contains(QStringLiteral("info: baseDir directory: ") + support.filePath(QStringLiteral("Core"))));
        QVERIFY(_log.contains(QStringLiteral("info: workingDir directory: ") + support.filePath(QStringLiteral("Working"))));
        QVERIFY(_log.contains(QStringLiteral("info: tempDir directory: ") + support.filePath(QStringLiteral("Tmp"))));
    }

    void missingLibraryIsLoggedAndPortStillExists()
    {
        QVERIFY(!_service->isLoaded());
        QVERIFY(_log.contains(QStringLiteral("info: libcore.so")));
        QVERIFY(_log.contains(QStringLiteral("error: Cannot load library %1: the file does not exist")
                                  .arg(_tmp.filePath(QStringLiteral("absent/libcore.so")))));
        QVERIFY(_log.contains(QStringLiteral("error: setUp: the core library is not loaded")));
        QVERIFY(_service->statusReceiver());
        QCOMPARE(_service->statusReceiver()->name(), QStringLiteral("service status receiver"));
        QVERIFY(_service->watchConnectionStatus());
        // Both calls must return the same stream object; tests that add a second listener count on
        // hearing what GlobalService hears.
        QCOMPARE(_service->watchConnectionStatus(), _service->watchConnectionStatus());
    }

    void missingLibraryFailsEveryOperation()
    {
        // A configuration is stored first, so that start() cannot fail for want of one and the
        // error compared below is about the library.
        QVERIFY(QCoro::waitFor(CacheUtils::setCurrentConfig(text(fixture()))));
        const QString expected = QStringLiteral("the core library is not loaded");

        QCOMPARE(QCoro::waitFor(caught(_service->start())).error, expected);
        QCOMPARE(QCoro::waitFor(caught(_service->setConfig(text(fixture())))).error, expected);
        QCOMPARE(QCoro::waitFor(caught(_service->stopCore())).error, expected);

        // stop still leaves everything stopped before it raises the error.
        QCoro::waitFor(_service->setSystemProxy());
        // Confirms the proxy flag really was on; otherwise the check after stop() that it is off
        // would prove nothing.
        QVERIFY(_global->proxyActive());
        QCOMPARE(QCoro::waitFor(caughtVoid(_service->stop())), expected);
        QCOMPARE(_global->connectionStatus(), QStringLiteral("Stopped"));
        QVERIFY(!_global->proxyActive());
    }

    // Opening succeeds although the library has just setupOnce and setup: a missing export is
    // reported when it is called, as a CoreError that names it.
    void missingExportFailsAtFirstUse()
    {
        const QString partial = qEnvironmentVariable("ORVANE_BIN_DIR") + QStringLiteral("/liborvane_partial_core.so");
        QString error;
        auto library = NativeLibrary::open(partial, &error);
        QVERIFY2(library, qPrintable(error));
        QCOMPARE(NativeLibrary::open(partial, &error), library); // one object per file and process
        QVERIFY(library->setupOnce(nullptr));
        QVERIFY(!library->setupOnce(nullptr)); // the core hears it once
        QCOMPARE(library->setup(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), 1, 1), QString());
        // If stop() returned normally, QFAIL would end the test; the catch block is the expected
        // path.
        try {
            library->stop();
            QFAIL("stop resolved in a library without it");
        } catch (const CoreError &e) {
            QCOMPARE(e.text(), QStringLiteral("the core library has no export stop"));
        }

        // Through the service: set-up succeeds, the first start fails on the missing export.
        SingBoxServicePc::Options options;
        options.appSupportDir = _tmp.filePath(QStringLiteral("partial"));
        options.libraryPath = partial;
        options.systemProxy = new QuietSystemProxy;
        auto *service = SingBoxServicePc::create(this, options);
        // Set-up is asynchronous, so it has to finish before isLoaded() and start() are tried.
        QCoro::waitFor(service->waitForInit());
        QVERIFY(service->isLoaded());
        // The error names changeConfigOptions rather than start, which shows that the service
        // needs that export earlier in its start sequence.
        QCOMPARE(QCoro::waitFor(caught(service->start())).error,
                 QStringLiteral("the core library has no export changeConfigOptions"));
        // The test object is its parent and would keep it alive through the remaining tests, so it
        // is removed here.
        delete service;
    }

    // Each row fails to be a JSON object with a string under "status": one does not parse, one is
    // an array, one lacks the key, two hold the wrong type, and one has no text at all.
    void malformedStatusIsDropped_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("not JSON") << QStringLiteral("{oops");
        QTest::newRow("array") << QStringLiteral("[\"Started\"]");
        QTest::newRow("no status key") << QStringLiteral("{\"state\":\"Started\"}");
        QTest::newRow("null status") << QStringLiteral("{\"status\":null}");
        QTest::newRow("number status") << QStringLiteral("{\"status\":1}");
        QTest::newRow("empty") << QString();
    }

    void malformedStatusIsDropped()
    {
        QFETCH(QString, message);
        // The starting value differs from "Stopping", so the valid message below counts as exactly
        // one change.
        _global->setConnectionStatus(QStringLiteral("Stopped"));
        QStringList decoded; // a second listener on the same stream
        auto connection = connect(_service->watchConnectionStatus(), &ConnectionStatusStream::status, this,
                                  [&](const QString &s) { decoded << s; });
        QSignalSpy changed(_global, &GlobalService::connectionStatusChanged);

        post(message);
        // This valid message is also a marker: once it has been decoded, the malformed one posted
        // before it has been handled too. Without it, the test could pass before anything was
        // delivered.
        post(QStringLiteral("{\"status\":\"Stopping\"}"));
        // The stream passes a malformed message on as an empty status, and GlobalService ignores
        // it. Two decoded entries therefore go with a single change.
        QTRY_COMPARE(decoded, QStringList({QString(), QStringLiteral("Stopping")}));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(_global->connectionStatus(), QStringLiteral("Stopping"));
        // The lambda refers to the local list, so the connection must end before the list goes out
        // of scope.
        disconnect(connection);
    }

    void repeatedStatusNotifiesNobody()
    {
        _global->setConnectionStatus(QStringLiteral("Stopped"));
        QSignalSpy changed(_global, &GlobalService::connectionStatusChanged);
        QStringList decoded;
        auto connection = connect(_service->watchConnectionStatus(), &ConnectionStatusStream::status, this,
                                  [&](const QString &s) { decoded << s; });
        post(QStringLiteral("{\"status\":\"Starting\"}"));
        post(QStringLiteral("{\"status\":\"Starting\"}"));
        // Waiting for both messages on the stream matters: the second has then arrived, and a
        // change count of 1 means it was recognised as a repeat, not that it was still queued.
        QTRY_COMPARE(decoded.size(), 2);
        QCOMPARE(changed.count(), 1);
        disconnect(connection);
    }

    void relayPublishesStartVpnOnChangeOnly()
    {
        // With the flag off at the start, the first "Started" is a real change.
        _global->setProxyActive(false);
        QStringList phases;
        auto id = _global->eventBus.subscribe<StartVpnEvent>(this, [&](const StartVpnEvent &e) { phases << e.phase; });
        QSignalSpy active(_global, &GlobalService::proxyActiveChanged);
        // Traced through: the first "Started" turns the proxy on and publishes phase "1", the
        // second does nothing, the first "Stopped" turns it off and publishes "2", and the last
        // does nothing. Four messages give two events and two flag changes.
        for (const char *status : {"Started", "Started", "Stopped", "Stopped"})
            post(QStringLiteral("{\"status\":\"%1\"}").arg(QLatin1String(status)));
        QTRY_COMPARE(phases, QStringList({QStringLiteral("1"), QStringLiteral("2")}));
        QCOMPARE(active.count(), 2);
        _global->eventBus.unsubscribe(id);
    }

    void postsKeepOrderAcrossThreads()
    {
        ReceivePort port(QStringLiteral("order"));
        QHash<QString, QList<int>> received;
        // With this object as context, the lambda runs in the test's thread whichever thread
        // posted, so the hash needs no lock.
        connect(&port, &ReceivePort::message, this, [&](const QString &m) {
            const QStringList parts = m.split(QLatin1Char(':'));
            received[parts[0]] << parts[1].toInt();
        });
        constexpr int perThread = 300;
        auto writer = [&port](const char *name) {
            for (int i = 0; i < perThread; ++i) {
                // Each text carries its writer and its number, such as "a:0" or "b:299", so the
                // two sequences can be separated again.
                const QByteArray text = QByteArray(name) + ':' + QByteArray::number(i);
                ReceivePort::messagingApi()->post(port.nativePort(), text.constData());
            }
        };
        std::thread a(writer, "a"), b(writer, "b");
        a.join();
        b.join();
        // The event loop runs while this waits, until all 600 messages have arrived. How the two
        // writers interleave is left open; the order within each one, 0 to 299, is compared
        // afterwards.
        QTRY_COMPARE(received.value(QStringLiteral("a")).size() + received.value(QStringLiteral("b")).size(),
                     2 * perThread);
        QList<int> expected;
        for (int i = 0; i < perThread; ++i)
            expected << i;
        QCOMPARE(received.value(QStringLiteral("a")), expected);
        QCOMPARE(received.value(QStringLiteral("b")), expected);
    }

    void postToMissingOrClosedPortIsRefused()
    {
        const auto *api = ReceivePort::messagingApi();
        QCOMPARE(api->version, ORVANE_MESSAGING_API_VERSION);
        QCOMPARE(api->post(987654321, "{}"), 0);
        auto *port = new ReceivePort(QStringLiteral("short-lived"));
        const qint64 id = port->nativePort();
        // Null text is refused with 0 even though the port is open.
        QCOMPARE(api->post(id, nullptr), 0);
        QCOMPARE(api->post(id, "queued, then dropped with its port"), 1);
        delete port; // the queued text must not reach a dead object
        // Gives a leftover delivery its chance to run now, while the test is watching, rather than
        // at some later point.
        QCoreApplication::processEvents();
        QCOMPARE(api->post(id, "{}"), 0);
        ReceivePort next(QStringLiteral("next"));
        QVERIFY(next.nativePort() != id); // identifiers are never reused
    }
};

// Runs without a GUI, but still provides the application object and event loop that queued
// deliveries need.
QTEST_GUILESS_MAIN(TestCoreLibrary)
#include "test_core_library.moc"
