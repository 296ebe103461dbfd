/*
 * Carries out the requests the account forms share, as free coroutines that report their outcome
 * by toast and hold no form. The code request and the binding test for a missing answer before
 * they look for success, since a lost reply says nothing about what the backend did. Objects that
 * may vanish during a wait are watched through QPointer or looked up in the registry once the wait
 * is over.
 */
#include "logic/account/account_steps.h"

#include "logic/platform/platform_facility.h"
#include "logic/backend/api.h"
#include "logic/backend/base_response.h"
#include "logic/model/code_countdown.h"
#include "logic/platform/apple_login.h"
#include "logic/account/user_controller.h"
#include "logic/translation/all_translations.h"
#include "logic/base/app_events.h"
#include "logic/base/logger.h"
#include "logic/base/service_registry.h"
#include "logic/model/toasts.h"

#include <QPointer>

namespace AccountSteps {

using namespace Toasts;

using Json = nlohmann::ordered_json;

void networkError() { toastKey(Kind::Error, QStringLiteral("Network error, please try again")); }

bool noAnswer(int code) { return code == BaseResponse::noUsableReply; }

QCoro::Task<void> requestCode(CodeCountdown *countdown, QString address, CodeRequest request)
{
    if (address.isEmpty()) {
        toastKey(request.emptyKind, QStringLiteral("请填写完整的信息"));
        co_return;
    }
    // Taken before the wait, so it reads null if the countdown is destroyed while the request is
    // under way.
    QPointer<CodeCountdown> watched(countdown);
    // Starting comes before sending: a second press during the wait gets false from start() and
    // sends no second request.
    if (!countdown || !countdown->start())
        co_return;
    Json body = Json::object();
    body[request.field] = address.toStdString();
    const BaseResponse answer = co_await UserRequest::sendDeviceCode(std::move(body));
    if (noAnswer(answer.code)) {
        // Nothing says a code went out: a countdown now would promise one. The button
        // is free again at once, and a form that shows refusals says what happened.
        if (watched)
            watched->stop();
        if (request.showRefusal)
            networkError();
        co_return;
    }
    const bool sent = answer.code == BaseResponse::success;
    if (watched && (sent || request.remainingOnRefusal))
        watched->showRemaining();
    // A refusal without a message gets a translated text, so the toast is not blank.
    if (!sent && request.showRefusal)
        toastText(Kind::Error, answer.message.isEmpty() ? translate(QStringLiteral("邮箱不存在")) : answer.message);
}

QCoro::Task<bool> bindCurrentSession(Json body, Kind refusalKind)
{
    showSpinner();
    const BaseResponse answer = co_await UserRequest::bindAccount(body);
    // Taken down before the answer is examined, so every return below leaves no spinner behind.
    dismissSpinner();
    if (noAnswer(answer.code)) {
        networkError();
        // Whether the backend bound the address is not known: ask it what it holds.
        QPointer<UserController> controller(ServiceRegistry::find<UserController>());
        if (controller)
            co_await controller->getUserInfo(true);
        co_return false;
    }
    if (answer.code != BaseResponse::success) {
        toastText(refusalKind, answer.message);
        co_return false;
    }
    // Looked up after the request, so the record changed below is the one held now, not the one
    // from before the wait.
    QPointer<UserController> controller(ServiceRegistry::find<UserController>());
    if (controller) {
        showSpinner();
        LoginInfo named = controller->loginInfo();
        named.isLoginUid = false;
        // Awaited, so the caller hears of success only after the renamed record has been handed
        // over and processed.
        co_await controller->setLogin(named);
        dismissSpinner();
    }
    // Also reached without a controller: the backend has accepted the binding either way.
    co_return true;
}

QCoro::Task<void> loginByApple()
{
    const AppleLogin::Result result = co_await platformFacility<AppleLogin>()->login();
    switch (result.outcome) {
    case AppleLogin::Outcome::Cancelled:
        co_return;
    case AppleLogin::Outcome::Unavailable:
        toastKey(Kind::Plain, QStringLiteral("当前设备不支持 Apple 登录"));
        co_return;
    case AppleLogin::Outcome::Failed:
        logger.warning(QStringLiteral("Apple sign-in failed: ") + result.error);
        toastKey(Kind::Plain, QStringLiteral("Apple 登录失败，请稍后重试"));
        co_return;
    case AppleLogin::Outcome::Signed:
        break;
    }
    Json body = Json::object();
    body["code"] = result.credential.authorizationCode.toStdString();
    // Without an e-mail the key is still sent, holding JSON null.
    body["email"] = result.credential.email ? Json(result.credential.email->toStdString()) : Json();
    const UserController *controller = ServiceRegistry::find<UserController>();
    body["bind_user_id"] = controller ? controller->loginInfo().id.toStdString() : std::string();
    showSpinner();
    co_await UserRequest::appleLogin(std::move(body)); // the answer is not examined
    dismissSpinner();
}

} // namespace AccountSteps
