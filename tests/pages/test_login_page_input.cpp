// The log-in page in the real main window, against the fake backend on loopback: its
// entrance, hostile input (the right message or a clean send, never a crash), the
// Apple button with and without a sign-in service, and screenshots of both forms in
// each mode, in both themes and two languages.
#include "login_page_suite.h"

#include "logic/model/login_backdrop.h"
#include "logic/platform/apple_login.h"

#include <QtQml/qqmlextensionplugin.h>

// Puts the page through its entrance animation, pasted input, the Apple button and its rendering
// in different themes and languages. Pasted input has two possible ends: a message with nothing
// sent, or a request whose body must match the fields exactly. The Apple test places a fake
// service in the registry before the page opens and takes it out again at the end, since the
// service is a local object. Settings such as durations, theme and locale are changed before the
// page is opened, so that it is built with them.
Q_IMPORT_QML_PLUGIN(OrvanePlugin)

namespace {

// An Apple sign-in service that answers as a test says.
class FakeAppleLogin : public AppleLogin {
public:
    // Filled in by the test before the button is clicked; login() returns it as it is.
    Result answer;
    int asked = 0;
    // Has no point of suspension, and a QCoro task starts running when it is called. The count in
    // asked is therefore up to date as soon as the click has called the service.
    QCoro::Task<Result> login() override
    {
        ++asked;
        co_return answer;
    }
};

} // namespace

class LoginPageInputTest : public LoginPageSuite {
    Q_OBJECT

private Q_SLOTS:
    void init() { setUpWorld(); }
    void cleanup() { tearDownWorld(); }

    void entranceFadesInAndRises()
    {
        // 1.5 s in the product. Here ten minutes: the first look comes near its start
        // however long opening the page took; the end is reached by completing it.
        QCOMPARE(Timeouts{}.loginEntrance, std::chrono::milliseconds(1500));
        // The property check below sees this value as 10 * 60 * 1000 = 600,000 ms, which shows
        // that the page takes its duration from here.
        Timeouts::current().loginEntrance = std::chrono::minutes(10);
        QVERIFY(w().startDeviceSession());
        QVERIFY(w().open(loginPageUrl, "loginPage", false));
        QQuickItem *page = w().item("loginPage");
        QQuickItem *content = w().item("loginContent");
        auto *entrance = page->findChild<QObject *>(QStringLiteral("loginEntrance"));
        QVERIFY(entrance);
        QCOMPARE(pageState()->property("entranceDuration").toInt(), 10 * 60 * 1000);
        // It began when the page was pushed, from faded out and low down, and runs on
        // its own.
        QVERIFY(entrance->property("running").toBool());
        const double firstOpacity = content->opacity();
        QVERIFY2(firstOpacity < 0.5, qPrintable(QString::number(firstOpacity)));
        QVERIFY(page->property("rising").toDouble() > 0.5);
        // Taken in scene coordinates before the animation is completed, as the resting position
        // can be compared with it only afterwards.
        const double startY = content->mapToScene(QPointF(0, 0)).y();
        // Nothing pushes the animation here: the opacity must grow by itself as time passes.
        QTRY_VERIFY(content->opacity() > firstOpacity);

        // Called by name because the animation is held as a plain QObject. complete() jumps to the
        // end values, which spares the test the ten minutes.
        QVERIFY(QMetaObject::invokeMethod(entrance, "complete"));
        QTRY_VERIFY(!entrance->property("running").toBool());
        QCOMPARE(content->opacity(), 1.0);
        QCOMPARE(page->property("rising").toDouble(), 0.0);
        // It came up from below: at most 30 % of the page's height.
        const double restY = content->mapToScene(QPointF(0, 0)).y();
        QVERIFY(startY > restY);
        // The half pixel allows for rounding. For a page 800 high the content may start at most
        // 240.5 below its resting place.
        QVERIFY(startY - restY <= page->height() * 0.3 + 0.5);
    }

    // ---- hostile input ----

