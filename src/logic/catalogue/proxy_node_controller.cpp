/*
 * Loads the node catalogue and turns it into the core's configuration. A fetch asks for the
 * region, tries one mirror, falls back to the backend's list when the mirror gave nothing, and
 * decodes the envelope into _nodes. fetchProxyByQueryType chains the account record, a forced
 * fetch and the generation, then stores the generated nodes in _nodes. These steps are coroutines
 * and the controller can be destroyed while one is suspended, so both fetching methods hold a
 * QPointer to it and test that before they write _nodes.
 */
#include "logic/catalogue/proxy_node_controller.h"

#include "logic/catalogue/region_question.h"

#include "logic/backend/json_body.h"
#include "build_settings.h"
#include "logic/model/catalogue_envelope.h"
#include "logic/model/event.h"
#include "logic/catalogue/catalogue_wiring.h"
#include "logic/core/config_generator.h"
#include "logic/connection/global.h"
#include "logic/translation/all_translations.h"
#include "logic/base/app_events.h"
#include "logic/prefs/cache_utils.h"
#include "logic/core/controller_secret.h"
#include "logic/prefs/core_domain.h"
#include "logic/base/logger.h"
#include "logic/base/reply_cap.h"
#include "logic/base/service_registry.h"
#include "logic/base/timeouts.h"
#include "logic/model/toasts.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <qcoro/qcoronetworkreply.h>

#include <exception>
#include <memory>
#include <algorithm>

using nlohmann::ordered_json;

namespace {

// GET a catalogue mirror with a fresh client and the mirror time limit. The envelope
// when the answer is 200 with a JSON object; an empty object on any failure (a reply
// larger than the mirror limit among them), which sends the fetch on to the backend list.
QCoro::Task<ordered_json> fetchMirror(QString url)
{
    // The client is the reply's parent. Declared first, it is destroyed last, so the reply is
    // already gone by then and is not deleted twice.
    QNetworkAccessManager client;
    QNetworkRequest request{QUrl(url)};
    // Qt aborts the request when no bytes arrive for this long; the reply then finishes with an
    // error and is dropped by the test on error() below.
    request.setTransferTimeout(static_cast<int>(Timeouts::current().mirrorRequest.count()));
    std::unique_ptr<QNetworkReply> reply(client.get(request));
    const auto tooLarge = capReplySize(reply.get(), ProxyNodeController::maxMirrorReplyBytes);
    auto wrapper = qCoro(reply.get());
    auto waiting = wrapper.waitForFinished();
    co_await waiting;
    // Tested before the general error check so that an oversized answer gets its own log line.
    if (*tooLarge) {
        logger.warning(QStringLiteral("catalogue mirror answer larger than %1 bytes; ignored")
                           .arg(ProxyNodeController::maxMirrorReplyBytes));
        co_return ordered_json::object();
    }
    // Without an HTTP response the attribute is unset and converts to 0, which fails the
    // comparison with 200.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200)
        co_return ordered_json::object();
    // Depth-capped: the envelope is copied (recursively) on its way, and a mirror's deep
    // nesting would otherwise exhaust the stack.
    std::optional<ordered_json> envelope = JsonBody::decode(reply->readAll());
    if (!envelope || !envelope->is_object())
        co_return ordered_json::object();
    co_return std::move(*envelope);
}

QCoro::Task<CatalogueReply> askBackend(bool configPath)
{
    CatalogueBackend *backend = ServiceRegistry::find<CatalogueBackend>();
    // The default reply carries code 99999, so callers that test for 0 take it as an ordinary
    // failure.
    if (!backend)
        co_return CatalogueReply{}; // no backend client: the failure envelope
    auto request = configPath ? backend->getConfigPath() : backend->fetchNodeList();
    co_return co_await request;
}

} // namespace

ProxyNodeController::ProxyNodeController(QObject *parent)
    : QObject(parent), _mirror1Url(QString::fromLatin1(BuildSettings::mirror1Url)),
      _mirror2Url(QString::fromLatin1(BuildSettings::mirror2Url))
{
    // Done at construction so that both interfaces are registered before a fetch of this
    // controller looks them up.
    CatalogueWiring::installDefaults();
}

void ProxyNodeController::setMirrorUrls(QString mirror1Url, QString mirror2Url)
{
    // This address gives way to one the backend names during a fetch; the second mirror's is
    // requested as given.
    _mirror1Url = std::move(mirror1Url);
    _mirror2Url = std::move(mirror2Url);
}

// Emptying _nodes makes the next unforced fetchProxyInfo load again instead of returning an
// outdated list.
QList<ProxyNode> ProxyNodeController::loadingFailed(const QString &error)
{
    logger.debug(QStringLiteral("loading fail: ") + error);
    _nodes.clear();
    return {};
}

