// ARJ reader (ARJ, multi-volume A01..A99, self-extracting EXE): walks the
// headers, skipping the compressed data.
//
// Every header: 60 EA, 2-byte basic-header size (0 = end of archive), the
// basic header, its 4-byte CRC-32, then extended headers (2-byte size,
// data, 4-byte CRC; size 0 ends them), then the member's data.
// Basic header:
//   0  1  first-header size (the fixed part, this byte included)
//   3  1  host OS: archives made on UNIX (2) or NeXT (8) hold a Unix
//         time (seconds, UTC) at 8 instead of a DOS time and date
//   4  1  flags: 04h = the file continues in the next volume, 08h = it
//         began in an earlier one
//   8  2  DOS time     10  2  DOS date
//  12  4  compressed size     16  4  uncompressed size
//  24  2  file-name position (the name proper within the stored path)
//  30  4  with flag 08h: where this volume's part starts within the file
//  first-header size: stored path, NUL; then the comment, NUL
// The first header is the archive's own: its comment is the archive comment.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "base/bytes.h"
#include "platform/dos.h"
#include "readers/parsers.h"
#include "readers/readers.h"

namespace {

enum {
    ARJ_ID0 = 0x60,
    ARJ_ID1 = 0xEA,
    BASIC_MAX = 2600,     // the format's largest basic header
    FIRST_MIN = 30,       // the fixed part always reaches past the name position
    H_FIRST_SIZE = 0,
    H_HOST_OS = 3,
    OS_UNIX = 2,
    OS_NEXT = 8,
    H_FLAGS = 4,
    H_TIME = 8,
    H_DATE = 10,
    H_CSIZE = 12,
    H_USIZE = 16,
    H_NAME_POS = 24,
    FLAG_CONTINUES = 0x04,
    FLAG_CONTINUED = 0x08,
    H_PART_POS = 30,
    TEXT_MAX = 1023,
    SFX_SEARCH = 25000,
};

const char ARJ_CORRUPT[] = " is corrupted or not an ARJ archive\n";

struct arj_crc_table {
    uint32_t at[256];
};
constexpr arj_crc_table make_crc_table() {
    arj_crc_table t{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t.at[i] = c;
    }
    return t;
}
constexpr arj_crc_table crc_table = make_crc_table();

// One header at pos: the fields used, and the position after its data.
struct arj_header {
    uint8_t basic[BASIC_MAX];
    size_t size;       // basic-header size; 0 = end of archive
    size_t name_end;   // index of the stored path's NUL
    uint64_t next;     // where the next header starts
};

// The archive's own header carries no data (its offset 12 is a date).
int read_header(const byte_source& s, uint64_t pos, arj_header& h, int archive_header) {
    uint8_t id[4];
    if (!src_read_all(s, pos, id, 4) || id[0] != ARJ_ID0 || id[1] != ARJ_ID1) return READ_CORRUPTED;
    h.size = get16le(id + 2);
    if (h.size == 0) return READ_DONE;
    if (h.size > BASIC_MAX || !src_read_all(s, pos + 4, h.basic, h.size)) return READ_CORRUPTED;
    size_t first = h.basic[H_FIRST_SIZE];
    if (first < FIRST_MIN || first > h.size) return READ_CORRUPTED;
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(h.basic + first, 0, h.size - first));
    if (!nul) return READ_CORRUPTED;
    h.name_end = size_t(nul - h.basic);
    // Past the header CRC, then every extended header up to the empty one.
    uint64_t q = pos + 4 + h.size + 4;
    for (;;) {
        uint8_t ext[2];
        if (!src_read_all(s, q, ext, 2)) return READ_CORRUPTED;
        q += 2;
        unsigned n = get16le(ext);
        if (n == 0) break;
        q += n + 4;
    }
    uint32_t csize = archive_header ? 0 : get32le(h.basic + H_CSIZE);
    // A header running past the end is damage. Data that does is not: the
    // member's header is whole, so it is kept, and the next header's read
    // finds the damage.
    if (q > s.size) return READ_CORRUPTED;
    h.next = q + csize;
    return READ_DONE;
}

// The header text after index from (up to its NUL, at most TEXT_MAX) into
// the work buffer; its length.
size_t header_text(const arj_header& h, size_t from, char* out) {
    size_t n = 0;
    while (from + n < h.size && h.basic[from + n] != 0 && n < TEXT_MAX) n++;
    std::memcpy(out, h.basic + from, n);
    return n;
}

