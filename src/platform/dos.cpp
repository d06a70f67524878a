// DOS services on Linux, the core: host errors as DOS errors (the one
// mapping of errno in the program), the clock and the environment. The
// other services live in dos_drive.cpp (drive map, paths, labels),
// dos_find.cpp (find-first/next),
// dos_file.cpp (handles and files), dos_device.cpp (printers) and
// dos_shell.cpp (the shell and Ctrl-C); the drive back ends they read
// through (host folders, disk images) are in src/drives.
#include "platform/dos.h"

#include "drives/fat.h"
#include "platform/dos_impl.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

dos_hooks dos_hook;
int dos_last_crit = -1;

dos_crit_fn dos_crit_set(dos_crit_fn h) {
    dos_crit_fn old = dos_hook.on_crit;
    dos_hook.on_crit = h;
    return old;
}

void dos_crit_restore(dos_crit_fn saved) { dos_hook.on_crit = saved; }

// The call that may put a critical error to the user: what the prompt
// names, and its answer.
struct crit_call_state {
    int open = 0;        // a crit_call is running
    int drive = 0;
    int writing = 0;
    int retry = 0;       // the user answered Retry
};
static crit_call_state crit_call_st;

// Host errors as critical-error codes, for a read and for a write. A host
// that refuses a write (an immutable image, a read-only mount, a file the
// user may not write) is a write-protected disk.
struct errno_row {
    int err;
    int on_read, on_write;
};
static const errno_row errno_table[] = {
    {ENOENT, CRIT_NOT_READY, CRIT_NOT_READY},
    {ENOTDIR, CRIT_NOT_READY, CRIT_NOT_READY},
    {ENXIO, CRIT_NOT_READY, CRIT_NOT_READY},
    {ENODEV, CRIT_NOT_READY, CRIT_NOT_READY},
    {ENOMEDIUM, CRIT_NOT_READY, CRIT_NOT_READY},
    {EROFS, CRIT_WRITE_PROTECT, CRIT_WRITE_PROTECT},
    {EPERM, CRIT_GENERAL, CRIT_WRITE_PROTECT},
    {EACCES, CRIT_GENERAL, CRIT_WRITE_PROTECT},
    {EIO, CRIT_READ_FAULT, CRIT_WRITE_FAULT},
};

int dos_crit_from_errno(int err, int writing) {
    for (const errno_row& r : errno_table)
        if (r.err == err) return writing ? r.on_write : r.on_read;
    return CRIT_GENERAL;
}

int open_error(int err) {
    if (err == ENOENT) return -DOSE_NOT_FOUND;
    if (err == EACCES || err == EPERM || err == EISDIR || err == EEXIST || err == ETXTBSY) return -DOSE_DENIED;
    if (err == EMFILE || err == ENFILE) return -DOSE_NO_HANDLES;
    return crit_errno(err);
}

// ---- State ---------------------------------------------------------------------

void dos_state_reset() {
    handles_reset();
    break_reset();
    host_dirs_reset();
    drives_reset();
    dos_last_crit = -1;
    crit_call_st = crit_call_state{};
}

// ---- Critical errors -------------------------------------------------------

int raise_crit(int code) {
    dos_last_crit = code;
    if (dos_hook.on_crit) {
        dos_hook.on_crit(code);
    } else if (crit_call_st.open && dos_hook.crit_prompt) {
        crit_call_st.retry = dos_hook.crit_prompt(code, crit_call_st.drive, crit_call_st.writing, 1) != 0;
    }
    return -DOSE_CRITICAL;
}

int crit_call(int drive, int writing, int (*op)(int drive, const void* arg), const void* arg) {
    crit_call_state outer = crit_call_st;  // a call inside another keeps its own
    int r;
    for (;;) {
        crit_call_st = {1, drive, writing, 0};
        r = op(drive, arg);
        if (r != -DOSE_CRITICAL || !crit_call_st.retry) break;
        dos_reset();  // the user may have changed the disk, or its protection
    }
    crit_call_st = outer;
    return r;
}
int crit_errno(int err, int writing) { return raise_crit(dos_crit_from_errno(err, writing)); }
int from_fat(int r) {
    if (r == FAT_OK) return 0;
    if (fat_is_crit(r)) return raise_crit(r - 1);
    if (r == FAT_NO_FILE) return -DOSE_NOT_FOUND;
    if (r == FAT_NO_PATH) return -DOSE_NO_PATH;
    return -DOSE_DENIED;
}

// ---- Clock, version, environment -------------------------------------------

void dos_getclock(dos_clock* c) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    localtime_r(&ts.tv_sec, &tm);
    c->year = tm.tm_year + 1900;
    c->month = tm.tm_mon + 1;
    c->day = tm.tm_mday;
    c->weekday = tm.tm_wday;
    c->hour = tm.tm_hour;
    c->minute = tm.tm_min;
    c->second = tm.tm_sec;
    c->hundredth = int(ts.tv_nsec / 10000000);
}

uint16_t dos_getdate() {
    uint16_t d, t;
    dos_pack_time(int64_t(::time(nullptr)), &d, &t);
    return d;
}

uint16_t dos_gettime() {
    uint16_t d, t;
    dos_pack_time(int64_t(::time(nullptr)), &d, &t);
    return t;
}

uint16_t dos_version() { return 0x0005; }
uint32_t dos_free_memory() { return 16u << 20; }

const char* dos_getenv(const char* name) { return getenv(name); }

bool dos_classic() {
    const char* c = getenv("TVNCLASSIC");
    return c && c[0] == '1' && c[1] == 0;
}
int dos_setenv(const char* name, const char* value) { return setenv(name, value, 1) == 0 ? 0 : -1; }
