#include "fault_knobs.h"

#include <cstdlib>
#include <string>

namespace {

std::string text(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

int number(const char *name)
{
    const std::string value = text(name);
    if (value.empty())
        return 0;
    try {
        const int n = std::stoi(value);
        return n > 0 ? n : 0;
    } catch (...) {
        return 0;
    }
}

} // namespace

FaultKnobs FaultKnobs::fromEnvironment()
{
    FaultKnobs knobs;
    knobs.startError = text("ORVANE_DEVCORE_START_ERROR");
    knobs.startDelayMs = number("ORVANE_DEVCORE_START_DELAY_MS");
    knobs.noStarted = text("ORVANE_DEVCORE_NO_STARTED") == "1";
    knobs.selectRefusals = number("ORVANE_DEVCORE_SELECT_REFUSALS");
    knobs.delaySlowMs = number("ORVANE_DEVCORE_DELAY_SLOW_MS");
    knobs.rejectOptions = text("ORVANE_DEVCORE_REJECT_OPTIONS") == "1";
    knobs.stopError = text("ORVANE_DEVCORE_STOP_ERROR");
    knobs.stopDelayMs = number("ORVANE_DEVCORE_STOP_DELAY_MS");
    knobs.stopHoldFile = text("ORVANE_DEVCORE_STOP_HOLD_FILE");
    return knobs;
}
