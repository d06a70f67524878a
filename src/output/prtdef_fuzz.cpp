// Arbitrary bytes as a printer definition file and as one value line; the
// messages go to a virtual console.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/settings.h"
#include "output/prtdef.h"
#include "platform/vconsole.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        settings_defaults(false);
        vcon_attach(25, 80);
        ready = true;
    }
    std::string line(reinterpret_cast<const char*>(data), size);
    line = line.c_str();  // a value line ends at its first NUL
    uint8_t out[PD_STRING_MAX];
    int len = 0;
    size_t bad = 0;
    int r = parse_value(line.c_str(), out, PD_STRING_MAX, &len, &bad);
    if (len < 0 || len > PD_STRING_MAX) std::abort();
    if (r == PV_INVALID && bad >= line.size()) std::abort();
    parse_printer_definition(reinterpret_cast<const char*>(data), size);
    return 0;
}
