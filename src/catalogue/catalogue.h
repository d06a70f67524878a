// The in-memory catalogue: one record per disk, the subdirectory table and
// one record per file, archive member or .ID entry. The field order and
// widths of vol_rec and file_rec are also those of the database file this
// edition writes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Record numbers and record counts of the catalogue: a disk, subdirectory
// or file index, and nv/ns/nf with their capacities; sel_entry is one entry
// of the selection list (a file index and the listings' paging flag in its
// top bit). The standard edition keeps them 16 bits wide as its database
// file stores them; the extended edition (TVN_EXTENDED) makes them 32 bits
// and its catalogue grows as it is filled. Every struct and its users name
// these types, so the width is chosen here alone.
#ifdef TVN_EXTENDED
using rec_index = uint32_t;
using rec_count = uint32_t;
using sel_entry = uint32_t;
constexpr bool CAT_EXTENDED = true;
constexpr rec_index MEMBER_BIT = 0x80000000u;  // in file_rec::volume: the record is an archive member
// The most records of one kind: what the 31 index bits of a selection
// entry or a member's volume can name.
constexpr rec_count CAPACITY_MAX = 0x7FFFFFFFu;
#else
using rec_index = uint16_t;
using rec_count = uint16_t;
using sel_entry = uint16_t;
constexpr bool CAT_EXTENDED = false;
constexpr rec_index MEMBER_BIT = 0x8000;       // in file_rec::volume: the record is an archive member
constexpr rec_count CAPACITY_MAX = 16384;      // no capacity is ever larger
#endif
// The largest capacity the three "Database size limits" settings can ask
// for at start; the extended catalogue grows past it as it is filled.
constexpr rec_count SETTING_CAPACITY_MAX = CAT_EXTENDED ? 65535 : CAPACITY_MAX;
constexpr rec_index DISK_MASK = rec_index(MEMBER_BIT - 1);  // file_rec::volume without the member bit

enum : uint16_t {
    LABEL_LEN = 11,          // volume labels are always exactly 11 characters
};

struct vol_rec {
    char label[LABEL_LEN + 1];  // 11 characters padded with blanks, then NUL
    uint32_t total_bytes;
    uint32_t free_bytes;
    rec_count file_count;       // file records of the disk, members included, .ID entries not
    uint16_t subdir_count;      // 16 bits in both layouts; stops at 65535 (subdir_count_of)
    uint16_t date_indexed;      // DOS packed date
    char system_flag;           // 'Y' COMMAND.COM found, 'N' not, '?' files not indexed
};

struct file_rec {
    uint8_t mark;     // transient, never saved; bit 0: in the previous selection
    char name[9];     // empty for an .ID entry
    char ext[4];      // "ID" for an .ID entry
    uint16_t date;    // DOS packed date
    uint16_t time;    // DOS packed time
    uint32_t size;
    rec_index volume; // the disk index below MEMBER_BIT (bit 15, extended bit 31): archive member
    rec_index parent; // subdirectory index, or for a member the archive's file index
    // The comment and the category: 0 for neither, else 1 + the index of
    // the record's pair in the catalogue's text_pairs. Most records have
    // no text, so they pay 4 bytes instead of two pointers. Read and set
    // only through rec_comment, rec_set_comment and their kin below.
    uint32_t texts_;
};

// The two texts of a record that has one (rec_text_kind order). Owned;
// null means none (an empty text is never stored); heap or text arena.
// A pair no record uses is on the free list: text[0] holds the next free
// index + 1 (0 ends the list), text[1] is pair_free_mark.
struct text_pair {
    char* text[2];
};

// A block of the text arena: loaded comments and categories packed one
// after another, so a million short texts are not a million allocations.
struct text_block {
    text_block* next;  // the block filled before this one
    size_t size;       // bytes of text room after the header
    size_t used;
    size_t mapped;     // bytes of room mapped in ahead of use (cat_arena_text)
};

