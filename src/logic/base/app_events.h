#pragma once

#include "logic/base/event_bus.h"
#include "logic/base/service_registry.h"

// The app's event bus, for code that has no GlobalService at hand (the backend client,
// the core service). Registered first at start-up; until then, and in a test that
// registers none, an event has no listener and goes nowhere.
namespace AppEvents {

inline EventBus *bus() { return ServiceRegistry::find<EventBus>(); }

template <class E>
void publish(E event)
{
    if (EventBus *events = bus())
        events->publish(std::move(event));
}

} // namespace AppEvents
