// ZIP reader: members and comments from the central directory, found from
// the end record at the file's tail. Member data is never read.
//
// End of central directory (EOCD), 22 bytes + comment:
//   0  4  50 4B 05 06
//   4  2  number of this disk
//   6  2  disk where the central directory starts
//  12  4  size of the central directory
//  16  4  offset of the central directory (on its own disk)
//  20  2  archive comment length, comment at 22
// Zip64 locator, 20 bytes right before the EOCD:
//   0  4  50 4B 06 07     8  8  position of the Zip64 end record
// Zip64 end record: 0 4 50 4B 06 06; 4 8 size of the rest; 16 4 number of
//   this disk; 20 4 disk where the central directory starts; 40 8 size of
//   the central directory; 48 8 its offset. The directory ends where this
//   record starts; its fields stand for the EOCD's, which then may hold
//   FFFFFFFF (the offset of a spanned set written with Zip64).
// Central directory file header, 46 bytes + name + extra + comment:
//   0  4  50 4B 01 02     8  2  flags (bit 11: name and comment are UTF-8)
//  12  2  DOS time       14  2  DOS date
//  24  4  uncompressed size (FFFFFFFF: in the Zip64 extra field, id 0001)
//  28  2  name length    30  2  extra length    32  2  comment length
// Extra field: blocks of 2 id, 2 length, data. Unicode path (id 7075):
//   0  1  version (1)     1  4  CRC-32 of the header's name    5  n  the name in UTF-8
// It stands only while the CRC matches: a tool that renamed the member
// without knowing the block leaves a stale one.
#include "readers/zip.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "base/bytes.h"
#include "platform/dos.h"
#include "readers/readers.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

namespace {

enum {
    EOCD_LEN = 22,
    EOCD_THIS_DISK = 4,
    EOCD_CD_DISK = 6,
    EOCD_CD_SIZE = 12,
    EOCD_CD_OFFSET = 16,
    EOCD_COMMENT_LEN = 20,
    LOC64_LEN = 20,
    LOC64_END_POS = 8,
    END64_LEN = 56,
    END64_THIS_DISK = 16,
    END64_CD_DISK = 20,
    END64_CD_SIZE = 40,
    END64_CD_OFFSET = 48,
    CDH_LEN = 46,
    CDH_FLAGS = 8,
    FLAG_UTF8 = 0x0800,
    EXTRA_UNICODE_PATH = 0x7075,
    UPATH_VERSION = 0,
    UPATH_CRC = 1,
    UPATH_NAME = 5,
    CDH_TIME = 12,
    CDH_DATE = 14,
    CDH_USIZE = 24,
    CDH_NAME_LEN = 28,
    CDH_EXTRA_LEN = 30,
    CDH_COMMENT_LEN = 32,
    NAME_MAX = 512,        // longer names end the listing as corruption
    COMMENT_MAX = 1023,    // comments are cut here before cleaning
    WINDOW = 512,          // EOCD search: the tail four windows overlapping by 4 bytes cover
    WINDOW_STEP = 508,
    WINDOW_READS = 4,
    EXTRA_ZIP64 = 0x0001,
    CD_BLOCK = 65536,      // the central directory is read in blocks this size
    EXTRA_MAX = 65535,     // the longest extra field
};

const char ZIP_CORRUPT[] = " is corrupted, continued on another disk or not a ZIP archive\n";

bool is_sig(const uint8_t* p, uint8_t a, uint8_t b) {
    return p[0] == 'P' && p[1] == 'K' && p[2] == a && p[3] == b;
}

// Finds the EOCD in the tail the four search windows cover (the last
// 2036 bytes); its position, or -1. The tail is read at once and searched
// from its end: a record across the edge of one window and the next is then
// found like any other. A signature whose record would run past the file's
// end is no record.
int64_t find_eocd(const byte_source& s) {
    uint8_t buf[WINDOW + (WINDOW_READS - 1) * WINDOW_STEP];
    int64_t p = s.size > sizeof buf ? int64_t(s.size - sizeof buf) : 0;
    int64_t n = src_read(s, uint64_t(p), buf, sizeof buf);
    if (n <= 0) return -1;
    for (int64_t g = n - 4; g >= 0; g--)
        if (is_sig(buf + g, 5, 6) && uint64_t(p + g + EOCD_LEN) <= s.size && g + EOCD_LEN <= n)
            return p + g;
    return -1;
}

// The central directory, read record by record, with the one change to the
// next disk a spanned directory may need. Records are served from a block
// read ahead, rather than two small reads for each member.
struct zip_cursor {
    byte_source* src;
    uint64_t pos;
    int spanning;
    zip_disk_fn change;
    void* ctx;
    uint8_t* block;       // CD_BLOCK bytes of src from block_pos, block_len valid
    uint64_t block_pos;
    size_t block_len;
};

int64_t zc_read(zip_cursor& c, void* buf, size_t n) {
    if (c.block && n <= CD_BLOCK) {
        if (c.pos < c.block_pos || c.pos + n > c.block_pos + c.block_len) {
            int64_t k = src_read(*c.src, c.pos, c.block, CD_BLOCK);
            c.block_pos = c.pos;
            c.block_len = k > 0 ? size_t(k) : 0;
        }
        if (c.pos >= c.block_pos && c.pos + n <= c.block_pos + c.block_len) {
            std::memcpy(buf, c.block + (c.pos - c.block_pos), n);
            c.pos += n;
            return int64_t(n);
        }
        // Short of the file's end (or of this disk's): read as it comes.
    }
    int64_t got = src_read(*c.src, c.pos, buf, n);
    if (got < 0) got = 0;
    if (size_t(got) == n || !c.spanning) {
        c.pos += uint64_t(got);
        return got;
    }
    // Skips may have gone past this disk's end; they continue on the next.
    uint64_t over = c.pos > c.src->size ? c.pos - c.src->size : 0;
    c.spanning = 0;
    c.block_len = 0;  // the block was of the disk that is leaving
    if (!c.change || c.change(c.ctx, ZIP_NEXT_DISK, c.src) != 0) {
        stop_flag = 1;
        return got;
    }
    int64_t more = src_read(*c.src, over, static_cast<uint8_t*>(buf) + got, n - size_t(got));
    if (more < 0) more = 0;
    c.pos = over + uint64_t(more);
    return got + more;
}

// The uncompressed size from a Zip64 extra field, when one is there.
uint32_t zip64_size(const uint8_t* extra, size_t len, uint32_t size) {
    for (size_t i = 0; i + 4 <= len;) {
        unsigned id = get16le(extra + i), n = get16le(extra + i + 2);
        if (i + 4 + n > len) break;
        if (id == EXTRA_ZIP64 && n >= 8) {
            uint64_t v = get64le(extra + i + 4);
            return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v);
        }
        i += 4 + n;
    }
    return size;
}