QCoro::Task<QList<ProxyNode>> ProxyNodeController::fetchProxyInfo(bool isForce)
{
    // Returned as copies: QCoro's co_return moves from a named lvalue, which would
    // empty the member.
    if (!isForce && !_nodes.isEmpty())
        co_return QList<ProxyNode>(_nodes);

    QPointer<ProxyNodeController> self(this);
    ordered_json envelope = ordered_json::object();
    try {
        auto asking = RegionQuestion::isFromCN();
        const bool fromCN = co_await asking;
        if (fromCN) {
            QString url = _mirror1Url;
            auto pathRequest = askBackend(true);
            const CatalogueReply path = co_await pathRequest;
            // The default address stays in use when the request failed or its data is null; data
            // of another type than text ends the whole fetch instead.
            if (path.code == 0 && !path.data.is_null()) {
                if (!path.data.is_string())
                    co_return self ? loadingFailed(QStringLiteral("the catalogue address is not a text")) : QList<ProxyNode>{};
                url = QString::fromStdString(path.data.get<std::string>());
            }
            logger.info(QStringLiteral("get config path: ") + url);
            auto mirror = fetchMirror(url);
            envelope = co_await mirror;
            logger.debug(QStringLiteral("loading form ali cdn"));
        } else {
            auto mirror = fetchMirror(_mirror2Url);
            envelope = co_await mirror;
            logger.debug(QStringLiteral("loading form cp cdn"));
        }

        // A failed mirror and one that answered "{}" look the same here, and both lead to the
        // backend.
        if (envelope.empty()) {
            auto listRequest = askBackend(false);
            const CatalogueReply list = co_await listRequest;
            // Any other code leaves the envelope empty, which ends in the error toast below.
            if (list.code == 0) {
                if (!list.data.is_object())
                    co_return self ? loadingFailed(QStringLiteral("the backend node list is not an object")) : QList<ProxyNode>{};
                envelope = list.data;
            }
            logger.debug(QStringLiteral("loading form server cdn"));
        }
    } catch (const std::exception &e) {
        // An exception inside an awaited task is rethrown at its co_await, so this handler covers
        // the region, mirror and backend steps alike.
        co_return self ? loadingFailed(QString::fromUtf8(e.what())) : QList<ProxyNode>{};
    }
    if (!self)
        co_return {};

    // Unlike loadingFailed, this leaves _nodes alone: the caller gets an empty list, but a
    // catalogue loaded earlier stays in memory.
    if (envelope.empty()) {
        Toasts::toastKey(Toasts::Kind::Error, QStringLiteral("Net Error, Try Again"));
        co_return {};
    }

    CatalogueDecode decoded = CatalogueEnvelope::decodeNodes(envelope);
    if (!decoded.ok())
        co_return loadingFailed(decoded.error);
    _nodes = std::move(decoded.nodes);
    co_return QList<ProxyNode>(_nodes);
}

QCoro::Task<NodeListResult> ProxyNodeController::fetchProxyByQueryType()
{
    QPointer<ProxyNodeController> self(this);
    AccountRecord account;
    // With no UserSource registered the account stays empty, and the bandwidth is then worked out
    // from an absent netSpeed.
    if (UserSource *users = ServiceRegistry::find<UserSource>()) {
        auto reading = users->userForGeneration();
        account = co_await reading;
    }
    if (!self)
        co_return NodeListResult{};

    auto fetching = fetchProxyInfo(true);
    QList<ProxyNode> list = co_await fetching;
    // An empty list comes back with an empty error, so ok() is true for it; callers have to look
    // at `nodes` as well.
    if (!self || list.isEmpty())
        co_return NodeListResult{list, {}};

    auto generating = generatorGlobalPerConfig(list, account);
    NodeListResult generated = co_await generating;
    // The generator returns no nodes when it fails, so the fetched list is handed out beside the
    // error.
    if (!generated.ok())
        co_return NodeListResult{list, generated.error};
    if (self)
        _nodes = generated.nodes; // the in-memory catalogue keeps the applied bandwidth
    co_return generated;
}

QCoro::Task<BaseConfig> ProxyNodeController::getBaseConfig()
{
    auto asking = RegionQuestion::isFromCN();
    const bool fromCN = co_await asking;
    const QString jsonName = fromCN ? QStringLiteral("cn-win.json") : QStringLiteral("g-win.json");
    logger.debug(QStringLiteral("jsonName: ") + jsonName);
    QFile file(QStringLiteral(":/assets/config/") + jsonName);
    if (!file.open(QIODevice::ReadOnly))
        co_return BaseConfig{{}, QStringLiteral("template %1 cannot be read").arg(jsonName)};
    const QByteArray bytes = file.readAll();
    ordered_json config = ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    // Covers malformed text too, since the parser reports it as a discarded value rather than by
    // throwing.
    if (!config.is_object())
        co_return BaseConfig{{}, QStringLiteral("template %1 is not a JSON object").arg(jsonName)};
    co_return BaseConfig{std::move(config), {}};
}

// Template, suffixes and generation come in this order, and each failure returns before the store
// is reached, which is what keeps the previous configuration. `nodes` is taken by value, so the
// caller's list is not altered.
QCoro::Task<NodeListResult> ProxyNodeController::generatorGlobalPerConfig(QList<ProxyNode> nodes, AccountRecord userInfo)
{
    const int bandwidth = ConfigGenerator::bandwidth(userInfo.netSpeed);
    auto loading = getBaseConfig();
    BaseConfig base = co_await loading;
    if (!base.ok())
        co_return NodeListResult{{}, base.error};
    auto reading = CoreDomain::readSuffixes();
    const DomainSuffixes suffixes = co_await reading;
    if (!suffixes.ok())
        co_return NodeListResult{{}, suffixes.error};

    QString text;
    try {
        text = ConfigGenerator::generate(std::move(base.config), nodes, bandwidth, ControllerSecret::current(), suffixes);
    } catch (const std::exception &e) {
        co_return NodeListResult{{}, QString::fromUtf8(e.what())};
    }
    // A failed write is only logged and the result still counts as a success.
    auto storing = CacheUtils::setCurrentConfig(text);
    if (!co_await storing)
        logger.warning(QStringLiteral("the generated configuration was kept in memory only"));
    co_return NodeListResult{std::move(nodes), {}};
}

// A later successful fetch replaces _nodes, so the order has to be applied again after it.
void ProxyNodeController::sortBySource()
{
    std::stable_sort(_nodes.begin(), _nodes.end(), [](const ProxyNode &a, const ProxyNode &b) {
        // A node without a source compares as empty text and comes first: "us", none, "US" become
        // none, "US", "us".
        return a.source.value_or(QString()) < b.source.value_or(QString());
    });
}
