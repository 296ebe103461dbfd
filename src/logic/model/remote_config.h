#pragma once

#include <QStringList>

#include <nlohmann/json.hpp>

// The remote configuration list (the data of "/v2/config"): entries {"name", "val"}.
namespace RemoteConfig {

// The maintenance notices it carries: the text of each "show_server_msg" entry whose
// "val" is a text that is not blank, untrimmed, in order. Entries that are not
// objects, and values that are not text, are passed over.
QStringList maintenanceTexts(const nlohmann::ordered_json &data);

} // namespace RemoteConfig