// CRC-32 (polynomial EDB88320h) of a name, to check a Unicode path block.
uint32_t crc32_of(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// The UTF-8 name of a Unicode path block whose CRC matches the header's
// name, or null; *len its length.
const uint8_t* unicode_path(const uint8_t* extra, size_t len, const char* name, size_t name_len, size_t* out) {
    for (size_t i = 0; i + 4 <= len;) {
        unsigned id = get16le(extra + i), n = get16le(extra + i + 2);
        if (i + 4 + n > len) break;
        const uint8_t* d = extra + i + 4;
        if (id == EXTRA_UNICODE_PATH && n > UPATH_NAME && d[UPATH_VERSION] == 1 &&
            get32le(d + UPATH_CRC) == crc32_of(reinterpret_cast<const uint8_t*>(name), name_len)) {
            *out = n - UPATH_NAME;
            return d + UPATH_NAME;
        }
        i += 4 + n;
    }
    return nullptr;
}

// Where the central directory is, from the EOCD or the Zip64 end record.
struct zip_dir {
    uint32_t this_disk, cd_disk;
    uint64_t cd_size, cd_offset;
};

// Where a Zip64 directory ends: the Zip64 end record named by the locator
// right before the EOCD, or the one right before the locator when data was
// prepended (a self-extracting file); its fields replace those of *d. -1
// when there is none.
int64_t zip64_end(const byte_source& s, uint64_t eocd, zip_dir* d) {
    uint8_t loc[LOC64_LEN], end[END64_LEN];
    if (eocd < LOC64_LEN + END64_LEN) return -1;
    if (!src_read_all(s, eocd - LOC64_LEN, loc, LOC64_LEN) || !is_sig(loc, 6, 7)) return -1;
    uint64_t at[2] = {get64le(loc + LOC64_END_POS), eocd - LOC64_LEN - END64_LEN};
    for (uint64_t e : at) {
        if (e > eocd - LOC64_LEN - END64_LEN) continue;
        if (src_read_all(s, e, end, END64_LEN) && is_sig(end, 6, 6)) {
            d->this_disk = get32le(end + END64_THIS_DISK);
            d->cd_disk = get32le(end + END64_CD_DISK);
            d->cd_size = get64le(end + END64_CD_SIZE);
            d->cd_offset = get64le(end + END64_CD_OFFSET);
            return int64_t(e);
        }
    }
    return -1;
}

}  // namespace

