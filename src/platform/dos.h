// The DOS services the program relies on, provided on Linux: clock,
// environment, drives (host directories, FAT12/16 and CD-ROM images and
// collections of images behind drive letters), find-first/next, files by DOS name, free space, volume labels,
// printer devices, the command shell and Ctrl-C. Every name the rest of the
// program sees is a DOS name (A:\DIR\FILE.EXT); host paths stay in here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The DOS vocabulary (errors, critical-error codes, attributes, directory
// entries, packed times) is the drive back ends' too.
#include "drives/dos_types.h"

// ---- Hooks: what this layer calls above it ---------------------------------
// A disk call that fails on the device (drive not ready, damaged image, I/O
// error, write protect) records its code in dos_last_crit and, when a
// critical-error handler is in place, calls it with the code before
// returning -DOSE_CRITICAL. The handler must not call back into here. It
// changes while the program runs: put one in place with dos_crit_set and
// put the old one back with dos_crit_restore.
using dos_crit_fn = void (*)(int code);
struct dos_hooks {
    dos_crit_fn on_crit = nullptr;  // through dos_crit_set / dos_crit_restore only
    // With no handler in place, DOS puts a critical error to the user
    // itself. The program sets this stand-in for that prompt once at
    // start-up: it gets the code, the drive (0 = A), 1 when writing and 1
    // when the call can be tried again, and answers 1 to retry, 0 to fail
    // the call. The volume-label calls ask it; any other call with no
    // handler in place just fails. It may show text and read keys but must
    // not make disk calls.
    int (*crit_prompt)(int code, int drive, int writing, int can_retry) = nullptr;
    // Called about ten times a second while a printer device's command
    // keeps the program waiting (it takes no more output, or does not end):
    // the program looks at the keyboard there. Nonzero (Esc or Ctrl-C)
    // gives the output up: the write fails as a write fault, and the
    // command is ended.
    int (*wait)() = nullptr;
};
extern dos_hooks dos_hook;
// Puts h in place as the critical-error handler; returns the one it replaces.
dos_crit_fn dos_crit_set(dos_crit_fn h);
// Puts back a handler dos_crit_set returned.
void dos_crit_restore(dos_crit_fn saved);
extern int dos_last_crit;  // -1 none since start-up

// Maps an errno value of a read, or with writing set of a write, to a
// critical-error code; the one table of the layer.
int dos_crit_from_errno(int err, int writing = 0);

// Returns every service here to its start-up state: open handles closed,
// the Ctrl-C handler removed and the break flags cleared, cached directory
// names and the drive map forgotten (the map is read again on next use),
// no critical error recorded. The hook stays as the caller set it.
void dos_state_reset();

// ---- Clock, version, memory ------------------------------------------------
struct dos_clock {
    int year, month, day, weekday;  // weekday 0 = Sunday
    int hour, minute, second, hundredth;
};
void dos_getclock(dos_clock* c);  // host clock, local time
uint16_t dos_getdate();           // now, DOS packed date (1980..2107 clamped)
uint16_t dos_gettime();           // now, DOS packed time
uint16_t dos_version();            // AL = major, AH = minor, as DOS returns it
uint32_t dos_free_memory();        // a large constant: memory is ample
int dos_break_check(int set);      // Ctrl-Break checking: -1 reads, 0/1 sets; returns the old state

// ---- Environment -----------------------------------------------------------
const char* dos_getenv(const char* name);         // null when not set
// True when TVNCLASSIC=1: every addition beyond what DOS saw that changes
// what is catalogued (long names, the readers of today's archives) is off,
// so a disk catalogues exactly as the program always did. Read at each call,
// so a test or a run can change it without restarting.
bool dos_classic();
int dos_setenv(const char* name, const char* value);  // 0 or -1

