// Large-page hint and populating for big arrays.
#include "platform/bigmem.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace {
// Below this the hint gains nothing worth a system call.
const size_t LARGE_MIN = size_t(8) << 20;
// Below this a few faults cost less than the call.
const size_t POPULATE_MIN = size_t(256) << 10;

uintptr_t page_mask() {
    long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? ~(uintptr_t(page) - 1) : 0;
}
}  // namespace

void mem_hint_large(void* p, size_t bytes) {
#ifdef MADV_HUGEPAGE
    if (!p || bytes < LARGE_MIN) return;
    uintptr_t mask = page_mask();
    if (!mask) return;
    // Only the whole pages inside the array.
    uintptr_t lo = (uintptr_t(p) + ~mask) & mask;
    uintptr_t hi = (uintptr_t(p) + bytes) & mask;
    if (hi > lo) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

void mem_populate(void* p, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    if (!p || bytes < POPULATE_MIN) return;
    uintptr_t mask = page_mask();
    if (!mask) return;
    // Every page the range touches: the pages at its ends belong to the
    // same allocation's mapping, and populating changes no byte. A kernel
    // without the service refuses it (EINVAL); the pages then fault.
    uintptr_t lo = uintptr_t(p) & mask;
    uintptr_t hi = (uintptr_t(p) + bytes + ~mask) & mask;
    madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)bytes;
#endif
}
