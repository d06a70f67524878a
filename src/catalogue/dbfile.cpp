// Reader and writer of the database file in its standard and extended
// widths (layout in dbfile.h).
#include "catalogue/dbfile.h"

#include <cstring>

#include "base/bytes.h"
#include "platform/dos.h"

// Converts database headers, volumes, subdirectory entries and file records between structs and
// byte streams, in both count widths. Input arrives through a window that a fill callback replaces
// when it runs out; the record readers take bytes straight from that window, or collect them
// piecewise when an item crosses its end. Output gathers in a buffer that goes to a flush
// callback. The file has no index, so readers must be called in file order, header first: its
// width and release1 decide how long the later items are. Write errors stick in db_out, so a run
// of writes can be judged by its last result.
const char DB_VERSION[] = "5.31";

static const char MAGIC_STANDARD[] = "TALVOREN";
static const char MAGIC_EXTENDED[] = "TVNEXTND";

// ---- Input -------------------------------------------------------------

void db_in_memory(db_in* in, const uint8_t* data, size_t len) {
    in->data = data;
    in->len = len;
    in->pos = 0;
    in->fill = nullptr;
    in->ctx = nullptr;
    in->error = 0;
    in->size = len;
    in->at = 0;
}

void db_in_source(db_in* in, db_fill_fn fill, void* ctx, uint64_t size) {
    // The window is the struct's own buffer, so a db_in set up here must not be copied by value:
    // the copy's data would still point into the old one.
    in->data = in->buf;
    in->len = in->pos = 0;
    in->fill = fill;
    in->ctx = ctx;
    in->error = 0;
    in->size = size;
    in->at = 0;
}

// Makes at least one byte available; false at the end or on an error.
static bool refill(db_in* in) {
    if (in->pos < in->len) return true;
    // A memory input has no fill callback, so its end is the end of the window. After a failed
    // fill the callback is not asked again.
    if (!in->fill || in->error) return false;
    long got = in->fill(in->ctx, in->buf, sizeof in->buf);
    if (got < 0) in->error = 1;
    if (got <= 0) return false;
    // Must use the old window's length before it is overwritten. The first fill adds 0; after a
    // full first window the second one starts at offset 262144.
    in->at += in->len;
    in->data = in->buf;
    in->len = size_t(got) > sizeof in->buf ? sizeof in->buf : size_t(got);
    in->pos = 0;
    return true;
}

// A short count means either the end or a failed fill; in->error tells them apart.
size_t db_read(db_in* in, void* out, size_t n) {
    if (n == 1 && in->pos < in->len) {  // a marker byte
        *static_cast<uint8_t*>(out) = in->data[in->pos++];
        return 1;
    }
    if (in->len - in->pos >= n) {  // the usual case: all in the window
        std::memcpy(out, in->data + in->pos, n);
        in->pos += n;
        return n;
    }
    auto* dst = static_cast<uint8_t*>(out);
    size_t done = 0;
    // Drains the window, then refills. With 10 bytes left and n = 25, it copies 10, refills and
    // copies 15.
    while (done < n && refill(in)) {
        size_t k = in->len - in->pos;
        if (k > n - done) k = n - done;
        std::memcpy(dst + done, in->data + in->pos, k);
        in->pos += k;
        done += k;
    }
    return done;
}

long db_read_line(db_in* in, char* out, size_t bound) {
    // The usual cases: the line feed, or bound bytes without one, in the window.
    const char* line;
    long got = db_take_line(in, &line, bound);
    if (got >= 0) {
        std::memcpy(out, line, size_t(got));
        // The line feed lay within bound bytes, so got is at most bound - 1 and the terminator
        // fits.
        out[got] = '\0';
        return got;
    }
    size_t avail = in->len - in->pos;
    const uint8_t* at = in->data + in->pos;
    // db_take_line has already searched these bound bytes and found no line feed, so the line is
    // too long. All bound bytes are consumed, as the loop below would do, though only bound - 1
    // are kept.
    if (bound > 0 && avail >= bound) {
        std::memcpy(out, at, bound - 1);
        out[bound - 1] = '\0';
        in->pos += bound;
        return DB_LINE_LONG;
    }
    // Only a line that runs past the window's end gets here. out is terminated after each stored
    // byte, so it holds a proper string even when the input stops inside the line.
    size_t n = 0;  // bytes of the line read so far; out holds bound bytes
    out[0] = '\0';
    while (n < bound) {
        if (!refill(in)) return n == 0 ? DB_LINE_EOF : DB_LINE_CUT;
        uint8_t c = in->data[in->pos++];
        if (c == '\n') {
            out[n] = '\0';
            return long(n);
        }
        // The last place in out belongs to the terminator. With bound 7, six characters are
        // stored; a seventh byte that is not a line feed is counted but dropped, and the result is
        // DB_LINE_LONG.
        if (n + 1 < bound) {
            out[n] = char(c);
            out[n + 1] = '\0';
        }
        ++n;
    }
    return DB_LINE_LONG;
}

