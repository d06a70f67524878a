// TIFF image reader: the tags of the first image file directory, in either
// byte order.
//
// Header, 8 bytes: 0 2 "II" (little-endian) or "MM" (big-endian)
//                  2 2 42    4 4 offset of the first directory
// Directory:       0 2 entry count, then 12-byte entries:
//                  0 2 tag   2 2 type   4 4 count   8 4 value
// A value is used only when its count is at most 1: type 1 the first byte
// of the field, type 3 its first 16 bits, type 4 all 32; else 0.
#include <cstdio>
#include <cstring>

#include "base/bytes.h"
#include "readers/image.h"
#include "readers/readers.h"

namespace {

enum {
    HDR_LEN = 8,
    HDR_MAGIC = 2,
    HDR_IFD = 4,
    TIFF_MAGIC = 42,
    ENTRY_LEN = 12,
    E_TAG = 0,
    E_TYPE = 2,
    E_COUNT = 4,
    E_VALUE = 8,
    TYPE_BYTE = 1,
    TYPE_SHORT = 3,
    TYPE_LONG = 4,
    TAG_WIDTH = 256,
    TAG_LENGTH = 257,
    TAG_BITS = 258,
    TAG_PHOTOMETRIC = 262,
    TAG_SAMPLES = 277,
    TAG_GREY_UNIT = 290,
    TAG_GREY_CURVE = 291,
    PHOTOMETRIC_BLACK_IS_ZERO = 1,  // 0 and 1: bilevel or grey
};

struct tiff_order {
    bool big;
    uint16_t u16(const uint8_t* p) const { return big ? get16be(p) : get16le(p); }
    uint32_t u32(const uint8_t* p) const { return big ? get32be(p) : get32le(p); }
};

uint32_t entry_value(const tiff_order& o, const uint8_t* e) {
    if (o.u32(e + E_COUNT) > 1) return 0;
    switch (o.u16(e + E_TYPE)) {
    case TYPE_BYTE: return e[E_VALUE];
    case TYPE_SHORT: return o.u16(e + E_VALUE);
    case TYPE_LONG: return o.u32(e + E_VALUE);
    default: return 0;
    }
}

}  // namespace

int tif_describe(const byte_source& s, char* out, size_t cap) {
    uint8_t h[HDR_LEN];
    if (!src_read_all(s, 0, h, HDR_LEN)) return READ_CORRUPTED;
    tiff_order o;
    if (h[0] == 'I' && h[1] == 'I')
        o.big = false;
    else if (h[0] == 'M' && h[1] == 'M')
        o.big = true;
    else
        return READ_CORRUPTED;
    if (o.u16(h + HDR_MAGIC) != TIFF_MAGIC) return READ_CORRUPTED;
    uint64_t pos = o.u32(h + HDR_IFD);
    uint8_t e[ENTRY_LEN];
    if (!src_read_all(s, pos, e, 2)) return READ_CORRUPTED;
    unsigned count = o.u16(e);
    pos += 2;
    uint32_t width = 0, height = 0, bits = 0, samples = 0;
    bool mono = false;
    for (unsigned i = 0; i < count; i++, pos += ENTRY_LEN) {
        if (!src_read_all(s, pos, e, ENTRY_LEN)) return READ_CORRUPTED;
        uint32_t v = entry_value(o, e);
        switch (o.u16(e + E_TAG)) {
        case TAG_WIDTH: width = v; break;
        case TAG_LENGTH: height = v; break;
        case TAG_BITS: bits = v; break;
        case TAG_SAMPLES: samples = v; break;
        case TAG_PHOTOMETRIC:
            if (v <= PHOTOMETRIC_BLACK_IS_ZERO) mono = true;
            break;
        case TAG_GREY_UNIT:
        case TAG_GREY_CURVE: mono = true; break;
        default: break;
        }
    }
    uint64_t depth = uint64_t(bits) * samples;
    int n = std::snprintf(out, cap, "%lux%lu", static_cast<unsigned long>(width), static_cast<unsigned long>(height));
    if (depth > 0 && n > 0 && size_t(n) < cap) {
        out[n++] = 'x';
        image_colours(depth > 0xFFFF ? 0xFFFF : unsigned(depth), out + n, cap - size_t(n));
    }
    if (mono) {
        size_t k = strnlen(out, cap);
        std::snprintf(out + k, cap - k, ", monochrome");
    }
    return READ_DONE;
}

int tifadd(const char* mask, const char* name, int setting) {
    return image_add(mask, name, "tifadd", tif_describe, " is corrupted or not a TIF image\n");
}
