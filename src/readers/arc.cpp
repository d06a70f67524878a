// ARC-family reader (ARC, ARK, PAK, PKA, SDN): walks the member headers,
// skipping the compressed data, then the comments after the end marker.
//
// Each member: 1A, header type, then the header:
//   0 13  name, NUL-terminated (stored case kept)
//  13  4  compressed size (data follows the header)
//  17  2  DOS date      19  2  DOS time      21  2  CRC
//  23  4  uncompressed size (not in type-1 headers, 23 bytes long)
// Type 0 ends the archive; 80h and above are not ARC.
// After the end marker, either PAK extended records (8 bytes each):
//   0 FE   1 type (0 end, 1 comment)   2 2 file number (0 = archive)   4 4 length
// or 32-byte comment blocks with a signature block "PK" AA 55 (4 4 a
// file position): an archive comment block right before it when that
// position is just past it, then one block per member after it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "base/bytes.h"
#include "readers/archive.h"
#include "readers/parsers.h"
#include "readers/readers.h"

namespace {

enum {
    ARC_MARK = 0x1A,
    ARC_NAME = 0,
    ARC_NAME_LEN = 13,
    ARC_CSIZE = 13,
    ARC_DATE = 17,
    ARC_TIME = 19,
    ARC_USIZE = 23,
    ARC_OLD_LEN = 23,  // type 1
    ARC_LEN = 27,
    ARC_BAD_TYPE = 0x80,
    PAK_MARK = 0xFE,
    PAK_LEN = 8,
    PAK_TYPE = 1,
    PAK_FILE = 2,
    PAK_LENGTH = 4,
    PAK_END = 0,
    PAK_COMMENT = 1,
    BLOCK = 32,
    BLOCK_POS = 4,
    COMMENT_MAX = 1023,
};

const char ARC_CORRUPT[] = " is corrupted or not an ARC archive\n";

bool is_signature_block(const uint8_t* b) {
    return b[0] == 'P' && b[1] == 'K' && b[2] == 0xAA && b[3] == 0x55;
}

int attach(const member_run& r, char* text, size_t n, uint32_t index) {
    return attach_comment(text, n, &cat.file[index]) ? member_out_of_memory(r) : READ_DONE;
}

int pak_comments(const byte_source& s, const member_run& r, uint64_t q) {
    char* buf = prog.work_buffer;
    for (;;) {
        uint8_t rec[PAK_LEN];
        if (!src_read_all(s, q, rec, PAK_LEN) || rec[0] != PAK_MARK || rec[PAK_TYPE] == PAK_END)
            return READ_DONE;
        uint32_t len = get32le(rec + PAK_LENGTH);
        uint32_t target = uint32_t(r.archive) + get16le(rec + PAK_FILE);
        q += PAK_LEN;
        if (rec[PAK_TYPE] == PAK_COMMENT) {
            size_t n = std::min<size_t>(len, COMMENT_MAX);
            if (!src_read_all(s, q, buf, n)) return READ_CORRUPTED;
            // Only the archive and the members recorded for it take comments.
            if (target < cat.nf) {
                int rc = attach(r, buf, n, target);
                if (rc) return rc;
            }
        }
        q += len;
    }
}

int block_comments(const byte_source& s, const member_run& r, uint64_t e) {
    uint8_t b[BLOCK];
    uint64_t sig = e;
    for (;; sig += BLOCK) {
        if (!src_read_all(s, sig, b, BLOCK)) return READ_DONE;
        if (is_signature_block(b)) break;
    }
    char* buf = prog.work_buffer;
    if (sig > e && get32le(b + BLOCK_POS) == e + BLOCK) {
        src_read_all(s, e, buf, BLOCK);
        int rc = attach(r, buf, BLOCK, r.archive);
        if (rc) return rc;
    }
    uint64_t q = sig + BLOCK;
    for (uint32_t i = uint32_t(r.archive) + 1; i < cat.nf; i++, q += BLOCK) {
        if (!src_read_all(s, q, buf, BLOCK) || is_signature_block(reinterpret_cast<uint8_t*>(buf)))
            break;
        int rc = attach(r, buf, BLOCK, i);
        if (rc) return rc;
    }
    return READ_DONE;
}

}  // namespace

int arc_scan(const byte_source& s, const member_run& r) {
    uint64_t pos = 0;
    for (;;) {
        uint8_t mark[2];
        if (!src_read_all(s, pos, mark, 2) || mark[0] != ARC_MARK || mark[1] >= ARC_BAD_TYPE)
            return READ_CORRUPTED;
        pos += 2;
        if (mark[1] == 0) {
            if (!r.comments) return READ_DONE;
            uint8_t first;
            if (!src_read_all(s, pos, &first, 1)) return READ_DONE;
            return first == PAK_MARK ? pak_comments(s, r, pos) : block_comments(s, r, pos);
        }
        uint8_t h[ARC_LEN];
        size_t len = mark[1] == 1 ? ARC_OLD_LEN : ARC_LEN;
        if (!src_read_all(s, pos, h, len)) return READ_CORRUPTED;
        uint32_t csize = get32le(h + ARC_CSIZE);
        uint32_t usize = mark[1] == 1 ? csize : get32le(h + ARC_USIZE);
        pos += len;
        // A member whose data runs past the end is kept (its header is
        // whole); the next header's read then finds the damage.
        if (r.setting == 1) {
            file_rec* m = member_new(r, reinterpret_cast<const char*>(h + ARC_NAME), ARC_NAME_LEN,
                                     MEMBER_KEEP_CASE, get16le(h + ARC_DATE), get16le(h + ARC_TIME), usize);
            if (member_full()) return READ_STOPPED;
            if (m && member_commit()) return READ_STOPPED;
        }
        if (member_memory_low()) return READ_STOPPED;
        pos += csize;
    }
}

int arcadd(const char* mask, const char* name, int setting) {
    return archive_add(mask, name, setting, "arcadd", arc_scan, ARC_CORRUPT);
}
