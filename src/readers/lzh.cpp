// LZH and LZS reader: walks the member headers of the archive, never the
// compressed data. Also finds the archive inside a self-extracting EXE.
//
// Levels 0 and 1 (the first 22 bytes are common to every level):
//    0  1  header size: bytes after the first two (0 = end of archive)
//    1  1  header checksum
//    2  5  method "-lh?-" ("-lz?-" in LZS archives)
//    7  4  compressed size (level 1: includes the extended headers)
//   11  4  uncompressed size
//   15  2  DOS time    17  2  DOS date
//   19  1  attribute   20  1  header level
//   21  1  name length, name at 22 (may carry a path with backslashes)
//   then CRC (2), level 1: OS byte and the first extended-header size.
//   Next header = start + header size + 2 + compressed size.
// Level 2:
//    0  2  total header size (its low byte is also the end test)
//   15  4  time: seconds since 1970 (UTC)
//   21  2  header CRC   23  1  OS byte
//   24  2  size of the first extended header; each extended header is
//          type (1), data, size of the next (2), its size counting all three.
//          Type 01h holds the file name, 02h the directory.
//   Next header = start + total header size + compressed size.
#include "readers/lzh.h"

#include <cstring>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "base/bytes.h"
#include "readers/archive.h"
#include "readers/member.h"
#include "readers/readers.h"
#include "ui/screen.h"

namespace {

enum {
    HDR_LEN = 22,
    HDR_SIZE = 0,
    HDR_METHOD = 2,
    HDR_PACKED = 7,
    HDR_SIZE_ORIG = 11,
    HDR_TIME = 15,
    HDR_DATE = 17,
    HDR_LEVEL = 20,
    HDR_NAME_LEN = 21,
    HDR_NAME = 22,
    L2_FIRST_EXT = 24,
    L2_MIN = 26,        // the fixed part and a zero "next size"
    EXT_NAME = 0x01,
    NAME_MAX = 255,
    SFX_SEARCH = 4000,  // a self-extractor's stub must be shorter than this
    METHOD_LEN = 5,
    SECONDS_1980 = 315532800,
};

bool is_method(const uint8_t* p) {
    return p[0] == '-' && p[1] == 'l' && p[2] == 'h' && p[4] == '-';
}

// The start of the first header in a self-extracting file, or -1.
int64_t find_archive(const byte_source& s) {
    if (s.size <= METHOD_LEN) return -1;
    uint64_t n = s.size - METHOD_LEN < SFX_SEARCH ? s.size - METHOD_LEN : uint64_t(SFX_SEARCH);
    uint8_t buf[SFX_SEARCH + METHOD_LEN];
    size_t want = size_t(n) + METHOD_LEN - 1;
    if (!src_read_all(s, 0, buf, want)) return -1;
    // The method sits 2 bytes into its header, so a match before offset 2
    // cannot be one.
    for (uint64_t m = 2; m < n; m++)
        if (is_method(buf + m)) return int64_t(m - 2);
    return -1;
}

// The level-2 file name: the data of the type-01h extended header.
// Returns its length (0 when there is none), or -1 when the extended
// headers do not fit the header.
int level2_name(const byte_source& s, uint64_t start, uint32_t total, char* name) {
    if (total < L2_MIN) return -1;
    uint64_t p = start + L2_FIRST_EXT;
    uint64_t end = start + total;
    int found = 0;
    for (;;) {
        uint8_t b[3];
        if (p + 2 > end || !src_read_all(s, p, b, 2)) return -1;
        uint32_t size = get16le(b);
        if (size == 0) return found;
        // type byte + data + next size; it must end inside the header.
        if (size < 3 || p + 2 + size > end) return -1;
        if (!src_read_all(s, p + 2, b + 2, 1)) return -1;
        if (b[2] == EXT_NAME && !found) {
            uint32_t n = size - 3;
            if (n > NAME_MAX) return -1;
            if (!src_read_all(s, p + 3, name, n)) return -1;
            found = int(n);
        }
        p += size;
    }
}

}  // namespace

