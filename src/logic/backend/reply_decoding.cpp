/*
 * Runs a body through JSON decoding and then the envelope reader; if either gives nothing, it
 * builds an error that keeps the status and raw body.
 */
#include "logic/backend/reply_decoding.h"

#include "logic/backend/json_body.h"

namespace ReplyDecoding {

Outcome decode(int statusCode, const QByteArray &body)
{
    Outcome outcome;
    const auto decoded = JsonBody::decode(body);
    if (decoded)
        outcome.response = BaseResponse::fromJson(*decoded);
    if (outcome.response)
        return outcome;
    outcome.error.type = HttpError::Type::badResponse;
    outcome.error.statusCode = statusCode;
    outcome.error.replyBody = body;
    // The order matters, as `decoded` may be read only once known to be set. A body of [] gives
    // "not a JSON object", {"code":"0"} "wrong field types".
    outcome.error.message = body.isEmpty()         ? QStringLiteral("unreadable reply: empty body")
                            : !decoded             ? QStringLiteral("unreadable reply: not JSON")
                            : decoded->is_object() ? QStringLiteral("unreadable reply: wrong field types")
                                                   : QStringLiteral("unreadable reply: not a JSON object");
    return outcome;
}

} // namespace ReplyDecoding
