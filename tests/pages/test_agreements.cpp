// The consent line and the agreement page in the real main window: each link opens its
// document in the browser in the stored language and leaves the page under it showing;
// the agreement page's own look while it is on screen.
#include "page_world.h"
#include "test_support.h"
#include "quick_items.h"
#include "screen_fakes.h"
#include "window_driver.h"

#include "build_settings.h"
#include "logic/platform/dark_mode_setting.h"
#include "logic/platform/link_opener.h"
#include "logic/connection/global.h"
#include "logic/base/theme_manager.h"
#include "app/window_setup.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QTextDocument>
#include <QtQml/qqmlextensionplugin.h>

// Needed where the QML module is linked statically: it references the module's plugin, so the
// linker keeps it and `import Orvane` in the QML strings below resolves.
Q_IMPORT_QML_PLUGIN(OrvanePlugin)

namespace {

// A point of `text` over the link `href`, found by asking the text item itself.
std::optional<QPoint> linkPoint(QQuickItem *text, const QString &href)
{
    // Samples the item on a 3 px grid, row by row from the top left, and returns the first hit in
    // scene coordinates, because the item has its own offset within the window.
    for (int y = 1; y < text->height(); y += 3) {
        for (int x = 1; x < text->width(); x += 3) {
            QString at;
            // linkAt is called by name because the C++ class behind a QML text item is not public
            // API. It gives an empty string where there is no link.
            QMetaObject::invokeMethod(text, "linkAt", Q_RETURN_ARG(QString, at), Q_ARG(qreal, x), Q_ARG(qreal, y));
            if (at == href)
                return text->mapToScene(QPointF(x, y)).toPoint();
        }
    }
    // No sample hit the link; the caller checks for this before it dereferences the point.
    return std::nullopt;
}

} // namespace

// Each test gets a new world and window: init() builds the world, load() opens the window, and the
// QML under test is created from strings with that window's engine. The world records the
// addresses handed to the browser, which is what the link tests compare.
class AgreementsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PageWorld> _world;
    MainWindowFixture _window;

    QQuickItem *item(const char *name) { return _window.item(name); }
    // Reads the page stack's depth. The item is not checked for null, so load() has to have found
    // mainPage first.
    int depth() { return item("mainPage")->property("depth").toInt(); }
    void load()
    {
        QVERIFY(_window.open());
        QTRY_VERIFY(item("mainPage"));
    }
    void screenshot(const QString &name) { _window.screenshot(name); }

