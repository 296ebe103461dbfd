/*
 * Turns a decoded JSON reply into the envelope and prints it. The reader checks each field in turn
 * and gives up on the first with a wrong type. Both printers fill one template, and the log form
 * redacts message and data first.
 */
#include "logic/backend/base_response.h"

#include "logic/base/redact.h"

#include <limits>

std::optional<BaseResponse> BaseResponse::fromJson(const nlohmann::ordered_json &json)
{
    if (!json.is_object())
        return std::nullopt;
    BaseResponse response;
    if (auto it = json.find("code"); it != json.end() && !it->is_null()) {
        // nlohmann counts unsigned numbers as integers too, so this test must come first:
        // 18446744073709551615 read as signed 64-bit would become -1 and pass the range check.
        if (it->is_number_unsigned()) {
            const auto value = it->get<std::uint64_t>();
            if (value > std::uint64_t(std::numeric_limits<int>::max()))
                return std::nullopt;
            response.code = int(value);
        } else if (it->is_number_integer()) {
            const auto value = it->get<std::int64_t>();
            if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
                return std::nullopt;
            response.code = int(value);
        } else {
            return std::nullopt;
        }
    }
    if (auto it = json.find("message"); it != json.end() && !it->is_null()) {
        if (!it->is_string())
            return std::nullopt;
        response.message = QString::fromStdString(it->get_ref<const std::string &>());
    }
    if (auto it = json.find("data"); it != json.end())
        response.data = *it;
    return response;
}

namespace {

QString textForm(int code, const QString &message, const QString &data)
{
    // The two-argument arg() fills both places in one pass, so a "%3" inside the message stays as
    // text.
    return QStringLiteral("BaseResponse{_status: %1, _message: %2, _data: %3}").arg(code).arg(message, data);
}

} // namespace

QString BaseResponse::toString() const
{
    // The replace handler matters: by default dump() throws on invalid UTF-8.
    return textForm(code, message,
                    QString::fromStdString(data.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)));
}

QString BaseResponse::toLogString() const
{
    return textForm(code, Redact::text(message), Redact::jsonText(data));
}
