#pragma once

#include <string>
#include <variant>

#include "http_types.h"

namespace devservice {

// Result codes of the backend envelope. 0, 1400, 1503 and 1507 carry a meaning for
// the client; the others only tell a person what was wrong.
namespace ResultCode {
inline constexpr int ok = 0;
inline constexpr int badBody = 1000;          // body empty, not JSON, too deep or not an object
inline constexpr int missingField = 1001;     // a required field is absent or null
inline constexpr int wrongType = 1002;        // a field has the wrong JSON type
inline constexpr int badValue = 1003;         // a field has the right type but an unusable value
inline constexpr int wrongCredentials = 1101; // unknown account or wrong credential
inline constexpr int unknownAccount = 1102;   // password reset for an account that does not exist
inline constexpr int accountTaken = 1103;     // the login name belongs to another account
inline constexpr int wrongCode = 1104;        // verification code wrong, used up or expired
inline constexpr int alreadyBound = 1106;     // the account already has a login of that kind
inline constexpr int notSupported = 1108;     // an operation this service cannot perform
inline constexpr int sessionInvalid = 1400;   // no valid session token
inline constexpr int deviceAccountExists = 1503; // device login of a known identifier: signed in all the same
inline constexpr int tooManyDevices = 1507;   // this session was pushed out by newer devices
} // namespace ResultCode

struct ApiError {
    int code = ResultCode::badValue;
    std::string message;
};

// Either a value or the error that prevented it.
template <class T>
class Result {
public:
    Result(T value) : _state(std::move(value)) {}
    Result(ApiError error) : _state(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(_state); }
    const T &value() const { return std::get<T>(_state); }
    T &value() { return std::get<T>(_state); }
    const ApiError &error() const { return std::get<ApiError>(_state); }

private:
    std::variant<T, ApiError> _state;
};

// A user-facing text in the two languages the service answers in.
struct Wording {
    const char *zh;
    const char *en;
};

// Chinese when the request's "Content-Language" starts with "zh", English otherwise.
std::string localized(const Wording &wording, const ApiRequest &request);

// {"code": code, "message": message, "data": data}, always with HTTP status 200.
HttpAnswer envelope(int code, const std::string &message, Json data = nullptr);
HttpAnswer envelope(const ApiError &error);
HttpAnswer success(Json data = nullptr);

} // namespace devservice
