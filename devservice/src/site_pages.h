#pragma once

#include "route_table.h"

namespace devservice {

// The service's web pages on the backend's port: the site, the download page, the
// four agreement documents, the store's review link, and the delay-test target
// "/generate_204" (status 204, no body).
void addSitePages(RouteTable &table);
HttpAnswer pageNotFound(int status);

} // namespace devservice
