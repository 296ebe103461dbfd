// The account road through the real window and the development service, nothing
// faked on the way: a device account registers a phone number with the code the
// service sends, logs out, logs in with that number, binds an e-mail address, logs
// out and logs in with the address. The service's journal shows that passwords only
// ever left the client as MD5 digests.
#include "dev_world.h"
#include "window_driver.h"

#include "logic/translation/all_translations.h"
#include "app/window_setup.h"

#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// A statically linked QML plugin has to be imported by name at file scope, outside any namespace;
// otherwise the linker may drop it and the window's QML would not find its types.
Q_IMPORT_QML_PLUGIN(OrvanePlugin)

namespace {

const QString kPhone = QStringLiteral("13800138000");
const QString kPhonePassword = QStringLiteral("Phone-pass-7");
const QString kEmail = QStringLiteral("journey@example.com");
const QString kEmailPassword = QStringLiteral("Mail-pass-9");

} // namespace

// Qt Test runs the private slots in the order they are declared, and they share one world and one
// window. Each step starts from the session the previous one left behind, so the slots can't be
// reordered or run singly.
class AccountJourneyTest : public QObject {
    Q_OBJECT

    devworld::DevWorld _w;
    MainWindowFixture _window;

    QString headerLabel() { return _window.text("headerButtonText"); }

    // The check macros leave by a plain return, so a helper that uses them has to return void.
    // Such a return ends the helper, not the slot that called it.
    void openAccountPage()
    {
        QVERIFY(_window.click("mineButton"));
        QTRY_VERIFY(_window.shown("headerButton"));
        QTRY_VERIFY(_window.stackAtRest());
    }

    void openLoginPage()
    {
        openAccountPage();
        // One header button serves both directions. Waiting for the log-in label first makes sure
        // that the click opens the login page and does not start a log-out.
        QTRY_COMPARE(headerLabel(), translate(QStringLiteral("登录")));
        QVERIFY(_window.click("headerButton"));
        QTRY_VERIFY(_window.shown("loginPage") && _window.shown("mainButton"));
        QTRY_VERIFY(_window.stackAtRest());
        // The entrance is over: faded in and risen into place.
        QTRY_VERIFY(_window.item("loginPage")->property("fade").toDouble() == 1.0
                    && _window.item("loginPage")->property("rising").toDouble() == 0.0);
    }

    // Sends a code for `address` from the shown form and types the one the service issued.
    void enterIssuedCode(const QString &address)
    {
        QVERIFY(_window.click("sendCodeButton"));
        // Each address asks for a code once in this suite, so a non-empty answer is the code just
        // requested. A second request for the same address would need a comparison with the
        // earlier code.
        QTRY_VERIFY(!_w.lastCode(address).isEmpty());
        QVERIFY(_window.type("codeField", _w.lastCode(address)));
    }

