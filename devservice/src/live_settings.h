#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "http_types.h"

namespace devservice {

// The answers that tests may change while the service runs: the country the IP
// services report, the latest client version, the remote configuration list and
// the catalogue location. reset() returns to the start-up values.
class LiveSettings {
public:
    struct Values {
        std::string country = "US";
        std::string latestVersion;
        Json remoteConfig = Json::array(); // [{"name", "val"}, ...]
        Json configPath = nullptr;         // text URL, or null for "no data"
    };

    explicit LiveSettings(Values startUp);

    Values current() const;
    std::string country() const;
    void set(const Values &values);
    void setStartUpConfigPath(const std::string &url); // once the first mirror's port is known
    void reset();

    // The default remote configuration: the given version and no maintenance notice.
    static Json defaultRemoteConfig(const std::string &clientVersion);

private:
    mutable std::mutex _mutex;
    Values _startUp;
    Values _current;
};

} // namespace devservice
