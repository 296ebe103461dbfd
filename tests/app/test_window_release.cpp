// The main window lets go of its scene while hidden and is built again, as it was, when
// shown: the connection keeps running meanwhile, and the notices meant for it wait.
// Start-up waits for its first frame.
#include "page_world.h"
#include "quick_items.h"
#include "screen_fakes.h"
#include "test_support.h"

#include "app/main_window_host.h"
#include "logic/base/timeouts.h"
#include "logic/connection/global.h"
#include "logic/connection/notice_inbox.h"
#include "logic/connection/periodic_checks.h"
#include "logic/model/event.h"
#include "logic/model/page_selection.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(OrvanePlugin)

class WindowReleaseTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PageWorld> _world;
    std::unique_ptr<MainWindowHost> _host;
    QPointer<RecordingCore> _core;

    QQuickItem *item(const char *name) const
    {
        return _host->window() ? findItem(_host->window()->contentItem(), QLatin1String(name)) : nullptr;
    }
    bool showAndWait()
    {
        _host->show();
        return _host->window() && QTest::qWaitForWindowExposed(_host->window());
    }
    // The messages of the maintenance notices open in the window.
    QStringList openMaintenanceNotices() const
    {
        QStringList open;
        if (_host->window()) {
            for (QObject *o : openPopups(_host->window()->contentItem(), QStringLiteral("maintenanceDialog")))
                open << o->property("message").toString();
        }
        return open;
    }
    // Hides the window and waits until it has let go of it.
    bool hideUntilReleased()
    {
        QSignalSpy released(_host.get(), &MainWindowHost::released);
        QPointer<QQuickView> window = _host->window();
        _host->hide();
        return released.wait(10000) && !window && !_host->window();
    }

