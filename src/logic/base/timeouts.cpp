/*
 * Gives the registry's Timeouts, made with the defaults when none exists.
 */
#include "logic/base/timeouts.h"

#include "logic/base/service_registry.h"

Timeouts &Timeouts::current() { return ServiceRegistry::instance<Timeouts>(); }
