/*
 * Filters a parsed JSON list down to its notice texts, skipping malformed entries without raising
 * an error.
 */
#include "logic/model/remote_config.h"

namespace RemoteConfig {

QStringList maintenanceTexts(const nlohmann::ordered_json &data)
{
    QStringList texts;
    if (!data.is_array())
        return texts;
    for (const auto &entry : data) {
        if (!entry.is_object())
            continue;
        const auto name = entry.find("name");
        const auto val = entry.find("val");
        // The type test has to come before get_ref, which throws when the value is not a string.
        if (name == entry.end() || !name->is_string() || name->get_ref<const std::string &>() != "show_server_msg")
            continue;
        if (val == entry.end() || !val->is_string())
            continue;
        const QString text = QString::fromStdString(val->get<std::string>());
        if (!text.trimmed().isEmpty())
            texts << text;
    }
    return texts;
}

} // namespace RemoteConfig