int db_get_magic(db_in* in) {
    char line[DB_MAGIC_BOUND + 1];
    long r = db_read_line(in, line, DB_MAGIC_BOUND);
    if (r == DB_LINE_EOF) return DB_MAGIC_EOF;
    // Covers a first line that is too long as well as one cut off before its line feed, so a bare
    // magic word without one is foreign.
    if (r < 0) return DB_MAGIC_FOREIGN;
    if (std::strcmp(line, MAGIC_STANDARD) == 0) return DB_MAGIC_STANDARD;
    if (std::strcmp(line, MAGIC_EXTENDED) == 0) return DB_MAGIC_EXTENDED;
    return DB_MAGIC_FOREIGN;
}

int db_get_version(db_in* in, char ver[8]) {
    return db_read_line(in, ver, DB_VERSION_BOUND) >= 0 ? 0 : -1;
}

// bytes must be 2 or 4, the two count widths; b holds no more.
static bool get_num(db_in* in, int bytes, uint32_t* v) {
    uint8_t b[4];
    if (db_read(in, b, size_t(bytes)) != size_t(bytes)) return false;
    *v = bytes == 2 ? get16le(b) : get32le(b);
    return true;
}

static int wide(int width) { return int(db_count_width(width)); }

// A count-width number at p.
static uint32_t get_count(const uint8_t* p, int width) {
    return width == DB_EXTENDED ? get32le(p) : get16le(p);
}

// For "5.31" this is 9 + 4 + 1 = 14, which makes the whole header 20 bytes in the standard width
// and 26 in the extended.
size_t db_counts_pos(const char* version) { return DB_MAGIC_BOUND + std::strlen(version) + 1; }

size_t db_header_size(int width, const char* version) {
    return db_counts_pos(version) + 3 * db_count_width(width);
}

// The nf field (first = 2) of an extended file with version "5.31" lies at 14 + 2 * 4 = 22.
size_t db_counts_field_pos(int width, const char* version, int first) {
    return db_counts_pos(version) + size_t(first) * db_count_width(width);
}

size_t db_encode_counts(uint8_t* out, int width, const uint32_t* counts, int n) {
    size_t w = db_count_width(width);
    for (int i = 0; i < n; ++i) {
        // The standard width keeps the low 16 bits only, so a count must not exceed 65535; 65536
        // would be stored as 0.
        if (w == 2) put16le(out + 2 * i, uint16_t(counts[i]));
        else put32le(out + 4 * i, counts[i]);
    }
    return size_t(n) * w;
}

int db_get_counts(db_in* in, int width, uint32_t counts[3]) {
    for (int i = 0; i < 3; ++i)
        if (!get_num(in, wide(width), &counts[i])) return -1;
    return 0;
}

int db_get_header(db_in* in, db_header* h) {
    *h = db_header{};
    h->magic = db_get_magic(in);
    if (h->magic == DB_MAGIC_EOF) return DB_HEADER_EMPTY;
    if (h->magic == DB_MAGIC_FOREIGN) return DB_HEADER_FOREIGN;
    // The magic line alone decides the width, which has to be known before the counts can be read.
    h->width = h->magic == DB_MAGIC_EXTENDED ? DB_EXTENDED : DB_STANDARD;
    if (db_get_version(in, h->version) != 0) return DB_HEADER_BAD_VERSION;
    h->release1 = h->version[0] == '1';
    // Read into a local array so that nv, ns and nf stay 0 when the input ends inside the counts.
    uint32_t c[3];
    if (db_get_counts(in, h->width, c) != 0) return DB_HEADER_BAD_COUNTS;
    h->nv = c[0];
    h->ns = c[1];
    h->nf = c[2];
    return DB_HEADER_OK;
}

