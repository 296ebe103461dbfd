// The log-in page in the real main window, against the fake backend on loopback: the
// forms' checks and their messages, the send-code button and its countdown, the three
// modes, log-in, registration and reset with the session they leave, refusals and
// requests without a usable answer, the passwords on the wire, in the logs and in the
// fields. Hostile input, the Apple button, the entrance and the looks are in
// test_login_page_input.cpp.
#include "login_page_suite.h"

#include "logic/model/code_countdown.h"
#include "logic/model/login_backdrop.h"
#include "logic/base/color_utils.h"

#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

// Drives the log-in page one test slot at a time, with the countdown and the backdrop's dots
// checked first without a window. A page test opens the page in a given form, mode and consent
// state, fills fields and clicks through the harness behind w(), then compares three things: the
// messages shown, the requests the fake backend recorded, and the session left behind. A slot with
// a _data partner runs once per row of that table. Many checks are ordered waits: a message or a
// request is awaited first, and only then is it meaningful to assert that nothing else happened.
// Two public slots near the end record label and password changes into lists that belong to the
// running test.
Q_IMPORT_QML_PLUGIN(OrvanePlugin)

class LoginPageTest : public LoginPageSuite {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every test function and again for every data row, so a row never
    // depends on what the row before it did to the window or the backend.
    void init() { setUpWorld(); }
    // Runs after a failed test too. QVERIFY and QCOMPARE leave the slot by returning, so tear-down
    // placed at the end of a test body would be skipped on failure.
    void cleanup() { tearDownWorld(); }

    // ---- the countdown and the backdrop's dots, without a window ----

