/*
 * Drives log-in, registration and password reset over one choice between e-mail and phone.
 * submit() picks the coroutine and passes it to the base's run(), which admits one at a time; the
 * coroutine checks the fields, sends a digest in place of the password, and answers whether the
 * page closes. Log-in ends in signIn, which works without the form, and a successful reset goes on
 * into log-in. Registration binds the current session instead. The chosen form decides the account
 * type, the rules applied and the kind of toast for a failed check.
 */
#include "logic/account/login_form.h"

#include "logic/backend/api.h"
#include "logic/backend/base_response.h"
#include "logic/model/login_info.h"
#include "logic/model/login_modes.h"
#include "logic/account/account_steps.h"
#include "logic/account/user_controller.h"
#include "logic/base/service_registry.h"
#include "logic/model/toasts.h"

#include <QPointer>

using Json = nlohmann::ordered_json;

namespace LoginFormSteps {

// Sends the log-in and, when the backend accepts it, makes its record the session.
// Touches no form: the new session is kept even when the page has closed meanwhile.
QCoro::Task<bool> signIn(QString accountType, QString account, QString digest)
{
    Json body = Json::object();
    body["account"] = account.toStdString();
    body["account_key"] = digest.toStdString();
    body["account_type"] = accountType.toStdString();
    Toasts::showSpinner();
    const BaseResponse answer = co_await UserRequest::login(body);
    // Dismissed before the answer is examined, so no return below can leave it up.
    Toasts::dismissSpinner();
    if (AccountSteps::noAnswer(answer.code)) {
        AccountSteps::networkError();
        co_return false;
    }
    if (answer.code != BaseResponse::success) {
        Toasts::toastText(ToastRequest::Kind::Plain, answer.message);
        co_return false;
    }
    Toasts::toastKey(ToastRequest::Kind::Plain, QStringLiteral("已登录"));
    // Looked up only after the wait. Since setLogin is not awaited, true can reach the form before
    // the new record is fully stored.
    if (auto *controller = ServiceRegistry::find<UserController>())
        controller->setLogin(LoginInfo::fromJson(answer.data)); // started, not awaited
    co_return true;
}

} // namespace LoginFormSteps

LoginForm::LoginForm(QObject *parent) : AccountForm(parent) {}

void LoginForm::setEmailForm(bool email)
{
    const auto form = email ? LoginRules::Form::Email : LoginRules::Form::Phone;
    // Setting the same form again must not stop a running countdown.
    if (form == _form)
        return;
    _form = form;
    // The countdown belongs to a code asked for under the other form; stopping it frees the button
    // for the new one.
    countdown().stop();
    Q_EMIT emailFormChanged();
}

void LoginForm::setAgreed(bool agreed)
{
    if (agreed == _agreed)
        return;
    _agreed = agreed;
    Q_EMIT agreedChanged();
}

void LoginForm::refuse(const QString &key) const
{
    Toasts::toastKey(_form == LoginRules::Form::Email ? ToastRequest::Kind::Plain : ToastRequest::Kind::Error, key);
}

QString LoginForm::accountType() const
{
    return _form == LoginRules::Form::Email ? QStringLiteral("email") : QStringLiteral("phone");
}

void LoginForm::submit(const QString &mode, const QString &account, const QString &code, const QString &password,
                       const QString &repeat)
{
    // Any mode other than these two counts as a log-in. The lambdas may capture by reference
    // because run() calls them at once and the coroutines take their strings by value.
    if (mode == LoginModes::registration)
        run([&] { return registerAccount(account, code, password, repeat); });
    else if (mode == LoginModes::reset)
        run([&] { return resetPassword(account, code, password, repeat); });
    else
        run([&] { return login(account, password); });
}

void LoginForm::sendCode(const QString &account)
{
    AccountSteps::CodeRequest request;
    if (_form == LoginRules::Form::Email) {
        request.field = "email";
        request.emptyKind = ToastRequest::Kind::Plain;
        request.showRefusal = true;
        request.remainingOnRefusal = false;
    } else {
        // The other two settings keep their defaults: a refused phone request shows no message but
        // still shows the seconds left.
        request.field = "phone";
        request.emptyKind = ToastRequest::Kind::Error;
    }
    AccountSteps::requestCode(&countdown(), account, request); // started, not awaited
}

QCoro::Task<bool> LoginForm::login(QString account, QString password)
{
    const QString problem = LoginRules::loginProblem(_form, _agreed, account, password);
    if (!problem.isEmpty()) {
        refuse(problem);
        co_return false;
    }
    // Type and digest are worked out before the wait and passed by value, so nothing after it
    // reads the form.
    const QString type = accountType();
    const QString digest = LoginRules::passwordDigest(password);
    co_return co_await LoginFormSteps::signIn(type, account, digest);
}

QCoro::Task<bool> LoginForm::registerAccount(QString account, QString code, QString password, QString repeat)
{
    const QString problem = LoginRules::registrationProblem(_form, account, code, password, repeat);
    if (!problem.isEmpty()) {
        refuse(problem);
        co_return false;
    }
    Json body = Json::object();
    body["account"] = account.toStdString();
    body["account_key"] = LoginRules::passwordDigest(password).toStdString();
    body["account_type"] = accountType().toStdString();
    body["code"] = code.toStdString();
    // A refusal by the backend appears as an error toast here, whichever form is chosen.
    co_return co_await AccountSteps::bindCurrentSession(std::move(body), ToastRequest::Kind::Error);
}

QCoro::Task<bool> LoginForm::resetPassword(QString account, QString code, QString password, QString repeat)
{
    const QString problem = LoginRules::registrationProblem(_form, account, code, password, repeat);
    if (!problem.isEmpty()) {
        refuse(problem);
        co_return false;
    }
    // Needed because login() at the end reads _form and _agreed, which are gone if the page closed
    // during the request.
    QPointer<LoginForm> self(this);
    const QString digest = LoginRules::passwordDigest(password);
    Json body = Json::object();
    body["account"] = account.toStdString();
    body["account_key"] = digest.toStdString();
    body["account_type"] = accountType().toStdString();
    body["code"] = code.toStdString();
    Toasts::showSpinner();
    const BaseResponse answer = co_await UserRequest::forget(std::move(body));
    Toasts::dismissSpinner();
    if (AccountSteps::noAnswer(answer.code)) {
        AccountSteps::networkError();
        // The password may or may not have changed by now, so no log-in is tried with it.
        co_return false;
    }
    if (answer.code != BaseResponse::success) {
        Toasts::toastText(ToastRequest::Kind::Error, answer.message);
        co_return false;
    }
    // The new password is set; it logs in at once, through the log-in's own checks
    // (the consent among them), unless the page has gone.
    if (!self)
        co_return false;
    // This answer alone decides whether the page closes: if consent is missing, say, login() shows
    // that and gives false, and the page stays open although the password has already changed.
    co_return co_await login(account, password);
}
