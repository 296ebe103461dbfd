/*
 * Collects the pieces of a body, cuts them at line feeds and reads a line as a pair of integers.
 * feed takes each piece and takeRest empties the buffer once the body ends; readFigures needs no
 * object state.
 */
#include "service/traffic_lines.h"

#include <QStringDecoder>
#include <nlohmann/json.hpp>

#include <utility>

QList<QByteArray> TrafficLines::feed(const QByteArray &piece)
{
    QList<QByteArray> lines;
    _pending += piece;
    qsizetype start = 0;
    for (qsizetype end = _pending.indexOf('\n'); end >= 0; end = _pending.indexOf('\n', start)) {
        lines.append(_pending.mid(start, end - start));
        start = end + 1;
    }
    _pending.remove(0, start);
    // Complete lines are already gone, so only the unfinished one is measured.
    if (_pending.size() > _maxPending)
        _pending.clear();
    return lines;
}

QByteArray TrafficLines::takeRest() { return std::exchange(_pending, {}); }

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
    // With exceptions off, broken JSON gives a discarded value, which is not an object.
    const ordered_json figures = ordered_json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
    if (!figures.is_object())
        return std::nullopt;
    const auto up = figures.find("up");
    const auto down = figures.find("down");
    // Both must be integers: 5 passes, 5.0 and "5" do not.
    if (up == figures.end() || down == figures.end() || !up->is_number_integer() || !down->is_number_integer())
        return std::nullopt;
    return TrafficFigures{up->get<qint64>(), down->get<qint64>()};
}
