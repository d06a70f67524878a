// The database file, byte by byte, in both widths: the standard file the
// main program reads and writes, and the extended file ("TVNEXTND") of the
// companion programs. Readers and writers work on byte streams (a memory
// buffer or a fill/flush callback), never on files themselves.
//
//   magic line     "TALVOREN\n" or "TVNEXTND\n"
//   version line   at most 6 characters + "\n" ("5.31"; "1..." = release 1)
//   nv, ns, nf     16-bit each (extended: 32-bit each)
//   nv volumes     label 11 (no terminator), total 4, free 4,
//                  file_count 2 (ext. 4), subdir_count 2, date 2, flag 1
//   ns subdirs     volume 2 (ext. 4), path line
//   nf files       name 9, ext 4, date 2, time 2, size 4,
//                  volume 2 (ext. 4; member bit 15, ext. bit 31),
//                  parent 2 (ext. 4), then comment marker 'C' + line or ' ',
//                  then (not in release 1) category marker 'C' + line or ' '
//
// All numbers little-endian; a line ends with one line feed, no CR.
#pragma once
#include <cstddef>
#include <cstdint>

enum db_width { DB_STANDARD = 0, DB_EXTENDED = 1 };

enum {
    DB_LABEL_LEN = 11,
    DB_MAGIC_BOUND = 9,     // "TALVOREN" + line feed
    DB_VERSION_BOUND = 7,   // at most 6 characters + line feed
    DB_PATH_BOUND = 255,    // subdirectory path line
    DB_COMMENT_BOUND = 1024,
    DB_CATEGORY_BOUND = 255,
    DB_STREAM_BUFFER = 2048,
};

extern const char DB_VERSION[];  // "5.31", what this program writes

// ---- Input -------------------------------------------------------------
// A fill callback returns the bytes it stored (0 at the end), or -1 on error.
using db_fill_fn = long (*)(void* ctx, uint8_t* buf, size_t cap);

struct db_in {
    const uint8_t* data;  // current window
    size_t len, pos;
    db_fill_fn fill;      // null: the window is the whole input
    void* ctx;
    int error;            // the fill callback failed
    uint8_t buf[DB_STREAM_BUFFER];
};
void db_in_memory(db_in* in, const uint8_t* data, size_t len);
void db_in_source(db_in* in, db_fill_fn fill, void* ctx);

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

// ---- Output ------------------------------------------------------------
// A flush callback returns 0, or -1 on a write error.
using db_flush_fn = int (*)(void* ctx, const uint8_t* data, size_t len);

struct db_out {
    db_flush_fn flush;
    void* ctx;
    size_t len;
    int error;   // sticky: once set, nothing more is written
    uint8_t buf[4096];
};
void db_out_init(db_out* out, db_flush_fn flush, void* ctx);
int db_write(db_out* out, const void* data, size_t n);  // 0, or -1 (sticky)
int db_out_flush(db_out* out);                          // 0, or -1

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
    char name[9];    // the field's 9 bytes as stored
    char ext[4];
    uint16_t date, time;
    uint32_t size;
    uint32_t volume;  // disk number without the member bit
    int member;       // bit 15 (standard) or bit 31 (extended) of the stored volume
    uint32_t parent;
};

enum db_magic { DB_MAGIC_STANDARD = 0, DB_MAGIC_EXTENDED = 1, DB_MAGIC_FOREIGN = 2, DB_MAGIC_EOF = 3 };

// Reads and classifies the magic line. Anything but exactly "TALVOREN\n"
// or "TVNEXTND\n" is foreign (text holds what was read, for messages).
int db_get_magic(db_in* in);
// Version line into ver (8 bytes); 0, or -1 when missing or too long.
int db_get_version(db_in* in, char ver[8]);
int db_get_counts(db_in* in, int width, uint32_t counts[3]);   // nv, ns, nf; 0 or -1
int db_get_volume(db_in* in, int width, db_volume* v);         // 0 or -1
int db_get_subdir(db_in* in, int width, uint32_t* volume, char path[DB_PATH_BOUND]);  // 0 or -1
int db_get_file(db_in* in, int width, db_file* f);             // the fixed part; 0 or -1
// A marker byte and, after 'C', a text line of the given bound. text is
// empty for "no text" (any marker other than 'C'). 0, or -1.
int db_get_text(db_in* in, char* text, size_t bound);

int db_put_header(db_out* out, int width, const char* version, uint32_t nv, uint32_t ns,
                  uint32_t nf);
int db_put_volume(db_out* out, int width, const db_volume& v);
int db_put_subdir(db_out* out, int width, uint32_t volume, const char* path);
int db_put_file(db_out* out, int width, const db_file& f);
// A marker and, for a text, the text as a line. A text is cut where the
// readers would stop (bound - 1 characters, or a line feed), so whatever
// is written can be read back.
int db_put_text(db_out* out, const char* text, size_t bound);
