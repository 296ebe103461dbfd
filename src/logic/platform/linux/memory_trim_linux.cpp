#include "logic/platform/memory_trim.h"

#include <elf.h>
#include <link.h>
#include <malloc.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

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

// Whether the loaded object `info` was relocated in place: text relocations make its
// read-only segments written pages of this process, which dropping would lose.
bool hasTextRelocations(const dl_phdr_info *info)
{
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_DYNAMIC)
            continue;
        for (auto *entry = reinterpret_cast<const ElfW(Dyn) *>(info->dlpi_addr + segment.p_vaddr); entry->d_tag != DT_NULL;
             ++entry) {
            if (entry->d_tag == DT_TEXTREL || (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL)))
                return true;
        }
    }
    return false;
}

// Takes the pages of `info`'s segments that are neither writable nor written (code,
// constants) out of this process's resident set. They stay in the page cache, shared
// with any other process that maps the same library, and come back on the next touch;
// paging out cannot take them while another process maps them. Runs with the dynamic
// loader's lock held (dl_iterate_phdr), so no library is loaded or unloaded meanwhile.
int dropReadOnlySegments(dl_phdr_info *info, size_t, void *)
{
    const auto kernelObject = static_cast<ElfW(Addr)>(getauxval(AT_SYSINFO_EHDR)); // no file behind it
    const auto page = static_cast<ElfW(Addr)>(sysconf(_SC_PAGESIZE));
    if (hasTextRelocations(info))
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W))
            continue;
        const ElfW(Addr) from = info->dlpi_addr + segment.p_vaddr;
        const ElfW(Addr) to = from + segment.p_memsz;
        if (kernelObject >= (from & ~(page - 1)) && kernelObject < to)
            return 0;
        // Whole pages of the segment only: a page it shares with a neighbour stays.
        const ElfW(Addr) first = (from + page - 1) & ~(page - 1);
        const ElfW(Addr) last = to & ~(page - 1);
        if (last > first)
            madvise(reinterpret_cast<void *>(first), last - first, MADV_DONTNEED);
    }
    return 0;
}

} // namespace

// glibc keeps freed heap pages for later allocations: every whole free page goes
// back, in every arena.
void MemoryTrim::returnFreedMemory() { malloc_trim(0); }

void MemoryTrim::trimWorkingSet()
{
    dl_iterate_phdr(dropReadOnlySegments, nullptr);
    pageOutFileMappings();
}
