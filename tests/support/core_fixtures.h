#pragma once

// Helpers shared by the core suites: the development core's path, the small
// configuration fixture, free loopback ports, a log recorder and error capture
// for awaited core operations.
#include "log_recorder.h"
#include "loopback.h"
#include "logic/core/core_error.h"

#include <QFile>
#include <QHostAddress>
#include <QMutex>
#include <QStringList>
#include <QTcpServer>
#include <QSignalSpy>
#include <QTest>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

namespace coretest {

using json = nlohmann::ordered_json;

inline QString devcorePath() { return qEnvironmentVariable("ORVANE_BIN_DIR") + QStringLiteral("/libcore.so"); }

inline json fixture()
{
    QFile file(qEnvironmentVariable("ORVANE_SOURCE_DIR") + QStringLiteral("/tests/support/minimal_config.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("minimal_config.json missing");
    return json::parse(file.readAll().toStdString());
}

inline json &outbound(json &config, const std::string &tag)
{
    for (json &o : config["outbounds"]) {
        if (o["tag"] == tag)
            return o;
    }
    qFatal("no outbound %s", tag.c_str());
}

inline void setServerPort(json &config, const std::string &tag, quint16 port)
{
    outbound(config, tag)["server_port"] = port;
}

inline void setInboundPort(json &config, quint16 port) { config["inbounds"][0]["listen_port"] = port; }

inline QString text(const json &config) { return QString::fromStdString(config.dump()); }


// QCoro::waitFor does not pass exceptions on; these turn a CoreError into a value.
template <class T>
struct Outcome {
    std::optional<T> value;
    QString error;
};

template <class T>
QCoro::Task<Outcome<T>> caught(QCoro::Task<T> task)
{
    try {
        T value = co_await task;
        co_return Outcome<T>{std::move(value), QString()};
    } catch (const CoreError &e) {
        co_return Outcome<T>{std::nullopt, e.text()};
    }
}

inline QCoro::Task<QString> caughtVoid(QCoro::Task<void> task)
{
    try {
        co_await task;
        co_return QString();
    } catch (const CoreError &e) {
        co_return e.text();
    }
}

} // namespace coretest
