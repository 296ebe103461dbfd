#pragma once

namespace win32 {

// Coalesces the process heap's free blocks and empties the working set: pages come
// back from the standby list when touched again.
void returnFreedMemory();

} // namespace win32
