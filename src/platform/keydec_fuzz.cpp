// Key decoding must consume every byte stream without reading past it.
#include "platform/keydec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    while (at < size) {
        key_decoded d{};
        int r = key_decode(data + at, size - at, 1, &d);
        if (r == KD_NEED_MORE || d.used <= 0 || (size_t)d.used > size - at) __builtin_trap();
        at += (size_t)d.used;
    }
    return 0;
}
