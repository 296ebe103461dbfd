/*
 * Reads the test faults from environment variables into a plain struct and provides the wait on a
 * marker file. An unset variable and an empty one mean the same: the fault is off. Callers take a
 * fresh snapshot with fromEnvironment() and then call holdWhileFileExists() on it.
 */
#include "fault_knobs.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::string text(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// Anything that is not a positive number becomes 0. std::stoi reads leading digits, so "250ms"
// gives 250, while "-5", "abc" and an out-of-range value give 0.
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
    knobs.holdFile = text("ORVANE_DEVCORE_HOLD_FILE");
    knobs.handshakeTimeoutMs = number("ORVANE_DEVCORE_HANDSHAKE_TIMEOUT_MS");
    knobs.stopHoldFile = text("ORVANE_DEVCORE_STOP_HOLD_FILE");
    return knobs;
}

void FaultKnobs::holdWhileFileExists() const
{
    if (holdFile.empty())
        return;
    // Creating the file tells the test that this point has been reached; the test lets go by
    // removing it. If it could not be created and does not exist, the loop below returns on its
    // first check.
    if (std::FILE *marker = std::fopen(holdFile.c_str(), "w"))
        std::fclose(marker);
    // The steady clock keeps the 30 s limit independent of changes to the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        std::FILE *marker = std::fopen(holdFile.c_str(), "r");
        if (!marker)
            return;
        std::fclose(marker);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