struct catalogue_state {
    vol_rec* vol;
    file_rec* file;
    char** subdir_name;       // entry 0 is always "Root"; heap or arena texts (cat_free_text)
    rec_index* subdir_volume;
    sel_entry* sel_list;      // file index below the top bit, which is a paging flag of the listings
    rec_count nv, ns, nf;
    rec_count max_files, max_subdirs, max_disks;     // the arrays' room now
    rec_count asked_files, asked_subdirs, asked_disks;  // the room cat_allocate was given
    int unsaved;              // differs from what was last saved
    int sel_valid;            // sel_list holds a valid selection (the previous-subset flag)
    int index_stopped;        // set by the limit checks: the current disk's indexing ends early
    int merge;                // a merge is in progress (from its question to the end of the load)
    text_block* texts;        // the text arena, newest block first; released by free_catalogue
    text_block** text_index;  // the same blocks by address, for cat_in_arena's binary search
    size_t text_index_count, text_index_room;
    // The database file this catalogue was loaded from or last saved to,
    // and its dos_file_stamp then: a save sees another program's change.
    // A new catalogue (cat_allocate) is no file's copy.
    std::string disk_name, disk_stamp;
    text_pair* text_pairs;    // the records' texts (file_rec::texts_); released by free_catalogue
    uint32_t pairs_used, pairs_room;  // entries handed out (some may be free again), room
    uint32_t pairs_free;      // first free entry + 1, 0 none
    uint32_t pairs_mapped;    // entries mapped in ahead of use (pair_new)
};

extern catalogue_state cat;

// ---- A record's texts --------------------------------------------------------
// Every read and write of a record's comment or category goes through
// these, so the way records hold their texts is known here alone. A record
// zeroed or value-initialised (file_rec{}) has neither text. Copying a
// record moves its texts: only one of the copies may be kept.
enum rec_text_kind { REC_COMMENT = 0, REC_CATEGORY = 1 };

// The text, or null when the record has none (an empty text is never stored).
inline const char* rec_text(const file_rec& f, int kind) {
    return f.texts_ ? cat.text_pairs[f.texts_ - 1].text[kind] : nullptr;
}
inline const char* rec_comment(const file_rec& f) { return rec_text(f, REC_COMMENT); }
inline const char* rec_category(const file_rec& f) { return rec_text(f, REC_CATEGORY); }
inline bool rec_has_texts(const file_rec& f) { return f.texts_ != 0; }

// Gives the record a new text: text (a heap text from cat_strdup or malloc,
// or an arena text from cat_arena_text) belongs to the record from now on;
// null or an empty text removes it. The old one goes through cat_free_text.
// 0, or -1 when memory ran out: text is then freed and the record keeps
// what it had.
int rec_set_text(file_rec& f, int kind, char* text);
inline int rec_set_comment(file_rec& f, char* text) { return rec_set_text(f, REC_COMMENT, text); }
inline int rec_set_category(file_rec& f, char* text) { return rec_set_text(f, REC_CATEGORY, text); }
// Frees both texts; the record has none afterwards.
void rec_free_texts(file_rec& f);

// A disk's subdirectory count as vol_rec stores it: 16 bits in both
// editions, so a disk with more subdirectories than that keeps them all in
// the table and the count stops at 65535 instead of wrapping around.
inline uint16_t subdir_count_of(uint32_t n) { return n > 0xFFFF ? uint16_t(0xFFFF) : uint16_t(n); }

// The subdirectories of a disk as the listings show them: the stored
// count, or in the extended edition, for a disk of the catalogue whose
// count stopped at 65535, the entries of the subdirectory table that
// belong to it.
uint32_t vol_subdirs(const vol_rec& v);

inline bool is_member(const file_rec& f) { return (f.volume & MEMBER_BIT) != 0; }
inline rec_index disk_of(const file_rec& f) { return rec_index(f.volume & DISK_MASK); }
// A member named ".profile" has an empty name too, but is no .ID entry.
inline bool is_id_entry(const file_rec& f) { return f.name[0] == '\0' && !is_member(f); }