    void countdownSteps_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("secondsLeft");
        QTest::addColumn<bool>("running");
        // Starting does not put a number on the button: the count is at 60 and running, yet the
        // label keeps its words. The number appears with the first tick, or earlier through
        // showRemaining().
        QTest::newRow("started, no tick yet") << 0 << tx("验证码") << 60 << true;
        QTest::newRow("first tick") << 1 << "59" << 59 << true;
        QTest::newRow("half way") << 30 << "30" << 30 << true;
        QTest::newRow("zero shown") << 60 << "0" << 0 << true;
        // Zero stays on show for one whole tick. After 60 ticks the count is 60 - 60 = 0 and still
        // running; tick 61 ends it, which brings back the words and the full 60 for the next
        // start.
        QTest::newRow("the tick after zero") << 61 << tx("验证码") << 60 << false;
    }

    // Advances the count by direct calls to tick(), so a row's result depends on its number of
    // ticks and not on the speed of the machine. The closing start() has to fail after 60 ticks,
    // where "0" is still showing, and succeed after 61.
    void countdownSteps()
    {
        QFETCH(int, ticks);
        QFETCH(QString, label);
        QFETCH(int, secondsLeft);
        QFETCH(bool, running);
        CodeCountdown countdown;
        countdown.setTickInterval(std::chrono::hours(1)); // only the test's ticks count
        QVERIFY(countdown.start());
        for (int i = 0; i < ticks; ++i)
            countdown.tick();
        QCOMPARE(countdown.codeLabel(), label);
        QCOMPARE(countdown.secondsLeft(), secondsLeft);
        QCOMPARE(countdown.running(), running);
        // A second start only works once it is idle again.
        QCOMPARE(countdown.start(), !running);
    }

    // Covers showRemaining(), the call that puts the number on the label outside a tick. On an
    // idle countdown it must leave the words alone; on a running one it shows the count as it
    // stands, here 60 - 2 = 58, without starting again from 60.
    void countdownAnswerShowsSecondsOnlyWhileRunning()
    {
        CodeCountdown countdown;
        countdown.setTickInterval(std::chrono::hours(1));
        countdown.showRemaining(); // idle: a late answer changes nothing
        QCOMPARE(countdown.codeLabel(), tx("验证码"));
        QVERIFY(countdown.start());
        countdown.tick();
        countdown.tick();
        countdown.showRemaining();
        QCOMPARE(countdown.codeLabel(), QStringLiteral("58"));
        // Stopping in the middle resets the label, the count and the running flag together, so
        // that the next start begins from 60 and not from 58.
        countdown.stop();
        QCOMPARE(countdown.codeLabel(), tx("验证码"));
        QCOMPARE(countdown.secondsLeft(), 60);
        QVERIFY(!countdown.running());
    }

    void countdownTicksOnItsTimer()
    {
        // Set before the countdown is built, so the short interval is in place whether the
        // constructor or start() reads it. A full run is 61 ticks, about 122 ms, far inside the
        // five seconds allowed below.
        Timeouts::current().codeResendTick = std::chrono::milliseconds(2);
        CodeCountdown countdown;
        // The spy has to be attached before start(), because the start itself emits changed() and
        // is the first of the 62 signals counted below. A tick that signalled twice, or not at
        // all, would break that total.
        QSignalSpy changes(&countdown, &CodeCountdown::changed);
        QVERIFY(countdown.start());
        QTRY_VERIFY_WITH_TIMEOUT(!countdown.running(), 5000);
        QCOMPARE(changes.size(), 1 + 60 + 1); // started, 59 ... 0, idle again
        QCOMPARE(countdown.codeLabel(), tx("验证码"));
    }

    // A dot must depend on its index alone: the list from dots() and a separate call to dot(i)
    // have to give the same place. Positions drawn afresh on each call would make the dots jump
    // whenever they were asked for again.
    void backdropDotsStayPut()
    {
        const QList<LoginBackdrop::Dot> dots = LoginBackdrop::dots();
        QCOMPARE(dots.size(), 6);
        for (int i = 0; i < dots.size(); ++i) {
            const LoginBackdrop::Dot again = LoginBackdrop::dot(i);
            QCOMPARE(dots[i].x, again.x);
            QCOMPARE(dots[i].y, again.y);
            QVERIFY(dots[i].size >= 4 && dots[i].size <= 12);
            QVERIFY(dots[i].opacity >= 0.1 && dots[i].opacity <= 0.3);
            QVERIFY(dots[i].x >= 0 && dots[i].x <= 0.95 && dots[i].y >= 0 && dots[i].y <= 0.95);
            // Index 0 has no neighbour before it and is skipped. The others are compared with the
            // one just before, by x alone.
            if (i > 0)
                QVERIFY(dots[i].x != dots[i - 1].x); // each index its own place
        }
    }

    // ---- checks before anything is sent ----

    void formChecks_data()
    {
        QTest::addColumn<bool>("email");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("agreed");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("message");
        // The two forms differ in the kind of notice as well as in their rules: in this table the
        // e-mail rows expect Plain and the phone rows Error, even where the text is the same.
        QTest::addColumn<Kind>("kind");
        const QString ok = QStringLiteral("user@example.com");
        // Both the consent and the fields are missing, which fixes the order of the checks: the
        // consent message has to win over the one about incomplete fields.
        QTest::newRow("e-mail log-in, no consent, empty fields")
            << true << "0" << false << "" << "" << "" << "" << tx("请先阅读并且同意服务协议") << Kind::Plain;
        QTest::newRow("e-mail log-in, no consent, filled")
            << true << "0" << false << ok << "" << "pw" << "" << tx("请先阅读并且同意服务协议") << Kind::Plain;
        QTest::newRow("e-mail log-in, empty account")
            << true << "0" << true << "" << "" << "pw" << "" << tx("请填写完整的信息") << Kind::Plain;
        // There is an @ but no dot in the domain, which is enough for the address to be refused.
        QTest::newRow("e-mail log-in, not an address")
            << true << "0" << true << "user@example" << "" << "pw" << "" << tx("邮件格式错误") << Kind::Plain;
        QTest::newRow("e-mail log-in, empty password")
            << true << "0" << true << ok << "" << "" << "" << tx("请填写完整的信息") << Kind::Plain;
        // Eight digits are one short of the shortest number that phoneLogInGoesOutWithoutConsent
        // sends. Consent is missing as well, but the phone form complains about the number and not
        // about the consent.
        QTest::newRow("phone, 8 digits, no consent")
            << false << "0" << false << "13800138" << "" << "pw" << "" << tx("非法手机号") << Kind::Error;
        // The limit counts characters, separators included: 3 + 1 + 3 + 1 + 4 + 1 + 4 = 17, one
        // over the longest number that is sent, although just 13 of them are digits.
        QTest::newRow("phone, 17 characters")
            << false << "0" << true << "+86 138-0013-8000" << "" << "pw" << "" << tx("非法手机号") << Kind::Error;
        QTest::newRow("phone, letters")
            << false << "0" << false << "1380013800a" << "" << "pw" << "" << tx("非法手机号") << Kind::Error;
        QTest::newRow("phone, empty account")
            << false << "0" << false << "" << "" << "pw" << "" << tx("请填写完整的信息") << Kind::Error;
        // Registration does not ask for consent: with the box unticked, the message is still about
        // the empty code.
        QTest::newRow("e-mail registration, empty code")
            << true << "1" << false << ok << "" << "secret" << "secret" << tx("请填写完整的信息") << Kind::Plain;
        QTest::newRow("e-mail registration, passwords differ")
            << true << "1" << false << ok << "246810" << "secret1" << "secret2" << tx("两次密码不一致") << Kind::Plain;
        QTest::newRow("phone registration, passwords differ")
            << false << "1" << false << "13800138000" << "246810" << "a" << "b" << tx("两次密码不一致") << Kind::Error;
        QTest::newRow("phone registration, empty repeat")
            << false << "1" << false << "13800138000" << "246810" << "a" << "" << tx("请填写完整的信息") << Kind::Error;
        QTest::newRow("e-mail reset, passwords differ")
            << true << "2" << true << ok << "246810" << "new1" << "new2" << tx("两次密码不一致") << Kind::Plain;
        QTest::newRow("e-mail reset, not an address")
            << true << "2" << true << "a@b" << "246810" << "new" << "new" << tx("邮件格式错误") << Kind::Plain;
    }

    // Each row makes exactly one check fail and expects one message, no request, no spinner and
    // the page still open.
    void formChecks()
    {
        QFETCH(bool, email);
        QFETCH(QString, mode);
        QFETCH(bool, agreed);
        QFETCH(QString, account);
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(QString, repeat);
        QFETCH(QString, message);
        QFETCH(Kind, kind);
        QVERIFY(openPage({email, mode, agreed}));
        // The last argument is true outside mode "0", that is, in the modes where the page shows
        // the code and repeat fields.
        QVERIFY(fill(account, code, password, repeat, mode != QLatin1String("0")));
        QVERIFY(w().click("mainButton"));
        // Waiting for the message first shows that the click has been dealt with. Asked any
        // earlier, nothingSent() could pass simply because the page had not reacted yet.
        QTRY_COMPARE(w().messageTexts(), QStringList{message});
        QCOMPARE(int(w().messages().first().kind), int(kind));
        QVERIFY(nothingSent());
        QVERIFY(!w().spinnerShown());
        QVERIFY(w().item("loginPage"));
    }

    void phoneLogInGoesOutWithoutConsent_data()
    {
        QTest::addColumn<QString>("number");
        QTest::newRow("digits") << "13800138000";
        // Nine digits pass and the eight of formChecks do not, so the two tables together pin the
        // lower limit.
        QTest::newRow("nine digits, the shortest") << "123456789";
        // Counted as the page counts: 3 + 1 + 2 + 1 + 4 + 1 + 4 = 16 characters, of which 12 are
        // digits. One more character is refused in formChecks.
        QTest::newRow("plus, spaces and dashes, 16 characters") << "+86 10-8888-6666";
        QTest::newRow("area code in brackets") << "(010)8888-6666";
    }

    // The phone form logs in without consent, unlike the e-mail form, and sends the number just as
    // it was typed, with its spaces, dashes and brackets.
    void phoneLogInGoesOutWithoutConsent()
    {
        QFETCH(QString, number);
        QVERIFY(openPage({false, QStringLiteral("0"), false}));
        QVERIFY(w().item("phonePrefix")->isVisible());
        QVERIFY(fill(number, {}, QStringLiteral("pw-123"), {}, false));
        QVERIFY(w().click("mainButton"));
        // The request must have arrived before the next line takes front(), which is undefined on
        // an empty container.
        QTRY_COMPARE(w().sent("/v1/login"), std::size_t(1));
        const Json body = w().backend.requestsTo("/v1/login").front().json();
        QCOMPARE(field(body, "account"), number); // without "+86"
        QCOMPARE(field(body, "account_type"), QString::fromUtf8("phone"));
        QCOMPARE(field(body, "account_key"), LoginRules::passwordDigest("pw-123"));
        // The fake backend has no phone accounts: its refusal is shown as it came.
        QTRY_COMPARE(w().messageTexts(), QStringList{QStringLiteral("账号或密码错误")});
        QCOMPARE(int(w().messages().first().kind), int(Kind::Plain));
        QVERIFY(!w().spinnerShown());
        QVERIFY(sessionUnchanged());
    }

    // ---- the send-code button ----

    void sendCodeOncePerCountdown_data()
    {
        QTest::addColumn<bool>("email");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("key");
        QTest::newRow("e-mail, registration") << true << "1" << "new@example.com" << "email";
        QTest::newRow("e-mail, reset") << true << "2" << "new@example.com" << "email";
        QTest::newRow("phone, registration") << false << "1" << "13800138000" << "phone";
        // The number "12" would be refused at log-in, yet a code may be requested for it: for the
        // phone form this button checks only that the account is not empty.
        QTest::newRow("phone, format not checked") << false << "2" << "12" << "phone";
    }

    // Clicks three times at different moments and expects a single request: the first click has to
    // block the button by itself, without waiting for the backend's answer.
    void sendCodeOncePerCountdown()
    {
        QFETCH(bool, email);
        QFETCH(QString, mode);
        QFETCH(QString, account);
        QFETCH(QString, key);
        QVERIFY(openPage({email, mode, false}));
        QCOMPARE(codeLabel(), tx("验证码"));
        QVERIFY(w().type("accountField", account));
        QVERIFY(w().click("sendCodeButton"));
        QVERIFY(w().click("sendCodeButton")); // at once, before any answer
        // "60" is a sign that the answer came in. Starting leaves the words on the label and a
        // tick would already show "59", so this number has to come from showRemaining() before the
        // first tick.
        QTRY_COMPARE(codeLabel(), QStringLiteral("60"));
        QVERIFY(w().click("sendCodeButton")); // while the number shows
        // Gives a request wrongly started by the third click the chance to get under way, so that
        // the wait for zero pending requests covers it before the requests are counted.
        QCoreApplication::processEvents();
        QTRY_COMPARE(HttpUtils::getInstance()->pendingRequests(), 0);
        const auto requests = w().backend.requestsTo("/v1/device_code");
        QCOMPARE(requests.size(), std::size_t(1));
        // The whole object is compared, so a body naming both an e-mail and a phone, or carrying
        // an additional member, fails as well.
        QVERIFY2(requests.front().json() == (Json{{key.toStdString(), account.toStdString()}}), requests.front().body.c_str());
        QVERIFY(w().messages().isEmpty());
    }

    void sendCodeMessages_data()
    {
        QTest::addColumn<bool>("email");
        QTest::addColumn<QString>("account");
        QTest::addColumn<int>("code");
        // An invalid QVariant stands for a refusal that carries no message at all, which is not
        // the same as one with an empty text.
        QTest::addColumn<QVariant>("backendMessage"); // invalid: none
        QTest::addColumn<QString>("message");         // "": none shown
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("sent");
        // Code 0 in a row means that no refusal is forced. For an empty account the question does
        // not arise, as nothing is sent.
        QTest::newRow("e-mail, empty") << true << "" << 0 << QVariant() << tx("请填写完整的信息") << Kind::Plain << false;
        QTest::newRow("phone, empty") << false << "" << 0 << QVariant() << tx("请填写完整的信息") << Kind::Error << false;
        QTest::newRow("e-mail, refused with a message")
            << true << "x@example.com" << 1201 << QVariant(QStringLiteral("发送太频繁")) << "发送太频繁" << Kind::Error << true;
        // With no message from the backend the e-mail form falls back to a text of its own.
        QTest::newRow("e-mail, refused without one")
            << true << "x@example.com" << 1201 << QVariant() << tx("邮箱不存在") << Kind::Error << true;
        // The phone form keeps quiet about a refusal and goes on counting. The kind in this row is
        // a filler, since it is compared only when a message is expected.
        QTest::newRow("phone, refusal not shown")
            << false << "13800138000" << 1201 << QVariant(QStringLiteral("发送太频繁")) << "" << Kind::Plain << true;
    }

    void sendCodeMessages()
    {
        QFETCH(bool, email);
        QFETCH(QString, account);
        QFETCH(int, code);
        QFETCH(QVariant, backendMessage);
        QFETCH(QString, message);
        QFETCH(Kind, kind);
        QFETCH(bool, sent);
        if (code != 0) {
            // Forced before the page is opened and the button clicked, so the very first code
            // request already meets the refusal. An invalid QVariant becomes nullopt here.
            w().backend.forceCode("/v1/device_code", code,
                                  backendMessage.isValid() ? std::optional(backendMessage.toString().toStdString())
                                                           : std::nullopt);
        }
        QVERIFY(openPage({email, QStringLiteral("1"), false}));
        QVERIFY(account.isEmpty() || w().type("accountField", account));
        QVERIFY(w().click("sendCodeButton"));
        QTRY_COMPARE(HttpUtils::getInstance()->pendingRequests(), 0);
        QCOMPARE(w().sent("/v1/device_code"), std::size_t(sent ? 1 : 0));
        if (message.isEmpty()) {
            QTRY_COMPARE(codeLabel(), QStringLiteral("60")); // the phone form shows the count all the same
            QVERIFY(w().messages().isEmpty());
        } else {
            QTRY_COMPARE(w().messageTexts(), QStringList{message});
            QCOMPARE(int(w().messages().first().kind), int(kind));
        }
    }

    // Follows one countdown on the real page from the click to the idle label, recording the label
    // at every change, and then asks for a second code.
    void countdownRunsOutAndTheButtonWorksAgain()
    {
        // Set before the page opens, so its countdown runs at this pace from the start: 61 ticks
        // of 8 ms take about half a second.
        Timeouts::current().codeResendTick = std::chrono::milliseconds(8);
        QVERIFY(openPage({true, QStringLiteral("1"), false}));
        QStringList labels;
        QObject *form = formState();
        QVERIFY(form);
        // The form is held as a plain QObject, so the signal is bound by its name. A wrong name
        // would be no compile error, just a warning at run time and a list that stays empty.
        connect(form, SIGNAL(countdownChanged()), this, SLOT(noteLabel()));
        QVERIFY(form->property("codeLabel").isValid());
        _labels = &labels;
        QVERIFY(w().type("accountField", QStringLiteral("again@example.com")));
        QVERIFY(w().click("sendCodeButton"));
        // The test for "0" has to stand first: it is false while the list is empty and so keeps
        // last() from being called on an empty list.
        QTRY_VERIFY_WITH_TIMEOUT(labels.contains(QStringLiteral("0")) && labels.last() == tx("验证码"), 10000);
        // The list is a local of this test. Once the pointer is null, noteLabel() ignores further
        // changes instead of writing to a list that is gone.
        _labels = nullptr;
        // Every second from 59 down to 0 was shown, "0" last before the idle label.
        QCOMPARE(labels.at(labels.size() - 2), QStringLiteral("0"));
        // Walks down with the labels: the number waited for drops by one each time it is met, and
        // other labels, such as "60" or the idle words, are passed over. It ends at -1 only if 59,
        // 58 and so on to 0 all came, in that order.
        int expected = 59;
        for (const QString &label : labels) {
            if (label == QString::number(expected))
                --expected;
        }
        QCOMPARE(expected, -1);
        QCOMPARE(codeLabel(), tx("验证码"));
        // The e-mail address is still in the field, so this click is a complete request, the
        // second one the backend sees.
        QVERIFY(w().click("sendCodeButton"));
        QTRY_COMPARE(w().sent("/v1/device_code"), std::size_t(2));
    }

    // ---- modes and forms ----

    void modesShowTheirTexts_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("emailTab");
        QTest::addColumn<QString>("phoneTab");
        QTest::addColumn<QString>("main");
        QTest::addColumn<QString>("bottom");
        QTest::addColumn<bool>("link");
        // One flag for two items: the code row and the repeat field show and hide together.
        QTest::addColumn<bool>("codeFields");
        QTest::newRow("log-in") << "0" << tx("邮箱登录") << tx("手机登录") << tx("登录") << tx("注册") << true << false;
        QTest::newRow("registration") << "1" << tx("邮箱注册") << tx("手机注册") << tx("注册") << tx("登录") << false << true;
        QTest::newRow("reset") << "2" << tx("修改邮箱密码") << tx("修改手机密码") << tx("提交") << tx("登录") << false
                               << true;
    }

    // Checks both forms in one go. The e-mail pass opens the page; the phone pass only changes tab
    // on that same page, so it also proves that the mode outlives a change of form.
    void modesShowTheirTexts()
    {
        QFETCH(QString, mode);
        QFETCH(QString, emailTab);
        QFETCH(QString, phoneTab);
        QFETCH(QString, main);
        QFETCH(QString, bottom);
        QFETCH(bool, link);
        QFETCH(bool, codeFields);
        for (const bool email : {true, false}) {
            if (email)
                QVERIFY(openPage({true, mode, false}));
            else
                QVERIFY(w().click("phoneTab"));
            QCOMPARE(w().item("emailTab")->property("label").toString(), emailTab);
            QCOMPARE(w().item("phoneTab")->property("label").toString(), phoneTab);
            QCOMPARE(w().item("emailTab")->property("selected").toBool(), email);
            QCOMPARE(w().item("mainButton")->property("text").toString(), main);
            QCOMPARE(w().item("switchModeButton")->property("text").toString(), bottom);
            QCOMPARE(w().item("forgotLink")->isVisible(), link);
            QCOMPARE(w().item("codeRow")->isVisible(), codeFields);
            QCOMPARE(w().item("repeatField")->isVisible(), codeFields);
            QCOMPARE(w().item("phonePrefix")->isVisible(), !email);
            QCOMPARE(pageState()->property("mode").toString(), mode);
        }
        if (link)
            QCOMPARE(w().item("forgotLink")->property("text").toString(), tx("忘记密码") + QStringLiteral("?"));
        // The bottom button: log-in mode goes to registration, the others back to log-in.
        QVERIFY(w().click("switchModeButton"));
        // From "0" the button leads to "1"; from both "1" and "2" it leads to "0". Reset mode is
        // therefore not reachable with this button.
        QCOMPARE(pageState()->property("mode").toString(), QString::fromLatin1(mode == QLatin1String("0") ? "1" : "0"));
    }

    // Separates what belongs to the page from what belongs to a form. Mode and consent are kept
    // when the tab changes; the typed fields and the countdown go with the form, but survive a
    // change of mode.
    void switchingModeKeepsTheFormSwitchingFormsStartsAfresh()
    {
        QVERIFY(openPage({true, QStringLiteral("1"), true}));
        QVERIFY(w().type("accountField", QStringLiteral("keep@example.com")));
        QVERIFY(w().type("passwordField", QStringLiteral("typed")));
        QVERIFY(w().click("sendCodeButton"));
        QTRY_COMPARE(codeLabel(), QStringLiteral("60"));

        QVERIFY(w().click("switchModeButton")); // to log-in: same form, fields, countdown
        QCOMPARE(pageState()->property("mode").toString(), QStringLiteral("0"));
        QCOMPARE(w().fieldText("accountField"), QStringLiteral("keep@example.com"));
        QCOMPARE(w().fieldText("passwordField"), QStringLiteral("typed"));
        QVERIFY(w().click("switchModeButton"));
        // Compared with the idle words and not with "60", because the count may have moved on
        // during the clicks in between.
        QVERIFY(codeLabel() != tx("验证码"));

        QVERIFY(w().click("phoneTab")); // another form: empty, no countdown
        QCOMPARE(pageState()->property("mode").toString(), QStringLiteral("1"));
        QVERIFY(pageState()->property("agreed").toBool());
        QCOMPARE(w().fieldText("accountField"), QString());
        QCOMPARE(w().fieldText("passwordField"), QString());
        QCOMPARE(codeLabel(), tx("验证码"));
        // Going back to the first tab does not bring the old form back: the address is gone and
        // the earlier countdown with it.
        QVERIFY(w().click("emailTab"));
        QCOMPARE(w().fieldText("accountField"), QString());
        QCOMPARE(codeLabel(), tx("验证码"));
        // The countdown is idle, so the click gets through and is stopped by the empty account
        // instead. The total stays at the one request sent before the tabs were changed.
        QVERIFY(w().click("sendCodeButton")); // empty account now
        QTRY_COMPARE(w().messageTexts(), QStringList{tx("请填写完整的信息")});
        QCOMPARE(w().sent("/v1/device_code"), std::size_t(1));
    }

    void consentTickToggles()
    {
        QVERIFY(openPage());
        QQuickItem *tick = w().item("consentTick");
        QVERIFY(!pageState()->property("agreed").toBool());
        QVERIFY(w().click("consentTick"));
        QVERIFY(pageState()->property("agreed").toBool());
        // The colour is taken with fromRgba() because it keeps the alpha part, which the QColor
        // constructor for a QRgb ignores.
        QCOMPARE(tick->property("color").value<QColor>(), QColor::fromRgba(ColorUtils::priColor()));
        QVERIFY(w().click("consentTick"));
        QVERIFY(!pageState()->property("agreed").toBool());
        QCOMPARE(tick->property("color").value<QColor>(), QColor(Qt::transparent));
    }

    // ---- what is sent, and what it leaves ----

    void successfulLogInClosesThePage()
    {
        LogRecorder logs;
        logs.start();
        // The ö carries the digest comparison below beyond plain ASCII.
        const QString password = QStringLiteral("Pa55-wörd!");
        addAccount("user@example.com", password);
        QVERIFY(openPage({true, QStringLiteral("0"), true}));
        // Read while the page is still open, so that the check afterwards can demand exactly one
        // page less on the stack.
        const int depth = w().item("mainPage")->property("depth").toInt();
        QVERIFY(fill(QStringLiteral("user@example.com"), {}, password, {}, false));
                QStringList passwordTexts;
        // Connected after the fields are filled, so the typing is not recorded and what the list
        // holds are changes made from the log-in click on.
        connect(w().item("passwordField"), SIGNAL(textChanged()), this, SLOT(notePasswordText()));
        _passwordTexts = &passwordTexts;
        QVERIFY(w().click("mainButton"));

        QTRY_VERIFY(!w().item("loginPage"));
        QTRY_COMPARE(w().item("mainPage")->property("depth").toInt(), depth - 1);
        _passwordTexts = nullptr;
        QCOMPARE(w().messageTexts(), QStringList{tx("已登录")});
        QVERIFY(!w().spinnerShown());
        // The token the fake backend issued last, which after the log-in is the one the session
        // and the stored copy must carry.
        const std::string issued = w().backend.issuedTokens().back();
        QTRY_COMPARE(w().user->authorization().toStdString(), issued);
        QVERIFY(!w().user->isLoginUid());
        // Waited for separately, since the stored session may be written a little after the page
        // has closed and the token in memory has changed.
        QTRY_COMPARE(field(w().storedSession(), "token").toStdString(), issued);
        QCOMPARE(field(w().storedSession(), "account"), QStringLiteral("user@example.com"));
        const Json body = w().backend.requestsTo("/v1/login").front().json();
        QCOMPARE(field(body, "account_key"), LoginRules::passwordDigest(password));
        QCOMPARE(field(body, "account_type"), QString::fromUtf8("email"));
        QCOMPARE(field(body, "platform"), QString::fromUtf8("Windows"));
        // The password field was emptied before the page went.
        QVERIFY(!passwordTexts.isEmpty());
        QCOMPARE(passwordTexts.last(), QString());
        checkPasswordNeverLeaves(password);
    }

    // Leaving by the arrow must empty both password fields before the page goes, without sending
    // anything.
    void backArrowClearsThePasswords()
    {
        QVERIFY(openPage({true, QStringLiteral("1"), false}));
        QVERIFY(w().type("passwordField", QStringLiteral("left-behind")));
        QVERIFY(w().type("repeatField", QStringLiteral("left-behind")));
        QStringList passwordTexts;
        connect(w().item("passwordField"), SIGNAL(textChanged()), this, SLOT(notePasswordText()));
        connect(w().item("repeatField"), SIGNAL(textChanged()), this, SLOT(notePasswordText()));
        _passwordTexts = &passwordTexts;
        QVERIFY(w().click("loginBack"));
        QTRY_VERIFY(!w().item("loginPage"));
        _passwordTexts = nullptr;
        // Exactly two changes, both to an empty text: one per field, as the recording began after
        // the typing. A field left filled gives a shorter list, and one rewritten on the way gives
        // a longer one.
        QCOMPARE(passwordTexts, (QStringList{QString(), QString()}));
        QVERIFY(nothingSent());
    }

    void registrationNamesTheDeviceAccount_data()
    {
        QTest::addColumn<bool>("email");
        QTest::addColumn<QString>("account");
        QTest::newRow("e-mail") << true << "fresh@example.com";
        QTest::newRow("phone") << false << "13800138000";
    }

    // Goes through registration the way a person does: ask for a code, read the one the fake
    // backend made for this account, and send it with the password. The account is bound to the
    // device session already open, with no separate log-in.
    void registrationNamesTheDeviceAccount()
    {
        QFETCH(bool, email);
        QFETCH(QString, account);
        const QString password = QStringLiteral("new-Secret-1");
        QVERIFY(openPage({email, QStringLiteral("1"), false}));
        QVERIFY(w().type("accountField", account));
        QVERIFY(w().click("sendCodeButton"));
        // The code exists only once the backend has handled the request, so an empty string here
        // means "not yet".
        QTRY_VERIFY(!w().backend.verificationCode(account.toStdString()).empty());
        const QString code = QString::fromStdString(w().backend.verificationCode(account.toStdString()));
        // The account is left empty because it was typed before the code was requested. The
        // comparison of the body below shows that it is still the one sent.
        QVERIFY(fill({}, code, password, password, true));
        QVERIFY(w().click("mainButton"));

        QTRY_VERIFY(!w().item("loginPage"));
        QVERIFY(!w().spinnerShown());
        const auto binds = w().backend.requestsTo("/v1/auth/user/bind");
        QCOMPARE(binds.size(), std::size_t(1));
        const Json body = binds.front().json();
        QCOMPARE(field(body, "account"), account);
        QCOMPARE(field(body, "account_key"), LoginRules::passwordDigest(password));
        QCOMPARE(field(body, "account_type"), QString::fromUtf8(email ? "email" : "phone"));
        QCOMPARE(field(body, "code"), code);
        QCOMPARE(field(body, "platform"), QString::fromUtf8("Windows"));
        QVERIFY(!field(body, "device_id").isEmpty());
        // The same session, now a named account, stored so.
        QCOMPARE(w().user->authorization(), w().deviceToken);
        QVERIFY(w().user->isLogin());
        QVERIFY(!w().user->isLoginUid());
        // The default is true, so a stored session without this flag fails just like one in which
        // it was never changed.
        QCOMPARE(w().storedSession().value("is_login_uid", true), false);
        QCOMPARE(w().sent("/v1/login"), std::size_t(0));
        checkPasswordNeverLeaves(password);
    }

    void resetThenLogsIn_data()
    {
        QTest::addColumn<bool>("agreed");
        QTest::newRow("consent given: logs in with the new password") << true;
        QTest::newRow("no consent: the password changes, the log-in is refused") << false;
    }

    // A reset is followed by a log-in with the new password on its own, and that log-in goes
    // through the usual consent check. Without consent the password has therefore already changed
    // when the message appears.
    void resetThenLogsIn()
    {
        QFETCH(bool, agreed);
        addAccount("forgot@example.com", QStringLiteral("old-password"));
        // The backend's reset changes the account's key.
        FakeBackend *backend = &w().backend;
        // Stores the key as it came in the request, already a digest. The log-in that follows can
        // succeed only if the page sends the same digest a second time.
        w().backend.setRoute("POST", "/v1/forget", [backend](const RecordedRequest &r) {
            const Json body = r.json();
            backend->addEmailAccount(body.value("account", ""), body.value("account_key", ""));
            return CannedReply{200, R"({"code":0,"message":"ok"})", "application/json", false, {}};
        });
        const QString password = QStringLiteral("brand-new-1");
        QVERIFY(openPage({true, QStringLiteral("2"), agreed}));
        QVERIFY(fill(QStringLiteral("forgot@example.com"), QStringLiteral("246810"), password, password, true));
        QVERIFY(w().click("mainButton"));
        QTRY_COMPARE(w().sent("/v1/forget"), std::size_t(1));
        const Json reset = w().backend.requestsTo("/v1/forget").front().json();
        QCOMPARE(field(reset, "account_key"), LoginRules::passwordDigest(password));
        QCOMPARE(field(reset, "code"), QString::fromUtf8("246810"));
        QCOMPARE(field(reset, "account_type"), QString::fromUtf8("email"));
        if (agreed) {
            QTRY_VERIFY(!w().item("loginPage"));
            QCOMPARE(w().sent("/v1/login"), std::size_t(1));
            QCOMPARE(w().messageTexts(), QStringList{tx("已登录")});
            QTRY_COMPARE(w().user->authorization().toStdString(), w().backend.issuedTokens().back());
            QVERIFY(!w().user->isLoginUid());
        } else {
            QTRY_COMPARE(w().messageTexts(), QStringList{tx("请先阅读并且同意服务协议")});
            // Asked after the consent message has shown, when the follow-up log-in has already
            // been turned down.
            QCOMPARE(w().sent("/v1/login"), std::size_t(0));
            QVERIFY(w().item("loginPage"));
            QVERIFY(sessionUnchanged());
        }
        QVERIFY(!w().spinnerShown());
        checkPasswordNeverLeaves(password);
    }

    // The message has to be the backend's own text in all three modes, but log-in shows it as
    // Plain and the other two as Error.
    void backendRefusalShowsItsMessage_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("log-in, wrong password") << "0" << "/v1/login" << "账号或密码错误" << Kind::Plain;
        QTest::newRow("registration, wrong code") << "1" << "/v1/auth/user/bind" << "验证码错误" << Kind::Error;
        QTest::newRow("reset, unknown account") << "2" << "/v1/forget" << "账号不存在" << Kind::Error;
    }

    void backendRefusalShowsItsMessage()
    {
        QFETCH(QString, mode);
        QFETCH(QString, path);
        QFETCH(QString, message);
        QFETCH(Kind, kind);
        addAccount("user@example.com", QStringLiteral("right"));
        // Log-in needs no forced refusal: the account exists with the password "right" and the
        // form sends "wrong", so the fake backend turns it down by itself.
        if (mode != QLatin1String("0"))
            w().backend.forceCode(path.toStdString(), 1302, message.toStdString());
        QVERIFY(openPage({true, mode, true}));
        QVERIFY(fill(QStringLiteral("user@example.com"), QStringLiteral("111111"), QStringLiteral("wrong"),
                     QStringLiteral("wrong"), mode != QLatin1String("0")));
        QVERIFY(w().click("mainButton"));
        QTRY_COMPARE(w().messageTexts(), QStringList{message});
        QCOMPARE(int(w().messages().first().kind), int(kind));
        QCOMPARE(w().sent(path.toStdString()), std::size_t(1));
        QVERIFY(!w().spinnerShown());
        QVERIFY(w().item("loginPage"));
        QVERIFY(sessionUnchanged());
        // The form is free for another try.
        QVERIFY(!formState()->property("busy").toBool());
    }

    void noUsableAnswerTakesTheSpinnerDown_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("silent");
        QTest::newRow("log-in, garbage") << "0" << "/v1/login" << 200 << QByteArray("<html>oops</html>") << false;
        QTest::newRow("log-in, a list") << "0" << "/v1/login" << 200 << QByteArray("[1,2]") << false;
        QTest::newRow("log-in, server error text") << "0" << "/v1/login" << 502 << QByteArray("Bad gateway") << false;
        // The silent rows get no reply at all, so it is the transfer time limit that has to end
        // the request.
        QTest::newRow("log-in, nothing in time") << "0" << "/v1/login" << 200 << QByteArray() << true;
        QTest::newRow("registration, garbage") << "1" << "/v1/auth/user/bind" << 200 << QByteArray("\x01\x02") << false;
        QTest::newRow("registration, nothing in time") << "1" << "/v1/auth/user/bind" << 200 << QByteArray() << true;
        QTest::newRow("reset, garbage") << "2" << "/v1/forget" << 200 << QByteArray("not json") << false;
    }

    // Whatever comes back instead of a usable answer, the form must become free again, the spinner
    // must go and the session must stay as it was.
    void noUsableAnswerTakesTheSpinnerDown()
    {
        QFETCH(QString, mode);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, silent);
        addAccount("user@example.com", QStringLiteral("right"));
        QVERIFY(openPage({true, mode, true}));
        // Shortened only after the page is open, so opening it keeps its normal limit, and before
        // the click, so the request falls under the new one. The silent rows then end after about
        // 400 ms, well within the ten seconds of the wait below.
        Timeouts::current().backendTransfer = std::chrono::milliseconds(400);
        CannedReply reply{status, body.toStdString(), "text/html", silent, {}};
        w().backend.setReply("POST", path.toStdString(), reply);
        QVERIFY(fill(QStringLiteral("user@example.com"), QStringLiteral("246810"), QStringLiteral("right"),
                     QStringLiteral("right"), mode != QLatin1String("0")));
        QVERIFY(w().click("mainButton"));
        QTRY_COMPARE(w().sent(path.toStdString()), std::size_t(1));
        // The busy flag marks the end of handling. The messages and the session are looked at
        // after it, when a late success could no longer slip past the checks.
        QTRY_VERIFY_WITH_TIMEOUT(!formState()->property("busy").toBool(), 10000);
        QVERIFY(!w().spinnerShown());
        QVERIFY(w().item("loginPage"));
        QVERIFY(sessionUnchanged());
        // No success, and nothing of the reply's text reaches the person.
        for (const QString &text : w().messageTexts()) {
            QVERIFY(text != tx("已登录"));
            // The empty bodies need the first half: every string contains the empty string, so
            // without it any message in those rows would count as leaked reply text.
            QVERIFY(body.isEmpty() || !text.contains(QString::fromUtf8(body)));
        }
        // In log-in mode this is the failed request itself. In the other modes it must be zero: a
        // reset without a usable answer may not go on to log in.
        QCOMPARE(w().sent("/v1/login"), std::size_t(mode == QLatin1String("0") ? 1 : 0));
    }

public Q_SLOTS:
    // Reads the label from whichever object sent the signal, at the moment of the change. It
    // stands among the public slots because Qt Test takes private slots without arguments for
    // tests and would run it as one.
    void noteLabel()
    {
        if (_labels)
            *_labels << sender()->property("codeLabel").toString();
    }
    // Serves both password fields: sender() is the field that changed, and their texts end up in
    // one list in the order of the changes.
    void notePasswordText()
    {
        if (_passwordTexts)
            *_passwordTexts << sender()->property("text").toString();
    }

private:
    // Null except while a test collects labels. It points to a list owned by that test and must be
    // reset before the list goes out of scope.
    QStringList *_labels = nullptr;
    // Kept by the same rule as the pointer above, for the texts of the password fields.
    QStringList *_passwordTexts = nullptr;
};

// Creates the application object and runs the private slots. The .moc file has to be included in
// this source because the Q_OBJECT class is declared here and not in a header.
QTEST_MAIN(LoginPageTest)
#include "test_login_page.moc"
