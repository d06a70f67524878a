// Fuzz target of the CD-image member lister; the first byte picks the setting.
#include <cstddef>
#include <cstdint>

#include "readers/fuzz_catalogue.h"
#include "readers/libarc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    member_run r = fuzz_start("isoadd", "ISO", data[0] & 1 ? 2 : 1);
    iso_scan(memory_source(data + 1, size - 1), r);
    return 0;
}
