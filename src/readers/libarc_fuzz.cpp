// Fuzz target of the libarchive reader and the header checks around it;
// the first byte picks the extension (whether a compressed file may hold a
// single file) and the setting.
#include <cstddef>
#include <cstdint>

#include "platform/term.h"
#include "readers/fuzz_catalogue.h"
#include "readers/libarc.h"

// libarchive asks for absurd sizes on some damaged headers and copes when
// malloc says no, as it does outside the sanitizer.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // A long decompression polls the keyboard: no terminal to read here.
    static const bool quiet = (con_choose(&headless_console()), true);
    (void)quiet;
    static const char* const exts[] = {"7Z", "RAR", "TGZ", "GZ", "XZ", "CAB", "CPI", "XAR"};
    const char* ext = exts[data[0] & 7];
    member_run r = fuzz_start("libarcadd", ext, data[0] & 8 ? 2 : 1);
    libarc_scan(memory_source(data + 1, size - 1), r, ext);
    return 0;
}
