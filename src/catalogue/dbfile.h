// The database file, byte by byte, in both widths: the standard file the
// main program reads and writes, and the extended file ("TVNEXTND") of the
// companion programs. Readers and writers work on byte streams (a memory
// buffer or a fill/flush callback); the handle callbacks at the end tie a
// stream to a DOS file. Every offset and size below is computed here and
// nowhere else. w is the count width: 2 standard, 4 extended.
//
//   header         offset  size
//     magic line   0       9     "TALVOREN\n" or "TVNEXTND\n"
//     version line 9       n+1   n <= 6 characters ("5.31"; "1..." = release 1)
//     nv, ns, nf   10+n    3w    the counts, patched in place by the companions
//   volume record          24+w
//     label        0       11    blank padded, no terminator
//     total_bytes  11      4
//     free_bytes   15      4
//     file_count   19      w
//     subdir_count 19+w    2
//     date_indexed 21+w    2     DOS packed date
//     system_flag  23+w    1
//   subdir entry           w+1 at least
//     volume       0       w
//     path line    w       up to 255 bytes with its line feed
//   file record            21+2w fixed, then the text fields
//     name         0       9     NUL padded
//     ext          9       4     NUL padded
//     date, time   13, 15  2, 2  DOS packed
//     size         17      4
//     volume       21      w     member bit 15 (extended: bit 31)
//     parent       21+w    w     subdirectory, or a member's archive record
//     comment      21+2w   1+    marker 'C' + line (bound 1024), or ' '
//     category     then    1+    the same (bound 255); not in release 1
//
// All numbers little-endian; a line ends with one line feed, no CR.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/bytes.h"

enum db_width { DB_STANDARD = 0, DB_EXTENDED = 1 };

enum {
    DB_LABEL_LEN = 11,
    DB_NAME_LEN = 9,
    DB_EXT_LEN = 4,
    DB_MAGIC_BOUND = 9,     // "TALVOREN" + line feed
    DB_VERSION_BOUND = 7,   // at most 6 characters + line feed
    DB_PATH_BOUND = 255,    // subdirectory path line
    DB_COMMENT_BOUND = 1024,
    DB_CATEGORY_BOUND = 255,
    // Stream buffers: a read or write call per 256 KiB. Fewer calls, and
    // the file system can take each write as large pages; 32 KiB writes
    // cost a third more in the kernel.
    DB_STREAM_BUFFER = 262144,
};

extern const char DB_VERSION[];  // "5.31", what this program writes

// ---- Layout ----------------------------------------------------------------
// Offsets of the fixed fields; those after a count-width field are
// functions of the width.
enum {
    DB_VOL_LABEL = 0,
    DB_VOL_TOTAL = 11,
    DB_VOL_FREE = 15,
    DB_VOL_FILE_COUNT = 19,
    DB_FILE_NAME = 0,
    DB_FILE_EXT = 9,
    DB_FILE_DATE = 13,
    DB_FILE_TIME = 15,
    DB_FILE_SIZE = 17,
    DB_FILE_VOLUME = 21,
    DB_RECORD_MAX = 29,   // the longest fixed record (an extended file record)
};

constexpr size_t db_count_width(int width) { return width == DB_EXTENDED ? 4 : 2; }
constexpr size_t db_vol_subdir_count(int width) { return DB_VOL_FILE_COUNT + db_count_width(width); }
constexpr size_t db_vol_date(int width) { return db_vol_subdir_count(width) + 2; }
constexpr size_t db_vol_flag(int width) { return db_vol_date(width) + 2; }
constexpr size_t db_volume_size(int width) { return db_vol_flag(width) + 1; }
constexpr size_t db_file_parent(int width) { return DB_FILE_VOLUME + db_count_width(width); }
constexpr size_t db_file_fixed_size(int width) { return db_file_parent(width) + db_count_width(width); }
// The least a subdirectory entry or a file record takes: an empty path
// line; blank markers only.
constexpr size_t db_subdir_least_size(int width) { return db_count_width(width) + 1; }
constexpr size_t db_file_least_size(int width, int release1) {
    return db_file_fixed_size(width) + (release1 ? 1 : 2);
}
constexpr uint32_t db_member_bit(int width) { return width == DB_EXTENDED ? 0x80000000u : 0x8000u; }
// Where the counts start in a file with this version line.
size_t db_counts_pos(const char* version);
size_t db_header_size(int width, const char* version);

