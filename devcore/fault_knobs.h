#pragma once

#include <string>

// Faults the tests ask for through the environment. Read afresh at each start (and
// at each changeConfigOptions for rejectOptions), so one test process can vary them.
struct FaultKnobs {
    std::string startError;    // ORVANE_DEVCORE_START_ERROR: startWithContent answers this text
    int startDelayMs = 0;      // ORVANE_DEVCORE_START_DELAY_MS: startWithContent blocks this long first
    bool noStarted = false;    // ORVANE_DEVCORE_NO_STARTED=1: the "Started" status is never posted
    int selectRefusals = 0;    // ORVANE_DEVCORE_SELECT_REFUSALS: that many selector switches answer 503
    int delaySlowMs = 0;       // ORVANE_DEVCORE_DELAY_SLOW_MS: delay answers come this much later
    bool rejectOptions = false; // ORVANE_DEVCORE_REJECT_OPTIONS=1: changeConfigOptions objects
    std::string stopError;     // ORVANE_DEVCORE_STOP_ERROR: stop answers this text and keeps running
    int stopDelayMs = 0;       // ORVANE_DEVCORE_STOP_DELAY_MS: stop blocks this long first
    int handshakeTimeoutMs = 0; // ORVANE_DEVCORE_HANDSHAKE_TIMEOUT_MS: the local proxy's wait for a
                                // connection's first bytes (0: its 10 s)
    // ORVANE_DEVCORE_HOLD_FILE=path: startWithContent and stop (when running) first create
    // this file and block until it is removed, 30 s at most; then the delays above.
    std::string holdFile;
    std::string stopHoldFile;  // ORVANE_DEVCORE_STOP_HOLD_FILE: stop blocks while this file exists

    static FaultKnobs fromEnvironment();
    // Blocks as holdFile asks; returns at once without one.
    void holdWhileFileExists() const;
};
