// Reply bytes through the backend envelope reader, as the HTTP client sees a reply
// with an accepted status (the first byte picks it from 200 to 299). A readable reply
// must carry exactly the object's "code", "message" and "data"; an unreadable one ends
// as the failure that keeps the body. The log form of any envelope never shows a
// remembered secret nor a value under a secret key.
#include "fuzz_support.h"

#include "logic/backend/json_body.h"
#include "logic/backend/reply_decoding.h"
#include "logic/base/redact.h"

using nlohmann::ordered_json;

namespace {

const QString sessionToken = QStringLiteral("fuzz-session-token-5f0c2d9e");

// True when no value under a secret key is left unmasked anywhere in `value`.
bool secretKeysMasked(const ordered_json &value)
{
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string &key = it.key();
            const bool secretKey = key == "token" || key == "account_key" || key == "device_id" || key == "password" ||
                                   key == "Authorization";
            if (secretKey && !it.value().is_null() && it.value() != Redact::mask.toStdString())
                return false;
            if (!secretKey && !secretKeysMasked(it.value()))
                return false;
        }
    } else if (value.is_array()) {
        for (const auto &item : value) {
            if (!secretKeysMasked(item))
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool remembered = (Redact::addSecret(sessionToken), true);
    (void)remembered;
    if (size < 1)
        return 0;
    const int status = 200 + data[0] % 100;
    const QByteArray body = fuzz::bytesOf(data + 1, size - 1);

    const ReplyDecoding::Outcome outcome = ReplyDecoding::decode(status, body);
    const auto decoded = JsonBody::decode(body);
    if (!outcome.response) {
        fuzz::check(outcome.error.type == HttpError::Type::badResponse && outcome.error.statusCode == status &&
                        outcome.error.replyBody == body && !outcome.error.message.isEmpty(),
                    "an unreadable reply is a bad-response failure that keeps status and body");
        return 0;
    }

    fuzz::check(decoded && decoded->is_object(), "only a JSON object is a readable reply");
    const BaseResponse &response = *outcome.response;
    const ordered_json &object = *decoded;
    const auto code = object.find("code");
    if (code == object.end() || code->is_null())
        fuzz::check(response.code == 0, "an absent or null code is 0");
    else
        fuzz::check(code->is_number_integer() && *code == response.code, "the code is the reply's integer");
    const auto message = object.find("message");
    if (message == object.end() || message->is_null())
        fuzz::check(response.message.isEmpty(), "an absent or null message is empty");
    else
        fuzz::check(message->is_string() && response.message == QString::fromStdString(message->get<std::string>()),
                    "the message is the reply's text");
    const auto payload = object.find("data");
    fuzz::check(payload == object.end() ? response.data.is_null() : response.data == *payload,
                "the data is the reply's, untouched");

    (void)response.toString();
    const QString logged = response.toLogString();
    fuzz::check(!logged.contains(sessionToken), "a remembered secret never reaches a log line", logged);
    fuzz::check(secretKeysMasked(Redact::json(response.data)), "values under secret keys are masked", logged);
    return 0;
}
