// Large-page hint for big arrays.
#include "platform/bigmem.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace {
// Below this the hint gains nothing worth a system call.
const size_t LARGE_MIN = size_t(8) << 20;
}

void mem_hint_large(void* p, size_t bytes) {
#ifdef MADV_HUGEPAGE
    if (!p || bytes < LARGE_MIN) return;
    long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) return;
    // Only the whole pages inside the array.
    uintptr_t lo = (uintptr_t(p) + uintptr_t(page) - 1) & ~(uintptr_t(page) - 1);
    uintptr_t hi = (uintptr_t(p) + bytes) & ~(uintptr_t(page) - 1);
    if (hi > lo) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}
