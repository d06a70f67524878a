// Arbitrary bytes as a comment-import text file: every line read and every
// field cut from it stays inside its buffer. The first two bytes pick the
// line capacity and the field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "comments/comments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    int capacity = 2 + data[0] % IMPORT_LINE_CAP;
    int start = data[1] % 64, end = start + data[2] % 64, max = data[2] % 40;
    static text_file f;
    text_open_bytes(&f, data + 3, size - 3);
    char line[IMPORT_LINE_CAP + 1];
    char field[64];
    for (int strip = 0; strip < 2; strip++) {
        while (read_text_line(line, capacity, &f, strip)) {
            if (std::strlen(line) >= size_t(capacity)) std::abort();
            int n = take_field(field, line, start, end, max);
            if (n < 0 || n > max || std::strlen(field) != size_t(n)) std::abort();
        }
        if (text_rewind(&f) != 0) break;
    }
    return 0;
}
