/*
 * Forwards both memory requests to the Win32 wrappers of the same names.
 */
#include "logic/platform/memory_trim.h"
#include "logic/platform/windows/win32/win32_memory_trim.h"

void MemoryTrim::returnFreedMemory() { win32::returnFreedMemory(); }
void MemoryTrim::trimWorkingSet() { win32::trimWorkingSet(); }