// The archive start in a self-extracting file: the first 60 EA whose basic
// header (1 to 2600 bytes) passes its CRC. -1 when there is none.
int64_t find_sfx_start(const byte_source& s) {
    if (s.size < 2) return -1;
    uint64_t limit = std::min<uint64_t>(s.size - 2, SFX_SEARCH);
    uint8_t* head = scan_buffer(SFX_SEARCH + 1);
    if (!head) return -1;
    uint8_t basic[BASIC_MAX + 4];
    int64_t got = src_read(s, 0, head, size_t(limit) + 1);
    if (got <= 0) return -1;
    for (uint64_t p = 0; p < limit && p + 1 < uint64_t(got); p++) {
        if (head[p] != ARJ_ID0 || head[p + 1] != ARJ_ID1) continue;
        uint8_t sz[2];
        if (!src_read_all(s, p + 2, sz, 2)) continue;
        size_t n = get16le(sz);
        if (n < 1 || n > BASIC_MAX) continue;
        if (!src_read_all(s, p + 4, basic, n + 4)) continue;
        if (arj_crc32(basic, n) == get32le(basic + n)) return int64_t(p);
    }
    return -1;
}

}  // namespace

uint32_t arj_crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) c = crc_table.at[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

int arj_scan(const byte_source& s, const member_run& r, int sfx) {
    uint64_t pos = 0;
    if (sfx) {
        int64_t start = find_sfx_start(s);
        if (start < 0) return READ_NOT_THIS_FORMAT;
        pos = uint64_t(start);
    }
    arj_header h;
    char* buf = prog.work_buffer;

    // The archive's own header: only its comment is used.
    int rc = read_header(s, pos, h, 1);
    if (rc) return rc;
    if (h.size == 0) return READ_CORRUPTED;
    if (r.comments) {
        size_t n = header_text(h, h.name_end + 1, buf);
        if (n > 0 && attach_comment(buf, n, &cat.file[r.archive])) return member_out_of_memory(r);
    }
    if (r.setting == 2) return READ_DONE;

    for (;;) {
        pos = h.next;
        rc = read_header(s, pos, h, 0);
        if (rc) return rc;
        if (h.size == 0) return READ_DONE;
        // A file that goes on in the next volume is recorded from the volume where it ends.
        if (!(h.basic[H_FLAGS] & FLAG_CONTINUES)) {
            size_t first = h.basic[H_FIRST_SIZE];
            size_t name_pos = get16le(h.basic + H_NAME_POS);
            if (name_pos > h.name_end - first) return READ_CORRUPTED;
            size_t n = header_text(h, first + name_pos, buf);
            uint16_t date = get16le(h.basic + H_DATE), time = get16le(h.basic + H_TIME);
            if (h.basic[H_HOST_OS] == OS_UNIX || h.basic[H_HOST_OS] == OS_NEXT)
                dos_pack_time(get32le(h.basic + H_TIME), &date, &time);
            // The last part of a split file holds only its own bytes; the
            // file's size is where that part starts plus its length.
            uint64_t size = get32le(h.basic + H_USIZE);
            if ((h.basic[H_FLAGS] & FLAG_CONTINUED) && first >= H_PART_POS + 4)
                size += get32le(h.basic + H_PART_POS);
            if (size > 0xFFFFFFFFu) size = 0xFFFFFFFFu;
            file_rec* m = member_new(r, buf, n, MEMBER_UPPER, date, time, uint32_t(size));
            if (member_full()) return READ_STOPPED;
            if (m) {
                if (r.comments) {
                    size_t k = header_text(h, h.name_end + 1, buf);
                    if (k > 0 && attach_comment(buf, k, m)) return member_out_of_memory(r);
                }
                n = header_text(h, first + name_pos, buf);
                if (attach_long_name(m, buf, n, 0)) return member_out_of_memory(r);
                if (member_commit()) return READ_STOPPED;
            }
        }
        if (member_memory_low()) return READ_STOPPED;
    }
}

int arjadd(const char* mask, const char* name, int setting) {
    const char* ext = cat.nf > 0 ? cat.file[cat.nf - 1].ext : "";
    int sfx = ext[0] == 'E';
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!sfx && std::strcmp(ext, "ARJ") != 0 && !(ext[1] && digit(ext[1]) && digit(ext[2])))
        return READ_NOT_THIS_FORMAT;
    if (!ask_extract(name)) return READ_DECLINED;
    member_run r = member_start("arjadd", setting);
    int h = open_member_file(mask, name);
    if (h < 0) return READ_CANNOT_OPEN;
    int rc = arj_scan(file_source(h), r, sfx);
    member_close(h);
    // A damaged self-extracting ARJ is not offered to the next EXE reader.
    if (rc == READ_CORRUPTED) {
        member_corrupt(ARJ_CORRUPT);
        rc = READ_DONE;
    }
    return rc;
}
