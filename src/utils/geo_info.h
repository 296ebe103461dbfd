/*
 * Pairs a record of three strings with a static coroutine that yields it.
 */
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// The country of the machine's public address.
struct GeoInfo {
    QString ip;
    QString countryCode;
    QString isp;

    // The three-value arg() fills all places in one pass, so a "%2" inside a value stays as text.
    QString toString() const { return QStringLiteral("GeoInfo(ip: %1, countryCode: %2, isp: %3)").arg(ip, countryCode, isp); }
};

class GeoDetector {
public:
    static QCoro::Task<GeoInfo> detect(bool forceRefresh = false);
};