uint64_t db_least_size(const db_header& h) {
    // Summed in 64 bits, since a 32-bit count times a record size can pass 4 GiB. A standard
    // "5.31" file with one volume, one subdirectory and one file needs at least 20 + 26 + 3 + 27 =
    // 76 bytes.
    return db_header_size(h.width, h.version) + uint64_t(h.nv) * db_volume_size(h.width) +
           uint64_t(h.ns) * db_subdir_least_size(h.width) +
           uint64_t(h.nf) * db_file_least_size(h.width, h.release1);
}

// Reads every record only to move the stream forward and drops the contents, so it must start at
// the input's first byte and leaves the input used up.
int db_scan(db_in* in) {
    db_header h;
    if (db_get_header(in, &h) != DB_HEADER_OK) return -1;
    db_volume v;
    for (uint32_t i = 0; i < h.nv; ++i)
        if (db_get_volume(in, h.width, &v) != 0) return -1;
    uint32_t volume;
    char path[DB_PATH_BOUND];
    for (uint32_t j = 0; j < h.ns; ++j)
        if (db_get_subdir(in, h.width, &volume, path) != 0) return -1;
    db_file f;
    // The one text buffer serves both comments and categories, so it must be large enough for
    // either.
    static_assert(DB_COMMENT_BOUND >= DB_CATEGORY_BOUND);
    char text[DB_COMMENT_BOUND];
    for (uint32_t k = 0; k < h.nf; ++k) {
        if (db_get_file(in, h.width, &f) != 0 || db_get_text(in, text, DB_COMMENT_BOUND) != 0) return -1;
        if (!h.release1 && db_get_text(in, text, DB_CATEGORY_BOUND) != 0) return -1;
    }
    uint8_t more;
    // A failed fill also makes db_read return 0, so the error flag is checked before this counts
    // as the true end.
    return db_read(in, &more, 1) == 0 && !in->error ? 0 : -1;
}

// The next n bytes (at most DB_RECORD_MAX): in the window where they are
// all there, else read into tmp; null when the input ends first.
static const uint8_t* take(db_in* in, uint8_t* tmp, size_t n) {
    // A pointer into the window holds only until the next refill; the callers decode it before
    // they read on.
    if (in->len - in->pos >= n) {
        const uint8_t* p = in->data + in->pos;
        in->pos += n;
        return p;
    }
    return db_read(in, tmp, n) == n ? tmp : nullptr;
}

int db_get_volume(db_in* in, int width, db_volume* v) {
    uint8_t tmp[DB_RECORD_MAX];
    size_t size = db_volume_size(width);
    const uint8_t* b = take(in, tmp, size);
    if (!b) return -1;
    std::memcpy(v->label, b + DB_VOL_LABEL, DB_LABEL_LEN);
    v->label[DB_LABEL_LEN] = '\0';
    v->total_bytes = get32le(b + DB_VOL_TOTAL);
    v->free_bytes = get32le(b + DB_VOL_FREE);
    // file_count is the volume record's one field of count width, so the fields after it get their
    // offsets from functions of the width.
    v->file_count = get_count(b + DB_VOL_FILE_COUNT, width);
    v->subdir_count = get16le(b + db_vol_subdir_count(width));
    v->date_indexed = get16le(b + db_vol_date(width));
    v->system_flag = char(b[db_vol_flag(width)]);
    return 0;
}

int db_get_subdir(db_in* in, int width, uint32_t* volume, char path[DB_PATH_BOUND]) {
    if (!get_num(in, wide(width), volume)) return -1;
    return db_read_line(in, path, DB_PATH_BOUND) >= 0 ? 0 : -1;
}

// Leaves the stream at the record's comment marker. The caller must read the comment, and the
// category unless release1 is set, before asking for the next record.
int db_get_file(db_in* in, int width, db_file* f) {
    uint8_t tmp[DB_RECORD_MAX];
    const uint8_t* b = take(in, tmp, db_file_fixed_size(width));
    if (!b) return -1;
    db_decode_file(b, width, f);
    return 0;
}

// A text field at p of the window (avail bytes): its marker and, after
// 'C', a line ended within bound bytes. The field's size, or 0 when it
// does not lie whole in the window.
static size_t text_in_window(const uint8_t* p, size_t avail, size_t bound, db_text_ref* t) {
    *t = db_text_ref{nullptr, 0};
    if (avail < 1) return 0;
    if (p[0] != 'C') return 1;
    // The marker is not part of the line, hence avail - 1; a line feed beyond the bound is not
    // looked for.
    size_t look = avail - 1 < bound ? avail - 1 : bound;
    const void* lf = std::memchr(p + 1, '\n', look);
    if (!lf) return 0;
    t->text = reinterpret_cast<const char*>(p + 1);
    t->len = size_t(static_cast<const uint8_t*>(lf) - (p + 1));
    // Adds the marker and the line feed: "Cabc\n" has len 3 and size 5.
    return t->len + 2;
}