// ---- Input -------------------------------------------------------------
// A fill callback returns the bytes it stored (0 at the end), or -1 on error.
using db_fill_fn = long (*)(void* ctx, uint8_t* buf, size_t cap);

struct db_in {
    const uint8_t* data;  // current window
    size_t len, pos;
    db_fill_fn fill;      // null: the window is the whole input
    void* ctx;
    int error;            // the fill callback failed
    uint64_t size;        // bytes of the whole input, 0 when not known
    uint64_t at;          // offset in the input of the window's first byte
    uint8_t buf[DB_STREAM_BUFFER];
};
void db_in_memory(db_in* in, const uint8_t* data, size_t len);
void db_in_source(db_in* in, db_fill_fn fill, void* ctx, uint64_t size = 0);

size_t db_read(db_in* in, void* out, size_t n);  // bytes read; fewer means end of input

// Bounded line reader: reads up to and including the line feed, stores the
// text without it, terminated (out holds `bound` bytes). Results: the
// text's length; DB_LINE_EOF when the input ended before any byte;
// DB_LINE_LONG when no line feed came within `bound` bytes; DB_LINE_CUT
// when the input ended inside the line. A line that does not fit is never
// split: callers treat it as damage instead of reading the rest of it as
// the following items.
enum { DB_LINE_EOF = -1, DB_LINE_LONG = -2, DB_LINE_CUT = -3 };
long db_read_line(db_in* in, char* out, size_t bound);
// db_read_line's usual case without the copy: when the whole line, line
// feed included, is in the window within `bound` bytes, *text points at it
// there (valid until the next read; not terminated), the input moves past
// it and its length is returned. Otherwise nothing is read and the result
// is -1: read the line with db_read_line.
// Inline: a load of a million texts takes one each.
inline long db_take_line(db_in* in, const char** text, size_t bound) {
    size_t avail = in->len - in->pos, look = avail < bound ? avail : bound;
    const uint8_t* at = in->data + in->pos;
    const void* lf = look ? std::memchr(at, '\n', look) : nullptr;
    if (!lf) return -1;
    size_t n = size_t(static_cast<const uint8_t*>(lf) - at);
    *text = reinterpret_cast<const char*>(at);
    in->pos += n + 1;
    return long(n);
}

// ---- Output ------------------------------------------------------------
// A flush callback returns 0, or -1 on a write error.
using db_flush_fn = int (*)(void* ctx, const uint8_t* data, size_t len);
// Optional: copies n bytes of the input src from offset `from` to the
// output without them passing through this program. Returns the bytes
// copied, fewer (even 0) when it cannot copy the rest (they are then
// written as usual and no copy is tried again), or -1 on a write error.
using db_copy_fn = int64_t (*)(void* ctx, const db_in* src, uint64_t from, size_t n);

struct db_out {
    db_flush_fn flush;
    void* ctx;
    db_copy_fn copy;  // null after db_out_init
    size_t len;
    int error;   // sticky: once set, nothing more is written
    uint8_t buf[DB_STREAM_BUFFER];
};
void db_out_init(db_out* out, db_flush_fn flush, void* ctx);
int db_write(db_out* out, const void* data, size_t n);  // 0, or -1 (sticky)
int db_out_flush(db_out* out);                          // 0, or -1
// Writes n bytes lying in in's window at `at` after what out holds, without
// copying them into out's buffer: by out's copy callback where it can, else
// by its flush callback straight from the window. 0, or -1 (sticky).
int db_write_from(db_out* out, const db_in* in, const uint8_t* at, size_t n);

// The text and one line feed: 0, or -1 on a write error.
int write_line(const char* text, db_out* out);

// ---- Records in either width --------------------------------------------
struct db_volume {
    char label[DB_LABEL_LEN + 1];
    uint32_t total_bytes, free_bytes;
    uint32_t file_count;  // 16 bits in the standard file
    uint16_t subdir_count, date_indexed;
    char system_flag;
};

struct db_file {
    char name[DB_NAME_LEN];  // the field's bytes as stored
    char ext[DB_EXT_LEN];
    uint16_t date, time;
    uint32_t size;
    uint32_t volume;  // disk number without the member bit
    int member;       // bit 15 (standard) or bit 31 (extended) of the stored volume
    uint32_t parent;
};

