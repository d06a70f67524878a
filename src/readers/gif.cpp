// GIF image reader: the first image's size and the colour table in force
// for it (its local table, else the global one).
//
// Header, 13 bytes:   0 3 "GIF"   10 1 flags: bit 7 global colour table,
//                     bits 0-2 n: the table has 2^(n+1) RGB entries
// Then blocks:        21h extension: label byte, sub-blocks (length byte and
//                         data) up to a length of 0
//                     2Ch image descriptor, 9 bytes: 4 2 width, 6 2 height,
//                         8 1 flags (as above, for a local colour table)
#include <cstdio>

#include "base/bytes.h"
#include "readers/image.h"
#include "readers/readers.h"

namespace {

enum {
    HDR_LEN = 13,
    HDR_FLAGS = 10,
    TABLE_PRESENT = 0x80,
    TABLE_BITS = 0x07,
    BLOCK_EXTENSION = 0x21,
    BLOCK_IMAGE = 0x2C,
    DESC_LEN = 9,
    DESC_WIDTH = 4,
    DESC_HEIGHT = 6,
    DESC_FLAGS = 8,
};

// Reads the colour table at *pos: entry count and whether all are grey.
bool read_table(const byte_source& s, uint64_t* pos, uint8_t flags, unsigned* count, bool* grey) {
    unsigned n = 2u << (flags & TABLE_BITS);
    uint8_t t[3 * 256];
    if (!src_read_all(s, *pos, t, 3 * n)) return false;
    *pos += 3 * n;
    *count = n;
    *grey = true;
    for (unsigned i = 0; i < n; i++)
        if (t[3 * i] != t[3 * i + 1] || t[3 * i] != t[3 * i + 2]) *grey = false;
    return true;
}

}  // namespace

int gif_describe(const byte_source& s, char* out, size_t cap) {
    uint8_t h[HDR_LEN];
    if (!src_read_all(s, 0, h, HDR_LEN) || h[0] != 'G' || h[1] != 'I' || h[2] != 'F') return READ_CORRUPTED;
    uint64_t pos = HDR_LEN;
    unsigned count = 0;
    bool grey = false;
    if ((h[HDR_FLAGS] & TABLE_PRESENT) && !read_table(s, &pos, h[HDR_FLAGS], &count, &grey))
        return READ_CORRUPTED;
    for (;;) {
        uint8_t b[DESC_LEN];
        if (!src_read_all(s, pos, b, 1)) return READ_CORRUPTED;
        pos++;
        if (b[0] == BLOCK_EXTENSION) {
            pos++;  // the label
            for (;;) {
                if (!src_read_all(s, pos, b, 1)) return READ_CORRUPTED;
                pos += 1 + b[0];
                if (b[0] == 0) break;
            }
            if (pos > s.size) return READ_CORRUPTED;
        } else if (b[0] == BLOCK_IMAGE) {
            if (!src_read_all(s, pos, b, DESC_LEN)) return READ_CORRUPTED;
            pos += DESC_LEN;
            if ((b[DESC_FLAGS] & TABLE_PRESENT) && !read_table(s, &pos, b[DESC_FLAGS], &count, &grey))
                return READ_CORRUPTED;
            std::snprintf(out, cap, "%ux%ux%u%s", unsigned(get16le(b + DESC_WIDTH)),
                          unsigned(get16le(b + DESC_HEIGHT)), count, grey ? ", monochrome" : "");
            return READ_DONE;
        } else {
            return READ_CORRUPTED;  // the trailer or garbage before any image
        }
    }
}

int gifadd(const char* mask, const char* name, int setting) {
    return image_add(mask, name, "gifadd", gif_describe, " is corrupted or not a GIF image\n");
}