    void hostileInput_data()
    {
        QTest::addColumn<bool>("email");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message"); // "": sent as typed
        QTest::addColumn<QString>("path");
        const QString ok = QStringLiteral("user@example.com");
        const QString huge(10000, QLatin1Char('a'));
        // 64 + 1 + 255 characters: the longest address the mail standards allow.
        const QString label(63, QLatin1Char('d'));
        // The domain adds up as 3 * (63 + 1) = 192 for the three full labels with their dots, then
        // 59 + 4 for the last label and ".com", which makes 255.
        const QString longAddress = QString(64, QLatin1Char('l')) + QStringLiteral("@") + label + QStringLiteral(".") +
                                    label + QStringLiteral(".") + label + QStringLiteral(".") +
                                    QString(59, QLatin1Char('e')) + QStringLiteral(".com");
        QCOMPARE(longAddress.size(), 320);
        QTest::newRow("10,000-character account") << true << "0" << huge << "" << "pw" << tx("邮件格式错误") << "";
        QTest::newRow("10,000-character password") << true << "0" << ok << "" << huge << "" << "/v1/login";
        QTest::newRow("emoji address") << true << "0" << QStringLiteral("\U0001F600@example.com") << "" << "pw" << ""
                                       << "/v1/login";
        QTest::newRow("emoji password") << true << "0" << ok << "" << QStringLiteral("p\U0001F511w") << "" << "/v1/login";
        // The direction marks are invisible but are part of the text, so they have to reach the
        // backend and the digest untouched.
        QTest::newRow("right-to-left marks") << true << "0" << QStringLiteral("us\u202Eer@example.com") << ""
                                             << QStringLiteral("\u200Fpw\u202B") << "" << "/v1/login";
        // The NUL must not end the text early: the account is 1 + 1 + 13 = 15 characters, and all
        // of them have to arrive.
        QTest::newRow("NUL in address") << true << "0" << QStringLiteral("a") + QChar(0) + QStringLiteral("b@example.com")
                                        << "" << "pw" << "" << "/v1/login";
        QTest::newRow("NUL in password") << true << "0" << ok << "" << QStringLiteral("p") + QChar(0) + QStringLiteral("w")
                                         << "" << "/v1/login";
        QTest::newRow("SQL-like address") << true << "0" << QStringLiteral("' OR 1=1 --@example.com") << "" << "pw"
                                          << tx("邮件格式错误") << "";
        // The password has no format to keep to, so text like this is sent, as a digest, where the
        // similar address above is refused.
        QTest::newRow("SQL-like password") << true << "0" << ok << "" << QStringLiteral("'); DROP TABLE users;--") << ""
                                           << "/v1/login";
        QTest::newRow("markup address") << true << "0" << QStringLiteral("<script>alert(1)</script>@example.com") << ""
                                        << "pw" << tx("邮件格式错误") << "";
        QTest::newRow("320-character address") << true << "0" << longAddress << "" << "pw" << "" << "/v1/login";
        QTest::newRow("phone with letters") << false << "0" << QStringLiteral("138abc00138") << "" << "pw"
                                            << tx("非法手机号") << "";
        QTest::newRow("phone, markup") << false << "0" << QStringLiteral("<b>13800138000</b>") << "" << "pw"
                                       << tx("非法手机号") << "";
        // The page sets no length for the code: seven digits go out as typed, and so do the 10,000
        // characters of the next row.
        QTest::newRow("7-digit code") << true << "1" << ok << "1234567" << "pw" << "" << "/v1/auth/user/bind";
        QTest::newRow("10,000-character code") << true << "2" << ok << huge << "pw" << "" << "/v1/forget";
    }

