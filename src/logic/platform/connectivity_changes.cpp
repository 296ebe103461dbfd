/*
 * Maps a sample of reachability and medium to connection kinds, and passes it on only when it
 * differs from the last one passed on.
 */
#include "logic/platform/connectivity_changes.h"

using Kind = Connectivity::Kind;
using Reachability = QNetworkInformation::Reachability;
using Medium = QNetworkInformation::TransportMedium;

std::optional<QList<Kind>> ConnectivityChanges::kindsOf(Reachability reachability, Medium medium)
{
    // Reachability decides first, so a medium reported while disconnected is ignored.
    switch (reachability) {
    case Reachability::Unknown: return std::nullopt;
    case Reachability::Disconnected: return QList<Kind>{Kind::None};
    case Reachability::Local:
    case Reachability::Site:
    case Reachability::Online: break;
    }
    switch (medium) {
    case Medium::WiFi: return QList<Kind>{Kind::Wifi};
    case Medium::Ethernet: return QList<Kind>{Kind::Ethernet};
    case Medium::Cellular: return QList<Kind>{Kind::Mobile};
    case Medium::Bluetooth: return QList<Kind>{Kind::Bluetooth};
    default: return QList<Kind>{Kind::Other};
    }
}

std::optional<QList<Kind>> ConnectivityChanges::next(Reachability reachability, Medium medium)
{
    auto kinds = kindsOf(reachability, medium);
    // An unknown sample leaves `_last` alone, so Wifi, unknown, Wifi makes one report. The first
    // known sample differs from the empty `_last` and is reported.
    if (!kinds || kinds == _last)
        return std::nullopt;
    _last = kinds;
    return kinds;
}
