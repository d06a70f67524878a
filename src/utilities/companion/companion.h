// What the three companion programs share: start-up, the banner, database
// files opened by DOS name as byte streams, the checks on an output name,
// copying comment and category fields, and the way out.
#pragma once
#include <cstddef>
#include <cstdint>

#include "catalogue/dbfile.h"
#include "config/settings.h"

struct util_state {
    int no_pause;          // tests: skip the banner pause
    char last_error[512];  // repeated on the terminal after the screen is restored
    int break_saved;       // DOS Ctrl-Break checking before util_start, -1 not yet read
};
extern util_state utl;
void util_reset();  // the start-up state, with Ctrl-Break checking as it was found

// Set-up, banner and (pause set) the banner pause. title: the program's
// title line before the release date.
void util_start(const char* title);
void util_pause();
// Default settings and the configuration file, without asking its name.
void util_config();
// The working directory as "C:\DIR\"; 0, or -1 with "C:\" when unknown.
int util_workdir(char dir[80]);
// A command-line name completed against the current value of target;
// a name that would not fit keeps the default.
void util_arg_name(char* target, const char* arg);
void util_extra_args(const char* first_extra);
// startup_name, with the message of a name too long for the default kept.
void util_startup_name(char* out, const char* env, const char* directory, const char* dflt);

// An input database: its handle, stream and header.
struct util_input {
    int h;
    int64_t size;      // bytes in the file
    int width;         // DB_STANDARD or DB_EXTENDED
    uint32_t nv, ns, nf;
    db_in in;
};
enum util_header { UH_OK = 0, UH_FOREIGN, UH_RELEASE1, UH_READ_ERROR };
int util_open(const char* name, util_input* u);   // 0, or -1 when it cannot be opened
// Magic, version and counts. A header whose counts cannot fit in the rest
// of the file is a read error (it would size tables from damage).
int util_header(util_input* u);
void util_close(util_input* u);

// An output database file. It is written as a new file of its own beside
// the output (never through a link planted at a name) and takes the
// output's name at util_finish in one step; a lock on the output holds off
// another program's save of it from util_create to the end.
struct util_output {
    int h = -1;
    db_out out;
    int lock = -1;
    // Room taken on the disk ahead of the writes (dos_reserve), and the
    // bytes written in order from the start: the file is cut to them at
    // the end. reserved 0: none taken (or the host cannot).
    uint64_t reserved = 0, written = 0;
    bool no_reserve = false;
    char name[FILE_NAME_MAX + 8] = "";  // the output
    char temp[FILE_NAME_MAX + 8] = "";  // what is written: "" when that is the output itself (a device)
};
// The refusals before an output is created: a blank in the name, a drive
// that is not ready, the same file as one of the others (null entries are
// skipped), N to the overwrite question. 0 when the name may be used.
int util_output_check(const char* name, const char* const* others, int n_others);
int util_create(const char* name, util_output* o);   // 0, or -1 (nothing is left behind)
// Flushes, then rewrites counts first .. first+n-1 (0 nv, 1 ns, 2 nf) in
// the header written with our version line.
int util_patch_counts(util_output* o, int width, const uint32_t* counts, int first, int n);
// Flush, close, and the output takes its new contents: 0, or -1 (the
// output is then as it was).
int util_finish(util_output* o);
void util_drop(util_output* o);    // after a failure: closed, and what was written removed

// Copies one comment or category field: a blank marker stays a blank, any
// other marker becomes "C" and the line read with the bound. 0, or 1 on a
// read error (also a line longer than the bound), 2 on a write error.
int util_copy_text(db_in* in, db_out* out, size_t bound);

// Shows an error: printed (wait 0) or as a message waiting for a key
// (wait 1); remembered for the terminal after the screen is restored.
void util_error(const char* text, int wait);
// Restores the screen, with done set prints "** Done **", and gives the
// exit code.
int util_leave(int code, int done);