enum db_magic { DB_MAGIC_STANDARD = 0, DB_MAGIC_EXTENDED = 1, DB_MAGIC_FOREIGN = 2, DB_MAGIC_EOF = 3 };

// The header as the loader and the companions read it. The fields are
// filled as far as the read got: width after the magic line, version and
// release1 after the version line, the counts last.
struct db_header {
    int magic;            // db_magic
    int width;            // DB_STANDARD or DB_EXTENDED
    char version[8];
    int release1;         // no category fields in the file records
    uint32_t nv, ns, nf;
};
enum db_header_result {
    DB_HEADER_OK = 0,
    DB_HEADER_EMPTY,        // no byte at all
    DB_HEADER_FOREIGN,      // not one of the two magic lines
    DB_HEADER_BAD_VERSION,  // version line missing or too long
    DB_HEADER_BAD_COUNTS,   // the input ended inside the counts
};
int db_get_header(db_in* in, db_header* h);
// 0 when the input is one whole database: a header, every record its
// counts announce, and nothing after them; else -1.
int db_scan(db_in* in);
// The least number of bytes a file with this header can have: a header
// whose counts do not fit the file's size is damage.
uint64_t db_least_size(const db_header& h);

// Reads and classifies the magic line. Anything but exactly "TALVOREN\n"
// or "TVNEXTND\n" is foreign (text holds what was read, for messages).
int db_get_magic(db_in* in);
// Version line into ver (8 bytes); 0, or -1 when missing or too long.
int db_get_version(db_in* in, char ver[8]);
int db_get_counts(db_in* in, int width, uint32_t counts[3]);   // nv, ns, nf; 0 or -1
int db_get_volume(db_in* in, int width, db_volume* v);         // 0 or -1
int db_get_subdir(db_in* in, int width, uint32_t* volume, char path[DB_PATH_BOUND]);  // 0 or -1
int db_get_file(db_in* in, int width, db_file* f);             // the fixed part; 0 or -1
// A whole file record read in place, when it lies in the stream's window:
// the fixed part into f, and each text field as a pointer into the window
// with the length of its line (valid until the next read, not terminated;
// null for a field without text). release1: no category field. 0, or -1
// when the record is not all in the window (or a line is too long): then
// nothing is read, and the fields are read one by one.
struct db_text_ref {
    const char* text;
    size_t len;
};
int db_take_record(db_in* in, int width, int release1, db_file* f, db_text_ref* comment, db_text_ref* category);
// A marker byte and, after 'C', a text line of the given bound. text is
// empty for "no text" (any marker other than 'C'). 0, or -1.
int db_get_text(db_in* in, char* text, size_t bound);

int db_put_header(db_out* out, int width, const char* version, uint32_t nv, uint32_t ns,
                  uint32_t nf);
// The counts fields first .. first+n-1 (0 nv, 1 ns, 2 nf) as they are
// stored, for patching a written header in place: their offset in a file
// with this version line, and their bytes in out (n * width bytes, at most
// 12). Returns the number of bytes.
size_t db_counts_field_pos(int width, const char* version, int first);
size_t db_encode_counts(uint8_t* out, int width, const uint32_t* counts, int n);
int db_put_volume(db_out* out, int width, const db_volume& v);
int db_put_subdir(db_out* out, int width, uint32_t volume, const char* path);
int db_put_file(db_out* out, int width, const db_file& f);
// A whole file record of the current version: the fixed part, then the
// comment and the category as db_put_text writes them. Inline (below):
// the save writes millions of them.
inline int db_put_record(db_out* out, int width, const db_file& f, const char* comment, const char* category);
// A marker and, for a text, the text as a line. A text is cut where the
// readers would stop (bound - 1 characters, or a line feed), so whatever
// is written can be read back.
int db_put_text(db_out* out, const char* text, size_t bound);

// ---- DOS file handles as streams ---------------------------------------
// ctx points at the handle (an int).
long db_fill_from_handle(void* ctx, uint8_t* buf, size_t cap);
int db_flush_to_handle(void* ctx, const uint8_t* data, size_t len);
// A db_copy_fn for an output handle: copies inside the host when the input
// is read from a handle too and both are regular files.
int64_t db_copy_to_handle(void* ctx, const db_in* src, uint64_t from, size_t n);
// Flushes a stream written to handle h, then rewrites counts first ..
// first+n-1 of its header (written with our version line) in place: 0, or -1.
int db_patch_counts(db_out* out, int h, int width, const uint32_t* counts, int first, int n);

