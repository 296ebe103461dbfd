// The main window's frame driven with the mouse: navigation, pushed pages, the title
// strip's buttons, and both themes' colours (with screenshots for a person to look at).
#include "test_support.h"

#include "model/event.h"
#include "platform/dark_mode_setting.h"
#include "service/global.h"
#include "utils/theme_manager.h"
#include "window_setup.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(OrvanePlugin)

namespace {

class FakeDarkMode : public DarkModeSetting {
public:
    using DarkModeSetting::DarkModeSetting;
    bool isDark() const override { return false; }
};

// Items made by a Repeater or a Loader hang in the item tree, not always the object tree.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    const auto children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void saveScreenshot(QQuickView &view, const QString &name)
{
    const QString dir = qEnvironmentVariable("ORVANE_BIN_DIR") + QStringLiteral("/../screenshots");
    QDir().mkpath(dir);
    view.grabWindow().save(dir + QLatin1Char('/') + name);
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestWorld> _world;
    std::unique_ptr<FakeDarkMode> _platform;
    std::unique_ptr<ThemeManager> _theme;
    std::unique_ptr<GlobalService> _global;
    std::unique_ptr<QQuickView> _view;

    // From the window's content item, so popups (in the window's overlay) are found too.
    QQuickItem *item(const char *name) { return findItem(_view->contentItem(), QLatin1String(name)); }
    void click(const char *name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, name);
        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, centreOf(target));
    }
    bool shown(const char *page) { return item(page) != nullptr; }
    int depth() { return item("mainPagePC")->property("depth").toInt(); }
    QRgb pixelAt(QPoint p) { return _view->grabWindow().pixel(p); }

private Q_SLOTS:
    void init()
    {
        _world = std::make_unique<TestWorld>();
        QCoro::waitFor(SpUtil::getInstance());
        _platform = std::make_unique<FakeDarkMode>();
        _theme = std::make_unique<ThemeManager>(ThemeManager::Dark, _platform.get());
        _global = std::make_unique<GlobalService>(nullptr, [](QObject *) -> CoreService * { return nullptr; });
        ServiceRegistry::put<DarkModeSetting>(_platform.get());
        ServiceRegistry::put(_theme.get());
        ServiceRegistry::put(_global.get());

        _view = std::make_unique<QQuickView>();
        WindowSetup::prepareEngine(_view->engine());
        _view->setSource(QUrl(QStringLiteral("qrc:/Orvane/qml/PcMainApp.qml")));
        QVERIFY2(_view->status() == QQuickView::Ready, qPrintable(_view->errors().value(0).toString()));
        _view->show();
        QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
    }
    void cleanup()
    {
        _view.reset();
        _global.reset();
        _theme.reset();
        _platform.reset();
        _world.reset();
    }

    void navigationSwitchesPages()
    {
        QVERIFY(shown("homePage"));
        click("mineButton");
        QTRY_VERIFY(shown("minePage"));
        QVERIFY(!shown("homePage")); // only the page shown exists
        QCOMPARE(_global->selectedPage(), 1);
        click("homeButton");
        QTRY_VERIFY(shown("homePage"));
        QCOMPARE(_global->selectedPage(), 0);
    }

    void pushedPagesCloseOnlyWhenThePageChanges()
    {
        QQmlComponent pushed(_view->engine());
        pushed.setData("import QtQuick\nRectangle { objectName: \"pushedPage\"; color: \"tomato\" }", QUrl());
        QMetaObject::invokeMethod(item("mainPagePC"), "push", Q_ARG(QVariant, QVariant::fromValue(&pushed)));
        QTRY_COMPARE(depth(), 2);

        click("homeButton"); // the page already shown: nothing closes
        QCoreApplication::processEvents();
        QCOMPARE(depth(), 2);

        click("mineButton"); // another page: the pushed one closes first
        QTRY_COMPARE(depth(), 1);
        QTRY_VERIFY(shown("minePage"));

        QMetaObject::invokeMethod(item("mainPagePC"), "push", Q_ARG(QVariant, QVariant::fromValue(&pushed)));
        QTRY_COMPARE(depth(), 2);
        QSignalSpy selected(_global.get(), &GlobalService::selectedPageChanged);
        click("logo"); // the account page again: notified, but nothing closes
        QCOMPARE(selected.size(), 1);
        QCOMPARE(_global->selectedPage(), 1);
        QCOMPARE(depth(), 2);
    }

    void themesColourTheFrame()
    {
        const QPoint nav = centreOf(item("sideNav")) + QPoint(0, 200); // below the buttons
        QCOMPARE(pixelAt(nav), QRgb(0xFF232A45));
        QCOMPARE(pixelAt(QPoint(300, 20)), QRgb(0xFFE4F1F9)); // the title strip, both themes
        saveScreenshot(*_view, QStringLiteral("main_window_dark.png"));

        QVERIFY(QCoro::waitFor(_theme->setThemeMode(ThemeManager::Light)));
        QTRY_COMPARE(pixelAt(nav), QRgb(0xFFF6F8FA));
        QCOMPARE(pixelAt(QPoint(300, 20)), QRgb(0xFFE4F1F9));
        click("mineButton");
        QTRY_VERIFY(shown("minePage"));
        saveScreenshot(*_view, QStringLiteral("main_window_light.png"));
    }

    void forcedOfflineNoticeClosesOnlyByItsButtons()
    {
        const QString text = QStringLiteral("您好，登录设备超出指定数量，该设备已被强制下线");
        _global->eventBus.publish(TipsInfoEvent{text});
        QTRY_VERIFY(item("forcedOfflineOk") && item("forcedOfflineOk")->isVisible());
        QCOMPARE(item("forcedOfflineMessage")->property("text").toString(), text);
        saveScreenshot(*_view, QStringLiteral("forced_offline_notice.png"));

        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, QPoint(20, 700)); // outside the notice
        QCoreApplication::processEvents();
        QVERIFY(item("forcedOfflineOk")->isVisible());

        click("forcedOfflineOk");
        QTRY_VERIFY(!item("forcedOfflineOk") || !item("forcedOfflineOk")->isVisible());
    }

    void titleStripButtonsHideTheWindow_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::newRow("close") << QByteArray("closeButton");
        QTest::newRow("offline") << QByteArray("offlineButton");
    }

    void titleStripButtonsHideTheWindow()
    {
        QFETCH(QByteArray, button);
        click(button.constData());
        QTRY_VERIFY(!_view->isVisible());
    }
};

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
