#pragma once

#include "logic/platform/connectivity.h"

#include <QList>
#include <QNetworkInformation>

#include <optional>

// Turns the network-information backend's two signals into one report per real change
// of the connection kinds. Reachability and transport medium change separately (going
// on-line typically moves both), so each sample is compared with the last report.
class ConnectivityChanges {
public:
    // The kinds that `reachability` and `medium` describe; nothing while reachability
    // is unknown, which tells neither on-line nor off-line.
    static std::optional<QList<Connectivity::Kind>> kindsOf(QNetworkInformation::Reachability reachability,
                                                            QNetworkInformation::TransportMedium medium);

    // The report to make for this sample: nothing when it tells nothing new.
    std::optional<QList<Connectivity::Kind>> next(QNetworkInformation::Reachability reachability,
                                                  QNetworkInformation::TransportMedium medium);

private:
    std::optional<QList<Connectivity::Kind>> _last;
};
