// Arbitrary bytes as a description file: every line the parser returns
// must lie inside the buffer, and the position must move on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "indexing/descript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t max_len = data[0];
    const uint8_t* buf = data + 1;
    size_t n = size - 1;
    int64_t pos = 0;
    desc_line line;
    for (;;) {
        int64_t before = pos;
        if (!desc_next_line(buf, n, &pos, max_len, &line)) break;
        const uint8_t* t = reinterpret_cast<const uint8_t*>(line.text);
        if (t < buf || t + line.text_len > buf + n || line.text_len > max_len) std::abort();
        if (pos < 0) break;
        if (pos <= before || size_t(pos) > n) std::abort();
    }
    return 0;
}
