// The real main window as a screen reader drives and hears it: its press and toggle
// actions do what a click does, the toast and the connection state reach it as they
// change, and the keyboard focus ring shows round every kind of control for keyboard
// users only.
#include "accessibility_suite.h"

#include <QtQml/qqmlextensionplugin.h>

// In a static build nothing else refers to the QML module's plugin, so the linker would drop it.
// This macro keeps it linked and registered, so that the engine can find the module's types.
Q_IMPORT_QML_PLUGIN(OrvanePlugin)

using namespace a11y;

// Each data row runs against a World of its own: init() builds it, the test brings it to a Screen
// with show() and looks controls up by object name, and cleanup() destroys it. What lies outside
// the World, such as the static EventLog::entries, lives on between tests, so the tests that read
// it clear it first. Checks on the UI mostly poll with the QTRY macros, because focus, names and
// drawn pixels may change some turns of the event loop after the input.
class AccessibilityActionsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Language> _language;
    // Replaced for every data row, so a theme, session or open dialog held by one World is gone
    // with it.
    std::unique_ptr<World> _world;

private Q_SLOTS:
    void initTestCase()
    {
        // Made before the first World and reset after the last one: Qt Test runs init() and
        // cleanup() between initTestCase() and cleanupTestCase().
        _language = std::make_unique<Language>();
        // A failure here makes Qt Test leave out all the test functions, since none of them could
        // read an interface.
        QVERIFY(switchAccessibilityOn());
    }
    void cleanupTestCase() { _language.reset(); }
    void init() { _world = std::make_unique<World>(); }
    void cleanup() { _world.reset(); }

    void screenReaderActions_data()
    {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<QString>("action");
        QTest::addColumn<Effect>("effect");
        // Taken from Qt rather than written out, so the strings equal those an interface lists in
        // actionNames(), where the test looks them up.
        const QString press = QAccessibleActionInterface::pressAction();
        const QString toggle = QAccessibleActionInterface::toggleAction();
        QTest::newRow("connect button, signed out") << Screen::HomeStopped << QByteArray("connectionBtn") << press
                                                    << Effect::LoginAsked;
        QTest::newRow("node row") << Screen::NodeScreen << QByteArray("proxyRow_US") << press << Effect::NodeSwitched;
        QTest::newRow("account tab") << Screen::HomeStopped << QByteArray("mineButton") << press << Effect::AccountShown;
        QTest::newRow("consent box") << Screen::LoginEmail << QByteArray("consentTick") << toggle
                                     << Effect::ConsentTicked;
        QTest::newRow("theme option") << Screen::SettingsDialog << QByteArray("themeDark") << toggle
                                      << Effect::ThemeDark;
        QTest::newRow("menu row") << Screen::AccountDevice << QByteArray("menuAbout") << press << Effect::AboutPushed;
        QTest::newRow("form switch button") << Screen::LoginEmail << QByteArray("switchModeButton") << press
                                            << Effect::RegistrationForm;
    }

    void screenReaderActions()
    {
        QFETCH(Screen, screen);
        QFETCH(QByteArray, control);
        QFETCH(QString, action);
        QFETCH(Effect, effect);
        QVERIFY(_world->show(screen));
        // The node row is the one case pressed with a connection up. The other rows keep the state
        // that show() left.
        if (effect == Effect::NodeSwitched) {
            _world->global->setProxyActive(true);
            _world->global->setConnectionStatus(QStringLiteral("Started"));
        }
        // Drops the toasts raised while the screen and the connection were set up, so those found
        // afterwards come from the action.
        _world->events.forgetToasts();
        QAccessibleInterface *iface = accessibleOf(_world->item(control.constData()));
        QVERIFY(iface);
        QAccessibleActionInterface *actions = iface->actionInterface();
        QVERIFY(actions);
        // doAction() returns nothing, so an action the control doesn't offer would show up merely
        // as a missing effect. Checking the list first tells the two failures apart, and the
        // message names the actions that are offered.
        QVERIFY2(actions->actionNames().contains(action), qPrintable(actions->actionNames().join(QLatin1Char(','))));
        actions->doAction(action);
        verifyEffect(*_world, effect);
    }

    // A screen reader gives an input the focus and puts text into it; a password put
    // in stays a password: it reads as mask characters.
    void inputsTakeFocusAndText_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("masked");
        QTest::newRow("e-mail") << QByteArray("accountField") << "someone@example.com" << false;
        QTest::newRow("password") << QByteArray("passwordField") << "s3cret-Pw!" << true;
    }

    void inputsTakeFocusAndText()
    {
        QFETCH(QByteArray, field);
        QFETCH(QString, value);
        QFETCH(bool, masked);
        QVERIFY(_world->show(Screen::LoginEmail));
        QQuickItem *input = _world->item(field.constData());
        QAccessibleInterface *iface = accessibleOf(input);
        // The chain stops at the first null, so an item without an interface fails here instead of
        // being dereferenced.
        QVERIFY(iface && iface->actionInterface() && iface->editableTextInterface());
        iface->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
        // The item's own focus is awaited first. Once it is there, the state the interface reports
        // has to agree at once.
        QTRY_VERIFY(input->hasActiveFocus());
        QVERIFY(iface->state().focused);

        // Replaces the whole content, from 0 to the current length. In an empty field that range
        // is 0 to 0 and the call amounts to an insertion.
        iface->editableTextInterface()->replaceText(0, iface->textInterface()->characterCount(), value);
        QCOMPARE(input->property("text").toString(), value);
        iface->editableTextInterface()->insertText(0, QStringLiteral("x"));
        iface->editableTextInterface()->deleteText(0, 1);
        QCOMPARE(input->property("text").toString(), value);
        // The item's text property holds the plain password, while the interface must give one
        // bullet (U+2022) per character: "s3cret-Pw!" reads as ten bullets. The e-mail address
        // reads as it is.
        QCOMPARE(iface->text(QAccessible::Value), masked ? QString(value.size(), QChar(0x2022)) : value);
        // With -1 as its end the text interface must give the whole content, masked in the same
        // way, so neither route reveals the password.
        QCOMPARE(iface->textInterface()->text(0, -1), iface->text(QAccessible::Value));
    }

    void toastReachesScreenReaders()
    {
        QVERIFY(_world->show(Screen::HomeStopped));
        // The toast's box is built at the first toast, its text shown with it.
        QVERIFY(!_world->item("toastText"));
        // The log is static and already holds the events of building the screen. Cleared here, it
        // holds what is told from the first toast on.
        EventLog::entries.clear();
        Toast::instance()->showToast(QStringLiteral("网络设置已重置"));
        QObject *text = nullptr;
        // The assignment is part of the polled expression: each try looks the item up again, and
        // text keeps the pointer once the box has been built. The inner parentheses mark the
        // assignment as intended.
        QTRY_VERIFY((text = _world->item("toastText")));
        QTRY_VERIFY(EventLog::namesOf(text).contains(QStringLiteral("网络设置已重置")));
        // A later toast replaces it, and is told as well.
        Toast::instance()->showError(QStringLiteral("连接失败，请重试"));
        // last() needs a list that isn't empty. The check before has found a name for this object,
        // and the log isn't cleared in between.
        QTRY_COMPARE(EventLog::namesOf(text).last(), QStringLiteral("连接失败，请重试"));
        QAccessibleInterface *iface = accessibleOf(text);
        QCOMPARE(iface->role(), QAccessible::AlertMessage);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("连接失败，请重试"));
        QVERIFY(!iface->state().invisible);
        Toast::instance()->dismiss();
        // Dismissing hides the box without destroying it, so the interface can still be asked for
        // and must now report itself invisible.
        QTRY_VERIFY(accessibleOf(text)->state().invisible);
        // The box stays for the next toast, which is told as it shows.
        EventLog::entries.clear();
        // The text is the first toast's again. As the log has just been cleared, finding it proves
        // that a new event was sent, even for words already told once.
        Toast::instance()->showToast(QStringLiteral("网络设置已重置"));
        QTRY_VERIFY(EventLog::namesOf(text).contains(QStringLiteral("网络设置已重置")));
        // The same pointer as before: the box is built once and reused, which is why events can be
        // matched to it by object.
        QCOMPARE(_world->item("toastText"), text);
    }

    void connectionStateReachesScreenReaders()
    {
        QVERIFY(_world->show(Screen::HomeStopped));
        QObject *button = _world->item("connectionBtn");
        EventLog::entries.clear();
        const QStringList statuses = {"Starting", "Started", "Stopping", "Stopped"};
        QStringList told;
        for (const QString &status : statuses) {
            _world->global->setConnectionStatus(status);
            // Each status must add exactly one name: the first raises the count from 0 to 1, the
            // second to 2. Two names sent at once would jump past the awaited count and fail, and
            // so would a status that is told to nobody.
            QTRY_COMPARE(EventLog::namesOf(button).size(), told.size() + 1);
            told = EventLog::namesOf(button);
        }
        // While connecting or disconnecting the name tells the progress. At rest it tells what a
        // press would do, so "Started" reads as disconnect.
        QCOMPARE(told, (QStringList{"正在连接中，请稍候...", "断开连接", "正在断开连接，请稍候...", "智能路由"}));
        // The log holds events of all objects, so other controls' names are passed over. The role
        // is the one recorded with the event.
        for (const EventLog::Entry &e : EventLog::entries) {
            if (e.object == button && e.type == QAccessible::NameChanged)
                QCOMPARE(e.role, QAccessible::Button);
        }
    }

    // The ring shows round the control the keyboard reached, in the palette's primary
    // colour, and goes at the next pointer press.
    void focusRingForTheKeyboardOnly()
    {
        QVERIFY(_world->show(Screen::AccountDevice));
        QQuickItem *row = _world->item("menuSettings");
        // Searched for below the row, because other controls have a ring with the same object
        // name.
        QQuickItem *ring = findItem(row, QStringLiteral("focusRing"));
        QVERIFY(ring);
        // Samples a point two pixels left of the row at half its height, outside the row, where
        // the ring is drawn. For a row 48 high that is (-2, 24) in its own coordinates, then
        // mapped to the scene and rounded to a whole pixel.
        const auto ringPixel = [&] {
            const QPointF left = row->mapToScene(QPointF(-2, row->height() / 2));
            return _world->window.pixelAt(left.toPoint());
        };
        // The bare background in the light theme, kept for the comparison at the end.
        const QColor before = ringPixel();

        QVERIFY(_world->tabTo("menuSettings"));
        QTRY_VERIFY(ring->isVisible());
        // The ring's visible property can change before a frame with it is drawn, so the pixel is
        // polled too.
        QTRY_COMPARE(ringPixel(), QColor(0xFF4384C5));
        _world->window.screenshot(QStringLiteral("focus_ring_light.png"));
        QVERIFY(QCoro::waitFor(_world->theme->setThemeMode(ThemeManager::Dark)));
        // The ring is already showing when the theme changes, so its colour must follow the
        // palette and not stay as it was when the focus came.
        QTRY_COMPARE(ringPixel(), QColor(0xFF00D4FF));
        // Waits for the page's backdrop to turn dark as well, so that the screenshot doesn't mix
        // the two themes.
        QTRY_VERIFY(_world->item("mineBackdrop")->property("dark").toBool());
        _world->window.screenshot(QStringLiteral("focus_ring_dark.png"));

        // A pointer press anywhere: the ring goes, the focus stays.
        _world->window.clickAt(QPoint(300, 740));
        QTRY_VERIFY(!ring->isVisible());
        QVERIFY(row->hasActiveFocus());
        QVERIFY(QCoro::waitFor(_world->theme->setThemeMode(ThemeManager::Light)));
        QTRY_COMPARE(ringPixel(), before);
    }

    // Focus a click gave shows no ring; the next Tab shows it again.
    void clickedInputShowsNoRing()
    {
        QVERIFY(_world->show(Screen::LoginEmail));
        QVERIFY(_world->window.click("passwordField"));
        QQuickItem *field = _world->item("passwordField");
        QTRY_VERIFY(field->hasActiveFocus());
        QVERIFY(!findItem(field, QStringLiteral("focusRing"))->isVisible());
        QTest::keyClick(_world->window.view.get(), Qt::Key_Tab);
        // The link follows the password field in the Tab order, so a single Tab is enough.
        QTRY_VERIFY(_world->item("forgotLink")->hasActiveFocus());
        QVERIFY(findItem(_world->item("forgotLink"), QStringLiteral("focusRing"))->isVisible());
    }

    // A control below the fold is scrolled into sight when Tab reaches it.
    void tabScrollsIntoSight()
    {
        QVERIFY(_world->show(Screen::LoginEmail));
        QVERIFY(_world->window.click("switchModeButton")); // registration: two fields more
        QTRY_VERIFY(_world->shown("repeatField"));
        // The two added fields move everything below them. The positions are measured once the
        // layout has come to rest.
        QVERIFY(_world->window.settle());
        QQuickItem *scroller = _world->item("loginScroller");
        QQuickItem *apple = _world->item("appleLoginButton");
        // Compares both rectangles in scene coordinates and asks for the whole button: one running
        // from 580 to 620 in an area that ends at 600 isn't in sight.
        const auto inSight = [&] {
            const QRectF area = scroller->mapRectToScene(QRectF(0, 0, scroller->width(), scroller->height()));
            return area.contains(apple->mapRectToScene(QRectF(0, 0, apple->width(), apple->height())));
        };
        // Without this the test would pass on a page that needs no scrolling.
        QVERIFY2(!inSight(), "the page fits the window: nothing to scroll");
        QVERIFY(_world->tabTo("appleLoginButton"));
        QTRY_VERIFY(inSight());
    }

    // The ring round other shapes: a pill input, a link inside the consent line, a
    // tab, the round connect button; it lies round the control, which is in sight.
    void focusRingShapes_data()
    {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("shot");
        QTest::newRow("input") << Screen::LoginEmail << QByteArray("passwordField") << false
                               << "focus_ring_input_light.png";
        QTest::newRow("link in the consent line")
            << Screen::LoginEmail << QByteArray("agreemLink1") << true << "focus_ring_link_dark.png";
        // The null string means that no screenshot is taken for this row.
        QTest::newRow("tab") << Screen::LoginEmail << QByteArray("phoneTab") << false << QString();
        QTest::newRow("connect button") << Screen::HomeStopped << QByteArray("connectionBtn") << true
                                        << "focus_ring_connect_dark.png";
    }

    void focusRingShapes()
    {
        QFETCH(Screen, screen);
        QFETCH(QByteArray, control);
        QFETCH(bool, dark);
        QFETCH(QString, shot);
        QVERIFY(_world->show(screen));
        // The theme is set before Tab moves the focus, so the ring first appears in the colours
        // under test.
        if (dark)
            QVERIFY(QCoro::waitFor(_world->theme->setThemeMode(ThemeManager::Dark)));
        QVERIFY(_world->tabTo(control.constData()));
        QQuickItem *target = _world->item(control.constData());
        QQuickItem *ring = findItem(target, QStringLiteral("focusRing"));
        QVERIFY(ring);
        QTRY_VERIFY(ring->isVisible());
        const QRectF around = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
        const QRectF shape = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
        QVERIFY(!shape.isEmpty());
        // contains() also holds for equal rectangles, so the second half demands a ring that is
        // really larger: a control of 100 by 40 at (0, 0) passes with a ring of 104 by 44 at (-2,
        // -2).
        QVERIFY(around.contains(shape) && around != shape);
        QVERIFY(QRectF(QPointF(0, 0), QSizeF(_world->window.view->size())).contains(shape));
        _world->window.settle();
        if (!shot.isEmpty())
            _world->window.screenshot(shot);
    }
};

// The class is declared in a .cpp file, so its meta-object code has to be included below. Without
// it the test slots would be unknown to Qt Test and the program wouldn't link.
ORVANE_ACCESSIBILITY_MAIN(AccessibilityActionsTest)
#include "test_accessibility_actions.moc"
