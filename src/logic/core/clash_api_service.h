#pragma once

#include "logic/core/delay_answer.h"
#include "logic/core/traffic_subscription.h"
#include "logic/base/rate_text.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

// Client of the running core's controller API on 127.0.0.1:13564. No state of its own:
// every call makes its own HTTP client. Requests carry the controller secret of the
// generated configuration as a bearer token.
class ClashApiService {
public:
    // "http://127.0.0.1:13564" unless replaced (tests use an ephemeral port).
    static QString controllerOrigin();
    static void setControllerOrigin(QString origin); // empty: back to the fixed address

    // Makes `name` the choice of the selector "select": up to five attempts, a pause
    // between them; true only when the core answered 204.
    static QCoro::Task<bool> changeSelect(QString name);

    // Measures the selector's members while the core runs: the delay of each member,
    // in the answer's order, up to the first entry that is not an integer (then with
    // an error). GlobalService::refreshNodeDelays keeps the figures.
    static QCoro::Task<DelayAnswer> urlTest();

    // Opens "/traffic" and passes each figure pair, formatted by getKb, to `onData`.
    // Null when the stream fails or does not begin within the start limit.
    static QCoro::Task<std::unique_ptr<TrafficSubscription>> fetchTrafficStream(TrafficSubscription::Handler onData);

    // A rate in bytes per second as the views show it (see rateText).
    static QString getKb(qint64 bytesPerSecond) { return rateText(bytesPerSecond); }

    // The request target of the delay test: the delay-test URL with the slash before
    // its last path segment written "%2F", and the per-member limit of 5000 ms.
    static QByteArray delayQuery(const QString &testUrl);
};