private Q_SLOTS:
    void init()
    {
        _world = std::make_unique<PageWorld>();
    }
    // The window closes before the world goes, since its pages work with the services the world
    // holds.
    void cleanup()
    {
        _window.close();
        _world.reset();
    }

    void linkOpensTheDocumentAndLeavesThePageShowing_data()
    {
        QTest::addColumn<QVariant>("lan"); // invalid: nothing stored
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("url");
        const auto s = [](const char *v) { return QString::fromLatin1(v); };
        QTest::newRow("terms, nothing stored") << QVariant() << "1" << s(BuildSettings::termsZhUrl);
        QTest::newRow("policy, nothing stored") << QVariant() << "2" << s(BuildSettings::privacyZhUrl);
        QTest::newRow("terms, en") << QVariant(QStringLiteral("en")) << "1" << s(BuildSettings::termsEnUrl);
        QTest::newRow("policy, en") << QVariant(QStringLiteral("en")) << "2" << s(BuildSettings::privacyEnUrl);
        // Of these cases only "en" leads to the English document; zh_TW expects the same address
        // as nothing stored.
        QTest::newRow("policy, zh_TW") << QVariant(QStringLiteral("zh_TW")) << "2" << s(BuildSettings::privacyZhUrl);
    }

    void linkOpensTheDocumentAndLeavesThePageShowing()
    {
        QFETCH(QVariant, lan);
        QFETCH(QString, href);
        QFETCH(QString, url);
        // Written before load(), so the window starts with the language in place. An invalid value
        // skips the write and leaves the key absent.
        if (lan.isValid())
            QVERIFY(QCoro::waitFor(SpUtil::setData(QStringLiteral("lan"), lan)));
        load();
        QQmlComponent host(_window.view->engine());
        // A small host page stands in for a screen with a consent line. Its object name lets the
        // end of the test check that this page is still there.
        host.setData("import QtQuick\nimport Orvane\nRectangle { objectName: \"consentHost\"; color: ColorUtils.bgColor\n"
                     "  AgreementView { objectName: \"consent\"; lead: \"登录即代表同意\"; x: 20; y: 300; width: 360 } }",
                     QUrl());
        QMetaObject::invokeMethod(item("mainPage"), "push", Q_ARG(QVariant, QVariant::fromValue(&host)));
        QTRY_VERIFY(item("consent"));
        // Until the push transition has ended the item is still moving, and a point taken from it
        // could miss the link by the time of the click.
        QTRY_VERIFY(_window.stackAtRest());
        const int before = depth();
        if (href == QLatin1String("1") && !lan.isValid())
            screenshot(QStringLiteral("agreem_view_light.png"));

        const auto at = linkPoint(item("consent"), href);
        QVERIFY(at);
        _window.clickAt(*at);
        QTRY_COMPARE(_world->links.opened, QStringList{url});
        // In a page stack the agreement page goes away by itself. The depth is compared only after
        // it has gone and the stack is at rest, so it is not counted.
        QTRY_VERIFY(!item("agreementPage"));
        QTRY_VERIFY(_window.stackAtRest());
        QCOMPARE(depth(), before);
        QVERIFY(item("consentHost"));
        // Looks again after the transitions: the page's coming and going must not have opened the
        // document a second time.
        QCOMPARE(_world->links.opened.size(), 1);
    }

    void consentLineReadsAsOneSentence()
    {
        load();
        QQmlComponent line(_window.view->engine());
        line.setData("import Orvane\nAgreementView { lead: \"登录即代表同意\" }", QUrl());
        std::unique_ptr<QObject> view(line.create());
        QVERIFY2(view, qPrintable(line.errorString()));
        // The item's text is markup with links. Passing it through a QTextDocument leaves the
        // words a reader sees, so the comparison also catches a stray space or a missing mark
        // between the parts.
        QTextDocument doc;
        doc.setHtml(view->property("text").toString());
        QCOMPARE(doc.toPlainText(),
                 QStringLiteral("登录即代表同意《服务条款》、《隐私协议》等，接受免除或者限制责任、诉讼管辖约定等标示条款。"));
    }

    void agreementPageLooks_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("url");
        QTest::newRow("terms") << 1 << "服务条款" << QString::fromLatin1(BuildSettings::termsZhUrl);
        QTest::newRow("policy") << 2 << "隐私协议" << QString::fromLatin1(BuildSettings::privacyZhUrl);
        QTest::newRow("unknown kind") << 5 << "" << QString();
    }

    // Outside a page stack the page stays, so its look can be seen.
    void agreementPageLooks()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, url);
        load();
        QQmlComponent component(_window.view->engine());
        component.setData("import Orvane\nAgreementPage { anchors.fill: parent }", QUrl());
        // Initial properties are set before creation completes, so `anchors.fill: parent` has a
        // parent and the page knows its kind from the start. The address is compared right
        // afterwards without waiting, so it must be opened during creation.
        std::unique_ptr<QObject> page(component.createWithInitialProperties(
            {{QStringLiteral("parent"), QVariant::fromValue<QObject *>(_window.view->contentItem())},
             {QStringLiteral("kind"), kind}}));
        QVERIFY2(page, qPrintable(component.errorString()));
        QCOMPARE(_world->links.opened, url.isEmpty() ? QStringList() : QStringList{url});
        QVERIFY(item("agreementSpinner")->isVisible());
        // The title is looked for among the back arrow's siblings in the top bar.
        QQuickItem *bar = item("topBarBack")->parentItem();
        bool titled = false;
        for (QQuickItem *child : bar->childItems())
            titled = titled || child->property("text").toString() == title;
        QVERIFY(titled);
        if (kind == 1) {
            screenshot(QStringLiteral("agreement_page_light.png"));
            QVERIFY(QCoro::waitFor(_world->theme->setThemeMode(ThemeManager::Dark)));
            // The theme change reaches the screen with a later frame, so the window is grabbed
            // anew on each try until the pixel has the dark background.
            QTRY_COMPARE(_window.view->grabWindow().pixel(200, 400), QRgb(0xFF232A45));
            screenshot(QStringLiteral("agreement_page_dark.png"));
        }
    }
};

QTEST_MAIN(AgreementsTest)
#include "test_agreements.moc"
