#pragma once

#include "logic/model/event.h"

#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

class CodeCountdown;

// The steps the account forms share: messages, the verification-code request, turning
// the current session into a named account, the Apple sign-in. None of them needs the
// form that started it to still be there: a page closed while a request is under way
// leaves the session as the backend left it, and the overlay is taken down all the same.
namespace AccountSteps {

using Kind = ToastRequest::Kind;

// Says that a request got no usable answer (nothing came, or nothing readable).
void networkError();

// How a form asks for a verification code.
struct CodeRequest {
    std::string field;                 // "email" or "phone"
    Kind emptyKind = Kind::Plain;      // the message for an empty account field
    bool showRefusal = false;          // a refusal is shown (the e-mail form), else ignored
    bool remainingOnRefusal = true;    // a refusal still shows the seconds left
};

// Empty `address`: "请填写完整的信息". While `countdown` runs: nothing. Otherwise starts it
// and sends the code request; the answer shows the seconds left (as `request` says).
// A request that gets no usable answer puts the countdown back to idle, and a form that
// shows refusals says the network failed. The address's format is not checked.
// `countdown` may be gone when the answer comes.
QCoro::Task<void> requestCode(CodeCountdown *countdown, QString address, CodeRequest request);

// Sends the binding (`body` with "account", "account_key", "account_type", "code"),
// with the spinner. On success the current login record becomes a named account
// (is_login_uid false) and is stored again; true then. A refusal shows the backend's
// message as `refusalKind`. A request that got no usable answer says the network
// failed and fetches the user record again at once: the binding may have landed
// before its answer was lost, and the account card then shows what the backend holds.
QCoro::Task<bool> bindCurrentSession(nlohmann::ordered_json body, Kind refusalKind);

// Apple sign-in: asks the platform; unavailable or failed, says so and sends nothing;
// cancelled, nothing. A credential goes to the backend with the current record's id.
QCoro::Task<void> loginByApple();

// True for the failure envelope: the request ended without a usable answer.
bool noAnswer(int code);

} // namespace AccountSteps
