/*
 * Completes at once, so a caller awaiting it goes straight on.
 */
#include "service/user_controller.h"

QCoro::Task<void> UserController::init() { co_return; }