    // Pastes each value in one piece, checks that the fields neither trimmed nor cut it, and then
    // follows the row to its message or its request.
    void hostileInput()
    {
        QFETCH(bool, email);
        QFETCH(QString, mode);
        QFETCH(QString, account);
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(QString, path);
        const bool codeFields = mode != QLatin1String("0");
        QVERIFY(openPage({email, mode, true}));
        QVERIFY(w().paste("accountField", account));
        QVERIFY(w().paste("passwordField", password));
        if (codeFields) {
            QVERIFY(w().paste("codeField", code));
            QVERIFY(w().paste("repeatField", password));
        }
        // The fields hold what was pasted, and that is what goes out.
        const QString typedAccount = w().fieldText("accountField");
        const QString typedPassword = w().fieldText("passwordField");
        QCOMPARE(typedAccount, account);
        QCOMPARE(typedPassword, password);
        QVERIFY(w().click("mainButton"));
        if (!message.isEmpty()) {
            QTRY_COMPARE(w().messageTexts(), QStringList{message});
            QVERIFY(nothingSent());
            // Rows with a message have no path to look at, so the checks on the request below do
            // not apply to them.
            return;
        }
        QTRY_COMPARE(w().sent(path.toStdString()), std::size_t(1));
        const Json body = w().backend.requestsTo(path.toStdString()).front().json();
        QVERIFY(body.is_object());
        QCOMPARE(field(body, "account"), typedAccount);
        QCOMPARE(field(body, "account_key"), LoginRules::passwordDigest(typedPassword));
        if (codeFields)
            QCOMPARE(field(body, "code"), w().fieldText("codeField"));
        // Either outcome is fine here: the page closed after a success, or the form is free again
        // after a refusal. The page is tested first because there is no form to ask once it has
        // gone.
        QTRY_VERIFY(!w().item("loginPage") || !formState()->property("busy").toBool());
        QVERIFY(!w().spinnerShown());
        // A password as short as "pw" could turn up in the traffic by chance, so only longer ones
        // are searched for. The size is in UTF-16 units: "p", the key emoji and "w" make 4.
        if (typedPassword.size() > 2)
            QVERIFY(!w().wire().contains(typedPassword));
    }

    // ---- Apple ----

    void appleButton_data()
    {
        QTest::addColumn<bool>("installed"); // false: the platform's own
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QVariant>("email");
        QTest::addColumn<QString>("message");
        // Nothing is installed in this row, so the outcome 0 goes into a fake that is never asked.
        QTest::newRow("this platform: unavailable") << false << 0 << QVariant() << tx("当前设备不支持 Apple 登录");
        QTest::newRow("service failed") << true << int(AppleLogin::Outcome::Failed) << QVariant()
                                        << tx("Apple 登录失败，请稍后重试");
        // Cancelling is the person's own choice and passes without a message, unlike a failure.
        QTest::newRow("cancelled") << true << int(AppleLogin::Outcome::Cancelled) << QVariant() << "";
        QTest::newRow("credential with e-mail") << true << int(AppleLogin::Outcome::Signed)
                                                << QVariant(QStringLiteral("relay@example.org")) << "";
        QTest::newRow("credential without e-mail") << true << int(AppleLogin::Outcome::Signed) << QVariant() << "";
    }

    // Runs the button against the platform's own service or the fake one. Only a signed credential
    // may lead to a request, and no outcome may change the session.
    void appleButton()
    {
        QFETCH(bool, installed);
        QFETCH(int, outcome);
        QFETCH(QVariant, email);
        QFETCH(QString, message);
        FakeAppleLogin apple;
        apple.answer.outcome = AppleLogin::Outcome(outcome);
        apple.answer.credential.authorizationCode = QStringLiteral("auth-code-1");
        if (email.isValid())
            apple.answer.credential.email = email.toString();
        if (installed)
            ServiceRegistry::put<AppleLogin>(&apple);
        QVERIFY(openPage());
        QVERIFY(w().click("appleLoginButton"));
        // Compared without waiting, which works because the fake answers within the call. In the
        // row without an installed service it must not have been asked at all.
        QCOMPARE(apple.asked, installed ? 1 : 0);
        if (apple.answer.outcome == AppleLogin::Outcome::Signed && installed) {
            QTRY_COMPARE(w().sent("/v1/apple_login"), std::size_t(1));
            const Json body = w().backend.requestsTo("/v1/apple_login").front().json();
            // A missing e-mail has to be sent as null and not left out, as Json() is a null value
            // and the whole object is compared.
            const Json expected{{"code", "auth-code-1"},
                                {"email", email.isValid() ? Json(email.toString().toStdString()) : Json()},
                                {"bind_user_id", w().user->loginInfo().id.toStdString()}};
            QVERIFY2(body == expected, body.dump().c_str());
            // Two empty ids would also be equal in the comparison above, so the id is checked to
            // be a real one.
            QVERIFY(!w().user->loginInfo().id.isEmpty());
            QTRY_VERIFY(!w().spinnerShown());
        } else {
            QTRY_COMPARE(w().messageTexts(), message.isEmpty() ? QStringList() : QStringList{message});
            QCOMPARE(w().sent("/v1/apple_login"), std::size_t(0));
        }
        QVERIFY(nothingSent());
        QVERIFY(w().item("loginPage"));
        QVERIFY(sessionUnchanged());
        // The fake is a local of this test, and the registry would otherwise keep a pointer to it
        // after it is destroyed.
        ServiceRegistry::put<AppleLogin>(nullptr);
    }

