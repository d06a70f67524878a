// Fuzz target of the LBR reader.
#include <cstddef>
#include <cstdint>

#include "readers/fuzz_catalogue.h"
#include "readers/lbr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    member_run r = fuzz_start("lbradd", "LBR", 1);
    lbr_scan(memory_source(data, size), r);
    return 0;
}
