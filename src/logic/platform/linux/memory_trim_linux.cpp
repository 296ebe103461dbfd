#include "logic/platform/memory_trim.h"

#include <malloc.h>

// glibc keeps freed heap pages for later allocations; this hands back every whole
// free page, in every arena.
void MemoryTrim::returnFreedMemory() { malloc_trim(0); }
