#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// Keeps secrets out of log lines. The session token, password digests and the device
// identifier are registered here when they come into the program; every log line that
// carries outside text (bodies, answers, records) passes through text() or json().
namespace Redact {

inline const QString mask = QStringLiteral("***");

// Remembers a secret so that later log text hides it. Short texts are ignored.
void addSecret(const QString &secret);

// `text` with every remembered secret replaced by the mask.
QString text(QString text);

// A copy of `value` where the values under secret keys ("token", "account_key",
// "device_id", "password", "Authorization") and every remembered secret inside a text
// are masked.
nlohmann::ordered_json json(const nlohmann::ordered_json &value);

// json() as compact text, safe for any content.
QString jsonText(const nlohmann::ordered_json &value);

} // namespace Redact
