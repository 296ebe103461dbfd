/*
 * Turns the delay test's body into delays per tag, using ordered_json so that entries are taken in
 * the order of the text.
 */
#include "logic/core/delay_answer.h"

#include <nlohmann/json.hpp>

#include <limits>

DelayAnswer DelayAnswer::read(const QByteArray &body)
{
    using nlohmann::ordered_json;
    const ordered_json answer = ordered_json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (!answer.is_object())
        return DelayAnswer{{}, QStringLiteral("delay test: the answer is not a JSON object")};

    DelayAnswer result;
    for (const auto &[tag, delay] : answer.items()) {
        const QString key = QString::fromStdString(tag);
        // A fraction, null or quoted number ends the reading: with a = 80, b = null, c = 90, only
        // a is kept.
        if (!delay.is_number_integer()) {
            // The entries before this one stay in the answer.
            result.error = QStringLiteral("delay test: the delay of %1 is not an integer").arg(key);
            return result;
        }
        // An unsigned value above the qint64 maximum is capped there instead of turning negative.
        const qint64 milliseconds = delay.is_number_unsigned() && delay.get<quint64>() > quint64(std::numeric_limits<qint64>::max())
                                        ? std::numeric_limits<qint64>::max()
                                        : delay.get<qint64>();
        result.delays.insert(key, milliseconds);
    }
    return result;
}