// ---- The file record encoder and decoder -----------------------------------
// Here rather than in dbfile.cpp so that the loops of a save and a load
// over millions of records compile into one piece, with the width a
// constant.

// The next n bytes when the window holds them all: the input moves past
// them. Else null and nothing is read (read them with db_read).
inline const uint8_t* db_take(db_in* in, size_t n) {
    if (in->len - in->pos < n) return nullptr;
    const uint8_t* p = in->data + in->pos;
    in->pos += n;
    return p;
}

// Keeps the stored bytes, but a field without a terminator gets one in its
// last byte so that no later string operation runs past it.
inline void db_copy_field(char* dst, const uint8_t* src, size_t n) {
    std::memcpy(dst, src, n);
    if (src[n - 1] != 0 && !std::memchr(dst, 0, n)) dst[n - 1] = '\0';
}

// The fixed part of a file record at b (db_file_fixed_size bytes), as
// db_get_file reads it.
inline void db_decode_file(const uint8_t* b, int width, db_file* f) {
    db_copy_field(f->name, b + DB_FILE_NAME, DB_NAME_LEN);
    db_copy_field(f->ext, b + DB_FILE_EXT, DB_EXT_LEN);
    f->date = get16le(b + DB_FILE_DATE);
    f->time = get16le(b + DB_FILE_TIME);
    f->size = get32le(b + DB_FILE_SIZE);
    const uint8_t* parent = b + db_file_parent(width);
    uint32_t v = width == DB_EXTENDED ? get32le(b + DB_FILE_VOLUME) : get16le(b + DB_FILE_VOLUME);
    f->member = (v & db_member_bit(width)) != 0;
    f->volume = v & (db_member_bit(width) - 1);
    f->parent = width == DB_EXTENDED ? get32le(parent) : get16le(parent);
}

// The fixed part of a file record at b (db_file_fixed_size bytes).
inline void db_encode_file(uint8_t* b, int width, const db_file& f) {
    std::memcpy(b + DB_FILE_NAME, f.name, DB_NAME_LEN);
    std::memcpy(b + DB_FILE_EXT, f.ext, DB_EXT_LEN);
    put16le(b + DB_FILE_DATE, f.date);
    put16le(b + DB_FILE_TIME, f.time);
    put32le(b + DB_FILE_SIZE, f.size);
    uint32_t bit = db_member_bit(width), volume = (f.volume & (bit - 1)) | (f.member ? bit : 0);
    uint8_t* parent = b + db_file_parent(width);
    if (width == DB_EXTENDED) {
        put32le(b + DB_FILE_VOLUME, volume);
        put32le(parent, f.parent);
    } else {
        put16le(b + DB_FILE_VOLUME, uint16_t(volume));
        put16le(parent, uint16_t(f.parent));
    }
}

// Bytes of a text a reader of this bound takes back: up to a line feed,
// at most bound - 1 (both scans are the library's, word at a time).
inline size_t db_text_len(const char* text, size_t bound) {
    size_t n = strnlen(text, bound - 1);
    const void* lf = std::memchr(text, '\n', n);
    return lf ? size_t(static_cast<const char*>(lf) - text) : n;
}

// A text field at b as db_put_text writes it, len its db_text_len when
// present; returns its bytes.
inline size_t db_encode_text(uint8_t* b, bool present, const char* text, size_t len) {
    if (!present) {
        b[0] = ' ';
        return 1;
    }
    b[0] = 'C';
    std::memcpy(b + 1, text, len);
    b[len + 1] = '\n';
    return len + 2;
}

inline int db_put_record(db_out* out, int width, const db_file& f, const char* comment, const char* category) {
    if (out->error) return -1;
    size_t fixed = db_file_fixed_size(width);
    bool has_comment = comment && *comment, has_category = category && *category;
    size_t lc = has_comment ? db_text_len(comment, DB_COMMENT_BOUND) : 0;
    size_t lk = has_category ? db_text_len(category, DB_CATEGORY_BOUND) : 0;
    size_t need = fixed + (has_comment ? lc + 2 : 1) + (has_category ? lk + 2 : 1);
    if (sizeof out->buf - out->len < need) {
        // Field by field across the buffer's end, so that every write call
        // but the last is a whole buffer (whole pages of the file).
        db_put_file(out, width, f);
        db_put_text(out, comment, DB_COMMENT_BOUND);
        return db_put_text(out, category, DB_CATEGORY_BOUND);
    }
    // The usual case: encoded in place, one room check for all its fields.
    uint8_t* b = out->buf + out->len;
    db_encode_file(b, width, f);
    size_t at = fixed + db_encode_text(b + fixed, has_comment, comment, lc);
    at += db_encode_text(b + at, has_category, category, lk);
    out->len += at;
    return 0;
}

