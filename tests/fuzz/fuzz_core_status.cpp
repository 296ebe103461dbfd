// Status messages as the core posts them to the status port: a NUL-terminated UTF-8
// text, copied into a QString, then read for its "status". Anything but an object with
// a text "status" reads as "", and a non-empty result is exactly that text.
#include "fuzz_support.h"

#include "logic/core/core_status.h"

#include <nlohmann/json.hpp>

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The port takes the text up to its terminating NUL, as a C string arrives.
    const auto *text = reinterpret_cast<const char *>(data);
    const std::size_t length = ::strnlen(text, size);
    const QString message = QString::fromUtf8(text, static_cast<qsizetype>(length));

    const QString status = CoreStatus::statusFieldOf(message);

    const auto json = nlohmann::json::parse(message.toStdString(), nullptr, false);
    const bool hasText = json.is_object() && json.contains("status") && json.at("status").is_string();
    if (!hasText) {
        fuzz::check(status.isEmpty(), "a message without a text \"status\" reads as empty", message);
        return 0;
    }
    fuzz::check(status == QString::fromStdString(json.at("status").get<std::string>()),
                "the status is the message's text", message);
    return 0;
}
