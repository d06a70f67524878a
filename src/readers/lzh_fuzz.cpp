// Fuzz target of the LZH reader; bit 0 of the first byte reads the rest as
// a self-extracting file.
#include <cstddef>
#include <cstdint>

#include "readers/fuzz_catalogue.h"
#include "readers/lzh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int exe = data[0] & 1;
    member_run r = fuzz_start("lzhadd", exe ? "EXE" : "LZH", 1);
    int why;
    lzh_scan(memory_source(data + 1, size - 1), r, exe, &why);
    return 0;
}
