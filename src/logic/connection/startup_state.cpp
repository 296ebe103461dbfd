/*
 * Turns the flag on for good and emits readyChanged once.
 */
#include "logic/connection/startup_state.h"

void StartupState::setReady()
{
    if (_ready)
        return;
    _ready = true;
    Q_EMIT readyChanged();
}
