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

    // `maxPending`: a line longer than this is dropped whole, wherever the pieces were
    // cut, and no more than this is ever held.
    explicit TrafficLines(qsizetype maxPending = defaultMaxPending) : _maxPending(maxPending) {}

    // Takes the next piece of the body; returns the lines it completes, in order,
    // without their line feeds.
    QList<QByteArray> feed(const QByteArray &piece);
    // The bytes after the last line feed (the body's last figure may lack one); empty
    // when that line is being dropped.
    QByteArray takeRest();

    // A line (a trailing "\r" allowed) as {"up": integer, "down": integer}; nothing for
    // an empty line, malformed UTF-8, other JSON, other types or integers past 64 bits.
    static std::optional<TrafficFigures> readFigures(QByteArray line);

private:
    qsizetype _maxPending;
    QByteArray _pending;      // bytes after the last line feed
    bool _dropping = false;   // the current line grew past the limit: skip to its end
};