// ---- Drives ------------------------------------------------------------------
// Drive numbers are 0 = A .. 25 = Z. The map is defaults (C: and A: = the
// working directory), then TVNDRIVES ("A=/media/floppy;B=/srv/disk07.img"),
// then dos_map_drive overrides. It is read again by dos_reset and by
// dos_freespace, so the medium behind a letter may change between disks.
enum { DOS_DRIVES = 26 };
void dos_reset();                                 // flush and re-read the map (INT 21h 0Dh)
int dos_getdrive();                               // current drive
int dos_setdrive(int drive);                      // 0, or -DOSE_BAD_DRIVE
int dos_drive_mapped(int drive);                  // 1 when the letter names a place
// Overrides the map for one letter (tests, command line): a host directory or
// image path, "" = unmapped, null = drop the override.
void dos_map_drive(int drive, const char* host_path);
// A letter may hold a collection of disk images (a path whose last part
// holds '*' or '?': "A=/srv/floppies/*.img"; see collection.h): the first
// image is in the drive at first, and the drive is empty after the last.
// The cursor survives every re-read of the map; a changed pattern lists
// the folder again from its first image.
// dos_next_disk: the user asks for the next disk. When the image in the
// drive has been read (dos_disk_done) or was refused as not ready, the
// next one goes in; an image not yet read stays. 1 when an image is in
// the drive, 0 when it is empty, -1 when the letter holds no collection.
int dos_next_disk(int drive);
void dos_disk_done(int drive);  // the image in the drive has joined the catalogue
// "DISK012.IMG, 12 of 500" for a collection drive holding an image, else "".
std::string dos_disk_status(int drive);
// The host file name of the image behind a letter as a disk name: upper
// case, cut to 11 characters. 0, or -1 when the drive holds no image.
int dos_disk_name(int drive, char name[12]);
// Why a drive is not ready, when the platform knows more than DOS can
// say ("DISK005.IMG: not a disk image", "no more disk images: ..."), else "".
std::string dos_not_ready_why(int drive);
// Current directory of a drive as DOS gives it ("\" or "\DOS\UTIL").
int dos_getcwd(int drive, char* buf, size_t size);
// "C:\DOS": the current drive and its directory; for building file names.
std::string dos_getcwd_full();
int dos_chdir(const char* path);                  // 0 or -error

// ---- Directories ----------------------------------------------------------
// (attributes and dos_dirent: drives/dos_types.h)

// Search state of find-first/next. The directory is read whole at find-first
// (in directory order), so no host directory stays open between calls.
struct dos_find {
    dos_dirent e;                      // the current entry
    std::vector<dos_dirent> entries;   // private
    std::vector<std::string> ids;      // private: identities of the directory entries
    std::vector<std::string> longs;    // private: long names of the entries, empty when none has one
    size_t pos = 0;                    // private
};

// Search attribute as DOS takes it: plain files always; hidden, system and
// directories only when asked for; 08h alone returns only the volume label.
// mask: "A:\DOS\*.*", "*.BAK", "C:TALVOREN.CNF"... Returns 0 with f->e set,
// -DOSE_NOT_FOUND / -DOSE_NO_PATH / -DOSE_BAD_DRIVE / -DOSE_CRITICAL.
int dos_findfirst(const char* mask, int attr, dos_find* f);
int dos_findnext(dos_find* f);  // 0, or -DOSE_NO_MORE
// The identity (as dos_file_id gives it) of the directory entry the search
// returned last, read with the listing: 0, or -DOSE_NOT_FOUND for files,
// labels, "." and "..".
int dos_find_id(const dos_find* f, std::string* id);
// The disk's own name for the entry the search returned last, in UTF-8,
// where its 8.3 name is not that name ignoring case: a host name that
// needed an alias, a VFAT long name, a Joliet or Rock Ridge name. 0, or
// -DOSE_NOT_FOUND when it has none. With TVNCLASSIC=1 no entry has one.
int dos_find_long_name(const dos_find* f, std::string* name);

// DOS's name matching: both 8.3 names, '?' one character or none at the end
// of a part, '*' the rest of the part (FCB rules: "*.*" matches all).
bool dos_name_match(const char* pattern, const char* name);

// ---- Files -----------------------------------------------------------------
enum dos_open_mode { DOS_READ = 0, DOS_WRITE = 1, DOS_RW = 2 };
enum dos_seek_from { DOS_SEEK_SET = 0, DOS_SEEK_CUR = 1, DOS_SEEK_END = 2 };

