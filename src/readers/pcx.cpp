// PCX image reader: the 128-byte header.
//
//    0  1  0Ah
//    3  1  bits per pixel per plane
//    4  2  Xmin    6 2 Ymin    8 2 Xmax    10 2 Ymax
//   16 48  16-entry palette (red, green, blue)
//   65  1  number of colour planes
//   68  2  palette type (2 = grey scale)
// Width = Xmax - Xmin + 1, height = Ymax - Ymin + 1; bits = bits per pixel
// x planes (bits per pixel alone when planes is 0); colours = 2^bits.
// A 256-colour image keeps its palette at the end of the file instead:
// 0Ch, then 256 entries (red, green, blue).
#include <cstdio>

#include "base/bytes.h"
#include "readers/image.h"
#include "readers/readers.h"

namespace {

enum {
    HDR_LEN = 128,
    HDR_MAKER = 0x0A,
    HDR_BITS = 3,
    HDR_XMIN = 4,
    HDR_YMIN = 6,
    HDR_XMAX = 8,
    HDR_YMAX = 10,
    HDR_PALETTE = 16,
    PALETTE_ENTRIES = 16,
    HDR_PLANES = 65,
    HDR_PALETTE_TYPE = 68,
    PALETTE_GREY = 2,
    VGA_MARKER = 0x0C,
    VGA_ENTRIES = 256,
    VGA_LEN = 1 + 3 * VGA_ENTRIES,
};

bool all_grey(const uint8_t* p, unsigned n) {
    for (unsigned i = 0; i < n; i++, p += 3)
        if (p[0] != p[1] || p[0] != p[2]) return false;
    return true;
}

}  // namespace

int pcx_describe(const byte_source& s, char* out, size_t cap) {
    uint8_t h[HDR_LEN];
    if (!src_read_all(s, 0, h, HDR_LEN) || h[0] != HDR_MAKER) return READ_CORRUPTED;
    int xmin = get16le(h + HDR_XMIN), ymin = get16le(h + HDR_YMIN);
    int xmax = get16le(h + HDR_XMAX), ymax = get16le(h + HDR_YMAX);
    // A window that ends before it begins is no image.
    if (xmax < xmin || ymax < ymin) return READ_CORRUPTED;
    unsigned planes = h[HDR_PLANES];
    unsigned bits = planes ? h[HDR_BITS] * planes : h[HDR_BITS];
    char colours[32];
    image_colours(bits, colours, sizeof colours);
    const char* remark = "";
    if (get16le(h + HDR_PALETTE_TYPE) == PALETTE_GREY) {
        remark = ", grayscale";
    } else if (bits <= 8) {
        // Deeper images are true colour: they have no palette, and their
        // header palette is left zero, which would read as grey.
        unsigned n = bits < 4 ? 1u << bits : unsigned(PALETTE_ENTRIES);
        const uint8_t* palette = h + HDR_PALETTE;
        // The header palette of a 256-colour image is often left zero,
        // which would make every such image read as grey.
        uint8_t vga[VGA_LEN];
        if (bits == 8 && s.size >= HDR_LEN + VGA_LEN && src_read_all(s, s.size - VGA_LEN, vga, VGA_LEN) &&
            vga[0] == VGA_MARKER) {
            palette = vga + 1;
            n = VGA_ENTRIES;
        }
        if (all_grey(palette, n)) remark = ", monochrome";
    }
    std::snprintf(out, cap, "%dx%dx%s%s", xmax - xmin + 1, ymax - ymin + 1, colours, remark);
    return READ_DONE;
}

int pcxadd(const char* mask, const char* name, int setting) {
    return image_add(mask, name, "pcxadd", pcx_describe, " is corrupted or not a PCX image\n");
}
