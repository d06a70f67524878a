// JPEG image reader: size, precision and components from the baseline
// frame header. Segment lengths and dimensions are big-endian.
//
//   file 0         FFh D8h (start of image)
//   segment + 0    FFh, marker
//   segment + 2    length (16 bits, counts itself, not the marker)
//   FFh C0h only:  + 4 precision   + 5 height (16)   + 7 width (16)
//                  + 9 number of components
// Next segment = segment + 2 + length.
#include <cstdio>

#include "base/bytes.h"
#include "readers/image.h"
#include "readers/readers.h"

namespace {

enum {
    SEG_READ = 10,
    SEG_MARKER = 1,
    SEG_LENGTH = 2,
    SOF_PRECISION = 4,
    SOF_HEIGHT = 5,
    SOF_WIDTH = 7,
    SOF_COMPONENTS = 9,
    MARKER_SOF0 = 0xC0,
    LENGTH_MIN = 2,
};

}  // namespace

int jpg_describe(const byte_source& s, char* out, size_t cap) {
    uint8_t b[SEG_READ];
    if (!src_read_all(s, 0, b, 2) || b[0] != 0xFF || b[1] != 0xD8) return READ_CORRUPTED;
    uint64_t pos = 2;
    for (;;) {
        if (!src_read_all(s, pos, b, SEG_READ) || b[0] != 0xFF) return READ_CORRUPTED;
        if (b[SEG_MARKER] == MARKER_SOF0) {
            unsigned comps = b[SOF_COMPONENTS];
            std::snprintf(out, cap, "%ux%ux%u bits%s", unsigned(get16be(b + SOF_WIDTH)),
                          unsigned(get16be(b + SOF_HEIGHT)), b[SOF_PRECISION] * comps,
                          comps == 1 ? ", monochrome" : "");
            return READ_DONE;
        }
        unsigned len = get16be(b + SEG_LENGTH);
        // The length counts its own two bytes: anything shorter cannot move on.
        if (len < LENGTH_MIN) return READ_CORRUPTED;
        pos += 2 + len;
    }
}

int jpgadd(const char* mask, const char* name, int setting) {
    return image_add(mask, name, "jpgadd", jpg_describe, " is corrupted or not a JPG image\n");
}
