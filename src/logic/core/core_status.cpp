/*
 * Reads the status text without throwing: a failed parse yields a discarded value, which is not an
 * object.
 */
#include "logic/core/core_status.h"

#include <nlohmann/json.hpp>

QString CoreStatus::statusFieldOf(const QString &message)
{
    const auto json = nlohmann::json::parse(message.toStdString(), nullptr, false);
    if (!json.is_object())
        return {};
    const auto it = json.find("status");
    if (it == json.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}