    void logOut()
    {
        openAccountPage();
        QTRY_COMPARE(headerLabel(), translate(QStringLiteral("退出")));
        QVERIFY(_window.click("headerButton"));
        QTRY_VERIFY(_window.shown("logoutOk"));
        QVERIFY(_window.click("logoutOk"));
        // A device session follows; the card offers the log-in again.
        QTRY_COMPARE_WITH_TIMEOUT(headerLabel(), translate(QStringLiteral("登录")), 10000);
        // The label shows what the window displays, while this checks the session itself: the next
        // login has to begin from a device account.
        QTRY_VERIFY_WITH_TIMEOUT(_w.user->isLoginUid(), 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Both values are set before the world starts and the window opens, so whatever reads them
        // from then on gets the short ones.
        Timeouts::current().logoutSettle = std::chrono::milliseconds(10);
        Timeouts::current().toastDuration = std::chrono::milliseconds(60);
        QVERIFY(_w.start(this, {}));
        // The window's texts come from the same table as the services' messages.
        QCoreApplication::installTranslator(new TableTranslator(this));
        // The translator has to be in place before the window loads, because QML evaluates its
        // translated texts while loading.
        QVERIFY(_window.open());
        
        QTRY_VERIFY(_window.item("mainPage"));
    }

    void cleanupTestCase()
    {
        _window.close();
        _w.stop();
    }

    void deviceAccountRegistersAPhoneNumber()
    {
        QVERIFY(_w.user->isLoginUid());
        // Taken before the registration, since the comparison at the end needs the id the device
        // account had while still unnamed.
        const QString deviceAccountId = _w.user->loginInfo().id;
        openLoginPage();
        QVERIFY(_window.click("phoneTab"));
        QTRY_VERIFY(_window.shown("loginPhoneView"));
        QVERIFY(_window.click("switchModeButton")); // to registration
        QTRY_VERIFY(_window.shown("repeatField"));
        QVERIFY(_window.type("accountField", kPhone));
        // The account field is filled first because the form asks for a code for the number typed
        // there.
        enterIssuedCode(kPhone);
        QVERIFY(_window.type("passwordField", kPhonePassword));
        QVERIFY(_window.type("repeatField", kPhonePassword));
        _window.screenshot(QStringLiteral("account_journey_register.png"));
        QVERIFY(_window.click("mainButton"));

        // The page goes away only after the service has answered, hence more time than the default
        // wait.
        QTRY_VERIFY_WITH_TIMEOUT(!_window.item("loginPage"), 10000); // closed
        QVERIFY(_w.user->isLogin());
        QVERIFY(!_w.user->isLoginUid());
        QCOMPARE(_w.user->loginInfo().id, deviceAccountId); // the same account, now named
        QTRY_COMPARE(headerLabel(), translate(QStringLiteral("退出")));
        QTRY_COMPARE(_window.text("headerName"), kPhone);
        _window.screenshot(QStringLiteral("account_journey_named.png"));
    }

    void logsOutAndInWithThePhoneNumber()
    {
        // Needs the number registered by the previous slot; logOut() itself waits for the label of
        // a named account.
        logOut();
        openLoginPage();
        QVERIFY(_window.click("phoneTab"));
        QTRY_VERIFY(_window.shown("loginPhoneView"));
        QVERIFY(_window.type("accountField", kPhone));
        QVERIFY(_window.type("passwordField", kPhonePassword));
        QVERIFY(_window.click("mainButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!_window.item("loginPage"), 10000);
        QTRY_VERIFY(_w.events->messages().contains(translate(QStringLiteral("已登录"))));
        QVERIFY(!_w.user->isLoginUid());
        QTRY_COMPARE(_window.text("headerName"), kPhone);
    }

    void bindsAnEmailAddress()
    {
        openAccountPage();
        QVERIFY(_window.click("menuBindEmail"));
        QTRY_VERIFY(_window.shown("bindPage") && _window.shown("bindSubmitButton"));
        QTRY_VERIFY(_window.stackAtRest());
        QVERIFY(_window.type("bindEmailField", kEmail));
        enterIssuedCode(kEmail);
        QVERIFY(_window.type("bindPasswordField", kEmailPassword));
        QVERIFY(_window.type("bindRepeatField", kEmailPassword));
        QVERIFY(_window.click("bindSubmitButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!_window.item("bindPage"), 10000);
        QVERIFY(!_w.user->isLoginUid());
        // With exceptions turned off, malformed or empty text gives a discarded value, which the
        // is_object() check turns into an ordinary test failure.
        const auto stored = nlohmann::ordered_json::parse(
            SpUtil::getData<QString>(QStringLiteral("token_info")).toStdString(), nullptr, false);
        QVERIFY(stored.is_object());
        // The fallback is true, so a missing key fails the comparison just as a stored true does.
        QCOMPARE(stored.value("is_login_uid", true), false);
    }

    void logsOutAndInWithTheEmailAddress()
    {
        // Read before logging out, because the device session that follows replaces the login
        // info.
        const QString accountId = _w.user->loginInfo().id;
        logOut();
        openLoginPage();
        QTRY_VERIFY(_window.shown("loginEmailView"));
        QVERIFY(_window.click("consentTick"));
        QVERIFY(_window.type("accountField", kEmail));
        QVERIFY(_window.type("passwordField", kEmailPassword));
        QVERIFY(_window.click("mainButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!_window.item("loginPage"), 10000);
        QVERIFY(_w.user->isLogin() && !_w.user->isLoginUid());
        QCOMPARE(_w.user->loginInfo().id, accountId); // one account, reached by either login
        QTRY_COMPARE(headerLabel(), translate(QStringLiteral("退出")));
        _window.screenshot(QStringLiteral("account_journey_email_login.png"));
    }

    // Runs last because it reads the journal of the whole journey; clearing the journal in an
    // earlier slot would break the count at the end.
    void passwordsLeftOnlyAsDigests()
    {
        static const QRegularExpression md5(QStringLiteral("^[0-9a-f]{32}$"));
        int credentials = 0;
        for (const auto &entry : _w.service->journal().entries()) {
            // Path, query and body are joined so that one search covers them; the headers are
            // searched separately and stay out of the failure message.
            const QString seen = QString::fromStdString(entry.path + "?" + entry.query + "\n"
                                                        + entry.body);
            QString headers;
            for (const auto &[name, value] : entry.headers)
                headers += QString::fromStdString(name + ": " + value + "\n");
            for (const QString &password : {kPhonePassword, kEmailPassword}) {
                QVERIFY2(!seen.contains(password) && !headers.contains(password), qPrintable(seen));
            }
            const auto body = nlohmann::ordered_json::parse(entry.body, nullptr, false);
            // A body without an account_type reads as an empty string and is still counted; only
            // the APPLE_UID kind is left out.
            if (body.is_object() && body.contains("account_key") && body.value("account_type", "") != "APPLE_UID") {
                ++credentials;
                QVERIFY2(md5.match(QString::fromStdString(body["account_key"].get<std::string>())).hasMatch(),
                         qPrintable(seen));
            }
        }
        // The exact count keeps the loop from passing without having checked a digest. Another
        // step that sends an account_key has to raise it.
        QCOMPARE(credentials, 4); // registration, phone log-in, binding, e-mail log-in
    }
};

// The window needs a GUI application object, which this macro creates. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(AccountJourneyTest)
#include "test_account_journey.moc"
