#pragma once

// What the log-in page's suites share: the world with a device session, opening the
// page with a form, mode and consent chosen by mouse, filling its fields, and the
// questions the tests ask of what was sent and what the session is.
#include "test_support.h"
#include "account_screen_world.h"

#include "logic/model/login_rules.h"

namespace {

using Json = nlohmann::ordered_json;
using Kind = ToastRequest::Kind;

const QString loginPageUrl = QStringLiteral("qrc:/Orvane/pages/login/LoginPage.qml");
const char *const accountPaths[] = {"/v1/login", "/v1/auth/user/bind", "/v1/forget", "/v1/device_code"};

QString tx(const char *key) { return translate(QString::fromUtf8(key)); }

// A text field of a request body.
QString field(const Json &body, const char *key)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

struct FormSetup {
    bool email = true;
    QString mode = QStringLiteral("0");
    bool agreed = false;
};

} // namespace

Q_DECLARE_METATYPE(ToastRequest::Kind)

// The base of the suites' test classes (each adds its own Q_OBJECT and slots).
class LoginPageSuite : public QObject {
protected:
    std::unique_ptr<AccountScreenWorld> _w;
    QString _savedLocale;

    // A new world; the time limits a test may change are at the values most tests want.
    void setUpWorld()
    {
        _savedLocale = activeLocale();
        _w = std::make_unique<AccountScreenWorld>();
        Timeouts::current().toastDuration = std::chrono::milliseconds(60);
        // The countdown stays where its first answer put it, unless a test makes it run.
        Timeouts::current().codeResendTick = std::chrono::hours(1);
        // The page is at rest at once, unless a test looks at its entrance.
        Timeouts::current().loginEntrance = std::chrono::milliseconds(1);
    }
    void tearDownWorld()
    {
        _w.reset();
        setActiveLocale(_savedLocale);
    }

    AccountScreenWorld &w() { return *_w; }

    // Opens the page over a device session and sets the form, the mode and the consent
    // with the mouse.
    bool openPage(const FormSetup &setup = {})
    {
        if (!w().startDeviceSession() || !w().open(loginPageUrl, "loginPage"))
            return false;
        if (!setup.email && !w().click("phoneTab"))
            return false;
        if (setup.mode == QLatin1String("1") && !w().click("switchModeButton"))
            return false;
        if (setup.mode == QLatin1String("2") && !w().click("forgotLink"))
            return false;
        if (setup.agreed && !w().click("consentTick"))
            return false;
        return pageState()->property("mode").toString() == setup.mode &&
               pageState()->property("emailMethod").toBool() == setup.email &&
               pageState()->property("agreed").toBool() == setup.agreed;
    }
    QObject *pageState() { return w().item("loginPage")->findChild<QObject *>(QStringLiteral("loginPageState")); }
    QObject *formState()
    {
        QQuickItem *loader = w().item("loginFormLoader");
        QObject *form = loader ? loader->property("item").value<QObject *>() : nullptr;
        return form ? form->findChild<QObject *>(QStringLiteral("loginFormState")) : nullptr;
    }
    QString codeLabel() { return w().item("sendCodeButton")->property("label").toString(); }
    bool nothingSent()
    {
        for (const char *path : accountPaths) {
            if (w().sent(path) != 0)
                return false;
        }
        return true;
    }
    // Fills the fields the mode shows.
    bool fill(const QString &account, const QString &code, const QString &password, const QString &repeat,
              bool codeFields)
    {
        bool ok = account.isEmpty() || w().type("accountField", account);
        if (codeFields) {
            ok = ok && (code.isEmpty() || w().type("codeField", code));
            ok = ok && (repeat.isEmpty() || w().type("repeatField", repeat));
        }
        return ok && (password.isEmpty() || w().type("passwordField", password));
    }
    void addAccount(const std::string &email, const QString &password)
    {
        w().backend.addEmailAccount(email, LoginRules::passwordDigest(password).toStdString());
    }
    // The session is still the device session the test began with.
    bool sessionUnchanged()
    {
        const Json stored = w().storedSession();
        return w().user->authorization() == w().deviceToken && w().user->isLoginUid() && stored.is_object() &&
               stored.value("token", "") == w().deviceToken.toStdString() && stored.value("is_login_uid", false);
    }
    // No request, header or body carries `password` as typed, and no log line either.
    void checkPasswordNeverLeaves(const QString &password)
    {
        QVERIFY(!w().wire().contains(password));
        for (const QString &line : LogRecorder::lines())
            QVERIFY2(!line.contains(password), qPrintable(line));
    }
};