void lzh_unix_time(uint32_t t, uint16_t* date, uint16_t* time) {
    if (t < SECONDS_1980) t = SECONDS_1980;
    uint32_t days = t / 86400, secs = t % 86400;
    *date = dos_date_of_day(days);
    *time = uint16_t(((secs / 3600) << 11) | (((secs / 60) % 60) << 5) | ((secs % 60) / 2));
}

int lzh_scan(const byte_source& s, const member_run& r, int exe, int* why) {
    *why = LZH_CORRUPT;
    uint64_t pos = 0;
    if (exe) {
        int64_t a = find_archive(s);
        if (a < 0) return READ_NOT_THIS_FORMAT;
        pos = uint64_t(a);
    }
    char name[NAME_MAX + 1];
    for (;;) {
        uint8_t h[HDR_LEN];
        if (!src_read_all(s, pos, h, 1)) return READ_CORRUPTED;
        if (h[HDR_SIZE] == 0) return READ_DONE;
        if (!src_read_all(s, pos, h, HDR_LEN)) return READ_CORRUPTED;
        // Every method name is framed by hyphens ("-lh5-", "-lzs-", "-pm2-"):
        // without them this is not a header at all.
        if (h[HDR_METHOD] != '-' || h[HDR_METHOD + 4] != '-') return READ_CORRUPTED;

        uint32_t packed = get32le(h + HDR_PACKED);
        uint32_t size = get32le(h + HDR_SIZE_ORIG);
        uint16_t date, time;
        int len;
        uint64_t header_end;
        int level = h[HDR_LEVEL];
        if (level == 0 || level == 1) {
            uint32_t hs = h[HDR_SIZE];
            len = h[HDR_NAME_LEN];
            // The name must lie inside the header it belongs to.
            if (HDR_NAME + uint32_t(len) > hs + 2) return READ_CORRUPTED;
            if (!src_read_all(s, pos + HDR_NAME, name, size_t(len))) return READ_CORRUPTED;
            date = get16le(h + HDR_DATE);
            time = get16le(h + HDR_TIME);
            header_end = pos + hs + 2;
        } else if (level == 2) {
            uint32_t total = get16le(h + HDR_SIZE);
            len = level2_name(s, pos, total, name);
            if (len < 0) return READ_CORRUPTED;
            lzh_unix_time(get32le(h + HDR_TIME), &date, &time);
            header_end = pos + total;
        } else {
            *why = LZH_BAD_LEVEL;
            return READ_CORRUPTED;
        }
        // A header running past the end is damage. Data that does is not:
        // the member's header is whole, so it is kept before the damage is
        // reported (the seek to the next header).
        if (header_end > s.size) return READ_CORRUPTED;
        uint64_t next = header_end + packed;

        file_rec* m = member_new(r, name, size_t(len), MEMBER_UPPER, date, time, size);
        if (member_full()) return READ_STOPPED;
        if (m && attach_long_name(m, name, size_t(len), 0)) return member_out_of_memory(r);
        if (m && member_commit()) return READ_STOPPED;
        if (next > s.size) return READ_CORRUPTED;
        pos = next;
    }
}

// ---- Entry point ---------------------------------------------------------------------

// The scan of an archive file, with its two messages: a self-extracting
// file (an EXE record) is searched for its archive first.
static int lzh_file_scan(const byte_source& s, const member_run& r) {
    int why = LZH_CORRUPT;
    int rc = lzh_scan(s, r, cat.file[r.archive].ext[0] == 'E', &why);
    if (rc != READ_CORRUPTED) return rc;
    if (why == LZH_BAD_LEVEL) {
        // This one continues the current line.
        member_report("", member_path(), " header format not recognized or not an LZH archive\n");
    } else {
        member_corrupt(" is corrupted or not an LZH archive\n");
    }
    return rc;
}

int lzhadd(const char* mask, const char* name, int setting) {
    return archive_add(mask, name, setting, "lzhadd", lzh_file_scan, nullptr);
}
