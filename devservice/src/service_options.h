#pragma once

#include <optional>
#include <string>
#include <vector>

#include "service_log.h"

namespace devservice {

struct ServiceOptions {
    int portBase;            // first of the seven ports; 0 = an ephemeral port for every listener
    std::string country = "US";
    std::string nodesFile;   // empty: the node list compiled into the program
    int deviceLimit = 2;     // devices per account; 0 = unlimited
    std::string catalogueKey;
    size_t maxBodyBytes = 64 * 1024;
    ServiceLog::Verbosity verbosity = ServiceLog::Verbosity::requests;

    ServiceOptions(); // port base and catalogue key from the build settings
};

struct ParsedCommandLine {
    ServiceOptions options;
    bool showHelp = false;
    std::string error; // non-empty: the command line is wrong
};

ParsedCommandLine parseCommandLine(const std::vector<std::string> &arguments);
std::string usageText();

} // namespace devservice
