/*
 * Rounds the room inward to page bounds and asks madvise to populate those pages for writing,
 * ignoring its result.
 */
#include "framework/prefault.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

void PrefaultForWriting(void* room, size_t size) {
    constexpr size_t Threshold = size_t{1} << 20;
    if (size < Threshold)
        return;
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(room);
    // Example, with 4 KiB pages: 2 MiB starting at 0x1010 gives 0x2000 to 0x201000.
    const uintptr_t begin = (start + page - 1) & ~(page - 1);
    const uintptr_t end = (start + size) & ~(page - 1);
    if (end > begin)
        (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}
