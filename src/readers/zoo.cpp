// ZOO reader: follows the chain of directory entries from the archive
// header, never touching the member data.
//
// Archive header (34 bytes in old archives, 42 in later ones):
//   0 20  text       20  4  tag FDC4A7DC      24  4  first entry position
//  35  4  archive comment position   39  2  its length
//     (only when the first entry lies after offset 34)
// Directory entry (51 bytes):
//   0  4  tag FDC4A7DC     6  4  next entry     10  4  data position (0 = end)
//  14  2  DOS date        16  2  DOS time       20  4  uncompressed size
//  24  4  compressed size 30  1  deleted        32  4  comment position
//  36  2  comment length  38 13  name, 8.3, NUL-terminated
// Type 2 entries (byte 4) go on with a variable part:
//  51  2  its length       56  1  long name length (its NUL counted)
//  57  1  folder length    58  n  long name, then the folder
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "base/bytes.h"
#include "readers/archive.h"
#include "readers/parsers.h"
#include "readers/readers.h"

namespace {

enum : uint32_t { ZOO_TAG = 0xFDC4A7DCu };
enum {
    ZA_LEN = 43,
    ZA_TAG = 20,
    ZA_FIRST = 24,
    ZA_OLD_LEN = 34,     // old archives end their header here
    ZA_COMMENT = 35,
    ZA_COMMENT_LEN = 39,
    ZE_LEN = 51,
    ZE_TAG = 0,
    ZE_NEXT = 6,
    ZE_DATA = 10,
    ZE_DATE = 14,
    ZE_TIME = 16,
    ZE_USIZE = 20,
    ZE_CSIZE = 24,
    ZE_DELETED = 30,
    ZE_COMMENT = 32,
    ZE_COMMENT_LEN = 36,
    ZE_NAME = 38,
    ZE_NAME_LEN = 13,
    ZE_TYPE = 4,
    ZE_LONG_LEN = 56,  // of type 2 entries
    ZE_LONG = 58,
    COMMENT_MAX = 1023,
};

const char ZOO_CORRUPT[] = " is corrupted or not a ZOO archive\n";

// Reads a comment into the work buffer and attaches it.
int zoo_comment(const byte_source& s, const member_run& r, uint32_t pos, size_t len, file_rec* rec) {
    size_t n = std::min<size_t>(len, COMMENT_MAX);
    if (!src_read_all(s, pos, prog.work_buffer, n)) return READ_CORRUPTED;
    return attach_comment(prog.work_buffer, n, rec) ? member_out_of_memory(r) : READ_DONE;
}

}  // namespace

int zoo_scan(const byte_source& s, const member_run& r) {
    uint8_t a[ZA_LEN] = {};
    int64_t got = src_read(s, 0, a, ZA_LEN);
    if (got < ZA_FIRST + 4 || get32le(a + ZA_TAG) != ZOO_TAG) return READ_CORRUPTED;
    uint64_t pos = get32le(a + ZA_FIRST);
    if (pos > ZA_OLD_LEN && r.comments) {
        if (got < ZA_COMMENT_LEN + 2) return READ_CORRUPTED;
        size_t len = get16le(a + ZA_COMMENT_LEN);
        if (len > 0) {
            int rc = zoo_comment(s, r, get32le(a + ZA_COMMENT), len, &cat.file[r.archive]);
            if (rc) return rc;
        }
    }
    for (;;) {
        uint8_t e[ZE_LEN];
        if (!src_read_all(s, pos, e, ZE_LEN) || get32le(e + ZE_TAG) != ZOO_TAG) return READ_CORRUPTED;
        uint32_t data = get32le(e + ZE_DATA);
        if (data == 0) return READ_DONE;
        uint64_t next = get32le(e + ZE_NEXT);
        // Real chains always move forward; one that comes back would loop.
        if (next <= pos) return READ_CORRUPTED;
        if (get32le(e + ZE_CSIZE) > s.size || data > s.size - get32le(e + ZE_CSIZE)) return READ_CORRUPTED;
        if (!e[ZE_DELETED] && r.setting == 1) {
            file_rec* m = member_new(r, reinterpret_cast<const char*>(e + ZE_NAME), ZE_NAME_LEN, MEMBER_UPPER,
                                     get16le(e + ZE_DATE), get16le(e + ZE_TIME), get32le(e + ZE_USIZE));
            if (member_full()) return READ_STOPPED;
            if (m) {
                size_t len = get16le(e + ZE_COMMENT_LEN);
                if (r.comments && len > 0) {
                    int rc = zoo_comment(s, r, get32le(e + ZE_COMMENT), len, m);
                    if (rc) {
                        rec_set_comment(*m, nullptr);
                        return rc;
                    }
                }
                // The long name of a type 2 entry, where it is whole in the file.
                uint8_t len_byte;
                if (e[ZE_TYPE] == 2 && src_read_all(s, pos + ZE_LONG_LEN, &len_byte, 1) && len_byte > 0 &&
                    src_read_all(s, pos + ZE_LONG, prog.work_buffer, len_byte) &&
                    attach_long_name(m, prog.work_buffer, len_byte, 0))
                    return member_out_of_memory(r);
                if (member_commit()) return READ_STOPPED;
            }
        }
        if (member_memory_low()) return READ_STOPPED;
        pos = next;
    }
}

int zooadd(const char* mask, const char* name, int setting) {
    return archive_add(mask, name, setting, "zooadd", zoo_scan, ZOO_CORRUPT);
}