int zip_scan(byte_source* src, const member_run& r, int zip_ext, zip_disk_fn change, void* ctx) {
    int64_t e = find_eocd(*src);
    if (e < 0) return zip_ext ? READ_CORRUPTED : READ_NOT_THIS_FORMAT;
    uint8_t eocd[EOCD_LEN];
    if (!src_read_all(*src, uint64_t(e), eocd, EOCD_LEN)) return READ_CORRUPTED;

    // Without the block the records are read one by one.
    zip_cursor c{src, 0, 0, change, ctx, scan_buffer(CD_BLOCK + EXTRA_MAX), 0, 0};
    zip_dir d{get16le(eocd + EOCD_THIS_DISK), get16le(eocd + EOCD_CD_DISK), get32le(eocd + EOCD_CD_SIZE),
              get32le(eocd + EOCD_CD_OFFSET)};
    int64_t end64 = zip64_end(*src, uint64_t(e), &d);
    int spanned = d.this_disk != d.cd_disk;
    if (!spanned) {
        // The directory ends where the end records begin; counting back by
        // its size also finds it behind a prepended program part.
        uint64_t cd_end = end64 >= 0 ? uint64_t(end64) : uint64_t(e);
        if (d.cd_size > cd_end) return READ_CORRUPTED;
        c.pos = cd_end - d.cd_size;
    } else {
        if (!change) return READ_CORRUPTED;
        int rc = change(ctx, ZIP_PREVIOUS_DISK, src);
        if (rc != 0) return rc;
        c.pos = d.cd_offset;
        c.spanning = 1;
    }

    char* buf = prog.work_buffer;  // the name; a Unicode path's name from NAME_MAX on
    // Extra fields are read whole behind the block; without room for
    // both, as DOS saw them.
    uint8_t* extra = c.block ? c.block + CD_BLOCK : nullptr;
    bool long_names = extra && !dos_classic();
    for (;;) {
        uint8_t h[CDH_LEN];
        uint64_t p0 = c.pos;
        int64_t got = zc_read(c, h, CDH_LEN);
        if (got < 4 || h[0] != 'P' || h[1] != 'K') return READ_CORRUPTED;
        if (h[2] == 5 && h[3] == 6) {
            if (r.comments && got >= EOCD_LEN && get16le(h + EOCD_COMMENT_LEN) != 0) {
                size_t n = get16le(h + EOCD_COMMENT_LEN);
                if (n > COMMENT_MAX) n = COMMENT_MAX;
                // A comment cut short means the file was cut short.
                if (!src_read_all(*c.src, p0 + EOCD_LEN, buf, n)) return READ_CORRUPTED;
                if (attach_comment(buf, n, &cat.file[r.archive])) return member_out_of_memory(r);
            }
            return READ_DONE;
        }
        // A spanned directory ends on the last disk, where the end records
        // are: back in the drive once the next disk was asked for.
        if (h[2] == 6 && h[3] == 6 && end64 >= 0 && (spanned ? !c.spanning : p0 == uint64_t(end64))) {
            // Zip64: the archive comment is in the EOCD proper.
            size_t n = get16le(eocd + EOCD_COMMENT_LEN);
            if (r.comments && n != 0) {
                if (n > COMMENT_MAX) n = COMMENT_MAX;
                if (!src_read_all(*src, uint64_t(e) + EOCD_LEN, buf, n)) return READ_CORRUPTED;
                if (attach_comment(buf, n, &cat.file[r.archive])) return member_out_of_memory(r);
            }
            return READ_DONE;
        }
        if (h[2] != 1 || h[3] != 2 || got < CDH_LEN) return READ_CORRUPTED;

        size_t name_len = get16le(h + CDH_NAME_LEN);
        size_t extra_len = get16le(h + CDH_EXTRA_LEN);
        size_t comment_len = get16le(h + CDH_COMMENT_LEN);
        uint32_t size = get32le(h + CDH_USIZE);
        if (name_len > NAME_MAX) return READ_CORRUPTED;
        if (zc_read(c, buf, name_len) != int64_t(name_len)) return READ_CORRUPTED;
        // A member's name in UTF-8: from the header when its flag says so,
        // else from a Unicode path block (only read beyond what DOS saw).
        const char* utf8 = nullptr;
        size_t utf8_len = 0;
        if (long_names && r.setting == 1) {
            if (get16le(h + CDH_FLAGS) & FLAG_UTF8) {
                utf8 = buf;
                utf8_len = name_len;
            }
            if (extra_len > 0) {
                if (zc_read(c, extra, extra_len) != int64_t(extra_len)) return READ_CORRUPTED;
                if (size == 0xFFFFFFFFu) size = zip64_size(extra, extra_len, size);
                size_t n = 0;
                const uint8_t* u = unicode_path(extra, extra_len, buf, name_len, &n);
                if (u && n <= NAME_MAX) {
                    std::memcpy(buf + NAME_MAX, u, n);
                    utf8 = buf + NAME_MAX;
                    utf8_len = n;
                }
            }
        } else if (size == 0xFFFFFFFFu && extra_len > 0) {
            uint8_t extra[256];
            size_t n = extra_len < sizeof extra ? extra_len : sizeof extra;
            if (zc_read(c, extra, n) != int64_t(n)) return READ_CORRUPTED;
            size = zip64_size(extra, n, size);
            c.pos += extra_len - n;
        } else {
            c.pos += extra_len;
        }
        if (!c.spanning && c.pos > c.src->size) return READ_CORRUPTED;

        size_t comment_read = 0;
        if (r.setting == 1) {
            file_rec* m;
            if (utf8) {
                // The 8.3 name from the characters, not from their bytes:
                // '_' where code page 437 lacks one. The long name is
                // attached before the comment is read over it in buf.
                char dos[NAME_MAX];
                size_t n = utf8_to_cp437(utf8, utf8_len, dos, '_');
                member_run ru = r;
                ru.shift_jis = 0;
                m = member_new(ru, dos, n, MEMBER_UPPER, get16le(h + CDH_DATE), get16le(h + CDH_TIME), size);
                if (m && attach_long_name(m, utf8, utf8_len, 1)) return member_out_of_memory(r);
            } else {
                m = member_new(r, buf, name_len, MEMBER_UPPER, get16le(h + CDH_DATE), get16le(h + CDH_TIME),
                               size);
                if (m && long_names && attach_long_name(m, buf, name_len, 0)) return member_out_of_memory(r);
            }
            if (member_full()) return READ_STOPPED;
            if (m) {
                if (r.comments && comment_len != 0) {
                    comment_read = comment_len > size_t(COMMENT_MAX) ? size_t(COMMENT_MAX) : comment_len;
                    if (zc_read(c, buf, comment_read) != int64_t(comment_read)) {
                        rec_set_comment(*m, nullptr);
                        return READ_CORRUPTED;
                    }
                    if (attach_comment(buf, comment_read, m)) return member_out_of_memory(r);
                }
                if (member_commit()) return READ_STOPPED;
            }
        }
        c.pos += comment_len - comment_read;
        if (member_memory_low()) return READ_STOPPED;
    }
}

