#include "test_support.h"

#include "ui/root/toast.h"
#include "logic/model/event.h"
#include "logic/base/event_bus.h"
#include "app/window_setup.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QTest>

Q_IMPORT_QML_PLUGIN(OrvanePlugin)

class ToastTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { useShortTimeouts(); }
    void init() { Toast::instance()->dismiss(); }
    void toastGoesAwayByItself();
    void laterToastReplacesEarlier();
    void spinnerStaysUntilDismissed();
    void styleIsDarkWithWhiteText();
    void requestsOnTheBusAreShown();
    void inputPassesThroughTheOverlay();
};

void ToastTest::toastGoesAwayByItself()
{
    Toast *toast = Toast::instance();
    toast->showError("time out");
    QCOMPARE(toast->kind(), Toast::Kind::Error);
    QCOMPARE(toast->text(), QStringLiteral("time out"));
    QVERIFY(toast->shown());
    QSignalSpy changed(toast, &Toast::changed);
    QVERIFY(changed.wait());
    QVERIFY(!toast->shown());
}

void ToastTest::laterToastReplacesEarlier()
{
    Toast *toast = Toast::instance();
    QElapsedTimer clock;
    toast->showInfo("first");
    clock.start();
    toast->showToast("second");
    QCOMPARE(toast->kind(), Toast::Kind::Plain);
    QCOMPARE(toast->text(), QStringLiteral("second"));
    // The replacement gets its own full display time.
    QTRY_VERIFY(!toast->shown());
    QVERIFY(clock.elapsed() >= Timeouts::current().toastDuration.count());
}

void ToastTest::spinnerStaysUntilDismissed()
{
    Toast *toast = Toast::instance();
    toast->showInfo("short");
    toast->showLoading();
    QCOMPARE(toast->kind(), Toast::Kind::Loading);
    QSignalSpy changed(toast, &Toast::changed);
    QVERIFY(!changed.wait(int(Timeouts::current().toastDuration.count()) * 3));
    QVERIFY(toast->shown());
    toast->dismiss();
    QVERIFY(!toast->shown());
}

void ToastTest::styleIsDarkWithWhiteText()
{
    Toast *toast = Toast::instance();
    toast->configure();
    QCOMPARE(toast->backgroundColor().rgba(), 0xE6000000u); // black at 90 %
    QCOMPARE(toast->foregroundColor(), QColor(Qt::white));
    QCOMPARE(toast->indicatorSize(), 45);
    QCOMPARE(toast->radius(), 10);
}

void ToastTest::requestsOnTheBusAreShown()
{
    // Services ask for messages on the app's bus; the overlay shows them in order.
    EventBus bus;
    Toast *toast = Toast::instance();
    toast->follow(bus);
    const struct {
        ToastRequest request;
        Toast::Kind shown;
    } steps[] = {
        {{ToastRequest::Kind::Error, QStringLiteral("Net Error, Try Again")}, Toast::Kind::Error},
        {{ToastRequest::Kind::Info, QStringLiteral("info")}, Toast::Kind::Info},
        {{ToastRequest::Kind::Plain, QStringLiteral("plain")}, Toast::Kind::Plain},
        {{ToastRequest::Kind::Loading, {}}, Toast::Kind::Loading},
        {{ToastRequest::Kind::Dismiss, {}}, Toast::Kind::None},
    };
    for (const auto &step : steps) {
        const Toast::Kind before = toast->kind();
        bus.publish(step.request);
        QCOMPARE(toast->kind(), before); // delivered from the event loop, not inside publish
        QTRY_COMPARE(toast->kind(), step.shown);
        QCOMPARE(toast->text(), step.request.text);
    }

    // Every reply closes the spinner; a message shown meanwhile (the reply of another
    // request coming in right after "Logged in") keeps its display time.
    toast->showToast(QStringLiteral("Logged in"));
    bus.publish(ToastRequest{ToastRequest::Kind::Dismiss, {}});
    QCoreApplication::processEvents(); // the bus delivers from the event loop
    QCOMPARE(toast->kind(), Toast::Kind::Plain);
    QCOMPARE(toast->text(), QStringLiteral("Logged in"));
    QTRY_VERIFY(!toast->shown()); // then goes by itself
}

void ToastTest::inputPassesThroughTheOverlay()
{
    QQuickView view;
    WindowSetup::prepareEngine(view.engine());
    view.setSource(QUrl::fromLocalFile(qEnvironmentVariable("ORVANE_SOURCE_DIR") + QStringLiteral("/tests/component/toast_passthrough.qml")));
    QCOMPARE(view.status(), QQuickView::Ready);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    Toast::instance()->showLoading("wait");
    QQuickItem *box = view.rootObject()->findChild<QQuickItem *>("toastBox");
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    // For a person to look at: the spinner as users see it.
    QDir().mkpath(qEnvironmentVariable("ORVANE_BIN_DIR") + "/../screenshots");
    view.grabWindow().save(qEnvironmentVariable("ORVANE_BIN_DIR") + "/../screenshots/toast_loading.png");

    // Click right on the toast box: the button beneath still gets it.
    const QPoint centre = box->mapToScene(QPointF(box->width() / 2, box->height() / 2)).toPoint();
    QTest::mouseClick(&view, Qt::LeftButton, {}, centre);
    QTRY_COMPARE(view.rootObject()->property("clicks").toInt(), 1);
    Toast::instance()->dismiss();
}

QTEST_MAIN(ToastTest)
#include "test_toast.moc"
