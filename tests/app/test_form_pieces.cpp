// The form pieces and the rate line, typed into and clicked: inputs keep what is typed
// (a password shows dots), the buttons report their presses, the rates show their texts.
#include "test_support.h"
#include "quick_items.h"
#include "screen_fakes.h"

#include "logic/platform/dark_mode_setting.h"
#include "logic/base/theme_manager.h"
#include "app/window_setup.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Links the statically built QML module into the test, so that "import Orvane" in the form
// resolves.
Q_IMPORT_QML_PLUGIN(OrvanePlugin)

namespace {

// The object names are how the tests find each piece, and the counters on the root record presses:
// each handler adds one, and the tests read the totals as properties from C++.
const char *const form = R"(
import QtQuick
import Orvane
Rectangle {
    width: 400; height: 460
    color: ColorUtils.bgColor
    property int sends: 0
    property int logins: 0
    property int switches: 0
    property int refreshes: 0
    Column {
        anchors { fill: parent; margins: 10 }
        spacing: 12
        TopBar { objectName: "bar"; width: parent.width; title: "Title"; refreshable: true; onRefreshRequested: refreshes++ }
        FormInput { objectName: "email"; width: parent.width; hint: "E-mail" }
        FormInput { objectName: "password"; width: parent.width; hint: "Password"; password: true }
        CodeInput { objectName: "code"; width: parent.width; hint: "Code"; label: "Send"; onSendRequested: sends++ }
        LoginButton { objectName: "login"; width: parent.width - 20; x: 10; text: "Log in"; onClicked: logins++ }
        SwitchFormButton { objectName: "switch"; anchors.horizontalCenter: parent.horizontalCenter; text: "Register"; onClicked: switches++ }
        LinkView { objectName: "rates"; width: parent.width; uploadText: "1.2 KB/s"; downloadText: "3.4 MB/s" }
    }
}
)";

} // namespace

// A single view, loaded once in initTestCase(), serves every test, so typed text and counters
// persist from one to the next. Input goes through real key and mouse events on the window rather
// than by setting properties.
class FormPiecesTest : public QObject {
    Q_OBJECT

    TestWorld _world;
    FixedDarkMode _platform;
    // Takes the address of _platform, so it must be declared after it. The view comes last and is
    // therefore destroyed first, while the theme still exists.
    ThemeManager _theme{ThemeManager::Light, &_platform};
    std::unique_ptr<QQuickView> _view;

    // The keys go to the window and reach whichever item has focus, so click the field first.
    // toLatin1() limits this to Latin-1 text; other characters would arrive as 0.
    void type(const QString &text)
    {
        for (QChar c : text)
            QTest::keyClick(_view.get(), c.toLatin1());
    }
    QQuickItem *item(const char *name) { return findItem(_view->rootObject(), QLatin1String(name)); }
    // Maps the item's centre to window coordinates. The login button is 380 - 20 = 360 wide, so
    // its centre is at 180 within itself; its own offset of 10 and the column's margin of 10 put
    // the click at x = 200.
    void click(QQuickItem *target)
    {
        QTest::mouseClick(_view.get(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Registered before the form is loaded, because the root item reads ColorUtils.bgColor
        // while it is being created.
        ServiceRegistry::put(&_theme);
        const QString path = QDir::temp().filePath(QStringLiteral("form_pieces.qml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(form);
        // Closing flushes the text to disk before the engine opens the same file by its URL.
        file.close();
        _view = std::make_unique<QQuickView>();
        // The engine has to be prepared before setSource(), which loads the form and resolves its
        // imports.
        WindowSetup::prepareEngine(_view->engine());
        _view->setSource(QUrl::fromLocalFile(path));
        QVERIFY2(_view->status() == QQuickView::Ready, qPrintable(_view->errors().value(0).toString()));
        _view->show();
        // Clicks, typing and window grabs need a window that is actually on screen.
        QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
    }

    void typedTextIsKeptAndPasswordsAreMasked()
    {
        click(item("email"));
        type(QStringLiteral("a@b.c"));
        QCOMPARE(item("email")->property("text").toString(), QStringLiteral("a@b.c"));

        click(item("password"));
        type(QStringLiteral("secret"));
        QCOMPARE(item("password")->property("text").toString(), QStringLiteral("secret"));
        // The real password stays in "text", while "displayText" is what gets painted: six dots
        // for the six letters.
        QCOMPARE(item("password")->property("displayText").toString(), QStringLiteral("••••••"));

        // The click goes to the field inside the code piece, but the text is read from the outer
        // item, which checks that the piece passes it on.
        click(item("codeField"));
        type(QStringLiteral("123456"));
        QCOMPARE(item("code")->property("text").toString(), QStringLiteral("123456"));

        const QString dir = qEnvironmentVariable("ORVANE_BIN_DIR") + QStringLiteral("/../screenshots");
        QDir().mkpath(dir);
        _view->grabWindow().save(dir + QStringLiteral("/form_pieces_light.png"));
    }

    // Pairs the object name of a button with the root counter it must raise. "sendCodeButton" and
    // "topBarRefresh" are items inside CodeInput and TopBar, not names given in the form.
    void buttonsReportTheirPresses_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QByteArray>("counter");
        QTest::newRow("send code") << QByteArray("sendCodeButton") << QByteArray("sends");
        QTest::newRow("main button") << QByteArray("login") << QByteArray("logins");
        QTest::newRow("switch form") << QByteArray("switch") << QByteArray("switches");
        QTest::newRow("refresh") << QByteArray("topBarRefresh") << QByteArray("refreshes");
    }

    void buttonsReportTheirPresses()
    {
        QFETCH(QByteArray, button);
        QFETCH(QByteArray, counter);
        // The view is shared, so counters are not reset between rows; comparing with the earlier
        // value makes the result independent of order.
        const int before = _view->rootObject()->property(counter).toInt();
        click(item(button.constData()));
        QTRY_COMPARE(_view->rootObject()->property(counter).toInt(), before + 1);
    }

    // Reads the inner text items, so the values must have passed through LinkView's properties.
    // Upload and download also have distinct fixed colours.
    void ratesShowTheirTexts()
    {
        QCOMPARE(item("uploadRate")->property("text").toString(), QStringLiteral("1.2 KB/s"));
        QCOMPARE(item("downloadRate")->property("text").toString(), QStringLiteral("3.4 MB/s"));
        QCOMPARE(item("uploadRate")->property("color").value<QColor>(), QColor(0xFF4CAF50));
        QCOMPARE(item("downloadRate")->property("color").value<QColor>(), QColor(0xFF2196F3));
    }
};

QTEST_MAIN(FormPiecesTest)
#include "test_form_pieces.moc"