// ---- Entry point ---------------------------------------------------------------------

namespace {

struct zip_file {
    const char* name;
    int handle;
};

int zip_change_disk(void* ctx, int which, byte_source* src) {
    zip_file& f = *static_cast<zip_file*>(ctx);
    member_close(f.handle);
    f.handle = -1;
    char text[96];
    std::snprintf(text, sizeof text, "\vZIP file directory for %.13s spans disks, insert %s disk\n",
                  f.name, which == ZIP_PREVIOUS_DISK ? "previous" : "next");
    prompt_puts(text);
    prompt_puts(which == ZIP_PREVIOUS_DISK ? "Hit space when ready, any other to skip this ZIP file: "
                                           : "Hit space when ready, any other to stop indexing: ");
    if (key_get() != ' ') return READ_DECLINED;
    f.handle = member_reopen();
    if (f.handle < 0) return READ_CANNOT_OPEN;
    *src = file_source(f.handle);
    return 0;
}

}  // namespace

int zipadd(const char* mask, const char* name, int setting) {
    if (!ask_extract(name)) return READ_DECLINED;
    member_run r = member_start("zipadd", setting);
    zip_file f{name, open_member_file(mask, name)};
    if (f.handle < 0) return READ_CANNOT_OPEN;
    byte_source src = file_source(f.handle);
    int rc = zip_scan(&src, r, cat.file[r.archive].ext[0] == 'Z', zip_change_disk, &f);
    member_close(f.handle);
    if (rc == READ_CORRUPTED) member_corrupt(ZIP_CORRUPT);
    return rc;
}
