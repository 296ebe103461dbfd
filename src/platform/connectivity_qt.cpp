// Both desktop platforms use Qt's network-information backends (NetworkManager on
// Linux, the Network List Manager on Windows), so one implementation serves both.
#include "platform/connectivity.h"
#include "utils/logger.h"

#include <QNetworkInformation>

namespace {

// Both Qt signals lead to report(), which reads the present state afresh and ignores the values
// the signals carry.
class QtConnectivity : public Connectivity {
public:
    using Connectivity::Connectivity;

    void start() override
    {
        // Qt has one instance per process, null until a backend is loaded, so an instance loaded
        // elsewhere is reused. Without a backend nothing is emitted.
        if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) {
            logger.info(QStringLiteral("no connectivity backend; network changes are not followed"));
            return;
        }
        auto *info = QNetworkInformation::instance();
        connect(info, &QNetworkInformation::reachabilityChanged, this, &QtConnectivity::report);
        connect(info, &QNetworkInformation::transportMediumChanged, this, &QtConnectivity::report);
        // The signals tell of changes only; this call delivers the state at the start.
        report();
    }

private:
    void report()
    {
        auto *info = QNetworkInformation::instance();
        // Checked before the medium, so a disconnected machine reports None whatever its adapter
        // is. Unknown, local and site reachability go on to the medium.
        if (info->reachability() == QNetworkInformation::Reachability::Disconnected) {
            Q_EMIT changed({Kind::None});
            return;
        }
        switch (info->transportMedium()) {
        case QNetworkInformation::TransportMedium::WiFi: Q_EMIT changed({Kind::Wifi}); break;
        case QNetworkInformation::TransportMedium::Ethernet: Q_EMIT changed({Kind::Ethernet}); break;
        case QNetworkInformation::TransportMedium::Cellular: Q_EMIT changed({Kind::Mobile}); break;
        case QNetworkInformation::TransportMedium::Bluetooth: Q_EMIT changed({Kind::Bluetooth}); break;
        // Also taken when the backend cannot tell the medium.
        default: Q_EMIT changed({Kind::Other}); break;
        }
    }
};

} // namespace

Connectivity *Connectivity::create(QObject *parent) { return new QtConnectivity(parent); }

// Having no default label lets compilers warn when Kind gains a value; the last return covers
// values outside the enum.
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
