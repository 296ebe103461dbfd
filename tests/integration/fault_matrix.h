#pragma once

// What the fault-matrix suites share: the ways an outside part can fail, the witness
// that the event loop turned while a part held the client's call, and the injection of
// the failures into the development service's roads (or, for a refused connection, the
// client's address).
#include "dev_world.h"

#include "logic/backend/http_utils.h"
#include "logic/catalogue/geo_detector.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>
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

// The client's limits in the matrix suites, and a delay well within them.
inline constexpr std::chrono::milliseconds kLimit{1500};
inline constexpr int kSlowMs = 300;

// Shows that the event loop went on turning while an outside part held one of the
// client's calls, by structure rather than by the clock: the part holds the call until
// a turn of the loop, taken while the action is still under way, sees it held and lets
// it go. A client that waited for the part with the loop stopped never gets that turn:
// the part holds on (until its own limit), and the count stays at zero, however fast
// or slow the machine. Without `held` (nothing of the row's part can be seen holding:
// a refused connection, a late answer of the core's controller) there is nothing to
// show, and the check passes.
class LoopWitness {
public:
    LoopWitness(std::function<bool()> held = {}, std::function<void()> release = {})
        : _held(std::move(held)), _release(std::move(release))
    {
        _timer.setInterval(5);
        QObject::connect(&_timer, &QTimer::timeout, [this] { look(); });
        _timer.start();
    }

    // Runs `task` to its end with the loop turning, and gives its result.
    template <typename T>
    T run(QCoro::Task<T> task)
    {
        _underWay = true;
        if constexpr (std::is_void_v<T>) {
            QCoro::waitFor(std::move(task));
            _underWay = false;
        } else {
            T result = QCoro::waitFor(std::move(task));
            _underWay = false;
            return result;
        }
    }
    // The action is under way from here until finished() (for actions not run by run()).
    void started() { _underWay = true; }
    void finished() { _underWay = false; }

    int turns() const { return _turns; }
    bool watchesAHold() const { return bool(_held); }

private:
    void look()
    {
        if (!_underWay)
            return;
        if (_held && _held()) {
            ++_turns;
            if (_release)
                _release();
        }
    }

    std::function<bool()> _held;
    std::function<void()> _release;
    QTimer _timer;
    bool _underWay = false;
    int _turns = 0;
};

#define FAULT_MATRIX_VERIFY_TURNED(witness)                                                                        \
    QVERIFY2(!(witness).watchesAHold() || (witness).turns() > 0,                                                  \
             "the event loop did not turn while the outside part held the call")

// The development core's calls (start, stop of a running core) held until the test
// lets them go: through the core's hold-file knob, armed for one action.
class CoreHold {
public:
    explicit CoreHold(const QString &path) : _path(path)
    {
        QFile::remove(_path);
        qputenv("ORVANE_DEVCORE_HOLD_FILE", QFile::encodeName(_path));
    }
    ~CoreHold()
    {
        qunsetenv("ORVANE_DEVCORE_HOLD_FILE");
        QFile::remove(_path); // a call still held goes on
    }
    CoreHold(const CoreHold &) = delete;
    CoreHold &operator=(const CoreHold &) = delete;

    bool held() const { return QFile::exists(_path); }
    void release() { QFile::remove(_path); }
    // A witness that lets a held call go at the first turn that sees it.
    std::unique_ptr<LoopWitness> witness()
    {
        return std::make_unique<LoopWitness>([this] { return held(); }, [this] { release(); });
    }

private:
    QString _path;
};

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
    // Connections taken and still open.
    int connections() const
    {
        int open = 0;
        for (const QTcpSocket *socket : _server.findChildren<QTcpSocket *>())
            open += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        return open;
    }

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
        fault.gated = true; // held until a witness sees the client wait on it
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

    // A witness for an action that meets the injected fault: the service holds the
    // request at the fault's gate until a turn of the loop sees it there. A refused road
    // holds nothing: the witness has nothing to show.
    std::unique_ptr<LoopWitness> witness(Failure failure)
    {
        if (failure == Failure::Refused)
            return std::make_unique<LoopWitness>();
        auto &faults = _w.service->faults();
        return std::make_unique<LoopWitness>([&faults] { return faults.waitingAtGate() > 0; },
                                             [&faults] { faults.openGate(); });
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
