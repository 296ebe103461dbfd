// What two faults of the matrix look like in the real window, in the light and the
// dark theme: a code request that gets no usable answer (the send-code pill is free
// again and the network error shows), and a disconnect while the core's stop takes its
// time (the button shows the stopping ring, a second press is told to wait, and the
// button comes back to its stopped look).
#include "fault_matrix.h"
#include "window_driver.h"

#include "ui/root/toast.h"
#include "logic/translation/all_translations.h"
#include "logic/base/theme_manager.h"
#include "app/window_setup.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(OrvanePlugin)

using namespace faultmatrix;

class FaultMatrixScreensTest : public QObject {
    Q_OBJECT

    DevWorld _w;
    MainWindowFixture _window;

    QString status() const { return _w.global->connectionStatus(); }
    QString toastText() const { return _window.text("toastText"); }
    bool toastShown() const { return _window.shown("toastBox"); }

    void useTheme(bool dark)
    {
        QVERIFY(QCoro::waitFor(_w.theme->setThemeMode(dark ? ThemeManager::Dark : ThemeManager::Light)));
        QVERIFY(_window.settle());
    }

    void screenshot(const char *name, bool dark)
    {
        QVERIFY(_window.settle());
        _window.screenshot(QStringLiteral("%1_%2.png").arg(QLatin1String(name), dark ? "dark" : "light"));
    }

    void openHome()
    {
        QVERIFY(_window.click("homeButton"));
        QTRY_VERIFY(_window.shown("connectionBtn"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        Timeouts &t = Timeouts::current();
        t.backendTransfer = kLimit;
        t.mirrorRequest = kLimit;
        t.geoProbe = kLimit;
        t.coreStartLimit = kLimit;
        t.statusPoll = std::chrono::milliseconds(10);
        t.selectRetry = std::chrono::milliseconds(20);
        t.coreStopSettle = std::chrono::milliseconds(20);
        t.coreInitSettle = std::chrono::milliseconds(1);
        t.loginEntrance = std::chrono::milliseconds(1);
        // Messages stay until the next one: the screenshots show them.
        t.toastDuration = std::chrono::hours(1);
        QVERIFY(_w.start(this, {true}));
        Toast::instance()->follow(_w.events->bus()); // the overlay shows what the services ask for
        QCoreApplication::installTranslator(new TableTranslator(this));
        QVERIFY(_window.open());
        
        QTRY_VERIFY(_window.item("mainPage"));
    }

    void cleanupTestCase()
    {
        _window.close();
        _w.stop();
    }

    void cleanup()
    {
        qunsetenv("ORVANE_DEVCORE_STOP_DELAY_MS");
        _w.service->faults().clear();
    }

    void codeRequestWithoutAnswer_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void codeRequestWithoutAnswer()
    {
        QFETCH(bool, dark);
        useTheme(dark);
        QVERIFY(_window.click("mineButton"));
        QTRY_VERIFY(_window.shown("headerButton"));
        QTRY_VERIFY(_window.stackAtRest());
        QVERIFY(_window.click("headerButton"));
        QTRY_VERIFY(_window.shown("loginPage") && _window.shown("mainButton"));
        QTRY_VERIFY(_window.stackAtRest());
        QVERIFY(_window.click("switchModeButton")); // registration: the code field shows
        QTRY_VERIFY(_window.shown("sendCodeButton"));
        const QString address = QStringLiteral("screen-%1@example.com").arg(dark ? "dark" : "light");
        QVERIFY(_window.type("accountField", address));

        FaultSpec down;
        down.listener = "backend";
        down.path = "/api/v1/device_code";
        down.status = 500;
        down.body = "{\"code\":500,\"message\":\"internal error\"}";
        _w.service->faults().add(down);
        QVERIFY(_window.click("sendCodeButton"));
        const QString idle = translate(QStringLiteral("验证码"));
        QTRY_COMPARE(toastText(), translate(QStringLiteral("Network error, please try again")));
        QVERIFY(toastShown());
        QCOMPARE(_window.item("sendCodeButton")->property("label").toString(), idle);
        screenshot("fault_code_request", dark);

        // Lifted: the pill works at once and a code is on its way.
        _w.service->faults().clear();
        QVERIFY(_window.click("sendCodeButton"));
        QTRY_VERIFY(!_w.lastCode(address).isEmpty());
        QTRY_VERIFY(_window.item("sendCodeButton")->property("label").toString() != idle);

        QVERIFY(_window.click("loginBack"));
        QTRY_VERIFY(!_window.item("loginPage"));
        openHome();
    }

    void slowStop_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void slowStop()
    {
        QFETCH(bool, dark);
        useTheme(dark);
        openHome();
        QVERIFY(_window.click("connectionBtn"));
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Started"), 10000);

        // The core's stop is held until the screen has been seen: drawing and screenshots
        // take what time they take. (That the loop turns meanwhile is shown in
        // test_fault_matrix_core.)
        faultmatrix::CoreHold hold(_w.tmp.filePath(QStringLiteral("core-hold")));
        const int clearsBefore = _w.systemProxy->clears;
        QVERIFY(_window.click("connectionBtn"));
        QTRY_COMPARE(status(), QStringLiteral("Stopping"));
        QTRY_VERIFY(_window.shown("progressRing"));
        QVERIFY(_window.click("connectionBtn")); // a second press while it stops
        QTRY_COMPARE(toastText(), translate(QStringLiteral("正在断开连接，请稍候...")));
        QVERIFY(toastShown());
        QCOMPARE(status(), QStringLiteral("Stopping"));
        screenshot("fault_slow_stop", dark);
        QTRY_VERIFY(hold.held()); // the stop really was under way all along
        hold.release();
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Stopped"), 10000);
        QTRY_VERIFY(_window.shown("shimmer"));
        QVERIFY(!_window.shown("progressRing"));
        // The core reports "Stopped" before its stop call has returned to us; the proxy
        // is cleared once it has.
        QTRY_VERIFY(_w.systemProxy->clears > clearsBefore);
        QTRY_VERIFY(!_w.global->proxyActive());
        screenshot("fault_slow_stop_ended", dark);
    }
};

QTEST_MAIN(FaultMatrixScreensTest)
#include "test_fault_matrix_screens.moc"
