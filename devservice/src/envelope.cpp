/*
 * Builds the JSON envelope that backend and control answers share, with the error and success
 * forms both passing through the three-part one, and picks a text's language from the request.
 */
#include "envelope.h"

namespace devservice {

std::string localized(const Wording &wording, const ApiRequest &request)
{
    const std::string language = request.header("Content-Language");
    // The length test guards the two index reads: "zh-CN" and "ZH" match, "z" does not.
    const bool chinese = language.size() >= 2 && (language[0] == 'z' || language[0] == 'Z')
        && (language[1] == 'h' || language[1] == 'H');
    return chinese ? wording.zh : wording.en;
}

HttpAnswer envelope(int code, const std::string &message, Json data)
{
    Json body = Json::object();
    body["code"] = code;
    body["message"] = message;
    body["data"] = std::move(data);
    return HttpAnswer::json(body);
}

HttpAnswer envelope(const ApiError &error)
{
    return envelope(error.code, error.message);
}

HttpAnswer success(Json data)
{
    return envelope(ResultCode::ok, "success", std::move(data));
}

} // namespace devservice
