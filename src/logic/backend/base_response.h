#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The envelope of every backend reply: code 0 is success, `data` is read only then.
struct BaseResponse {
    // Codes the client gives a meaning to.
    static constexpr int success = 0;
    static constexpr int sessionInvalid = 1400;    // user-record request without a valid session
    static constexpr int deviceLoginAccepted = 1503;
    static constexpr int tooManyDevices = 1507;    // this device is forced off-line
    static constexpr int noUsableReply = 99999;    // the client-side failure envelope

    int code = 0;
    QString message;
    nlohmann::ordered_json data; // null stands for "none"

    // Reads a decoded reply. Absent or null "code" is 0, absent or null "message" is
    // "". Nothing (an unreadable reply) when `json` is not an object, "code" is not an
    // integer that fits, or "message" is not a text.
    static std::optional<BaseResponse> fromJson(const nlohmann::ordered_json &json);

    // "BaseResponse{_status: <code>, _message: <message>, _data: <data>}"
    QString toString() const;
    // The same with secrets masked, for log lines.
    QString toLogString() const;
};
