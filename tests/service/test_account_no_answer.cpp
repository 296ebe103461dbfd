// The account forms when the backend gives no usable answer: the log-in, the
// registration, the e-mail binding and the password reset, each against an answer that
// is garbage, one cut short with its connection closed, and an HTTP error status, over
// real HTTP from the development service. The person is told the network failed, the
// page stays open, and a binding whose answer was lost asks the backend what it now
// holds, so the account card shows the address when the binding landed after all.
#include "client_world.h"
#include "dev_service_peer.h"

#include "logic/backend/api.h"
#include "logic/model/login_rules.h"
#include "ui/pages/mine/header_view.h"
#include "logic/account/bind_form.h"
#include "logic/account/login_form.h"
#include "logic/translation/all_translations.h"

#include <QTest>

using Json = nlohmann::ordered_json;
using Breakage = DevServicePeer::Breakage;

namespace {

enum class Flow { LogIn, Registration, Binding, Reset };

const QString kPassword = QStringLiteral("Pass-word-1");

// The path each flow sends its request to (relative to "/api").
std::string pathOf(Flow flow)
{
    switch (flow) {
    case Flow::LogIn: return "/v1/login";
    case Flow::Registration:
    case Flow::Binding: return "/v1/auth/user/bind";
    case Flow::Reset: return "/v1/forget";
    }
    return {};
}

} // namespace

class AccountNoAnswerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServicePeer> _peer;
    std::unique_ptr<ClientWorld> _world;
    int _serial = 0;

    // A verification code the service sent to `address`, asked for as the form would.
    QString codeFor(const QString &address)
    {
        const BaseResponse sent = await(UserRequest::sendDeviceCode(Json{{"email", address.toStdString()}}));
        [&] { QCOMPARE(sent.code, 0); }();
        return QString::fromStdString(_peer->verificationCode(address.toStdString()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The Chinese wording is what most people read; the table must hold it.
        setActiveLocale(QStringLiteral("zh_CN"));
    }

    void init()
    {
        _peer = std::make_unique<DevServicePeer>();
        _world = std::make_unique<ClientWorld>(_peer->apiBase(), false);
        auto *controller = _world->makeController();
        await(controller->init());
        QTRY_VERIFY_WITH_TIMEOUT(controller->isLogin() && controller->hasUserInfo(), 10000);
        SETTLE();
    }

    void cleanup()
    {
        _world.reset();
        _peer.reset();
    }

    void formsSayTheNetworkFailed_data()
    {
        QTest::addColumn<int>("flowColumn");
        QTest::addColumn<int>("breakageColumn");
        const std::pair<const char *, Flow> flows[] = {
            {"log-in", Flow::LogIn}, {"registration", Flow::Registration},
            {"binding", Flow::Binding}, {"password reset", Flow::Reset}};
        const std::pair<const char *, Breakage> breakages[] = {
            {"garbage", Breakage::Garbage}, {"connection closed halfway", Breakage::Cut},
            {"status 500", Breakage::ServerError}};
        for (const auto &[flowName, flow] : flows) {
            for (const auto &[breakName, breakage] : breakages)
                QTest::addRow("%s, %s", flowName, breakName) << int(flow) << int(breakage);
        }
    }

    void formsSayTheNetworkFailed()
    {
        QFETCH(int, flowColumn);
        QFETCH(int, breakageColumn);
        const auto flow = Flow(flowColumn);
        const auto breakage = Breakage(breakageColumn);
        auto *controller = _world->controller;
        const QString address = QStringLiteral("someone-%1@example.com").arg(++_serial);
        if (flow == Flow::LogIn || flow == Flow::Reset)
            _peer->addEmailAccount(address.toStdString(), LoginRules::passwordDigest(kPassword).toStdString());
        const QString code = flow == Flow::LogIn ? QString() : codeFor(address);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(code.isEmpty(), flow == Flow::LogIn);
        const QString guestName = controller->userInfo().username.value_or(QString());
        QVERIFY2(guestName.startsWith(QLatin1String("guest_")), qPrintable(guestName));
        HeaderViewState card;
        QCOMPARE(card.getUserName(), guestName);
        SETTLE();
        _peer->clearJournal();
        _world->forgetToasts();

        _peer->breakNextAnswer(pathOf(flow), breakage);
        bool closed = true;
        if (flow == Flow::Binding) {
            BindForm form;
            closed = await(form.bind(address, code, kPassword, kPassword));
        } else {
            LoginForm form;
            form.setEmailForm(true);
            form.setAgreed(true);
            if (flow == Flow::LogIn)
                closed = await(form.login(address, kPassword));
            else if (flow == Flow::Registration)
                closed = await(form.registerAccount(address, code, kPassword, kPassword));
            else
                closed = await(form.resetPassword(address, code, kPassword, kPassword));
        }

        QVERIFY(!closed);
        QCOMPARE(_world->messages(), QStringList{QStringLiteral("网络错误，请重试")});
        QVERIFY(!_world->spinnerUp());
        QVERIFY(controller->isLoginUid()); // the device session is still the one held

        if (flow == Flow::Registration || flow == Flow::Binding) {
            // The user record is asked for again after the lost answer, before the form
            // is done; the card shows the address exactly when the backend bound it.
            const auto journal = _peer->journal();
            std::size_t bindAt = journal.size();
            bool fetchedAfter = false;
            for (std::size_t i = 0; i < journal.size(); ++i) {
                if (journal[i].path == pathOf(flow))
                    bindAt = i;
                else if (journal[i].path == "/v1/auth/user" && i > bindAt)
                    fetchedAfter = true;
            }
            QVERIFY(bindAt < journal.size());
            QVERIFY(fetchedAfter);
            const bool landed = breakage == Breakage::Cut;
            QCOMPARE(controller->userInfo().username.value_or(QString()), landed ? address : guestName);
            QCOMPARE(card.getUserName(), landed ? address : guestName);
        }
    }
};

QTEST_GUILESS_MAIN(AccountNoAnswerTest)
#include "test_account_no_answer.moc"
