// The device login: the account of an installation without a signed-in person.
#include "logic/backend/api.h"
#include "logic/account/device_utils.h"
#include "logic/base/logger.h"
#include "logic/base/redact.h"

// Turns the device identifier into a session record; each failure on the way ends in the empty
// record, not in an error.
QCoro::Task<LoginInfo> DeviceUtil::deviceLogin()
{
    const QString id = co_await getDeviceId();
    // Without an identifier no request is sent.
    if (id.isEmpty())
        co_return LoginInfo::empty();

    nlohmann::ordered_json body = {
        {"account", id.toStdString()}, {"account_key", id.toStdString()}, {"account_type", "APPLE_UID"}};
    const BaseResponse answer = co_await UserRequest::login(body);
    // A copy for the log, from which the credential field is dropped.
    nlohmann::ordered_json shown = body;
    shown.erase("account_key");
    logger.debug(QStringLiteral("loginByUID: ") + Redact::jsonText(shown) + QStringLiteral(" ") + answer.toLogString());

    const bool accepted = answer.code == BaseResponse::success || answer.code == BaseResponse::deviceLoginAccepted;
    // The record is read only from a JSON object; an accepted code with other data counts as no
    // session.
    if (!accepted || !answer.data.is_object())
        co_return LoginInfo::empty();
    LoginInfo info = LoginInfo::fromJson(answer.data);
    if (info.token.isEmpty()) {
        logger.warning(QStringLiteral("device login answered without a token; no session"));
        co_return LoginInfo::empty();
    }
    // Marks a device session; a later binding clears the flag.
    info.isLoginUid = true;
    co_return info;
}
