// Fuzz target of the ZIP directory reader; the first byte picks the setting.
#include <cstddef>
#include <cstdint>

#include "readers/fuzz_catalogue.h"
#include "readers/zip.h"

namespace {
struct halves {
    const uint8_t* data;
    size_t size;
};
// A spanned directory reads the first half as the previous disk, the
// second as the next.
int change(void* ctx, int which, byte_source* src) {
    halves& h = *static_cast<halves*>(ctx);
    *src = which == ZIP_PREVIOUS_DISK ? memory_source(h.data, h.size / 2)
                                      : memory_source(h.data + h.size / 2, h.size - h.size / 2);
    return 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    member_run r = fuzz_start("zipadd", "ZIP", data[0] & 1 ? 2 : 1);
    halves h{data + 1, size - 1};
    byte_source src = memory_source(h.data, h.size);
    zip_scan(&src, r, 1, change, &h);
    return 0;
}
