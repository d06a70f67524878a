// HYPER archive reader: member headers one after another, each followed by
// its name and its compressed data; the archive simply ends with the file.
//
// Member header, 22 bytes:
//    1  2  "HP" (packed) or "ST" (stored)
//    4  4  compressed size       8  4  uncompressed size
//   12  2  DOS time             14  2  DOS date
//   21  1  name length, name at 22 (may carry a path with backslashes)
// Next header = start + 22 + name length + compressed size.
#include "readers/hyp.h"

#include "catalogue/catalogue.h"
#include "base/bytes.h"
#include "readers/archive.h"
#include "readers/readers.h"

namespace {

enum {
    HDR_LEN = 22,
    HDR_KIND = 1,
    HDR_PACKED = 4,
    HDR_SIZE = 8,
    HDR_TIME = 12,
    HDR_DATE = 14,
    HDR_NAME_LEN = 21,
};

}  // namespace

int hyp_scan(const byte_source& s, const member_run& r) {
    uint64_t pos = 0;
    char name[256];
    for (;;) {
        uint8_t h[HDR_LEN];
        int64_t got = src_read(s, pos, h, HDR_LEN);
        if (got == 0 && pos == s.size) return READ_DONE;
        if (got != HDR_LEN) return READ_CORRUPTED;
        bool packed = h[HDR_KIND] == 'H' && h[HDR_KIND + 1] == 'P';
        bool stored = h[HDR_KIND] == 'S' && h[HDR_KIND + 1] == 'T';
        if (!packed && !stored) return READ_CORRUPTED;
        size_t len = h[HDR_NAME_LEN];
        if (!src_read_all(s, pos + HDR_LEN, name, len)) return READ_CORRUPTED;
        uint64_t next = pos + HDR_LEN + len + get32le(h + HDR_PACKED);
        // The member's data must be in the file (the seek to the next header).
        if (next > s.size) return READ_CORRUPTED;

        file_rec* m = member_new(r, name, len, MEMBER_UPPER, get16le(h + HDR_DATE), get16le(h + HDR_TIME),
                                 get32le(h + HDR_SIZE));
        if (member_full()) return READ_STOPPED;
        if (m && attach_long_name(m, name, len, 0)) return member_out_of_memory(r);
        if (m && member_commit()) return READ_STOPPED;
        pos = next;
    }
}

// ---- Entry point ---------------------------------------------------------------------

int hypadd(const char* mask, const char* name, int setting) {
    return archive_add(mask, name, setting, "hypadd", hyp_scan, " is corrupted or not a HYPER archive\n");
}
