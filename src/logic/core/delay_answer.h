#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The delay answer of the core, tag to milliseconds, or why the test ended early (the
// delays read before that point stay in `delays`).
struct DelayAnswer {
    QMap<QString, qint64> delays;
    QString error; // empty when the whole answer was taken
    bool ok() const { return error.isEmpty(); }

    // Reads the body of "/group/select/delay": a JSON object of integer delays, taken
    // in order up to the first entry that is not an integer. Never throws.
    static DelayAnswer read(const QByteArray &body);
};
