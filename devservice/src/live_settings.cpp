/*
 * Holds the start-up and the current values behind one mutex. Readers receive copies, so a later
 * change does not disturb an answer being built.
 */
#include "live_settings.h"

namespace devservice {

LiveSettings::LiveSettings(Values startUp)
    : _startUp(startUp)
    , _current(std::move(startUp))
{
}

LiveSettings::Values LiveSettings::current() const
{
    std::lock_guard lock(_mutex);
    return _current;
}

std::string LiveSettings::country() const
{
    std::lock_guard lock(_mutex);
    return _current.country;
}

// Replaces all fields at once; to change one, start from a copy of current().
void LiveSettings::set(const Values &values)
{
    std::lock_guard lock(_mutex);
    _current = values;
}

void LiveSettings::setStartUpConfigPath(const std::string &url)
{
    std::lock_guard lock(_mutex);
    // Both copies change, so reset() keeps the new location.
    _startUp.configPath = url;
    _current.configPath = url;
}

void LiveSettings::reset()
{
    std::lock_guard lock(_mutex);
    _current = _startUp;
}

Json LiveSettings::defaultRemoteConfig(const std::string &clientVersion)
{
    return Json::array({
        Json{{"name", "show_client_version"}, {"val", clientVersion}},
        Json{{"name", "show_server_msg"}, {"val", ""}},
    });
}

} // namespace devservice
