// What the DOS service units share inside the platform layer: the drive
// map, parsed DOS paths, host-directory lookups, handles and the error
// helpers. Nothing outside src/platform includes this; dos.h is the
// interface.
#pragma once
#include "drives/collection.h"
#include "drives/drive.h"
#include "drives/host.h"
#include "platform/dos.h"

#include <pthread.h>

#include <atomic>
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
// error met with no handler in place goes to dos_hook.crit_prompt, and op runs
// again for as long as the user answers Retry.
int crit_call(int drive, int writing, int (*op)(int drive, const void* arg), const void* arg);
// Drive interface results (numbered as fat_result) carry the critical
// code + 1; the rest are ordinary DOS errors.
int from_fat(int r);
// An errno from opening, renaming or deleting a host file as a DOS error.
int open_error(int err);

// ---- Resets of each unit's state (dos_state_reset runs them all) ---------------
void handles_reset();    // closes every open handle
void break_reset();      // removes the SIGINT handler, clears the break flags
void drives_reset();     // forgets the drive map; it is read again on next use

// ---- Drive map (dos_drive.cpp) ----------------------------------------------
// The back end is chosen once, when the map is read: DK_DIR a host folder
// (drives/host.h), DK_IMAGE a disk image of any kind behind the drive
// interface (drives/drive.h). DK_MISSING also stands for a collection
// drive that is empty (after its last image).
enum drive_kind { DK_NONE = 0, DK_MISSING, DK_DIR, DK_IMAGE };

struct drive_slot {
    std::string host;                  // host directory or image file
    int kind = DK_NONE;
    std::shared_ptr<drive_volume> vol; // DK_IMAGE: the open image of the current disk
    int vol_result = 0;                // result of opening it (numbered as fat_result)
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

// Splits a DOS name; relative names start at the drive's current
// directory. ".." never climbs above the root.
int parse_path(const char* name, dos_path& p);
std::string join_parts(const std::vector<std::string>& parts, size_t n);
// The drive must hold a readable medium: -DOSE_CRITICAL otherwise. For a
// host directory, root gets its stat when asked, so a search need not
// read it again.
int medium_ready(drive_slot& s, struct stat* root = nullptr);
// Both kinds of disk image behind a letter (read through their readers).
inline bool is_image(const drive_slot& s) { return s.kind == DK_IMAGE; }

// ---- Handles (dos_file.cpp) ---------------------------------------------------
enum handle_kind { HK_FREE = 0, HK_HOST, HK_IMAGE, HK_PIPE, HK_NUL };

// A sync of a file being written, run in a thread of its own so that the
// writer goes on meanwhile (dos_write_behind); one at a time.
struct write_behind {
    pthread_t thread{};
    bool running = false;           // started and not yet joined
    std::atomic<bool> done{false};  // set by the thread when its sync returned
    int fd = -1;
    int error = 0;                  // the errno of the last sync, set by the thread
    int failed = 0;                 // the first failure seen: dos_close reports it
};

struct dos_handle {
    int kind = HK_FREE;
    int fd = -1;                // HK_PIPE: the write end, non-blocking
    int child = -1;             // HK_PIPE: the print command
    int peek = -1;              // HK_PIPE: a read end, to see what was left unread
    int child_status = 0;       // HK_PIPE: its wait status once ended; -1 a write failed
    bool given_up = false;      // HK_PIPE: the user ended a write the command would not take
    std::shared_ptr<drive_volume> vol;  // HK_IMAGE: the image and the open file in it
    std::shared_ptr<drive_file> file;
    uint64_t pos = 0;
    // HK_HOST written by dos_write_behind: its background sync.
    std::unique_ptr<write_behind> behind;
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
