// Fuzz target of the image header readers; the first byte picks the format.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "readers/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const image_describe_fn formats[] = {bmp_describe, gif_describe, jpg_describe, pcx_describe,
                                                tif_describe};
    if (size < 1) return 0;
    char out[1024];
    int rc = formats[data[0] % 5](memory_source(data + 1, size - 1), out, sizeof out);
    // A description is always a terminated text that fits.
    if (rc == READ_DONE && strnlen(out, sizeof out) == sizeof out) __builtin_trap();
    return 0;
}
