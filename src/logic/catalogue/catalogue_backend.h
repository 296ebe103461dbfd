#pragma once

#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

// The two narrow views the node catalogue has of the rest of the client: the backend
// requests it sends and the account record it reads. One object of each is found in
// ServiceRegistry: the adapters of service/catalogue_wiring.cpp, or a test's fakes.

// A backend reply as the catalogue needs it: the envelope's code and data.
struct CatalogueReply {
    int code = 99999;           // 0 success; 99999 when there was no usable reply
    nlohmann::ordered_json data; // null when absent
};

class CatalogueBackend {
public:
    virtual ~CatalogueBackend() = default;
    // POST "/v1/auth/get_config": data is the first mirror's URL as text.
    virtual QCoro::Task<CatalogueReply> getConfigPath() = 0;
    // GET "/v2/proxy_all": data is the encrypted envelope {"encrypted", "iv"}.
    virtual QCoro::Task<CatalogueReply> fetchNodeList() = 0;
};

// The fields of the account record that region detection and generation read.
struct AccountRecord {
    std::optional<QString> source; // region tag, "CN" for the mainland
    std::optional<int> netSpeed;   // megabits per second for hysteria2 nodes
};

class UserSource {
public:
    virtual ~UserSource() = default;
    // The record held now (fields absent when none is held); nothing while the account
    // controller does not exist yet.
    virtual std::optional<AccountRecord> currentUser() = 0;
    // The held record, or one fetched from the backend when none is held.
    virtual QCoro::Task<AccountRecord> userForGeneration() = 0;
};
