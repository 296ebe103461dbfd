/*
 * Checks the binding fields, then hands the request to the shared binding step, whose answer
 * decides whether the page closes.
 */
#include "logic/account/bind_form.h"

#include "logic/model/login_rules.h"
#include "logic/account/account_steps.h"
#include "logic/model/toasts.h"

using Json = nlohmann::ordered_json;

BindForm::BindForm(QObject *parent) : AccountForm(parent) {}

void BindForm::submit(const QString &email, const QString &code, const QString &password, const QString &repeat)
{
    // Capturing by reference is sound because run() calls the lambda before it returns, and bind()
    // takes its strings by value, so the coroutine owns copies across its waits.
    run([&] { return bind(email, code, password, repeat); });
}

void BindForm::sendCode(const QString &email)
{
    AccountSteps::CodeRequest request;
    request.field = "email";
    request.emptyKind = AccountSteps::Kind::Plain;
    AccountSteps::requestCode(&countdown(), email, request); // started, not awaited
}

QCoro::Task<bool> BindForm::bind(QString email, QString code, QString password, QString repeat)
{
    // The registration's checks, in their order, for an e-mail address.
    const QString problem = LoginRules::registrationProblem(LoginRules::Form::Email, email, code, password, repeat);
    if (!problem.isEmpty()) {
        Toasts::toastKey(AccountSteps::Kind::Plain, problem);
        // Nothing has been sent; false keeps the page open, and the base form becomes idle again
        // for another try.
        co_return false;
    }
    Json body = Json::object();
    body["account"] = email.toStdString();
    body["account_key"] = LoginRules::passwordDigest(password).toStdString();
    body["account_type"] = "email";
    body["code"] = code.toStdString();
    co_return co_await AccountSteps::bindCurrentSession(std::move(body), AccountSteps::Kind::Plain);
}
