// What every archive and image reader shares: the file it reads (as a
// seekable byte source), the extraction question, member records written
// after the archive's own record, comments, and the messages readers show.
//
// A reader's entry point (zipadd...) asks the question, opens the file with
// open_member_file and hands a byte_source to its parser; the parser only
// reads through src_read, so tests feed it byte arrays. Parsers record
// members like this:
//
//     member_run r = member_start("zipadd", setting);
//     file_rec* m = member_new(r, stored_name, len, MEMBER_UPPER, date, time, size);
//     if (m && attach_comment(text, n, m)) return member_out_of_memory(r);
//     if (m && member_commit()) return READ_STOPPED;
//     if (member_memory_low()) return READ_STOPPED;
#pragma once
#include <cstddef>
#include <cstdint>
#include "catalogue/catalogue.h"
#include <vector>
#include "readers/reader.h"

struct file_rec;

// ---- Byte source -------------------------------------------------------------
// Either bytes in memory (data set) or an open DOS file handle.
struct byte_source {
    const uint8_t* data;  // null: read through handle
    int handle;
    uint64_t size;        // bytes in the source
};
byte_source memory_source(const uint8_t* data, size_t n);
byte_source file_source(int handle);  // size from the file's length
// Up to n bytes at pos: the count (0 at or past the end), or -1 on a read error.
int64_t src_read(const byte_source& s, uint64_t pos, void* buf, size_t n);
// The whole n bytes at pos, or false.
bool src_read_all(const byte_source& s, uint64_t pos, void* buf, size_t n);

// ---- The reader's file ---------------------------------------------------------
// Asks "Extract file/comment info from NAME? " when "Ask before eXtracting
// archive info" is on. 1 = go on, 0 = the user said No (result READ_DECLINED).
int ask_extract(const char* name);

// Opens mask-without-"*.*" + name read-only. Returns a DOS handle, or -1
// after printing "Unable to open PATH\n" (result READ_CANNOT_OPEN). The path
// stays available for the corrupted message and for reopening.
int open_member_file(const char* mask, const char* name);
const char* member_path();       // the path last built by open_member_file
int member_reopen();             // the same path again: handle or -1 (no message)
void member_close(int handle);

// A reader's line about the file being read (lead, its path, text): on
// the prompt lines, or whole to the notice hook when unattended.
void member_report(const char* lead, const char* path, const char* text);
// Prints the directory part of the path, the name and the reader's text on a
// fresh line: the corrupted-file message. Returns READ_CORRUPTED.
int member_corrupt(const char* text);

// ---- Member records ----------------------------------------------------------------
enum { MEMBER_KEEP_CASE = 0, MEMBER_UPPER = 1 };
enum { MEMBER_PATH_MAX = 320 };  // the walk's longest mask plus a 12-character name

// The state the readers share between calls.
struct member_state {
    char path[MEMBER_PATH_MAX];  // directory of the mask, then the file name
    size_t dir_len;              // characters before the name
    int full;                    // the last member_new found no free slot
    // The records given a long name as comment while this disk is indexed,
    // with the comment they were given, in ascending record order.
    struct long_mark {
        rec_index rec;
        const char* comment;
    };
    std::vector<long_mark> long_names;
    std::vector<uint8_t> scratch;  // the parsers' read-ahead block, kept for the next archive
};
extern member_state ms;
void member_reset();  // back to the start-up state (no path, buffer released)

// A parser's block of at least n bytes, reused from one archive to the next
// so a read allocates nothing; one parser at a time. Null when memory ran out.
uint8_t* scan_buffer(size_t n);

struct member_run {
    const char* reader;  // routine name, for "Out of memory in " + reader
    int setting;         // 1 members and comments, 2 archive comment only
    int comments;        // "Extract comments from archive files"
    rec_index archive;   // index of the archive's own record
    int shift_jis;       // names may be Shift-JIS (see member_base); off with TVNCLASSIC=1
};
member_run member_start(const char* reader, int setting);

