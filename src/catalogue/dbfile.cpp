// Reader and writer of the database file in its standard and extended
// widths (layout in dbfile.h).
#include "catalogue/dbfile.h"

#include <cstring>

#include "platform/bytes.h"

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
}

void db_in_source(db_in* in, db_fill_fn fill, void* ctx) {
    in->data = in->buf;
    in->len = in->pos = 0;
    in->fill = fill;
    in->ctx = ctx;
    in->error = 0;
}

// Makes at least one byte available; false at the end or on an error.
static bool refill(db_in* in) {
    if (in->pos < in->len) return true;
    if (!in->fill || in->error) return false;
    long got = in->fill(in->ctx, in->buf, sizeof in->buf);
    if (got < 0) in->error = 1;
    if (got <= 0) return false;
    in->data = in->buf;
    in->len = size_t(got) > sizeof in->buf ? sizeof in->buf : size_t(got);
    in->pos = 0;
    return true;
}

size_t db_read(db_in* in, void* out, size_t n) {
    auto* dst = static_cast<uint8_t*>(out);
    size_t done = 0;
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
    size_t n = 0;  // bytes of the line read so far; out holds bound bytes
    out[0] = '\0';
    while (n < bound) {
        if (!refill(in)) return n == 0 ? DB_LINE_EOF : DB_LINE_CUT;
        uint8_t c = in->data[in->pos++];
        if (c == '\n') {
            out[n] = '\0';
            return long(n);
        }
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
    if (r < 0) return DB_MAGIC_FOREIGN;
    if (std::strcmp(line, MAGIC_STANDARD) == 0) return DB_MAGIC_STANDARD;
    if (std::strcmp(line, MAGIC_EXTENDED) == 0) return DB_MAGIC_EXTENDED;
    return DB_MAGIC_FOREIGN;
}

int db_get_version(db_in* in, char ver[8]) {
    return db_read_line(in, ver, DB_VERSION_BOUND) >= 0 ? 0 : -1;
}

static bool get_num(db_in* in, int bytes, uint32_t* v) {
    uint8_t b[4];
    if (db_read(in, b, size_t(bytes)) != size_t(bytes)) return false;
    *v = bytes == 2 ? get16le(b) : get32le(b);
    return true;
}

static int wide(int width) { return width == DB_EXTENDED ? 4 : 2; }

int db_get_counts(db_in* in, int width, uint32_t counts[3]) {
    for (int i = 0; i < 3; ++i)
        if (!get_num(in, wide(width), &counts[i])) return -1;
    return 0;
}

int db_get_volume(db_in* in, int width, db_volume* v) {
    // label 11, total 4, free 4, file_count 2|4, subdir_count 2, date 2, flag 1
    uint8_t b[28];
    size_t fc = size_t(wide(width));
    size_t size = 11 + 4 + 4 + fc + 2 + 2 + 1;
    if (db_read(in, b, size) != size) return -1;
    std::memcpy(v->label, b, DB_LABEL_LEN);
    v->label[DB_LABEL_LEN] = '\0';
    v->total_bytes = get32le(b + 11);
    v->free_bytes = get32le(b + 15);
    v->file_count = fc == 2 ? get16le(b + 19) : get32le(b + 19);
    const uint8_t* p = b + 19 + fc;
    v->subdir_count = get16le(p);
    v->date_indexed = get16le(p + 2);
    v->system_flag = char(p[4]);
    return 0;
}

int db_get_subdir(db_in* in, int width, uint32_t* volume, char path[DB_PATH_BOUND]) {
    if (!get_num(in, wide(width), volume)) return -1;
    return db_read_line(in, path, DB_PATH_BOUND) >= 0 ? 0 : -1;
}

// Keeps the stored bytes, but a field without a terminator gets one in its
// last byte so that no later string operation runs past it.
static void copy_field(char* dst, const uint8_t* src, size_t n) {
    std::memcpy(dst, src, n);
    if (!std::memchr(dst, 0, n)) dst[n - 1] = '\0';
}

int db_get_file(db_in* in, int width, db_file* f) {
    // name 9, ext 4, date 2, time 2, size 4, volume 2|4, parent 2|4
    uint8_t b[29];
    size_t w = size_t(wide(width));
    size_t size = 21 + 2 * w;
    if (db_read(in, b, size) != size) return -1;
    copy_field(f->name, b, 9);
    copy_field(f->ext, b + 9, 4);
    f->date = get16le(b + 13);
    f->time = get16le(b + 15);
    f->size = get32le(b + 17);
    if (w == 2) {
        uint16_t v = get16le(b + 21);
        f->member = (v & 0x8000) != 0;
        f->volume = v & 0x7FFF;
        f->parent = get16le(b + 23);
    } else {
        uint32_t v = get32le(b + 21);
        f->member = (v & 0x80000000u) != 0;
        f->volume = v & 0x7FFFFFFFu;
        f->parent = get32le(b + 25);
    }
    return 0;
}

int db_get_text(db_in* in, char* text, size_t bound) {
    uint8_t marker;
    text[0] = '\0';
    if (db_read(in, &marker, 1) != 1) return -1;
    if (marker != 'C') return 0;
    return db_read_line(in, text, bound) >= 0 ? 0 : -1;
}

// ---- Output ------------------------------------------------------------

void db_out_init(db_out* out, db_flush_fn flush, void* ctx) {
    out->flush = flush;
    out->ctx = ctx;
    out->len = 0;
    out->error = 0;
}

int db_out_flush(db_out* out) {
    if (out->error) return -1;
    if (out->len && out->flush(out->ctx, out->buf, out->len) != 0) out->error = 1;
    out->len = 0;
    return out->error ? -1 : 0;
}

int db_write(db_out* out, const void* data, size_t n) {
    const auto* src = static_cast<const uint8_t*>(data);
    while (n > 0 && !out->error) {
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
    db_write(out, text, std::strlen(text));
    return db_write(out, "\n", 1);
}

static int put_num(db_out* out, int bytes, uint32_t v) {
    uint8_t b[4];
    put32le(b, v);
    return db_write(out, b, size_t(bytes));
}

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
    db_write(out, f.name, 9);
    db_write(out, f.ext, 4);
    put_num(out, 2, f.date);
    put_num(out, 2, f.time);
    put_num(out, 4, f.size);
    if (width == DB_EXTENDED) {
        put_num(out, 4, (f.volume & 0x7FFFFFFFu) | (f.member ? 0x80000000u : 0));
        return put_num(out, 4, f.parent);
    }
    put_num(out, 2, (f.volume & 0x7FFF) | (f.member ? 0x8000 : 0));
    return put_num(out, 2, f.parent & 0xFFFF);
}

int db_put_text(db_out* out, const char* text, size_t bound) {
    if (!text || !*text) return db_write(out, " ", 1);
    db_write(out, "C", 1);
    return put_bounded_line(out, text, bound);
}
