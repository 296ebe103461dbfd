// The controller's "/traffic" stream: any body, cut into pieces at points the input
// chooses, must give the same lines as the whole body in one piece (a figure split
// across pieces is still one figure), and each line reads as a figure pair exactly
// when it is one JSON object with integer "up" and "down" that fit. The first byte
// sets the limit on held bytes (small here, so that it is reached), the second seeds
// the cut points.
#include "fuzz_support.h"

#include "logic/core/traffic_lines.h"
#include "logic/base/rate_text.h"

#include <QRegularExpression>
#include <nlohmann/json.hpp>

#include <limits>

using nlohmann::ordered_json;

namespace {

struct Read {
    QList<QByteArray> lines;
    QByteArray rest;
};

Read readWhole(const QByteArray &body, qsizetype limit)
{
    TrafficLines lines(limit);
    Read read{lines.feed(body), {}};
    read.rest = lines.takeRest();
    return read;
}

Read readInPieces(const QByteArray &body, qsizetype limit, std::uint32_t seed)
{
    TrafficLines lines(limit);
    Read read;
    std::uint32_t state = seed * 2654435761u + 1;
    for (qsizetype at = 0; at < body.size();) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const qsizetype length = 1 + qsizetype(state % 48);
        read.lines += lines.feed(body.mid(at, length));
        at += length;
    }
    read.rest = lines.takeRest();
    return read;
}

std::optional<qint64> fittingInteger(const ordered_json &figures, const char *key)
{
    const auto it = figures.find(key);
    if (it == figures.end() || !it->is_number_integer())
        return std::nullopt;
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return it->get<qint64>();
}

void checkFigures(QByteArray line)
{
    const auto figures = TrafficLines::readFigures(line);
    if (line.endsWith('\r'))
        line.chop(1);
    const ordered_json json = ordered_json::parse(line.constBegin(), line.constEnd(), nullptr, false);
    const auto up = json.is_object() ? fittingInteger(json, "up") : std::nullopt;
    const auto down = json.is_object() ? fittingInteger(json, "down") : std::nullopt;
    if (!up || !down) {
        fuzz::check(!figures, "only an object with fitting integer \"up\" and \"down\" is a figure pair",
                    QString::fromUtf8(line));
        return;
    }
    fuzz::check(figures && figures->up == *up && figures->down == *down, "a figure pair is the line's two integers",
                QString::fromUtf8(line));
    static const QRegularExpression shown(QStringLiteral(R"(^-?\d+\.\d( k/s| m/s| GB)$)"));
    fuzz::check(shown.match(rateText(figures->up)).hasMatch() && shown.match(rateText(figures->down)).hasMatch(),
                "a rate is shown with one decimal and its unit", rateText(figures->up) + QLatin1Char(' ') + rateText(figures->down));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const qsizetype limit = 8 + data[0];
    const QByteArray body = fuzz::bytesOf(data + 2, size - 2);

    const Read whole = readWhole(body, limit);
    const Read pieces = readInPieces(body, limit, data[1]);
    fuzz::check(pieces.lines == whole.lines && pieces.rest == whole.rest,
                "the lines do not depend on how the stream was cut");
    for (const QByteArray &line : whole.lines) {
        fuzz::check(!line.contains('\n') && line.size() <= limit, "a line holds no line feed and stays within the limit");
        checkFigures(line);
    }
    fuzz::check(!whole.rest.contains('\n') && whole.rest.size() <= limit, "the rest is one unfinished line within the limit");
    if (!whole.rest.isEmpty())
        checkFigures(whole.rest);
    return 0;
}
