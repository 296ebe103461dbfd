/*
 * Turns backend operations into requests on the shared HttpUtils instance and leaves the
 * envelope's code for the caller to judge. Log-in, binding and reset first register the credential
 * for redaction; log-in and binding then add the platform and the device identifier to the
 * caller's body. Operations with nothing to await hand on the task of HttpUtils directly, the
 * others are coroutines.
 */
#include "logic/backend/api.h"

#include "logic/backend/http_utils.h"
#include "logic/account/device_utils.h"
#include "logic/base/redact.h"

namespace {

using Json = nlohmann::ordered_json;

// The credential goes into the redaction list before anything can log it.
void rememberCredential(const Json &body)
{
    // On a body that is not an object find() gives end(), so a null body passes through here
    // unharmed.
    if (auto it = body.find("account_key"); it != body.end() && it->is_string())
        Redact::addSecret(QString::fromStdString(it->get<std::string>()));
}

QCoro::Task<void> completeBody(Json &body)
{
    // Setting a key on an array or a text would throw, so such a body is replaced and its content
    // is lost.
    if (!body.is_object())
        body = Json::object();
    body["platform"] = "Windows";
    const QString deviceId = co_await DeviceUtil::getDeviceId();
    body["device_id"] = deviceId.toStdString();
}

} // namespace

QCoro::Task<BaseResponse> UserRequest::login(Json &body)
{
    rememberCredential(body);
    // Awaited, so the log-in is not sent before the log-out has ended; an error code in its answer
    // does not stop the log-in.
    co_await logout(); // its answer is not looked at
    co_await completeBody(body);
    co_return co_await HttpUtils::getInstance()->post(QStringLiteral("/v1/login"), body);
}

QCoro::Task<BaseResponse> UserRequest::logout()
{
    return HttpUtils::getInstance()->post(QStringLiteral("/v1/auth/logout/1"));
}

QCoro::Task<BaseResponse> UserRequest::getUserInfo()
{
    return HttpUtils::getInstance()->get(QStringLiteral("/v1/auth/user"));
}

QCoro::Task<BaseResponse> UserRequest::sendDeviceCode(Json body)
{
    return HttpUtils::getInstance()->post(QStringLiteral("/v1/device_code"), std::move(body));
}

QCoro::Task<BaseResponse> UserRequest::bindAccount(Json &body)
{
    rememberCredential(body);
    co_await completeBody(body);
    co_return co_await HttpUtils::getInstance()->post(QStringLiteral("/v1/auth/user/bind"), body);
}

QCoro::Task<BaseResponse> UserRequest::forget(Json body)
{
    // Has to come before the move below, which leaves `body` without its fields.
    rememberCredential(body);
    return HttpUtils::getInstance()->post(QStringLiteral("/v1/forget"), std::move(body));
}

QCoro::Task<BaseResponse> UserRequest::appleLogin(Json body)
{
    return HttpUtils::getInstance()->post(QStringLiteral("/v1/apple_login"), std::move(body));
}

QCoro::Task<BaseResponse> CommonRequest::getConfig()
{
    return HttpUtils::getInstance()->get(QStringLiteral("/v2/config"));
}

QCoro::Task<BaseResponse> CommonRequest::getVersion()
{
    return HttpUtils::getInstance()->get(QStringLiteral("/v1/version/Windows"));
}

QCoro::Task<BaseResponse> CommonRequest::getConfigPath()
{
    return HttpUtils::getInstance()->post(QStringLiteral("/v1/auth/get_config"));
}

QCoro::Task<BaseResponse> ProxyRequest::getProxyList()
{
    return HttpUtils::getInstance()->get(QStringLiteral("/v2/proxy_all"));
}
