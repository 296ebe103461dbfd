#pragma once

#include "logic/backend/base_response.h"
#include "logic/backend/http_error.h"

#include <optional>

// A reply with an accepted status, read as the backend's envelope.
namespace ReplyDecoding {

struct Outcome {
    std::optional<BaseResponse> response; // set when the reply could be read
    HttpError error;                      // otherwise why not
};

Outcome decode(int statusCode, const QByteArray &body);

} // namespace ReplyDecoding
