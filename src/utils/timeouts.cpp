#include "utils/timeouts.h"

Timeouts &Timeouts::current()
{
    static Timeouts instance;
    return instance;
}