    // ---- looks ----

    void looks_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("email");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("locale");
        QTest::newRow("light, e-mail, log-in") << false << true << "0" << "zh_CN";
        QTest::newRow("light, phone, registration") << false << false << "1" << "zh_CN";
        QTest::newRow("light, e-mail, reset") << false << true << "2" << "en_US";
        QTest::newRow("dark, phone, log-in") << true << false << "0" << "en_US";
        QTest::newRow("dark, e-mail, registration") << true << true << "1" << "zh_CN";
        QTest::newRow("dark, phone, reset") << true << false << "2" << "en_US";
    }

    void looks()
    {
        QFETCH(bool, dark);
        QFETCH(bool, email);
        QFETCH(QString, mode);
        QFETCH(QString, locale);
        setActiveLocale(locale);
        // Brings back the default duration, so the pictures are taken of a page that opens with
        // the product's own entrance.
        Timeouts::current().loginEntrance = Timeouts{}.loginEntrance;
        // Waits for the theme change to finish before the page opens, so the page is dark from its
        // first frame.
        if (dark)
            QVERIFY(QCoro::waitFor(w().theme->setThemeMode(ThemeManager::Dark)));
        QVERIFY(openPage({email, mode, mode == QLatin1String("0")}));
        // The backdrop: six dots placed by the page state in dark mode, none in light.
        for (int i = 0; i < LoginBackdrop::dotCount; ++i) {
            QQuickItem *dot = w().item(qPrintable(QStringLiteral("loginDot%1").arg(i)));
            // item() giving null is the expected result in light mode, so the comparison covers
            // both themes: a dot exists exactly when the theme is dark.
            QCOMPARE(dot != nullptr, dark);
            if (dot)
                QCOMPARE(dot->width(), LoginBackdrop::dot(i).size);
        }
        QVERIFY(w().item("loginLogo")->property("status").toInt() == 1); // Image.Ready
        QVERIFY(w().item("appleLoginButton")->property("status").toInt() == 1);
        // Puts the running count into the registration pictures, in place of the idle label.
        if (mode == QLatin1String("1")) {
            QVERIFY(w().type("accountField", email ? QStringLiteral("me@example.com") : QStringLiteral("13800138000")));
            QVERIFY(w().click("sendCodeButton"));
            QTRY_COMPARE(codeLabel(), QStringLiteral("60"));
        }
        QVERIFY(w().type("passwordField", QStringLiteral("secret")));
        // Brings the top of the page into view for the first picture; the Apple button is revealed
        // later for the second.
        QVERIFY(w().reveal(w().item("loginLogo")));
        // Long translations stay inside their tabs and buttons.
        for (const char *name : {"emailTab", "phoneTab", "sendCodeButton"}) {
            QQuickItem *box = w().item(name);
            for (QQuickItem *text : box->findChildren<QQuickItem *>()) {
                // QQuickText is a private Qt class, so it is recognised by its class name. Hidden
                // and empty texts take no part in the measuring.
                if (!text->inherits("QQuickText") || !text->isVisible() || text->property("text").toString().isEmpty())
                    continue;
                // contentWidth is the width of the text as laid out and can exceed the item's own
                // width. Both are needed: the text must fit its item, and the item's right edge
                // must stay inside the box.
                const double painted = text->property("contentWidth").toDouble();
                const double left = text->mapToItem(box, QPointF(0, 0)).x();
                QVERIFY2(painted <= text->width() + 0.5 && left + text->width() <= box->width() + 0.5, name);
            }
        }
        // Each row gets file names of its own, for example login_phone_mode1_light_zh_CN, so no
        // picture overwrites another.
        const QString name = QStringLiteral("login_%1_mode%2_%3_%4")
                                 .arg(email ? "email" : "phone", mode, dark ? "dark" : "light", locale);
        w().screenshot(name + QStringLiteral(".png"));
        QVERIFY(w().reveal(w().item("appleLoginButton")));
        w().screenshot(name + QStringLiteral("_bottom.png"));
    }
};

QTEST_MAIN(LoginPageInputTest)
#include "test_login_page_input.moc"
