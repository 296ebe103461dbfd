#include "logic/platform/memory_trim.h"

#include <windows.h>

// The heap's free blocks are coalesced, then the working set is emptied: pages come
// back from the standby list if touched again.
void MemoryTrim::returnFreedMemory()
{
    HeapCompact(GetProcessHeap(), 0);
    SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
}
