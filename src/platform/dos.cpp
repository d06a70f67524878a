// DOS services on Linux. First cut: clock, environment and stubs; drives
// follow.
#include "platform/dos.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

void (*dos_crit_hook)(int code) = nullptr;
int dos_last_crit = -1;

int dos_crit_from_errno(int err) {
    switch (err) {
    case ENOENT: case ENOTDIR: case ENXIO: case ENODEV: case ENOMEDIUM: return CRIT_NOT_READY;
    case EROFS: return CRIT_WRITE_PROTECT;
    case EIO: return CRIT_READ_FAULT;
    default: return CRIT_GENERAL;
    }
}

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

void dos_pack_time(int64_t t, uint16_t* date, uint16_t* time) {
    time_t tt = time_t(t);
    struct tm tm;
    if (!localtime_r(&tt, &tm)) tm = {};
    int year = tm.tm_year + 1900;
    if (year < 1980) {
        *date = (0 << 9) | (1 << 5) | 1;
        *time = 0;
        return;
    }
    if (year > 2107) {
        *date = uint16_t((127 << 9) | (12 << 5) | 31);
        *time = uint16_t((23 << 11) | (59 << 5) | 29);
        return;
    }
    *date = uint16_t(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    *time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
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

static int break_state = 1;
int dos_break_check(int set) {
    int old = break_state;
    if (set >= 0) break_state = set ? 1 : 0;
    return old;
}

const char* dos_getenv(const char* name) { return getenv(name); }
int dos_setenv(const char* name, const char* value) { return setenv(name, value, 1) == 0 ? 0 : -1; }

// ---- Stubs until the drive layer lands ----
void dos_reset() {}
int dos_getdrive() { return 2; }
int dos_setdrive(int drive) { return drive == 2 || drive == 0 ? 0 : -DOSE_BAD_DRIVE; }
int dos_drive_mapped(int drive) { return drive == 2 || drive == 0; }
void dos_map_drive(int, const char*) {}
int dos_getcwd(int, char* buf, size_t size) {
    if (size < 2) return -DOSE_DENIED;
    strcpy(buf, "\\");
    return 0;
}
std::string dos_getcwd_full() { return "C:\\"; }
int dos_chdir(const char*) { return -DOSE_NO_PATH; }
int dos_findfirst(const char*, int, dos_find* f) { f->entries.clear(); f->pos = 0; return -DOSE_NOT_FOUND; }
int dos_findnext(dos_find*) { return -DOSE_NO_MORE; }
bool dos_name_match(const char*, const char*) { return false; }
int dos_open(const char*, int) { return -DOSE_NOT_FOUND; }
int dos_create(const char*) { return -DOSE_DENIED; }
int64_t dos_read(int, void*, size_t) { return -DOSE_BAD_HANDLE; }
int64_t dos_write(int, const void*, size_t) { return -DOSE_BAD_HANDLE; }
int64_t dos_seek(int, int64_t, int) { return -DOSE_BAD_HANDLE; }
int64_t dos_filesize(int) { return -DOSE_BAD_HANDLE; }
int dos_close(int) { return -DOSE_BAD_HANDLE; }
int dos_rename(const char*, const char*) { return -DOSE_NOT_FOUND; }
int dos_delete(const char*) { return -DOSE_NOT_FOUND; }
int dos_stat(const char*, dos_dirent*) { return -DOSE_NOT_FOUND; }
int dos_samefile(const char*, const char*) { return 0; }
int dos_freespace(int, dos_space*) { return 0xFFFF; }
int dos_getlabel(int, char*, uint16_t*, uint16_t*) { return -DOSE_NOT_FOUND; }
int dos_label_create(int, const char*) { return -DOSE_DENIED; }
int dos_label_rename(int, const char*) { return -DOSE_DENIED; }
std::string dos_shell_path() { return "/bin/sh"; }
int dos_exec(const char*) { return -1; }
void dos_break_install() {}
void dos_break_remove() {}
