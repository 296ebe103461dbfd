/*
 * Asks Windows to compact the process heap or empty the working set.
 */
#include "logic/platform/windows/win32/win32_memory_trim.h"

#include "logic/platform/windows/win32/windows_api.h"

namespace win32 {

void returnFreedMemory() { HeapCompact(GetProcessHeap(), 0); }

void trimWorkingSet()
{
    // Passing -1 for both sizes requests the emptying instead of setting limits.
    SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
}

} // namespace win32
