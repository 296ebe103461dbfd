#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// The secret that guards the core's controller API. The generator writes it into the
// configuration ("experimental.clash_api.secret") and the API client sends it as a
// bearer token, so no other local program or web page can switch the user's routing.
//
// One secret per run: the first generation of the run draws a fresh random one and
// later generations reuse it, so a core started earlier in the run keeps matching. A
// core started from the stored configuration before any generation of this run uses
// the secret stored there; that one is adopted for the rest of the run.
class ControllerSecret {
public:
    // The run's secret: the one already in use, else the stored configuration's, else
    // a fresh random one.
    static QString current();
    // The secret inside a configuration object, or "" when it has none.
    static QString of(const nlohmann::ordered_json &config);
    // Writes `secret` into the configuration's controller section, when it has one.
    static void apply(nlohmann::ordered_json &config, const QString &secret);
    // Forgets the run's secret (tests).
    static void resetForTesting();
};