// ---- Whole records as bytes ------------------------------------------------
// The companions pass most records through unchanged, or with only their
// disk and parent renumbered: those are copied as the bytes they are
// instead of being decoded and written field by field.

// A file record lying whole in the input's window, and the fields a
// companion looks at.
struct db_raw_record {
    const uint8_t* bytes;  // in the window: valid until the next read
    size_t size;           // the fixed part and both text fields
    uint32_t volume;       // disk number without the member bit
    int member;
    uint32_t parent;
    const db_in* in;       // the input it lies in
};

// A text field at p (avail bytes there) as a copy passes it through: its
// size, or 0 when it is not whole there, or when its bytes are not what
// reading and writing it would give (a marker other than ' ' or 'C', a
// line longer than the bound, a NUL in the text).
inline size_t db_raw_text(const uint8_t* p, size_t avail, size_t bound) {
    if (avail < 1 || (p[0] != ' ' && p[0] != 'C')) return 0;
    if (p[0] == ' ') return 1;
    size_t look = avail - 1 < bound ? avail - 1 : bound;
    const void* lf = std::memchr(p + 1, '\n', look);
    if (!lf) return 0;
    size_t n = size_t(static_cast<const uint8_t*>(lf) - (p + 1));
    return std::memchr(p + 1, 0, n) ? 0 : n + 2;
}

// Takes the next file record as bytes when a copy of them is exactly what
// decoding it and writing it back field by field would give (its name and
// extension each hold a NUL, its text fields pass db_raw_text): 1, the
// input moved past it. Else 0 and nothing is read: read it field by field.
inline int db_take_raw(db_in* in, int width, int release1, db_raw_record* r) {
    size_t fixed = db_file_fixed_size(width), avail = in->len - in->pos;
    if (avail <= fixed) return 0;
    const uint8_t* b = in->data + in->pos;
    auto ended = [](const uint8_t* p, size_t n) { return p[n - 1] == 0 || std::memchr(p, 0, n) != nullptr; };
    if (!ended(b + DB_FILE_NAME, DB_NAME_LEN) || !ended(b + DB_FILE_EXT, DB_EXT_LEN)) return 0;
    size_t c = db_raw_text(b + fixed, avail - fixed, DB_COMMENT_BOUND);
    if (!c) return 0;
    size_t k = 0;
    if (!release1 && !(k = db_raw_text(b + fixed + c, avail - fixed - c, DB_CATEGORY_BOUND))) return 0;
    uint32_t bit = db_member_bit(width);
    uint32_t v = width == DB_EXTENDED ? get32le(b + DB_FILE_VOLUME) : get16le(b + DB_FILE_VOLUME);
    const uint8_t* parent = b + db_file_parent(width);
    r->bytes = b;
    r->in = in;
    r->size = fixed + c + k;
    r->member = (v & bit) != 0;
    r->volume = v & (bit - 1);
    r->parent = width == DB_EXTENDED ? get32le(parent) : get16le(parent);
    in->pos += r->size;
    return 1;
}

// memcpy of a few bytes without a call: the companions copy a million
// records of about 30 bytes each. Overlapping moves of 16 or 8 bytes,
// never past either end.
inline void db_copy_small(uint8_t* d, const uint8_t* s, size_t n) {
    if (n >= 16 && n <= 32) {
        std::memcpy(d, s, 16);
        std::memcpy(d + n - 16, s + n - 16, 16);
    } else if (n > 32 && n <= 64) {
        std::memcpy(d, s, 16);
        std::memcpy(d + 16, s + 16, 16);
        std::memcpy(d + n - 32, s + n - 32, 16);
        std::memcpy(d + n - 16, s + n - 16, 16);
    } else if (n >= 4 && n < 16) {
        size_t k = n >= 8 ? 8 : 4;
        std::memcpy(d, s, k);
        std::memcpy(d + n - k, s + n - k, k);
    } else if (n) {  // s may be null when n is 0
        std::memcpy(d, s, n);
    }
}

