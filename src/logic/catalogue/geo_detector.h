#pragma once

#include "logic/catalogue/geo_record.h"

#include <QString>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

// Finds the country of the public address by asking four IP-information services in a
// fixed order, and keeps the last good answer under "cached_geo_info".
class GeoDetector {
public:
    // An IP-information answer is a few hundred bytes; anything past this is no answer.
    static constexpr qint64 maxAnswerBytes = 64 * 1024;

    // The services' origins (scheme, host, port), in the order they are asked.
    struct Origins {
        QString ipApi;
        QString ipInfo;
        QString ipApiCo;
        QString cloudflareTrace;
    };

    // Never fails: the empty result when no service gave a valid answer. Unless
    // `forceRefresh`, a valid cached answer is returned without asking anyone. While
    // the services are being asked, every other call waits for that same answer.
    static QCoro::Task<GeoInfo> detect(bool forceRefresh = false);

    // The four services, each a single query.
    static QCoro::Task<GeoInfo> _fromIpApi();
    static QCoro::Task<GeoInfo> _fromIpInfo();
    static QCoro::Task<GeoInfo> _fromIpApiCo();
    static QCoro::Task<GeoInfo> _fromCloudflare();

    // The build settings' origins unless replaced (tests point them at local fakes).
    static Origins origins();
    static void setOrigins(Origins origins);

private:
    static QNetworkAccessManager *client();
    // The four services in order until one gives a valid answer, which is cached.
    static QCoro::Task<GeoInfo> askServices();
    // The answer of the services being asked now, or of a new round of asking.
    static QCoro::Task<GeoInfo> joinOrAsk();
};
