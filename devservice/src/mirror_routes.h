#pragma once

#include <string>

#include "catalogue.h"
#include "route_table.h"

namespace devservice {

// The two catalogue mirrors: both publish the encrypted envelope {"encrypted", "iv"},
// sealed afresh for every request. The first serves "/server2.json" as JSON, the
// second its root as plain text (a bare object store's way).
void addFirstMirrorRoutes(RouteTable &table, const Catalogue &catalogue, const std::string &keyText);
void addSecondMirrorRoutes(RouteTable &table, const Catalogue &catalogue, const std::string &keyText);

} // namespace devservice
