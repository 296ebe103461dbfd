#pragma once

// What the fault-matrix suites share: the ways an outside part can fail, the
// event-loop heartbeat every row measures, and the injection of the failures into the
// development service's roads (or, for a refused connection, the client's address).
#include "dev_world.h"

#include "api/http_utils.h"
#include "utils/geo_info.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <functional>
#include <qcoro/qcorotimer.h>

namespace faultmatrix {

using devservice::FaultSpec;
using devworld::DevWorld;

enum class Failure { Refused, Silent, Slow, ServerError, Garbage, Oversized, Truncated };

inline constexpr Failure kFailures[] = {Failure::Refused,     Failure::Silent,  Failure::Slow,     Failure::ServerError,
                                        Failure::Garbage,     Failure::Oversized, Failure::Truncated};

inline const char *failureName(Failure f)
{
    switch (f) {
    case Failure::Refused: return "refused";
    case Failure::Silent: return "silent";
    case Failure::Slow: return "slow";
    case Failure::ServerError: return "status 500";
    case Failure::Garbage: return "garbage";
    case Failure::Oversized: return "oversized";
    case Failure::Truncated: return "truncated";
    }
    return "";
}

// The longest the event loop may go without turning while an action runs.
inline constexpr qint64 kLongestStall = 200;

// The client's limits in the matrix suites, and a delay well within them.
inline constexpr std::chrono::milliseconds kLimit{1500};
inline constexpr int kSlowMs = 300;

// Measures the longest gap between turns of the event loop that the program itself
// caused. The time the thread stood ready but got no processor (another build on the
// machine) is taken off: the kernel counts it per thread as its run delay.
class Heartbeat {
public:
    Heartbeat()
    {
        _timer.setInterval(10);
        QObject::connect(&_timer, &QTimer::timeout, [this] { beat(); });
        _clock.start();
        _lastDelay = runDelayMs();
        _timer.start();
    }
    qint64 worstGap()
    {
        beat();
        return _worst;
    }

private:
    void beat()
    {
        const qint64 delay = runDelayMs();
        _worst = std::max(_worst, _clock.restart() - (delay - _lastDelay));
        _lastDelay = delay;
    }
    // Milliseconds this thread has waited, ready to run, for a processor.
    static qint64 runDelayMs()
    {
        QFile stats(QStringLiteral("/proc/thread-self/schedstat"));
        if (!stats.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = stats.readAll().split(' ');
        return fields.size() >= 2 ? fields[1].trimmed().toLongLong() / 1000000 : 0;
    }

    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _worst = 0;
    qint64 _lastDelay = 0;
};

#define FAULT_MATRIX_VERIFY_BEAT(heartbeat)                                                                        \
    QVERIFY2((heartbeat).worstGap() < faultmatrix::kLongestStall,                                                 \
             qPrintable(QStringLiteral("event loop stalled %1 ms").arg((heartbeat).worstGap())))

// Turns the event loop until `condition` holds or `limit` has passed; the answer is
// the condition's. For coroutines, where QTRY_* cannot be used.
inline QCoro::Task<bool> until(std::function<bool()> condition, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > limit.count())
            co_return false;
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    co_return true;
}

// Waits until no backend request is on its way (what was started before has ended).
inline QCoro::Task<bool> backendQuiet()
{
    co_return co_await until([] { return HttpUtils::getInstance()->pendingRequests() == 0; },
                             std::chrono::milliseconds(10000));
}

// A listener that takes connections and never says a word: a controller that hangs.
class SilentListener {
public:
    SilentListener()
    {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection())
                socket->setParent(&_server); // kept open, read by nobody
        });
    }
    QString origin() const { return devworld::origin(_server.serverPort()); }

private:
    QTcpServer _server;
};

// Injects one failure into one road of the development service, and lifts them all.
class FaultInjector {
public:
    explicit FaultInjector(DevWorld &world) : _w(world) {}

    // A port where nothing listens, taken once the service has its own ports.
    int deadPort()
    {
        if (_deadPort == 0)
            _deadPort = devworld::closedPort();
        return _deadPort;
    }

    // `replyCap`: the client's size limit for this road's answers.
    void inject(const std::string &listener, const std::string &path, const std::string &method, qint64 replyCap,
                Failure failure)
    {
        const auto journaled = _w.service->journal().entries();
        _since = journaled.empty() ? 0 : journaled.back().seq;
        _route = {listener, path, method};
        if (failure == Failure::Refused) {
            refuse(listener);
            return;
        }
        FaultSpec fault;
        fault.listener = listener;
        fault.path = path;
        fault.method = method;
        switch (failure) {
        case Failure::Silent:
            fault.noAnswer = true;
            break;
        case Failure::Slow:
            fault.delayMs = kSlowMs;
            break;
        case Failure::ServerError:
            fault.status = 500;
            fault.body = "{\"code\":500,\"message\":\"internal error\"}";
            break;
        case Failure::Garbage:
            fault.status = 200;
            fault.body = std::string("\x89PNG\r\n\x1a\n<html>{\"code\":0", 24);
            fault.contentType = "text/html";
            break;
        case Failure::Oversized:
            fault.status = 200;
            fault.body = "{\"code\":0,\"message\":\"\",\"data\":\"" + std::string(size_t(replyCap) + 1024, 'A') + "\"}";
            fault.contentType = "application/json";
            break;
        case Failure::Truncated:
            fault.truncate = true;
            break;
        case Failure::Refused:
            break;
        }
        // A fault of the row's road replaces a background one on the same route.
        _w.service->faults().add(fault);
    }

    // Points the client's address for `listener` at a port where nothing listens.
    void refuse(const std::string &listener)
    {
        const QString dead = devworld::origin(deadPort());
        if (listener == "backend") {
            HttpUtils::getInstance()->setBaseUrl(dead + QStringLiteral("/api"));
        } else if (listener == "mirror1") {
            // The backend hands out the first mirror's address.
            auto values = _w.service->settings().current();
            values.configPath = (dead + QStringLiteral("/server2.json")).toStdString();
            _w.service->settings().set(values);
        } else if (listener == "mirror2") {
            _w.nodes->setMirrorUrls(QString::fromStdString(_w.service->firstMirrorUrl()), dead + QStringLiteral("/"));
        } else {
            GeoDetector::Origins origins = GeoDetector::origins();
            if (listener == "ipApi")
                origins.ipApi = dead;
            else if (listener == "ipInfo")
                origins.ipInfo = dead;
            else if (listener == "ipApiCo")
                origins.ipApiCo = dead;
            else
                origins.cloudflareTrace = dead;
            GeoDetector::setOrigins(origins);
        }
    }

    // Whether the development service's journal shows a request on the road of the last
    // injected fault since it was injected: the client did ask the faulty source (for a
    // refused road nothing can reach the service; the road's other failures show it).
    bool reached() const
    {
        for (const auto &entry : _w.service->journal().entries(_since, _route.listener, _route.path)) {
            if (_route.method.empty() || entry.method == _route.method)
                return true;
        }
        return false;
    }

    void lift()
    {
        _w.service->faults().clear();
        _w.service->settings().reset();
        _w.pointClientAtService();
    }

private:
    DevWorld &_w;
    int _deadPort = 0;
    struct Route {
        std::string listener, path, method;
    } _route;
    uint64_t _since = 0;
};

#define FAULT_MATRIX_VERIFY_REACHED(injector, failure)                                                             \
    QVERIFY2((failure) == faultmatrix::Failure::Refused || (injector).reached(),                                  \
             "the development service's journal shows no request to the faulty source")

} // namespace faultmatrix
