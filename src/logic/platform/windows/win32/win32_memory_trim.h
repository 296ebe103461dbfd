#pragma once

namespace win32 {

// Coalesces the process heap's free blocks.
void returnFreedMemory();

// Empties the working set: pages come back from the standby list when touched again.
void trimWorkingSet();

} // namespace win32
