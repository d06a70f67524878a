// BMP image reader: dimensions and colour count from the file header and
// the information header that follows it.
//
//    0  2  "BM"
//   14  4  size of the information header: below 12 rejected, 12-15 OS/2,
//          16 or more Windows 3 and later
//   OS/2:      18 2 width    20 2 height    24 2 bits per pixel
//   Windows 3: 18 4 width (low 16 bits shown)
//              22 4 height (signed: negative for a top-down image; the
//                   low 16 bits of its magnitude shown)
//              28 2 bits per pixel
// Colours = 2 to the power of the bits per pixel.
#include <cstdio>
#include <cstdlib>

#include "base/bytes.h"
#include "readers/image.h"
#include "readers/readers.h"

namespace {

enum {
    BMP_READ = 54,
    INFO_SIZE = 14,
    INFO_MIN = 12,
    INFO_WIN3 = 16,
    OS2_WIDTH = 18,
    OS2_HEIGHT = 20,
    OS2_BITS = 24,
    OS2_END = 26,      // a complete OS/2 header
    WIN_WIDTH = 18,
    WIN_HEIGHT = 22,
    WIN_BITS = 28,
};

}  // namespace

int bmp_describe(const byte_source& s, char* out, size_t cap) {
    uint8_t h[BMP_READ];
    int64_t got = src_read(s, 0, h, BMP_READ);
    // A tiny OS/2 image can end before byte 54: what matters is that its
    // whole header is there.
    if (got < OS2_END || h[0] != 'B' || h[1] != 'M') return READ_CORRUPTED;
    uint32_t info = get32le(h + INFO_SIZE);
    if (info < INFO_MIN) return READ_CORRUPTED;
    unsigned width, height, bits;
    if (info < INFO_WIN3) {
        width = get16le(h + OS2_WIDTH);
        height = get16le(h + OS2_HEIGHT);
        bits = get16le(h + OS2_BITS);
    } else {
        if (got < BMP_READ && got < INFO_SIZE + int64_t(info)) return READ_CORRUPTED;
        width = get16le(h + WIN_WIDTH);
        int64_t hh = int32_t(get32le(h + WIN_HEIGHT));
        height = unsigned(hh < 0 ? -hh : hh) & 0xFFFF;
        bits = get16le(h + WIN_BITS);
    }
    char colours[32];
    image_colours(bits, colours, sizeof colours);
    std::snprintf(out, cap, "%ux%ux%s", width, height, colours);
    return READ_DONE;
}

int bmpadd(const char* mask, const char* name, int setting) {
    return image_add(mask, name, "bmpadd", bmp_describe, " is corrupted or not a WIN-3 or OS/2 BMP image\n");
}
