/*
 * Hands out the Timeouts object by reference, looked up in the service registry.
 */
#include "utils/timeouts.h"

#include "utils/service_registry.h"

Timeouts &Timeouts::current() { return ServiceRegistry::instance<Timeouts>(); }
