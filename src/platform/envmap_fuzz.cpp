// Arbitrary text as TVNDRIVES and TVNDEVICES: every drive path and device
// target is the text after "L=" or "NAME=" of one item, never across a ';'.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/envmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Environment values end at the first NUL.
    std::string list(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    std::string map[26];
    envmap_drives(list.c_str(), map);
    for (const std::string& m : map)
        if (m.find(';') != std::string::npos || (!m.empty() && list.find(m) == std::string::npos)) std::abort();
    for (const char* dev : {"PRN", "LPT1", "LPT2", "LPT3", "EPT", "NUL"}) {
        std::string t = envmap_device(list.c_str(), dev);
        if (t.find(';') != std::string::npos || (!t.empty() && list.find("=" + t) == std::string::npos))
            std::abort();
    }
    return 0;
}
