#pragma once

// Registers the node catalogue's views of the backend client and the account
// controller (CatalogueBackend, UserSource) in ServiceRegistry, each only when none is
// registered yet, so a test's fakes stay in place. Called by ProxyNodeController.
namespace CatalogueWiring {
void installDefaults();
}