// Writes the record's bytes with its disk and parent replaced (the member
// bit kept): what db_put_file and the text copies would write for it; then
// tail_len bytes of tail (merge's common category after a shortened record).
inline int db_put_raw(db_out* out, int width, const db_raw_record& r, uint32_t volume, uint32_t parent,
                      const char* tail = nullptr, size_t tail_len = 0) {
    size_t fixed = db_file_fixed_size(width);
    uint8_t tmp[DB_RECORD_MAX];
    // The usual case: patched in place in the output's buffer.
    bool room = !out->error && sizeof out->buf - out->len >= r.size + tail_len;
    uint8_t* b = room ? out->buf + out->len : tmp;
    db_copy_small(b, r.bytes, room ? r.size : fixed);
    uint32_t bit = db_member_bit(width), v = (volume & (bit - 1)) | (r.member ? bit : 0);
    if (width == DB_EXTENDED) {
        put32le(b + DB_FILE_VOLUME, v);
        put32le(b + db_file_parent(width), parent);
    } else {
        put16le(b + DB_FILE_VOLUME, uint16_t(v));
        put16le(b + db_file_parent(width), uint16_t(parent));
    }
    if (room) {
        db_copy_small(b + r.size, reinterpret_cast<const uint8_t*>(tail), tail_len);
        out->len += r.size + tail_len;
        return 0;
    }
    db_write(out, tmp, fixed);
    db_write(out, r.bytes + fixed, r.size - fixed);
    return tail_len ? db_write(out, tail, tail_len) : (out->error ? -1 : 0);
}

// ---- Plain records in bulk --------------------------------------------------
// Most records of a catalogue without comments are plain: both text fields
// blank, the name and the extension each ended by a NUL in their last
// byte. Such a record passes db_take_raw's test and is
// db_file_fixed_size + 2 bytes; the companions run through them in a loop
// of their own.
constexpr size_t db_plain_size(int width) { return db_file_fixed_size(width) + 2; }
template <int W>
inline bool db_plain(const uint8_t* b) {
    constexpr size_t fixed = db_file_fixed_size(W);
    constexpr size_t name_end = size_t(DB_FILE_NAME) + DB_NAME_LEN - 1, ext_end = size_t(DB_FILE_EXT) + DB_EXT_LEN - 1;
    return (b[name_end] | b[ext_end]) == 0 && b[fixed] == ' ' && b[fixed + 1] == ' ';
}
// The disk field (member bit included) and the parent of the record at b.
template <int W>
inline uint32_t db_raw_volume(const uint8_t* b) {
    return W == DB_EXTENDED ? get32le(b + DB_FILE_VOLUME) : get16le(b + DB_FILE_VOLUME);
}
template <int W>
inline uint32_t db_raw_parent(const uint8_t* b) {
    const uint8_t* p = b + db_file_parent(W);
    return W == DB_EXTENDED ? get32le(p) : get16le(p);
}
// Replaces the disk field (member bit included) and the parent at b.
template <int W>
inline void db_raw_patch(uint8_t* b, uint32_t volume, uint32_t parent) {
    if (W == DB_EXTENDED) {
        put32le(b + DB_FILE_VOLUME, volume);
        put32le(b + db_file_parent(W), parent);
    } else {
        put16le(b + DB_FILE_VOLUME, uint16_t(volume));
        put16le(b + db_file_parent(W), uint16_t(parent));
    }
}
// Bytes a plain record's writer may read at it and write at its output:
// whole 16-byte moves, past the record but within the window and buffer.
enum { DB_PLAIN_MOVE = 32 };
static_assert(db_plain_size(DB_EXTENDED) <= DB_PLAIN_MOVE);