int db_take_record(db_in* in, int width, int release1, db_file* f, db_text_ref* comment, db_text_ref* category) {
    size_t fixed = db_file_fixed_size(width), avail = in->len - in->pos;
    // Equality fails too, because at least a comment marker must follow the fixed part.
    if (avail <= fixed) return -1;
    const uint8_t* b = in->data + in->pos;
    size_t c = text_in_window(b + fixed, avail - fixed, DB_COMMENT_BOUND, comment);
    if (!c) return -1;
    size_t k = 0;
    *category = db_text_ref{nullptr, 0};
    if (!release1) {
        k = text_in_window(b + fixed + c, avail - fixed - c, DB_CATEGORY_BOUND, category);
        if (!k) return -1;
    }
    db_decode_file(b, width, f);
    // The position moves only after every field has been found whole, so a -1 leaves the stream
    // where the field-by-field readers can start on the same record. A standard record with
    // comment "Cabc\n" and a blank category takes 25 + 5 + 1 = 31 bytes.
    in->pos += fixed + c + k;
    return 0;
}

int db_get_text(db_in* in, char* text, size_t bound) {
    uint8_t marker;
    // Set before any read, so text is a valid empty string for a blank marker and at the end of
    // the input.
    text[0] = '\0';
    if (db_read(in, &marker, 1) != 1) return -1;
    if (marker != 'C') return 0;
    return db_read_line(in, text, bound) >= 0 ? 0 : -1;
}

// ---- Output ------------------------------------------------------------

void db_out_init(db_out* out, db_flush_fn flush, void* ctx) {
    out->flush = flush;
    out->ctx = ctx;
    out->copy = nullptr;
    out->len = 0;
    out->error = 0;
}

int db_write_from(db_out* out, const db_in* in, const uint8_t* at, size_t n) {
    if (db_out_flush(out) != 0) return -1;  // what came before goes first
    if (out->copy && n) {
        // The index within the window plus the window's own offset gives the place in the input:
        // byte 100 of a window starting at 262144 is offset 262244.
        int64_t got = out->copy(out->ctx, in, in->at + uint64_t(at - in->data), n);
        if (got < 0) {
            out->error = 1;
            return -1;
        }
        if (size_t(got) < n) out->copy = nullptr;  // the host cannot: write from here on
        at += got;
        n -= size_t(got);
    }
    // Writes whatever the copy did not take, which is all of it when there is no copy callback.
    if (n && out->flush(out->ctx, at, n) != 0) out->error = 1;
    return out->error ? -1 : 0;
}

int db_out_flush(db_out* out) {
    if (out->error) return -1;
    if (out->len && out->flush(out->ctx, out->buf, out->len) != 0) out->error = 1;
    // Emptied even after a failed flush; the error flag then keeps anything more from being
    // written.
    out->len = 0;
    return out->error ? -1 : 0;
}

int db_write(db_out* out, const void* data, size_t n) {
    if (!out->error && sizeof out->buf - out->len >= n) {  // the usual case: room in the buffer
        std::memcpy(out->buf + out->len, data, n);
        out->len += n;
        return 0;
    }
    const auto* src = static_cast<const uint8_t*>(data);
    while (n > 0 && !out->error) {
        // A full buffer is flushed only when more bytes arrive, so the last bytes stay here until
        // the caller runs db_out_flush.
        if (out->len == sizeof out->buf && db_out_flush(out) != 0) break;
        size_t k = sizeof out->buf - out->len;
        if (k > n) k = n;
        std::memcpy(out->buf + out->len, src, k);
        out->len += k;
        src += k;
        n -= k;
    }
    return out->error ? -1 : 0;
}

int write_line(const char* text, db_out* out) {
    // This result can be ignored: after an error the next db_write returns -1 as well.
    db_write(out, text, std::strlen(text));
    return db_write(out, "\n", 1);
}

static int put_num(db_out* out, int bytes, uint32_t v) {
    uint8_t b[4];
    put32le(b, v);
    // Little-endian order puts the low bytes first, so the first two bytes of b are the 16-bit
    // form: 0x1234 goes out as 34 12.
    return db_write(out, b, size_t(bytes));
}

