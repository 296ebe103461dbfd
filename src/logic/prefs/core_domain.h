#pragma once

#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <string>
#include <vector>

// The extra routing lists of the preferences: "net_1" (domain suffixes routed through
// the selector) and "net_2" (routed directly).
struct DomainSuffixes {
    std::vector<std::string> viaSelector; // net_1
    std::vector<std::string> direct;      // net_2
    QString error;                        // a stored element that is not JSON text of a text
    bool ok() const { return error.isEmpty(); }
};

struct DomainSuffixResult {
    QString text;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

class CoreDomain {
public:
    // The configuration text with the stored suffixes appended to the "domain_suffix"
    // arrays of the route rules for "select" (net_1) and "direct" (net_2), encoded again
    // as compact JSON.
    static QCoro::Task<DomainSuffixResult> addDomainSuffix(QString configText);

    static QCoro::Task<DomainSuffixes> readSuffixes();
    // The in-memory form of addDomainSuffix: rules are changed in place.
    static void applySuffixes(nlohmann::ordered_json &config, const DomainSuffixes &suffixes);

    // Compact JSON text, every object in its own key order.
    static QString encode(const nlohmann::ordered_json &config);
};
