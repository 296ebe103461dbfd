#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// One figure pair of the controller's "/traffic" stream, in bytes per second.
struct TrafficFigures {
    qint64 up = 0;
    qint64 down = 0;
    friend bool operator==(const TrafficFigures &, const TrafficFigures &) = default;
};

// Cuts the "/traffic" body into lines as its pieces arrive (a figure may be split
// across pieces) and reads each line as one figure pair.
class TrafficLines {
public:
    static constexpr qsizetype defaultMaxPending = 1 << 20;

    // `maxPending`: held bytes past this are dropped (a "line" that never ends).
    explicit TrafficLines(qsizetype maxPending = defaultMaxPending) : _maxPending(maxPending) {}

    // Takes the next piece of the body; returns the lines it completes, in order,
    // without their line feeds.
    QList<QByteArray> feed(const QByteArray &piece);
    // The bytes after the last line feed (the body's last figure may lack one).
    QByteArray takeRest();

    // A line (a trailing "\r" allowed) as {"up": integer, "down": integer}; nothing for
    // an empty line, malformed UTF-8, other JSON or other types.
    static std::optional<TrafficFigures> readFigures(QByteArray line);

private:
    qsizetype _maxPending;
    QByteArray _pending; // bytes after the last line feed
};
