#include "logic/core/traffic_lines.h"

#include <QStringDecoder>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <utility>

namespace {

// An integer that a qint64 holds as it is: a larger one would wrap into a negative rate.
bool fitsInteger(const nlohmann::ordered_json &value)
{
    return value.is_number_integer() &&
           !(value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()));
}

} // namespace

QList<QByteArray> TrafficLines::feed(const QByteArray &piece)
{
    // The limit applies to the whole line, not to what one piece brings: otherwise the
    // tail of an over-long line would pass as a line of its own.
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype end = piece.indexOf('\n'); end >= 0; end = piece.indexOf('\n', start)) {
        const QByteArrayView part(piece.constData() + start, end - start);
        if (!_dropping && _pending.size() + part.size() <= _maxPending)
            lines.append(QByteArray(_pending).append(part));
        _pending.clear();
        _dropping = false;
        start = end + 1;
    }
    const QByteArrayView tail(piece.constData() + start, piece.size() - start);
    if (_dropping)
        return lines;
    if (_pending.size() + tail.size() > _maxPending) {
        _pending.clear();
        _dropping = true;
    } else {
        _pending.append(tail);
    }
    return lines;
}

QByteArray TrafficLines::takeRest()
{
    _dropping = false;
    return std::exchange(_pending, {});
}

std::optional<TrafficFigures> TrafficLines::readFigures(QByteArray line)
{
    using nlohmann::ordered_json;
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return std::nullopt;
    QStringDecoder strict(QStringDecoder::Utf8);
    (void)strict.decode(line);
    if (strict.hasError())
        return std::nullopt; // not UTF-8: skip this line only
    const ordered_json figures = ordered_json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
    if (!figures.is_object())
        return std::nullopt;
    const auto up = figures.find("up");
    const auto down = figures.find("down");
    if (up == figures.end() || down == figures.end() || !fitsInteger(*up) || !fitsInteger(*down))
        return std::nullopt;
    return TrafficFigures{up->get<qint64>(), down->get<qint64>()};
}
