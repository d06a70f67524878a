// Fuzz target of the ZIP reader on a self-extracting EXE: the extension
// does not begin with "Z", so the end records are searched for behind a
// program part and a file without them is simply no ZIP. The first byte
// picks the setting.
#include <cstddef>
#include <cstdint>

#include "readers/fuzz_catalogue.h"
#include "readers/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    member_run r = fuzz_start("zipadd", "EXE", data[0] & 1 ? 2 : 1);
    byte_source src = memory_source(data + 1, size - 1);
    // Spanned sets are zip_fuzz's: here the other disk is never there.
    zip_scan(&src, r, 0, nullptr, nullptr);
    return 0;
}