// Names are DOS names, resolved case-insensitively through the 8.3 aliases.
// PRN, LPT1..LPT3, EPT and NUL are devices in every directory (TVNDEVICES).
int dos_open(const char* name, int mode);   // handle, or -error (-DOSE_NOT_FOUND when missing)
// The same for a file found on a disk (by a search, in a catalogue): it is
// opened as the file it is, so PRN.ZIP or LPT1.GIF never reaches a device.
int dos_open_disk_file(const char* name, int mode);
// 1 when a name given for output stands for a device (PRN, LPT1..LPT3, EPT
// or NUL, in any directory, with any extension), else 0.
int dos_is_device(const char* name);
int dos_create(const char* name);           // create or truncate, write; the file gets this DOS name
// Creates a new file only, never through a link: -DOSE_EXISTS when any
// entry (a file, a link, a directory, a FIFO, a device name) holds the name.
int dos_create_new(const char* name);
// Empties and opens for writing the existing file a name stands for (through
// a link, as dos_create), only while it is still the file whose identity
// (dos_file_id) is given: -DOSE_EXISTS when another file holds the name now,
// -DOSE_NOT_FOUND when none does.
int dos_overwrite(const char* name, const char* id);
int64_t dos_read(int h, void* buf, size_t n);        // bytes read (0 at end), or -error
int64_t dos_write(int h, const void* buf, size_t n); // bytes written, or -error
int64_t dos_seek(int h, int64_t offset, int from);   // new position, or -error
int64_t dos_filesize(int h);
// Copies n bytes from offset `from` of handle src to handle dst at its
// position, inside the host, when both are regular host files; src's
// position stays. The bytes copied: fewer than n (even 0) when the host
// cannot copy between them, the caller then writes the rest itself.
int64_t dos_copy_range(int dst, int src, uint64_t from, size_t n);
// Takes n bytes of room on the disk for a new file written through handle
// h, from offset `from` on, before they are written: writes into room
// taken ahead cost the host less than writes that find it one block at a
// time. The file's size grows to cover the room (dos_set_size gives it
// its real size at the end). A hint: 0, or -1 when the host cannot
// (nothing changed; other file systems, a full disk).
int dos_reserve(int h, uint64_t from, uint64_t n);
// Cuts (or extends) an open file to `size` bytes: 0, or -error.
int dos_set_size(int h, uint64_t size);
// Starts the host writing bytes [from, from + n) of a file written through
// handle h to its disk, without waiting for them: a later sync then waits
// only for what is still unwritten. Nothing for other handles; a hint, so
// never an error.
void dos_write_behind(int h, uint64_t from, uint64_t n);
int dos_close(int h);                       // 0, or -error (a failed flush)
int dos_rename(const char* from, const char* to);  // same drive; -DOSE_EXISTS when `to` exists
int dos_delete(const char* name);
// Entry of one file or directory by DOS name (no wildcards): 0 or -error.
int dos_stat(const char* name, dos_dirent* e);
// 1 when the two names are the same file (same host file), or name the
// same file yet to be created in one folder; else 0.
int dos_samefile(const char* a, const char* b);
// An identity of the file or directory a name stands for: two names give
// equal texts exactly when dos_samefile calls them the same. 0 or -error.
int dos_file_id(const char* name, std::string* id);

// ---- Files installed with the program -------------------------------------
// Opens a file installed with the program (share/talvoren under the prefix
// whose bin folder holds the running program, found from the program's own
// path so a moved prefix still works; the build folder has the same layout)
// for reading, by its name alone (no folder, case ignored): a handle for
// dos_read and dos_close, or -DOSE_NOT_FOUND.
int dos_open_installed(const char* name);

// ---- Free space and labels ----------------------------------------------
struct dos_space {
    uint16_t sectors_per_cluster;
    uint16_t free_clusters;
    uint16_t bytes_per_sector;
    uint16_t total_clusters;
};
// INT 21h 36h: returns 0 with the four numbers, 0xFFFF for an unmapped
// drive, or -DOSE_CRITICAL (drive not ready, damaged image) with the
// critical error raised. Re-reads the drive map and reopens the medium.
int dos_freespace(int drive, dos_space* s);

// The volume label: label gets 11 characters + NUL as stored in the entry,
// date and time those of the label's directory entry. 0 found,
// -DOSE_NOT_FOUND none, -DOSE_CRITICAL.
int dos_getlabel(int drive, char label[12], uint16_t* date, uint16_t* time);
// The disk's own name where its label does not hold it (a CD-ROM's volume
// name longer than 11 characters, its Joliet name), in UTF-8: 0, or
// -DOSE_NOT_FOUND when there is none (always with TVNCLASSIC=1).
int dos_long_label(int drive, std::string* name);
// Create a label entry (dated now) on a disk without one, or rename the
// existing one (its date and time stay). label: 11 characters, blank padded.
// 0, -DOSE_DENIED (host directory, not allowed), -DOSE_CRITICAL (write protect...).
int dos_label_create(int drive, const char* label);
int dos_label_rename(int drive, const char* label);

// ---- Shell and Ctrl-C ------------------------------------------------------
// The command processor: COMSPEC, else $SHELL, else /bin/sh.
std::string dos_shell_path();
// Runs the program (no arguments) and waits. The PROMPT variable, if set, is
// handed to the shell as its prompt (PS1). 0 when it ran, -1 when it could not
// be started.
int dos_exec(const char* program);
// SIGINT sets user_break and stop_flag and the program goes on.
void dos_break_install();
void dos_break_remove();
