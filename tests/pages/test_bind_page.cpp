// The e-mail binding page in the real main window, against the fake backend on
// loopback: its checks (plain messages, nothing sent), the send-code button and its
// countdown, a binding that turns the device session into a named account and closes
// the page, refusals and requests without a usable answer, the passwords, and
// screenshots in both themes.
#include "test_support.h"
#include "account_screen_world.h"

#include "logic/model/login_rules.h"
#include "logic/base/color_utils.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(OrvanePlugin)

namespace {

using Json = nlohmann::ordered_json;
using Kind = ToastRequest::Kind;

const QString bindPageUrl = QStringLiteral("qrc:/Orvane/pages/bind/BindPage.qml");

// The keys are the Chinese source texts. Expected messages go through the same translation as the
// page's, so the comparisons hold in whatever language is active.
QString tx(const char *key) { return translate(QString::fromUtf8(key)); }

// Gives an empty string for a key that is missing or not a string, so a malformed body fails a
// comparison instead of throwing.
QString field(const Json &body, const char *key)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

// The tests drive the page by object name through one AccountScreenWorld, which also gives access
// to the backend's record of requests, the messages shown and the stored session. openPage() comes
// first in a test, as the page needs a device session; fill() and click() then act on it.
class BindPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AccountScreenWorld> _w;

    // Valid between init() and cleanup() only, as the world is rebuilt for each test.
    AccountScreenWorld &w() { return *_w; }

    bool openPage() { return w().startDeviceSession() && w().open(bindPageUrl, "bindPage"); }
    QString codeLabel() { return w().item("sendCodeButton")->property("label").toString(); }
    // An empty argument leaves its field untouched, so a test can fill part of the form or keep
    // what it typed earlier. Typing stops at the first field that fails.
    bool fill(const QString &email, const QString &code, const QString &password, const QString &repeat)
    {
        return (email.isEmpty() || w().type("bindEmailField", email)) && (code.isEmpty() || w().type("codeField", code)) &&
               (password.isEmpty() || w().type("bindPasswordField", password)) &&
               (repeat.isEmpty() || w().type("bindRepeatField", repeat));
    }
    // Checks the token in use, the controller's flag and the stored copy, since a failed binding
    // must change none of them. The is_object() test comes before value(), which throws on
    // anything but an object; a missing flag reads as false and fails the check.
    bool stillDeviceSession()
    {
        const Json stored = w().storedSession();
        return w().user->authorization() == w().deviceToken && w().user->isLoginUid() && stored.is_object() &&
               stored.value("is_login_uid", false);
    }

private Q_SLOTS:
    void init()
    {
        _w = std::make_unique<AccountScreenWorld>();
        // With a tick of one hour the countdown stays at its first figure, so tests can compare
        // the label with "60" however slowly they run. The countdown test sets its own tick.
        Timeouts::current().codeResendTick = std::chrono::hours(1);
    }
    void cleanup() { _w.reset(); }

