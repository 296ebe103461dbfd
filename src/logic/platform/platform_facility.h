#pragma once

#include "logic/base/service_registry.h"

// The one way the program reaches a platform facility that serves the whole run (the
// secret store, Sign in with Apple, the in-app review prompt): the one registered in the service registry (start-up's, or a test world's stand-in),
// else the platform's own, T::platformDefault(). Facilities made per owner (the system
// proxy, connectivity, dark mode) come from T::create and are handed to their owner.
template <class T>
T *platformFacility()
{
    if (T *registered = ServiceRegistry::find<T>())
        return registered;
    return T::platformDefault();
}
