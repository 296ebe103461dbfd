#pragma once

#include "logic/catalogue/region_question.h"
#include "logic/prefs/sp_util.h"
#include "logic/model/catalogue_envelope.h"
#include "logic/catalogue/catalogue_backend.h"
#include "logic/connection/global.h"

#include <QByteArray>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <string>

// Small catalogues for the suites of the node catalogue and the generator.
namespace fixtures {

using nlohmann::ordered_json;

inline QByteArray iv() { return QByteArrayLiteral("0123456789abcdef"); }

// The outbound object a catalogue node carries, tagged with the node's title.
inline ordered_json outbound(const std::string &title, const std::string &type = "vless", int port = 443)
{
    ordered_json out = ordered_json::object();
    out["type"] = type;
    out["tag"] = title;
    out["server"] = "127.0.0.1";
    out["server_port"] = port;
    return out;
}

inline ordered_json node(qint64 id, const std::string &title, const std::string &source,
                         const std::string &type = "vless")
{
    ordered_json n = ordered_json::object();
    n["id"] = id;
    n["title"] = title;
    n["c_json"] = outbound(title, type).dump();
    n["is_free"] = 0;
    n["state"] = 1;
    n["source"] = source;
    return n;
}

// A1 and A2 of source US, B1 of source JP, in that order.
inline ordered_json usJpCatalogue()
{
    return ordered_json::array({node(1, "A1", "US"), node(2, "A2", "US"), node(3, "B1", "JP")});
}

inline ordered_json envelopeOf(const ordered_json &catalogue)
{
    return CatalogueEnvelope::encrypt(QByteArray::fromStdString(catalogue.dump()), iv());
}

inline QList<ProxyNode> nodesOf(const ordered_json &catalogue)
{
    return CatalogueEnvelope::parseNodes(QString::fromStdString(catalogue.dump())).nodes;
}



// The account as the catalogue sees it.
struct FakeUsers : UserSource {
    AccountRecord record;
    bool controllerExists = true;
    int fetches = 0;
    std::optional<AccountRecord> currentUser() override
    {
        return controllerExists ? std::optional<AccountRecord>(record) : std::nullopt;
    }
    QCoro::Task<AccountRecord> userForGeneration() override
    {
        ++fetches;
        co_return AccountRecord(record); // a copy: co_return moves from a named lvalue
    }
};

inline QString geoRecord(const char *country)
{
    return QStringLiteral(R"({"ip":"198.51.100.7","countryCode":"%1","isp":"test"})").arg(QLatin1String(country));
}

// isFromCN answers `mainland` without asking any service: an English locale and a
// cached detection. The store must be open (FreshStore) and a UserSource registered.
inline void settleRegion(bool mainland)
{
    RegionQuestion::setLocaleNameForTesting(QStringLiteral("en_US"));
    QCoro::waitFor(SpUtil::setData(QStringLiteral("cached_geo_info"), geoRecord(mainland ? "CN" : "US")));
}

} // namespace fixtures