    void checks_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("message");
        const QString ok = QStringLiteral("bind@example.com");
        QTest::newRow("all empty") << "" << "" << "" << "" << tx("请填写完整的信息");
        QTest::newRow("empty address") << "" << "246810" << "pw" << "pw" << tx("请填写完整的信息");
        // The form is complete here, so the format message can come only from the address, which
        // has no dot after the @.
        QTest::newRow("not an address") << "bind@example" << "246810" << "pw" << "pw" << tx("邮件格式错误");
        QTest::newRow("valid address, empty code") << ok << "" << "pw" << "pw" << tx("请填写完整的信息");
        QTest::newRow("empty password") << ok << "246810" << "" << "pw" << tx("请填写完整的信息");
        QTest::newRow("empty repeat") << ok << "246810" << "pw" << "" << tx("请填写完整的信息");
        // The comparison of the two passwords shows only when all four fields are filled and the
        // address is well formed.
        QTest::newRow("passwords differ") << ok << "246810" << "secret1" << "secret2" << tx("两次密码不一致");
    }

    void checks()
    {
        QFETCH(QString, email);
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(QString, repeat);
        QFETCH(QString, message);
        QVERIFY(openPage());
        QVERIFY(fill(email, code, password, repeat));
        QVERIFY(w().click("bindSubmitButton"));
        // Exactly one message is expected: the first check that fails ends the submit, and later
        // ones add nothing.
        QTRY_COMPARE(w().messageTexts(), QStringList{message});
        QCOMPARE(int(w().messages().first().kind), int(Kind::Plain));
        QCOMPARE(w().sent("/v1/auth/user/bind"), std::size_t(0));
        QVERIFY(!w().spinnerShown());
        QVERIFY(w().item("bindPage"));
    }

    void sendCode_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<int>("code"); // the backend's answer
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("requests");
        QTest::newRow("empty address") << "" << 0 << tx("请填写完整的信息") << 0;
        QTest::newRow("sent") << "bind@example.com" << 0 << "" << 1;
        // Unlike the submit button, the send button requires just a non-empty address; the form of
        // the address is left to the backend.
        QTest::newRow("format not checked") << "not-an-address" << 0 << "" << 1;
        // A refusal is silent and still counts as an answer, so the countdown starts as it does
        // after success.
        QTest::newRow("refusal not shown") << "bind@example.com" << 1201 << "" << 1;
    }

    void sendCode()
    {
        QFETCH(QString, email);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(int, requests);
        if (code != 0)
            w().backend.forceCode("/v1/device_code", code, std::string("发送太频繁"));
        QVERIFY(openPage());
        QCOMPARE(codeLabel(), tx("验证码"));
        QVERIFY(email.isEmpty() || w().type("bindEmailField", email));
        QVERIFY(w().click("sendCodeButton"));
        // This press follows the first at once, with no wait for the answer, so the button has to
        // ignore presses while its request is under way too.
        QVERIFY(w().click("sendCodeButton")); // a second press within the countdown
        QTRY_COMPARE(HttpUtils::getInstance()->pendingRequests(), 0);
        // With an empty address no countdown starts and this third press is left out, which is why
        // two messages are expected below and not three.
        if (requests > 0) {
            QTRY_COMPARE(codeLabel(), QStringLiteral("60")); // on any answer
            QVERIFY(w().click("sendCodeButton"));
        }
        // Gives a request that the third press might have started the chance to show before the
        // requests are counted.
        QCoreApplication::processEvents();
        QTRY_COMPARE(HttpUtils::getInstance()->pendingRequests(), 0);
        const auto sent = w().backend.requestsTo("/v1/device_code");
        QCOMPARE(int(sent.size()), requests);
        // The whole body is compared, so an additional field would fail as well as a wrong
        // address.
        if (requests > 0)
            QVERIFY2(sent.front().json() == (Json{{"email", email.toStdString()}}), sent.front().body.c_str());
        // An empty address is refused at each press.
        QTRY_COMPARE(w().messageTexts(), (message.isEmpty() ? QStringList() : QStringList{message, message}));
        if (!message.isEmpty())
            QCOMPARE(int(w().messages().first().kind), int(Kind::Plain));
    }

    void countdownRunsOutAndTheButtonWorksAgain()
    {
        // Replaces the hour set in init(): 60 steps of 8 ms take about half a second, well within
        // the 10 seconds allowed below.
        Timeouts::current().codeResendTick = std::chrono::milliseconds(8);
        QVERIFY(openPage());
        QVERIFY(w().type("bindEmailField", QStringLiteral("again@example.com")));
        QVERIFY(w().click("sendCodeButton"));
        QTRY_COMPARE(w().sent("/v1/device_code"), std::size_t(1));
        // The label has to leave its resting text first. Otherwise the next wait would succeed at
        // once, before the countdown had begun.
        QTRY_VERIFY(codeLabel() != tx("验证码"));
        QTRY_COMPARE_WITH_TIMEOUT(codeLabel(), tx("验证码"), 10000);
        QVERIFY(w().click("sendCodeButton"));
        QTRY_COMPARE(w().sent("/v1/device_code"), std::size_t(2));
    }

    void bindingNamesTheSessionAndCloses()
    {
        // Recording starts before the page opens, so the search for the password at the end covers
        // the log of the whole run.
        LogRecorder logs;
        logs.start();
        const QString password = QStringLiteral("b1nd-Secret");
        const QString email = QStringLiteral("bind@example.com");
        QVERIFY(openPage());
        const int depth = w().item("mainPage")->property("depth").toInt();
        QVERIFY(w().type("bindEmailField", email));
        QVERIFY(w().click("sendCodeButton"));
        // The fake backend has a code for this address only once the request has reached it, so
        // the test waits for one and then types that very code.
        QTRY_VERIFY(!w().backend.verificationCode(email.toStdString()).empty());
        const QString code = QString::fromStdString(w().backend.verificationCode(email.toStdString()));
        // The empty first argument keeps the address typed above.
        QVERIFY(fill({}, code, password, password));
        QVERIFY(w().click("bindSubmitButton"));

        QTRY_VERIFY(!w().item("bindPage"));
        // One level less than with the page open: the binding closes this page and nothing under
        // it.
        QTRY_COMPARE(w().item("mainPage")->property("depth").toInt(), depth - 1);
        QVERIFY(!w().spinnerShown());
        const auto binds = w().backend.requestsTo("/v1/auth/user/bind");
        QCOMPARE(binds.size(), std::size_t(1));
        const Json body = binds.front().json();
        QCOMPARE(field(body, "account"), email);
        // The password is sent as LoginRules' digest; the plain text is searched for in the
        // traffic and in the log further down.
        QCOMPARE(field(body, "account_key"), LoginRules::passwordDigest(password));
        QCOMPARE(field(body, "account_type"), QStringLiteral("email"));
        QCOMPARE(field(body, "code"), code);
        QCOMPARE(field(body, "platform"), QStringLiteral("Windows"));
        QVERIFY(!field(body, "device_id").isEmpty());
        // The header carries the device session's token as it is, with no scheme word before it.
        QCOMPARE(binds.front().header("Authorization"), w().deviceToken.toStdString());
        // The same session, stored as a named account.
        QCOMPARE(w().storedSession().value("is_login_uid", true), false);
        QVERIFY(!w().user->isLoginUid());
        QVERIFY(w().user->isLogin());
        // The token does not change: the binding names the existing session, so no login request
        // follows and the user stays logged in.
        QCOMPARE(w().user->authorization(), w().deviceToken);
        QCOMPARE(w().sent("/v1/login"), std::size_t(0));
        QVERIFY(w().messages().isEmpty());
        // The password went out only as its digest, and no log line has it.
        QVERIFY(!w().wire().contains(password));
        for (const QString &line : LogRecorder::lines())
            QVERIFY2(!line.contains(password), qPrintable(line));
    }

    void refusalShowsTheBackendsMessage()
    {
        w().backend.forceCode("/v1/auth/user/bind", 1302, std::string("验证码错误"));
        QVERIFY(openPage());
        // The form passes the page's own checks, so the refusal can come only from the backend.
        // Its text is expected word for word, without translation.
        QVERIFY(fill(QStringLiteral("bind@example.com"), QStringLiteral("000000"), QStringLiteral("pw"),
                     QStringLiteral("pw")));
        QVERIFY(w().click("bindSubmitButton"));
        QTRY_COMPARE(w().messageTexts(), QStringList{QStringLiteral("验证码错误")});
        QCOMPARE(int(w().messages().first().kind), int(Kind::Plain));
        QVERIFY(!w().spinnerShown());
        QVERIFY(w().item("bindPage"));
        QVERIFY(stillDeviceSession());
    }

    void noUsableAnswerTakesTheSpinnerDown_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hold");
        QTest::newRow("garbage") << QByteArray("<html>down</html>") << false;
        // A held reply is never sent, so the transfer time limit has to end the request.
        QTest::newRow("nothing in time") << QByteArray() << true;
    }

    void noUsableAnswerTakesTheSpinnerDown()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, hold);
        QVERIFY(openPage());
        // Shortened after openPage(), so that starting the device session keeps the usual limit
        // and just the binding runs into the 400 ms.
        Timeouts::current().backendTransfer = std::chrono::milliseconds(400);
        w().backend.setReply("POST", "/v1/auth/user/bind", CannedReply{200, body.toStdString(), "text/html", hold, {}});
        QVERIFY(fill(QStringLiteral("bind@example.com"), QStringLiteral("246810"), QStringLiteral("pw"),
                     QStringLiteral("pw")));
        QVERIFY(w().click("bindSubmitButton"));
        // Waiting for the request first matters: the page is not busy before the submit either,
        // and the next wait would then prove nothing.
        QTRY_COMPARE(w().sent("/v1/auth/user/bind"), std::size_t(1));
        QTRY_VERIFY_WITH_TIMEOUT(!w().item("bindPage")->findChild<QObject *>(QStringLiteral("bindPageState"))
                                      ->property("busy")
                                      .toBool(),
                                 10000);
        QVERIFY(!w().spinnerShown());
        QVERIFY(w().item("bindPage"));
        QVERIFY(stillDeviceSession());
        // The raw reply must not reach the user. The empty body is let through because each string
        // contains the empty string.
        for (const QString &text : w().messageTexts())
            QVERIFY(body.isEmpty() || !text.contains(QString::fromUtf8(body)));
    }

    void backArrowClearsThePasswords()
    {
        QVERIFY(openPage());
        QVERIFY(w().type("bindPasswordField", QStringLiteral("left-behind")));
        QVERIFY(w().type("bindRepeatField", QStringLiteral("left-behind")));
        QStringList texts;
        // Connected after the typing, so only changes made by leaving the page are noted. The
        // string form of connect is used because textChanged is reached through the item's
        // meta-object, not through a public C++ class.
        for (const char *name : {"bindPasswordField", "bindRepeatField"})
            connect(w().item(name), SIGNAL(textChanged()), this, SLOT(noteText()));
        _texts = &texts;
        QVERIFY(w().click("bindBack"));
        QTRY_VERIFY(!w().item("bindPage"));
        // The pointer refers to a local list, so it is cleared once the page has gone.
        _texts = nullptr;
        // One change per field, each to an empty text. The texts are noted as they change because
        // the fields no longer exist when the page has closed.
        QCOMPARE(texts, (QStringList{QString(), QString()}));
        QCOMPARE(w().sent("/v1/auth/user/bind"), std::size_t(0));
    }

    void looks_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void looks()
    {
        QFETCH(bool, dark);
        // Set before the page opens, so it is built in the dark theme; the expected background
        // then comes from ColorUtils, which follows the theme.
        if (dark)
            QVERIFY(QCoro::waitFor(w().theme->setThemeMode(ThemeManager::Dark)));
        QVERIFY(openPage());
        QCOMPARE(w().item("bindPage")->property("color").value<QColor>(), QColor::fromRgba(ColorUtils::bgColor()));
        QVERIFY(w().item("bindLogo")->property("status").toInt() == 1); // Image.Ready
        // The code and the repeated password stay empty, so the picture shows filled and empty
        // fields together.
        QVERIFY(fill(QStringLiteral("bind@example.com"), {}, QStringLiteral("secret"), {}));
        QVERIFY(w().click("sendCodeButton"));
        // The hour-long tick keeps the label at 60, which makes the screenshot the same from run
        // to run.
        QTRY_COMPARE(codeLabel(), QStringLiteral("60"));
        QVERIFY(w().reveal(w().item("bindLogo")));
        w().screenshot(QStringLiteral("bind_page_%1.png").arg(dark ? "dark" : "light"));
    }

public Q_SLOTS:
    // Public, because Qt Test runs private slots as tests. It reads the text from the sender at
    // the moment of the change.
    void noteText()
    {
        if (_texts)
            *_texts << sender()->property("text").toString();
    }

private:
    // Null except while backArrowClearsThePasswords() is recording; noteText() does nothing then.
    QStringList *_texts = nullptr;
};

QTEST_MAIN(BindPageTest)
#include "test_bind_page.moc"
