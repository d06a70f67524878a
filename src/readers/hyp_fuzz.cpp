// Fuzz target of the HYPER reader.
#include <cstddef>
#include <cstdint>

#include "readers/fuzz_catalogue.h"
#include "readers/hyp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    member_run r = fuzz_start("hypadd", "HYP", 1);
    hyp_scan(memory_source(data, size), r);
    return 0;
}