// Fills the record at index nf for a member stored as `stored` (len bytes,
// any directory part is dropped at the last '/' or '\\'). Returns the record,
// or null when nothing is to be recorded: the name after the last separator
// is empty (a directory entry), or there is no free slot (then the limit
// message has been shown and member_commit's caller should stop: check
// member_full()).
file_rec* member_new(const member_run& r, const char* stored, size_t len, int upper,
                     uint16_t date, uint16_t time, uint32_t size);
int member_full();     // 1 when the last member_new found no free slot
int member_commit();   // add_file: 0, or 1 at the limit (READ_STOPPED)

// "Reached limit of N files" (subdirectories, disks): what every caller of
// add_file, add_subdir and disk_limit shows right after a 1 from them.
void tell_limit(cat_limit which);
// Below the 4096-byte free-memory floor: shows "Almost out of memory,
// directory partially processed", sets stop_flag and returns 1.
int member_memory_low();
// Shows "Out of memory in " + reader, sets stop_flag, returns READ_STOPPED.
int member_out_of_memory(const member_run& r);

// The 8.3 split of a member's base name: up to 8 characters before the
// first '.', up to 3 after it. Control bytes become '_' so names never carry
// terminal sequences or display markup.
void member_split(const char* base, size_t len, int upper, char name[9], char ext[4]);

// ---- Dates -------------------------------------------------------------------------
// A day count (day 0 = 1 January 1970, proleptic Gregorian) as a DOS packed
// date, held to what a DOS date can say: 1 January 1980 to 31 December 2107.
uint16_t dos_date_of_day(int64_t days_since_1970);

// ---- Comments ----------------------------------------------------------------------
// In place: leading blanks and control bytes vanish, every run of them inside
// the text becomes at most two blanks. Returns the new length.
size_t clean_text(char* text, size_t len);
// Cuts the text at len, cleans it, cuts it to "Longest allowed
// Comment", drops trailing blanks; a non-empty result replaces the record's
// comment. 0 done, 1 out of memory. The text is modified.
int attach_comment(char* text, size_t len, file_rec* rec);

// ---- Long names ------------------------------------------------------------------
// The name a disk or an archive gives a file, where the 8.3 record cannot
// hold it, is kept as the record's comment when nothing else gives one.
// A '\\' that is the second byte of a Shift-JIS character is no separator
// (for a code page 437 name, as member_new splits member names).

// The member's long name as its comment: only when the record has no comment yet,
// TVNCLASSIC is not 1, and the name after its last '/' or '\\' is not the record's
// 8.3 name ignoring case. utf8: 1 the name is UTF-8, 0 it is code page 437.
// Converted to code page 437 ('?' for characters it lacks), cut like any comment.
// 0 done, 1 out of memory.
int attach_long_name(file_rec* rec, const char* name, size_t len, int utf8);
// The same keeping the whole path ("DOCS/SUB/NAME.TEXT"): for archives
// whose folders have no records of their own (CD images), so a member's
// folder is seen. Nothing is attached when the path is the 8.3 name alone.
int attach_long_path(file_rec* rec, const char* path, size_t len, int utf8);

// 1 when the record's comment is still the long name attach_long_name gave
// it while the current disk was indexed (a later real comment replaces it),
// else 0. long_names_forget starts a new disk.
int comment_is_long_name(const file_rec* rec);
void long_names_forget();

// UTF-8 as code page 437: each character as its code page 437 byte, or
// `missing` where code page 437 has none (so does each byte that is no
// UTF-8). A letter followed by a combining accent becomes the accented
// letter where code page 437 has it. out has room for n bytes: the result
// is never longer than the input. Returns its length.
size_t utf8_to_cp437(const char* in, size_t n, char* out, char missing);

// Where the name proper starts in a stored path: after the last '/' or
// '\\'. With shift_jis set, a name that is valid Shift-JIS with a two-byte
// character is read by characters, so a '\\' as second byte does not split.
size_t member_base(const char* stored, size_t n, int shift_jis);
