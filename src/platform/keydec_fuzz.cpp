// Key decoding must consume every byte stream without reading past it.
#include "platform/keydec.h"

#include <cstddef>
#include <cstdint>

// Decodes the input piece by piece with final set, then measures the whole input as a sequence
// tail for both values of final.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    while (at < size) {
        key_decoded d{};
        int r = key_decode(data + at, size - at, 1, &d);
        // With final set, waiting is no valid answer, and zero bytes used would stall this loop.
        if (r == KD_NEED_MORE || d.used <= 0 || (size_t)d.used > size - at) __builtin_trap();
        at += (size_t)d.used;
    }
    for (int final = 0; final < 2; final++) {
        int t = key_sequence_tail(data, size, final);
        if (t < -1 || t > (int)size || (final && t < 0)) __builtin_trap();
    }
    return 0;
}
