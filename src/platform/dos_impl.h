// What the DOS service units share inside the platform layer: the drive
// map, parsed DOS paths, host-directory lookups, handles and the error
// helpers. Nothing outside src/platform includes this; dos.h is the
// interface.
#pragma once
#include "drives/collection.h"
#include "platform/dos.h"
#include "drives/fat.h"
#include "drives/iso9660.h"

#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

// ---- Errors (dos.cpp) -------------------------------------------------------
// Records a critical error, calls the hook and returns -DOSE_CRITICAL.
int raise_crit(int code);
int crit_errno(int err, int writing = 0);  // through the errno table
// Runs op(drive, arg) as one disk call that DOS could repeat: a critical
// error met with no hook in place goes to dos_crit_prompt, and op runs
// again for as long as the user answers Retry.
int crit_call(int drive, int writing, int (*op)(int drive, const void* arg), const void* arg);
// FAT results carry the critical code + 1; the rest are ordinary DOS errors.
int from_fat(int r);
// An errno from opening, renaming or deleting a host file as a DOS error.
int open_error(int err);

// ---- Resets of each unit's state (dos_state_reset runs them all) ---------------
void handles_reset();    // closes every open handle
void break_reset();      // removes the SIGINT handler, clears the break flags
void host_dirs_reset();  // forgets cached directory names
void drives_reset();     // forgets the drive map; it is read again on next use

// ---- Drive map (dos_drive.cpp) ----------------------------------------------
// DK_IMAGE is a FAT image, DK_ISO a CD-ROM image; DK_MISSING also stands
// for a collection drive that is empty (after its last image).
enum drive_kind { DK_NONE = 0, DK_MISSING, DK_DIR, DK_IMAGE, DK_ISO };

struct drive_slot {
    std::string host;                  // host directory or image file
    int kind = DK_NONE;
    std::shared_ptr<fat_volume> vol;   // open FAT image of the current disk
    std::shared_ptr<iso_volume> iso;   // open CD-ROM image of the current disk
    int vol_result = FAT_OK;           // result of opening either (ISO results are numbered alike)
    std::string why;                   // why the drive is not ready, "" when unknown
    std::string cwd;                   // "" root, else "DOS\\UTIL"
    // A collection drive: the cursor outlives every re-read of the map
    // and is listed afresh only when the pattern changes. done: the image
    // in the drive has been read (or was refused as not ready), so the
    // next request for a disk inserts the one after it.
    bool is_collection = false;
    collection coll;
    bool done = false;
};

struct dos_state {
    bool ready = false;
    std::string start_dir;             // host working directory at start-up
    int current = 2;                   // C:
    drive_slot drv[DOS_DRIVES];
    bool has_override[DOS_DRIVES] = {};
    std::string override_path[DOS_DRIVES];
};
extern dos_state dos;

void dos_init();  // reads the map on first use

// ---- DOS paths (dos_drive.cpp) ----------------------------------------------
struct dos_path {
    int drive;
    std::vector<std::string> parts;  // upper case, no "." or ".."
};

std::string dos_upper(std::string s);
// Splits a DOS name; relative names start at the drive's current
// directory. ".." never climbs above the root.
int parse_path(const char* name, dos_path& p);
std::string join_parts(const std::vector<std::string>& parts, size_t n);
// The drive must hold a readable medium: -DOSE_CRITICAL otherwise. For a
// host directory, root gets its stat when asked, so a search need not
// read it again.
int medium_ready(drive_slot& s, struct stat* root = nullptr);
// Both kinds of disk image behind a letter (read through their readers).
inline bool is_image(const drive_slot& s) { return s.kind == DK_IMAGE || s.kind == DK_ISO; }

// ---- Host directories (dos_hostdir.cpp) --------------------------------------
struct host_ent {
    std::string host;  // host name within the directory
    dos_dirent d;
    dev_t dev;         // the host file, as read with d
    ino_t ino;
};

// The medium behind a letter may have changed: forget what was learnt of it.
void host_forget_medium();
// An identity text for a host file, as dos_file_id gives it.
std::string host_id(uint64_t dev, uint64_t ino);
// One host directory as DOS entries, in host-name byte order, appended to
// out; ids gets the identity of each directory entry ("" for files).
// longs, when given, gets the host name of each entry whose DOS name is
// not that name ignoring case ("" for the others), once one has one: it
// stays empty for a folder of 8.3 names.
int host_list(const std::string& dir, std::vector<dos_dirent>& out, std::vector<std::string>& ids,
              bool with_dirs, int64_t* dir_mtime, std::vector<std::string>* longs = nullptr);
// Host path of the directory parts[0..n); -DOSE_NO_PATH when one is missing.
// root, when given, is the stat of the drive's root just read.
int host_dir(drive_slot& s, const std::vector<std::string>& parts, size_t n, std::string& out,
             const struct stat* root = nullptr);
// Resolves a DOS name on a host drive: dir = host path of its directory,
// ent = its entry when it exists. 0 found, -DOSE_NOT_FOUND (dir valid),
// or another error.
int host_resolve(drive_slot& s, const dos_path& p, std::string& dir, host_ent& ent);
// The label of a host directory that is a mount root.
int host_label(const std::string& dir, char label[12]);

// ---- Handles (dos_file.cpp) ---------------------------------------------------
enum handle_kind { HK_FREE = 0, HK_HOST, HK_IMAGE, HK_ISO, HK_PIPE, HK_NUL };

struct dos_handle {
    int kind = HK_FREE;
    int fd = -1;                // HK_PIPE: the write end, non-blocking
    int child = -1;             // HK_PIPE: the print command
    int peek = -1;              // HK_PIPE: a read end, to see what was left unread
    int child_status = 0;       // HK_PIPE: its wait status once ended; -1 a write failed
    std::shared_ptr<fat_volume> vol;
    fat_file file;
    std::shared_ptr<iso_volume> iso;
    iso_file ifile;
    uint64_t pos = 0;
};

// A free handle number, or -DOSE_NO_HANDLES; the slot it names.
int new_handle();
dos_handle& handle_slot(int h);
// Opens a regular host file without ever opening a FIFO or device.
int open_regular(const std::string& path, int flags);

// ---- Installed files (installed.cpp) ----------------------------------------------
// The folder of the files installed with the program: PREFIX/share/talvoren
// for a program at PREFIX/bin/NAME ("" when the path has no folder above its
// own), and that folder for the running program ("" when its path is unknown).
std::string installed_data_dir(const std::string& program);
std::string installed_dir();

// ---- Printer devices (dos_device.cpp) -------------------------------------------
// The device a name stands for (in any directory, with any extension), or null.
const char* device_of(const char* name);
int open_device(const char* dev);
// Writing to a print command, and closing it: a command that has ended
// before taking every byte, or that exits with an error, is a write fault.
int64_t pipe_write(dos_handle& x, const void* buf, size_t n);
int pipe_close(dos_handle& x);
