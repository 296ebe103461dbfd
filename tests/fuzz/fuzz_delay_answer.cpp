// Bodies of the core's delay answer. A whole answer holds every tag with its integer;
// an answer cut short by a value that is not an integer keeps exactly the entries
// before it; anything but an object gives no delays and an error.
#include "fuzz_support.h"

#include "logic/core/delay_answer.h"

#include <nlohmann/json.hpp>

#include <limits>

using nlohmann::ordered_json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body = fuzz::bytesOf(data, size);
    const DelayAnswer answer = DelayAnswer::read(body);

    const ordered_json json = ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (!json.is_object()) {
        fuzz::check(!answer.ok() && answer.delays.isEmpty(), "an answer that is not an object gives an error and no delays");
        return 0;
    }
    QMap<QString, qint64> expected;
    bool whole = true;
    for (const auto &[tag, delay] : json.items()) {
        if (!delay.is_number_integer()) {
            whole = false;
            break;
        }
        const bool tooLarge = delay.is_number_unsigned() && delay.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max());
        expected.insert(QString::fromStdString(tag), tooLarge ? std::numeric_limits<qint64>::max() : delay.get<qint64>());
    }
    fuzz::check(answer.ok() == whole, "the answer is whole exactly when every delay is an integer", answer.error);
    fuzz::check(answer.delays == expected, "the delays are the integers read before the first other value");
    return 0;
}
