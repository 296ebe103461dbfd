// Both desktop platforms use Qt's network-information backends (NetworkManager on
// Linux, the Network List Manager on Windows), so one implementation serves both.
#include "logic/platform/connectivity.h"
#include "logic/platform/connectivity_changes.h"
#include "logic/base/logger.h"

#include <QNetworkInformation>
#include <QTimer>

namespace {

class QtConnectivity : public Connectivity {
public:
    explicit QtConnectivity(QObject *parent) : Connectivity(parent)
    {
        // Signals that arrive together (reachability and medium move at once when a
        // connection comes up) are looked at once, on the next turn of the event loop.
        _sample.setSingleShot(true);
        _sample.setInterval(0);
        connect(&_sample, &QTimer::timeout, this, &QtConnectivity::report);
    }

    void start() override
    {
        if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) {
            logger.info(QStringLiteral("no connectivity backend; network changes are not followed"));
            return;
        }
        auto *info = QNetworkInformation::instance();
        connect(info, &QNetworkInformation::reachabilityChanged, &_sample, qOverload<>(&QTimer::start));
        connect(info, &QNetworkInformation::transportMediumChanged, &_sample, qOverload<>(&QTimer::start));
        report();
    }

private:
    void report()
    {
        auto *info = QNetworkInformation::instance();
        if (const auto kinds = _changes.next(info->reachability(), info->transportMedium()))
            Q_EMIT changed(*kinds);
    }

    ConnectivityChanges _changes;
    QTimer _sample;
};

} // namespace

Connectivity *Connectivity::create(QObject *parent) { return new QtConnectivity(parent); }

QString Connectivity::kindName(Kind kind)
{
    switch (kind) {
    case Kind::None: return QStringLiteral("none");
    case Kind::Wifi: return QStringLiteral("wifi");
    case Kind::Ethernet: return QStringLiteral("ethernet");
    case Kind::Mobile: return QStringLiteral("mobile");
    case Kind::Vpn: return QStringLiteral("vpn");
    case Kind::Bluetooth: return QStringLiteral("bluetooth");
    case Kind::Other: return QStringLiteral("other");
    }
    return QStringLiteral("other");
}
