// Loading, merging and saving the catalogue as a database file. The cores
// (db_load, db_write_catalogue) work on byte streams and never talk to the
// user; gettvn and save_database (commands/commands.h) are the commands
// around them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/dbfile.h"
#include "config/settings.h"

// The width this edition writes: the standard file, or the extended one.
constexpr int CAT_DB_WIDTH = CAT_EXTENDED ? DB_EXTENDED : DB_STANDARD;

enum load_result {
    LOAD_OK = 0,
    LOAD_READ_ERROR,   // "Error reading database, nv, ns, nf = ..."
    LOAD_EXTENDED,     // "This database requires TALVOREN/Extended"
    LOAD_FOREIGN,      // "%s is not a TALVOREN database!"
    LOAD_TOO_LARGE,    // "Database too large, requires ..."
    LOAD_NO_MEMORY,    // "Out of memory in routine gettvn, ..."
};

// Notices raised while records are read, in the order they arose.
enum load_event_kind {
    EV_INCONSISTENT_SUBDIR,  // once per load, with the disk's label
    EV_MEMBER_WARNING,       // once per load
    EV_REINDEX,              // "Please reindex " + label
};
struct load_event {
    int kind;
    char label[LABEL_LEN + 1];
};

struct load_report {
    int32_t prog_v = -1, prog_s = -1, prog_f = -1;  // progress indices for the read error
    uint32_t need_disks = 0, need_subdirs = 0, need_files = 0;  // when too large
    int truncated = 0;   // long comments were cut
    int release1 = 0;    // the file had no category fields
    std::vector<load_event> events;
};

// Reads a database from `in` into the catalogue: a plain load (the
// catalogue is emptied first) or, with merge set, appended behind the
// records in memory. On success the counts, the unsaved flag (= merge)
// and the selection-valid flag (cleared) are set. On a read error or out of
// memory the catalogue is back to its counts before the load (a plain load:
// empty with "Root"); on a refusal a merge leaves it unchanged and a plain
// load leaves it empty with "Root".
int db_load(db_in* in, int merge, load_report* r);

// Writes the whole catalogue in a layout, by default this edition's
// (CAT_DB_WIDTH): 0, or -1 on a write error. The standard layout from the
// extended catalogue needs every count and number to fit it
// (db_fits_standard).
int db_write_catalogue(db_out* out, int width = CAT_DB_WIDTH);
// 1 when the catalogue fits the standard file as the standard edition
// reads it: no count above its largest capacity.
int db_fits_standard();

// Steps of a save, for the command and for tests. The new database is
// written to a temporary file in the same directory and renamed over the
// old one only after a complete write, close and sync, so a failed save
// leaves the old file and the old .BAK as they were.
enum save_result {
    SAVE_OK = 0,
    SAVE_CANT_CREATE,     // "Unable to open file %s for output" (or write protect)
    SAVE_WRITE_ERROR,     // "Error writing file"
    SAVE_CLOSE_ERROR,     // "Error closing file"
    SAVE_BAK_ERASE,       // "Unable to erase old .BAK file, new file not saved"
    SAVE_RENAME_OLD,      // "Unable to rename %s as %s, new file not saved" (old -> .BAK)
    SAVE_RENAME_NEW,      // the finished temporary could not take the name
    SAVE_NOT_CONFIRMED,   // the file was changed by another program, and the user kept it
};
struct save_report {
    int crit;             // a critical error was raised while creating
    int erased_bak;       // "Erasing old .BAK file"
    int renamed_old;      // "Old file renamed ..."
    char temp_name[FILE_NAME_MAX + 8];  // the new copy's name (the one that failed, on SAVE_CANT_CREATE)
    std::string stamp;    // the saved file's dos_file_stamp, on SAVE_OK
};
// The questions and lines of a save, all optional.
struct save_hooks {
    void (*created)(const char* name) = nullptr;  // once the new copy has been created
    void (*waiting)(const char* name) = nullptr;  // another program is saving the file: this one waits
    // The file's dos_file_stamp when it was loaded or last saved ("" or
    // null: nothing known); when the file on disk is not that one any
    // more, `changed` is asked whether to overwrite it (none: it is not).
    const char* stamp = nullptr;
    int (*changed)(const char* name) = nullptr;
};
// The name with its extension replaced (ext with its period, ".BAK"): 0,
// or -1 when the result would not fit `size` (out is then unchanged: a
// name is never silently cut).
int replace_ext(char* out, size_t size, const char* name, const char* ext);
// The temporary name of a save: ".$$$" in place of the extension, ".$$@"
// for a name that already ends so. 0, or -1 when it would not fit.
int save_temp_name(char* out, size_t size, const char* name);
// Creates the new copy of the file `name` beside it, always as a new file
// and never through a link (dos_create_new): under `first` (its temporary
// name), or when anything holds that, under the first free one of `first`
// with ".$$0" to ".$$Z" for its extension. A handle, with the name in
// `temp`; or -error, with in `temp` the name that could not be created.
int save_create_temp(const char* first, const char* name, char* temp, size_t size);
// Writes the catalogue to `name`; with make_bak an existing file is kept
// as bak_name too (an older .BAK is erased). The temporary file is synced
// and then renamed over `name` in one step, so at every instant `name`
// holds the old database or the complete new one. The save holds a lock
// on the file from start to end (dos_lock_replace), and the new copy is
// removed on every failure before it takes the name. width is the layout
// written (db_write_catalogue). Clears the unsaved flag on success.
int save_file(const char* name, const char* bak_name, int make_bak, save_report* r,
              const save_hooks& hooks = {}, int width = CAT_DB_WIDTH);
// Where the data of a database that is missing may be: the complete
// temporary file of a save that was cut off, and the .BAK ("" when none).
struct save_leftover {
    char temp[FILE_NAME_MAX + 8];
    char bak[FILE_NAME_MAX + 8];
};
void save_leftovers(const char* name, save_leftover* l);

