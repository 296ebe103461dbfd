#include "logic/catalogue/geo_detector.h"

#include "build_settings.h"
#include "logic/prefs/pref_keys.h"
#include "logic/prefs/sp_util.h"
#include "logic/base/reply_cap.h"
#include "logic/base/service_registry.h"
#include "logic/base/shared_task.h"
#include "logic/base/timeouts.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <qcoro/qcoronetworkreply.h>

#include <optional>

using nlohmann::ordered_json;

// Named (not in the anonymous namespace): detect()'s coroutine frame holds it.
namespace geo_detail {

struct DetectionState {
    std::optional<QFuture<GeoInfo>> running; // the services' answer, while they are asked
};

DetectionState &state() { return ServiceRegistry::instance<DetectionState>(); }

} // namespace geo_detail

namespace {

const QString &cacheKey = PrefKeys::cachedGeoInfo;

struct GeoOrigins {
    std::optional<GeoDetector::Origins> value;
};

std::optional<GeoDetector::Origins> &geoOriginOverride()
{
    return ServiceRegistry::instance<GeoOrigins>().value;
}

// GET `url`, waiting at most the probe limit; an answer over the size limit counts as none. The limit abandons the wait only: a
// request still under way is left to finish on its own and then freed.
QCoro::Task<std::optional<QByteArray>> fetch(QNetworkAccessManager *client, QString url)
{
    QNetworkReply *reply = client->get(QNetworkRequest(QUrl(url)));
    const auto tooLarge = capReplySize(reply, GeoDetector::maxAnswerBytes);
    auto wrapper = qCoro(reply);
    auto waiting = wrapper.waitForFinished(Timeouts::current().geoProbe);
    const bool finished = co_await waiting;
    if (!finished) {
        // Freed once it ends. Not connected earlier: the wait resumes through a queued
        // call on the reply, which an earlier deleteLater would cancel.
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        co_return std::nullopt;
    }
    reply->deleteLater();
    if (*tooLarge || reply->error() != QNetworkReply::NoError)
        co_return std::nullopt;
    co_return reply->readAll();
}

} // namespace

GeoDetector::Origins GeoDetector::origins()
{
    if (geoOriginOverride())
        return *geoOriginOverride();
    return Origins{QString::fromLatin1(BuildSettings::ipApiOrigin), QString::fromLatin1(BuildSettings::ipInfoOrigin),
                   QString::fromLatin1(BuildSettings::ipApiCoOrigin),
                   QString::fromLatin1(BuildSettings::cloudflareTraceOrigin)};
}

void GeoDetector::setOrigins(Origins origins) { geoOriginOverride() = std::move(origins); }

QNetworkAccessManager *GeoDetector::client()
{
    // One client for the whole run; requests abandoned at the time limit finish on it.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

QCoro::Task<GeoInfo> GeoDetector::_fromIpApi()
{
    auto request = fetch(client(), origins().ipApi + QStringLiteral("/json"));
    const auto body = co_await request;
    co_return body ? GeoAnswer::fromJsonAnswer(*body, "query", "countryCode", "isp") : GeoInfo{};
}

QCoro::Task<GeoInfo> GeoDetector::_fromIpInfo()
{
    auto request = fetch(client(), origins().ipInfo + QStringLiteral("/json"));
    const auto body = co_await request;
    co_return body ? GeoAnswer::fromJsonAnswer(*body, "ip", "country", "org") : GeoInfo{};
}

QCoro::Task<GeoInfo> GeoDetector::_fromIpApiCo()
{
    auto request = fetch(client(), origins().ipApiCo + QStringLiteral("/json"));
    const auto body = co_await request;
    co_return body ? GeoAnswer::fromJsonAnswer(*body, "ip", "country", "org") : GeoInfo{};
}

QCoro::Task<GeoInfo> GeoDetector::_fromCloudflare()
{
    auto request = fetch(client(), origins().cloudflareTrace + QStringLiteral("/cdn-cgi/trace"));
    const auto body = co_await request;
    co_return body ? GeoAnswer::fromCloudflareTrace(*body) : GeoInfo{};
}

QCoro::Task<GeoInfo> GeoDetector::detect(bool forceRefresh)
{
    // A question asked while the services are being asked waits for that answer: the
    // services are slow when they do not answer, and asking them twice doubles that.
    if (forceRefresh)
        co_return co_await joinOrAsk();

    co_await SpUtil::getInstance();
    const QString cached = SpUtil::getData<QString>(cacheKey);
    const QByteArray bytes = cached.toUtf8();
    const ordered_json json = ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    try {
        const GeoInfo info = GeoInfo::fromJson(json);
        if (info.isValid())
            co_return info;
    } catch (const std::exception &) {
        // a missing or corrupt cache entry: ask the services
    }
    co_return co_await joinOrAsk();
}

QCoro::Task<GeoInfo> GeoDetector::joinOrAsk()
{
    auto &running = geo_detail::state().running;
    if (!running || running->isFinished())
        running = SharedTask::start(askServices());
    const QFuture<GeoInfo> answer = *running;
    co_return co_await SharedTask::result(answer);
}

QCoro::Task<GeoInfo> GeoDetector::askServices()
{
    using Query = QCoro::Task<GeoInfo> (*)();
    static constexpr Query queries[] = {&GeoDetector::_fromIpApi, &GeoDetector::_fromIpInfo,
                                        &GeoDetector::_fromIpApiCo, &GeoDetector::_fromCloudflare};
    for (Query query : queries) {
        auto running = query();
        const GeoInfo info = co_await running;
        if (!info.isValid())
            continue;
        const QString record = QString::fromStdString(info.toJson().dump());
        auto storingCacheKey = SpUtil::setData(cacheKey, record);
        co_await storingCacheKey;
        co_return info;
    }
    co_return GeoInfo{};
}