// Checked lookups. A loaded database may hold records whose disk or
// subdirectory number is out of range (damaged files are kept as they were
// read, so they save back unchanged); every record -> disk and
// record -> subdirectory lookup goes through these. An out-of-range disk
// shows as disk 0, an out-of-range subdirectory as the root directory.
rec_index file_disk(const file_rec& f);    // always < nv when nv > 0, else 0
rec_index file_subdir(const file_rec& f);  // subdirectory index < ns, 0 for members

// Empties the catalogue without a word: a caller that clears disks the
// user has (cat.nv > 0) tells it first (commands: tell_freeing).
void free_catalogue();
void init_root();
// The standard catalogue stops at its capacities; the extended one grows
// its arrays (doubling) when a count reaches them, and reaches a limit only
// when memory runs out or at CAPACITY_MAX. Either way a free slot is left
// at nf and ns after a successful add, so the next one can be filled.
// The three limits: add_file, add_subdir and disk_limit return 1 at theirs
// and stay silent; the caller shows it with tell_limit (readers/member.h).
enum cat_limit { LIMIT_FILES, LIMIT_SUBDIRS, LIMIT_DISKS };
int add_file();     // after filling cat.file[cat.nf]; 1 when the limit was reached
int add_subdir();   // after filling cat.subdir_*[cat.ns]; 1 when the limit was reached
int disk_limit();   // before adding a disk; 1 when no more disks fit
// Extended edition: makes room for at least `files`, `subdirs` and `disks`
// entries (the arrays only grow). 0, or -1 when memory ran out (the arrays
// are unchanged). The standard edition: 0 when they fit the capacities.
int cat_reserve(uint64_t files, uint64_t subdirs, uint64_t disks);
// Maps in now, in one call, the file slots first .. first+count-1 (within
// the room) that the caller is about to write whole: a load of a million
// records then takes no page fault per page of them.
void cat_populate_files(uint32_t first, uint32_t count);
int remove_disk(const char* label, rec_index first);  // 1 when none found; silent: the caller tells

// The array part of the allocation step: frees the catalogue and its arrays
// and obtains new ones for these capacities (each at least 1, at most
// SETTING_CAPACITY_MAX; the extended catalogue grows past them). 0 on
// success (init_root done); -1 when memory ran out (all released,
// capacities 0).
int cat_allocate(uint32_t files, uint32_t subdirs, uint32_t disks);
void cat_release();  // free_catalogue and release the arrays
void cat_reset();    // cat_release, then every count and flag as at start-up

// Pads a disk name on the right with blanks to exactly 11 characters.
void pad_label(char out[LABEL_LEN + 1], const char* name);

// A new heap copy of a text, or null for an empty text (never stored).
// ok is cleared when memory ran out.
char* cat_strdup(const char* text, int* ok);

// A copy of the first n characters of s (then NUL) in the text arena, or
// null when memory ran out. Arena texts are never freed one by one: their
// blocks go when the catalogue is freed.
char* cat_arena_text(const char* s, size_t n);
// Room ahead for a load's texts: at most `bytes` of arena text
// (terminators included) for at most `pairs` records that have one. A
// load then fills one block and one table instead of growing them step
// by step; what cannot be had is left to grow as usual. The pages are
// mapped as they fill, so a bound well above the need costs no memory.
void cat_reserve_texts(uint64_t bytes, uint64_t pairs);
// Frees a record's comment or category, or a subdirectory's path: a heap
// text is freed, an arena text left to its block. Every free or
// replacement of such a text goes through here.
void cat_free_text(char* text);
// 1 when text lies in the text arena.
int cat_in_arena(const char* text);

// 1 when the slot at nf (ns) may be filled and committed with add_file
// (add_subdir); test before filling, so no slot past the arrays is written.
int file_room();
int subdir_room();