// The plain records lying one after another in in's window, at most n,
// each written by put(record, dst, k) straight into out's buffer (k counts
// from 0): put returns the bytes it wrote at dst (at most `room`, which
// must be DB_PLAIN_MOVE or more), or 0 to leave the record unread. The
// record has DB_PLAIN_MOVE bytes readable. Returns the records taken.
template <int W, class Put>
inline uint32_t db_plain_run(db_in* in, db_out* out, uint32_t n, size_t room, Put&& put) {
    if (out->error) return 0;
    const uint8_t* p = in->data + in->pos;
    const uint8_t* end = in->data + in->len;
    uint8_t* d = out->buf + out->len;
    uint8_t* dend = out->buf + sizeof out->buf;
    uint32_t k = 0;
    while (k < n && size_t(end - p) >= DB_PLAIN_MOVE && size_t(dend - d) >= room && db_plain<W>(p)) {
        size_t wrote = put(p, d, k);
        if (!wrote) break;
        p += db_plain_size(W);
        d += wrote;
        ++k;
    }
    in->pos = size_t(p - in->data);
    out->len = size_t(d - out->buf);
    return k;
}

// A subdirectory entry lying whole in in's window, taken as bytes when
// db_put_subdir would write the same bytes for it (its line ends within
// the bound and holds no NUL): 1, with its disk in *volume and the entry
// in *r (its parent field unused); the input moved past it. Else 0 and
// nothing is read: read it with db_get_subdir.
inline int db_take_raw_subdir(db_in* in, int width, uint32_t* volume, db_raw_record* r) {
    size_t w = db_count_width(width), avail = in->len - in->pos;
    if (avail <= w) return 0;
    const uint8_t* b = in->data + in->pos;
    size_t look = avail - w < size_t(DB_PATH_BOUND) ? avail - w : size_t(DB_PATH_BOUND);
    const void* lf = std::memchr(b + w, '\n', look);
    if (!lf) return 0;
    size_t n = size_t(static_cast<const uint8_t*>(lf) - (b + w));
    if (std::memchr(b + w, 0, n)) return 0;
    *volume = width == DB_EXTENDED ? get32le(b) : get16le(b);
    *r = db_raw_record{b, w + n + 1, *volume, 0, 0, in};
    in->pos += r->size;
    return 1;
}
// The entry with its disk replaced: what db_put_subdir writes for it.
inline int db_put_raw_subdir(db_out* out, int width, const db_raw_record& r, uint32_t volume) {
    uint8_t v[4];
    put32le(v, volume);
    size_t w = db_count_width(width);
    db_write(out, v, w);
    return db_write(out, r.bytes + w, r.size - w);
}

// Records passed through unchanged to one output, gathered while they lie
// one after another in the input's window and written with one call.
struct db_run {
    const uint8_t* at;
    size_t len;
    const db_in* in;  // the input the run lies in
};
// Runs at least this long are written straight from the input's window
// (or copied by the host) rather than through the output's buffer.
enum { DB_DIRECT_RUN = 16384 };
// Writes what the run holds; call it before anything else is written to
// that output and before the input is read other than by db_take_raw.
inline int db_run_flush(db_out* out, db_run* run) {
    size_t n = run->len;
    run->len = 0;
    if (!n) return out->error ? -1 : 0;
    return n >= DB_DIRECT_RUN && run->in ? db_write_from(out, run->in, run->at, n) : db_write(out, run->at, n);
}
// Adds a record taken by db_take_raw: to the run when it follows it in the
// window, else the run is written and starts again with the record.
inline int db_run_add(db_out* out, db_run* run, const db_raw_record& r) {
    if (run->len && run->at + run->len == r.bytes) {
        run->len += r.size;
        return 0;
    }
    int rc = db_run_flush(out, run);
    run->at = r.bytes;
    run->len = r.size;
    run->in = r.in;
    return rc;
}

// The plain records lying one after another in in's window, at most n,
// while keep(record, k) says they pass through unchanged (k counts from
// 0): added to run, which is written first when they do not follow it.
// Returns the records taken; a write error is left in out->error.
template <int W, class Keep>
inline uint32_t db_plain_pass(db_in* in, db_out* out, db_run* run, uint32_t n, Keep&& keep) {
    const uint8_t* start = in->data + in->pos;
    const uint8_t* p = start;
    size_t avail = in->len - in->pos;
    uint32_t k = 0;
    while (k < n && avail - size_t(p - start) >= db_plain_size(W) && db_plain<W>(p) && keep(p, k)) {
        p += db_plain_size(W);
        ++k;
    }
    if (k) {
        db_raw_record r{};
        r.bytes = start;
        r.size = size_t(p - start);
        r.in = in;
        db_run_add(out, run, r);
        in->pos += r.size;
    }
    return k;
}
