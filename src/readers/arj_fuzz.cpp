// Fuzz target of the ARJ reader; the first byte picks the setting and
// whether the input is searched as a self-extracting file.
#include <cstddef>
#include <cstdint>

#include "readers/fuzz_catalogue.h"
#include "readers/parsers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int sfx = data[0] & 2 ? 1 : 0;
    member_run r = fuzz_start("arjadd", sfx ? "EXE" : "ARJ", data[0] & 1 ? 2 : 1);
    arj_scan(memory_source(data + 1, size - 1), r, sfx);
    return 0;
}