private Q_SLOTS:
    void init()
    {
        PageWorld::Options options;
        options.theme = ThemeManager::Dark;
        options.core = [this](QObject *parent) -> CoreService * { return _core = new RecordingCore(parent); };
        _world = std::make_unique<PageWorld>(options);
        QCoro::waitFor(_world->global->listenCoreConnection());
        Timeouts::current().windowRelease = std::chrono::milliseconds(50);
        Timeouts::current().pageTransition = std::chrono::milliseconds(1);
        _host = std::make_unique<MainWindowHost>(QUrl(QStringLiteral("qrc:/Orvane/root/MainWindow.qml")));
    }
    void cleanup()
    {
        _host.reset();
        _world.reset();
    }

    void hiddenWindowIsBuiltAgainConnected()
    {
        QVERIFY2(_host->load(), qPrintable(_host->errors()));
        QVERIFY(showAndWait());
        _world->global->setProxyActive(true);
        _world->global->setConnectionStatus(QStringLiteral("Started"));
        QTRY_COMPARE(item("connectionBtn")->property("status").toString(), QStringLiteral("Started"));
        saveScreenshot(*_host->window(), QStringLiteral("release_before.png"));

        QVERIFY(hideUntilReleased());
        // The connection and the run's checks went on without a window.
        QCOMPARE(_world->global->connectionStatus(), QStringLiteral("Started"));
        QVERIFY(_core);
        QCOMPARE(_core->stops(), 0);
        QVERIFY(ServiceRegistry::instance<PeriodicChecks>().started());

        QVERIFY(showAndWait());
        QTRY_VERIFY(item("connectionBtn"));
        QCOMPARE(item("connectionBtn")->property("status").toString(), QStringLiteral("Started"));
        QTRY_VERIFY(item("rippleClock")); // the connected look's ripples
        QVERIFY(item("homePage"));
        saveScreenshot(*_host->window(), QStringLiteral("release_after.png"));
    }

    // The page shown comes back; a change made while released is shown too.
    void selectedPageComesBack()
    {
        QVERIFY(_host->load());
        QVERIFY(showAndWait());
        ServiceRegistry::instance<PageSelection>().setSelected(1);
        QTRY_VERIFY(item("minePage"));
        QVERIFY(hideUntilReleased());
        QVERIFY(showAndWait());
        QTRY_VERIFY(item("minePage"));
        QVERIFY(!item("homePage") || !item("homePage")->isVisible());

        QVERIFY(hideUntilReleased());
        _world->global->setConnectionStatus(QStringLiteral("Starting"));
        ServiceRegistry::instance<PageSelection>().setSelected(0);
        QVERIFY(showAndWait());
        QTRY_VERIFY(item("connectionBtn"));
        QCOMPARE(item("connectionBtn")->property("status").toString(), QStringLiteral("Starting"));
    }

    // Away longer than its release, the pages it used go too; back sooner, they stay.
    void workingSetIsTrimmedOnlyWhileAway()
    {
        Timeouts::current().workingSetTrim = std::chrono::minutes(10);
        QVERIFY(_host->load());
        QVERIFY(showAndWait());
        QVERIFY(!_host->trimDue());
        QVERIFY(hideUntilReleased());
        QVERIFY(_host->trimDue());
        QVERIFY(showAndWait());
        QVERIFY(!_host->trimDue()); // opened again: the libraries stay loaded

        Timeouts::current().workingSetTrim = std::chrono::milliseconds(50);
        QSignalSpy trimmed(_host.get(), &MainWindowHost::trimmed);
        QVERIFY(hideUntilReleased());
        QVERIFY(trimmed.wait(10000));
        QVERIFY(!_host->trimDue());
        QVERIFY(showAndWait());
        QTRY_VERIFY(item("connectionBtn"));
    }

    // A window shown again before its time keeps its scene.
    void windowBackInTimeIsKept()
    {
        Timeouts::current().windowRelease = std::chrono::minutes(10);
        QVERIFY(_host->load());
        QVERIFY(showAndWait());
        QPointer<QQuickView> window = _host->window();
        _host->hide();
        QVERIFY(showAndWait());
        QCOMPARE(_host->window(), window.data());
    }

    // Started in the tray: the window built at start is let go of too.
    void windowBuiltHiddenIsReleased()
    {
        QSignalSpy released(_host.get(), &MainWindowHost::released);
        QVERIFY(_host->load());
        QVERIFY(released.wait(10000));
        QVERIFY(!_host->window());
        QVERIFY(showAndWait());
        QTRY_VERIFY(item("connectionBtn"));
    }

    // What the window was to open while it was released waits for it: the forced
    // sign-out's message, and the latest of the maintenance notices sent meanwhile.
    void noticesWhileReleasedOpenWhenBuiltAgain()
    {
        Timeouts::current().serverMessageDelay = std::chrono::milliseconds(1);
        QVERIFY(_host->load());
        QVERIFY(showAndWait());
        QTRY_VERIFY(item("mainPage"));
        QVERIFY(hideUntilReleased());

        auto &inbox = ServiceRegistry::instance<NoticeInbox>();
        QSignalSpy arrived(&inbox, &NoticeInbox::arrived);
        const QString signedOut = QStringLiteral("Signed out: too many devices");
        _world->global->eventBus.publish(TipsInfoEvent{signedOut});
        auto &checks = ServiceRegistry::instance<PeriodicChecks>();
        Q_EMIT checks.maintenanceNotices({QStringLiteral("Maintenance at noon")});
        Q_EMIT checks.maintenanceNotices({QStringLiteral("Maintenance at one")});
        QTRY_COMPARE(arrived.count(), 3); // all of them while there was no window

        QVERIFY(showAndWait());
        QTRY_VERIFY(item("forcedOfflineOk") && item("forcedOfflineOk")->isVisible());
        QCOMPARE(item("forcedOfflineMessage")->property("text").toString(), signedOut);
        QTRY_COMPARE(openMaintenanceNotices(), QStringList{QStringLiteral("Maintenance at one")});
        QVERIFY(inbox.isEmpty());
        saveScreenshot(*_host->window(), QStringLiteral("release_notices_after.png"));
    }

    // Start-up goes on once the window is on screen: not before its first frame, and at
    // once when no window is shown or its frame is already there.
    void firstFrameIsAwaitedOnlyWhileDue()
    {
        const auto limit = std::chrono::minutes(1);
        QVERIFY(_host->firstFramePresented(limit).isReady()); // nothing built
        QVERIFY(_host->load());
        QVERIFY(_host->firstFramePresented(limit).isReady()); // built, not shown

        QSignalSpy presented(_host.get(), &MainWindowHost::framePresented);
        _host->show();
        auto shown = _host->firstFramePresented(limit);
        QVERIFY(!shown.isReady());
        QVERIFY(presented.wait(10000));
        QTRY_VERIFY(shown.isReady());
        QVERIFY(_host->firstFramePresented(limit).isReady());

        // Later frames are not first frames.
        QSignalSpy swapped(_host->window(), &QQuickWindow::frameSwapped);
        _host->window()->update();
        QVERIFY(swapped.wait(10000));
        QCOMPARE(presented.count(), 1);
    }

    // A second start's request to show, before start-up built the window, waits for it.
    void showBeforeTheFirstLoadWaits()
    {
        _host->show();
        QVERIFY(!_host->window());
        QVERIFY(_host->load());
        QVERIFY(QTest::qWaitForWindowExposed(_host->window()));
    }
};

QTEST_MAIN(WindowReleaseTest)
#include "test_window_release.moc"
