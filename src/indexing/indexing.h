// Reading disks into the catalogue: the indexing run, the directory walk,
// the reader tables, .ID entries and description files.
#pragma once
#include <cstdint>
#include "catalogue/catalogue.h"
#include "readers/reader.h"

// Indexing modes, handed from the menu item to diskadd and on down.
enum index_mode {
    MODE_INDEX = 0,   // "Start Indexing": whole disks
    MODE_DUMMY = 1,   // "Dummy entry index": .ID entries only
    MODE_LIST = 2,    // list the tree on screen, record nothing
    MODE_NAMES = 3,   // filedirx returns a list of names (file picker)
    MODE_MANUAL = 4,  // "IndeX ignoring labels": name always asked, label dates unused
};

// Search attributes of filedirx.
enum { FD_FILES = 0, FD_LABEL = 8, FD_DIRS = 16 };

// Kinds of .ID entry.
enum { ID_DISK = 8, ID_SUBDIR = 16 };

// One row of a reader table: an extension pattern ('?' matches any
// character) and its reader. The row's extraction setting is
// cfg.ext_flag[row] (reader_table) or cfg.sfx_flag[row] (sfx_reader_table).
struct reader_row {
    const char* pattern;
    reader_fn reader;
};
enum { READER_ROWS = 17, SFX_READER_ROWS = 3 };
extern const reader_row reader_table[READER_ROWS];
extern const reader_row sfx_reader_table[SFX_READER_ROWS];

// State of the indexing run, shared with the label reader and the readers.
struct indexing_state {
    int drive_idx;          // 0 first indexing drive, 1 second
    int mode;               // mode of the run in progress
    rec_index cur_subdir;   // subdirectory index given to new file records
    uint16_t label_date;    // date and time of the volume-label entry last read;
    uint16_t label_time;    //   0 when none (set by read_label)
    int mixed_case;         // typed names keep their case
    // Unattended runs (the command-line program): each diskadd call reads
    // one disk, without the next-disk question, and a disk without a label
    // takes unattended_name (none: the run ends) instead of the naming menu.
    int unattended;
    char unattended_name[LABEL_LEN + 1];
    // Disks the runs added to the catalogue, and of those the ones a disk
    // error left as "Sick Disk".
    uint32_t disks_kept, disks_sick;
};
extern indexing_state idx;

// The indexing layer's hooks: what the run calls above it. Set by the
// program's start-up; indexing_reset clears them with idx.
struct indexing_hooks {
    // The comment editor's auto-comment pass over sel_list (count entries);
    // null in a program without the editor.
    void (*auto_comment)(rec_count count) = nullptr;
    // Called as the walk enters each directory; null: not called.
    void (*progress)(const char* dir) = nullptr;
};
extern indexing_hooks idx_hook;
// The indexing subsystem (idx, the walk, the critical-error trap, the drive
// strings) back to its start-up state.
void indexing_reset();

// One indexing run (mode MODE_INDEX, MODE_DUMMY, MODE_MANUAL or MODE_LIST).
// Called by the command dispatcher: command 4 with the menu's argument.
void diskadd(int mode);

// "Volume <label> <verb>" after remove_disk returned 0 (verb as the caller
// words it, with its own spacing or line end). The label is the stored one.
void tell_removed(const char* label, const char* verb);

// Walks the tree below dir (a path ending in a backslash, e.g. "A:\PROJ\").
void tvnifl(const char* dir, int mode, int dirs_only);

// Reads one directory. mask ends in "*.*" or is a literal spec; attr is
// FD_FILES, FD_DIRS or FD_LABEL (the label reader, read_label). Result is a
// heap string the caller frees with std::free:
//   FD_FILES in modes 0/1/4/2: "F" when a file passed the filters, else "";
//   FD_DIRS, or any attr in MODE_NAMES: NUL-terminated names ended by an
//   empty name; FD_LABEL: the 11-character label or null.
// Null after an out-of-memory message.
char* filedirx(const char* mask, int attr, int mode);
// The file picker's lists (ui_hook.list_names): filedirx in
// MODE_NAMES, subdirectories with dirs set, else files.
char* picker_names(const char* mask, int dirs);

// Fills cat.file[cat.nf] as an .ID entry of kind ID_DISK or ID_SUBDIR; the
// caller commits it with add_file.
void make_id_entry(int kind);

// Comments from dir's DESCRIPT.ION (dir ends in a backslash). With an
// empty subdir name: for the records first .. nf-1; with a name: for the
// .ID entry being made at nf. 0 done (also no file), 1 out of memory.
int descript_ion(const char* dir, rec_index first, const char* subdir);

// Command 13, "^D list directory".
void list_directory();