// version must be at most 6 characters, or db_get_version will refuse the line.
int db_put_header(db_out* out, int width, const char* version, uint32_t nv, uint32_t ns,
                  uint32_t nf) {
    write_line(width == DB_EXTENDED ? MAGIC_EXTENDED : MAGIC_STANDARD, out);
    write_line(version, out);
    put_num(out, wide(width), nv);
    put_num(out, wide(width), ns);
    return put_num(out, wide(width), nf);
}

int db_put_volume(db_out* out, int width, const db_volume& v) {
    char label[DB_LABEL_LEN];
    // Exactly 11 bytes; a short label (never made by this program) is
    // blank-padded so the numbers after it stay in place.
    size_t n = strnlen(v.label, DB_LABEL_LEN);
    std::memset(label, ' ', sizeof label);
    std::memcpy(label, v.label, n);
    // The fields go out in layout order with no gaps, because db_get_volume finds them by offset.
    db_write(out, label, sizeof label);
    put_num(out, 4, v.total_bytes);
    put_num(out, 4, v.free_bytes);
    put_num(out, wide(width), v.file_count);
    put_num(out, 2, v.subdir_count);
    put_num(out, 2, v.date_indexed);
    return db_write(out, &v.system_flag, 1);
}

// A text as a line, cut where a reader of this bound would stop.
static int put_bounded_line(db_out* out, const char* text, size_t bound) {
    // n stops at bound - 1, leaving room for the line feed within the bound: a path keeps at most
    // 254 characters.
    size_t n = 0;
    while (text[n] && text[n] != '\n' && n + 1 < bound) ++n;
    db_write(out, text, n);
    return db_write(out, "\n", 1);
}

int db_put_subdir(db_out* out, int width, uint32_t volume, const char* path) {
    put_num(out, wide(width), volume);
    return put_bounded_line(out, path ? path : "", DB_PATH_BOUND);
}

int db_put_file(db_out* out, int width, const db_file& f) {
    uint8_t b[DB_RECORD_MAX];
    db_encode_file(b, width, f);
    return db_write(out, b, db_file_fixed_size(width));
}

int db_put_text(db_out* out, const char* text, size_t bound) {
    // Null and empty texts both become the one-byte blank field, which db_get_text reads back as
    // an empty string.
    if (!text || !*text) return db_write(out, " ", 1);
    db_write(out, "C", 1);
    return put_bounded_line(out, text, bound);
}

// ---- DOS file handles as streams ---------------------------------------

long db_fill_from_handle(void* ctx, uint8_t* buf, size_t cap) {
    int64_t got = dos_read(*static_cast<int*>(ctx), buf, cap);
    return got < 0 ? -1 : long(got);
}

int db_flush_to_handle(void* ctx, const uint8_t* data, size_t len) {
    int h = *static_cast<int*>(ctx);
    while (len > 0) {
        int64_t put = dos_write(h, data, len);
        // A write may take only part of the data and the loop sends the rest; a result of 0 counts
        // as failure, since repeating it might never end.
        if (put <= 0) return -1;
        data += put;
        len -= size_t(put);
    }
    return 0;
}

int64_t db_copy_to_handle(void* ctx, const db_in* src, uint64_t from, size_t n) {
    // Only with this fill callback is src->ctx known to point at a handle. For other inputs 0
    // makes db_write_from write the bytes itself.
    if (src->fill != db_fill_from_handle) return 0;
    return dos_copy_range(*static_cast<int*>(ctx), *static_cast<int*>(src->ctx), from, n);
}

int db_patch_counts(db_out* out, int h, int width, const uint32_t* counts, int first, int n) {
    if (first < 0 || n < 0 || first + n > 3) return -1;  // there are three counts
    // The header may still be in the buffer; flushed after the patch, it would not land at its own
    // place in the file.
    if (db_out_flush(out) != 0) return -1;
    // Patching ns and nf (first = 1, n = 2) in a standard file seeks to 14 + 2 = 16 and writes 4
    // bytes. The handle is left just after the patched counts, so the caller must seek before
    // appending.
    if (dos_seek(h, int64_t(db_counts_field_pos(width, DB_VERSION, first)), DOS_SEEK_SET) < 0) return -1;
    uint8_t b[12];
    size_t len = db_encode_counts(b, width, counts, n);
    return dos_write(h, b, len) == int64_t(len) ? 0 : -1;
}
