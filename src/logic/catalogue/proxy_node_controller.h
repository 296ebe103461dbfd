#pragma once

#include "logic/model/proxy_node.h"
#include "logic/catalogue/catalogue_backend.h"

#include <QList>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

// A node list with the error that cut an operation short, if any.
struct NodeListResult {
    QList<ProxyNode> nodes;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// A decoded configuration template.
struct BaseConfig {
    nlohmann::ordered_json config;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Owns the in-memory node catalogue: fetches it by the road of the user's region,
// decrypts it and generates the core configuration from it. The backend requests and
// the account record come through the CatalogueBackend and UserSource found in
// ServiceRegistry; the constructor registers the real ones unless some are there.
class ProxyNodeController : public QObject {
    Q_OBJECT
public:
    explicit ProxyNodeController(QObject *parent = nullptr);

    // A mirror's envelope for 10,000 nodes is about 6 MiB; a larger answer than this
    // counts as that mirror's failure.
    static constexpr qint64 maxMirrorReplyBytes = 32 * 1024 * 1024;

    // The catalogue; without `isForce` the list in memory when there is one. Never
    // fails: an empty list on any error (see the log).
    QCoro::Task<QList<ProxyNode>> fetchProxyInfo(bool isForce = false);

    // Fetches afresh and, when the list is not empty, regenerates the configuration.
    // `error` names a failed generation; the stored configuration is then unchanged.
    QCoro::Task<NodeListResult> fetchProxyByQueryType();

    // Writes the configuration generated from `nodes` and the account to
    // "current_config". On success `nodes` carries the bandwidth values it applied.
    QCoro::Task<NodeListResult> generatorGlobalPerConfig(QList<ProxyNode> nodes, AccountRecord userInfo);

    // The template of the user's region from the application's assets.
    QCoro::Task<BaseConfig> getBaseConfig();

    const QList<ProxyNode> &nodes() const { return _nodes; }
    // Orders the catalogue in memory by source, by character codes (nodes of one source
    // keep their order): the node screen lists it that way, and what is generated from
    // it afterwards follows the same order.
    void sortBySource();

    // The first mirror's default address and the second mirror's root (build settings
    // unless replaced; tests point them at local fakes).
    void setMirrorUrls(QString mirror1Url, QString mirror2Url);

private:
    QList<ProxyNode> loadingFailed(const QString &error);

    QList<ProxyNode> _nodes;
    QString _mirror1Url;
    QString _mirror2Url;
};
