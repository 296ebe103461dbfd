#include "logic/platform/memory_trim.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstring>

namespace {

// Asks the kernel to reclaim the process's resident pages of files it maps: clean
// pages, read back if touched again (pages another process maps too stay). What
// Windows does when a working set is emptied. Kernels before 5.4 refuse: then nothing
// changes.
void pageOutFileMappings()
{
#ifdef MADV_PAGEOUT
    FILE *maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return;
    char line[4096];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long start = 0, end = 0, inode = 0;
        char perms[8] = {};
        int path = 0;
        if (std::sscanf(line, "%lx-%lx %7s %*s %*s %lu %n", &start, &end, perms, &inode, &path) < 4)
            continue;
        // Files only (inode set), not shared writable ones; never the program's own stack.
        if (inode == 0 || perms[3] == 's' || std::strstr(line + path, "[stack]"))
            continue;
        madvise(reinterpret_cast<void *>(start), end - start, MADV_PAGEOUT);
    }
    std::fclose(maps);
#endif
}

} // namespace

// glibc keeps freed heap pages for later allocations: every whole free page goes
// back, in every arena.
void MemoryTrim::returnFreedMemory() { malloc_trim(0); }

void MemoryTrim::trimWorkingSet() { pageOutFileMappings(); }
