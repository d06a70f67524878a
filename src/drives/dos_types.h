// The DOS vocabulary the drive back ends and the DOS services above them
// share: error and critical-error codes, attributes, directory entries,
// packed times and upper-case names. dos.h passes it on to the program.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// ---- Errors ---------------------------------------------------------------
// Results of file calls: >= 0 success (a handle, a count), else the negated
// DOS error code below.
enum dos_error {
    DOSE_NOT_FOUND = 2,   // file not found: the "missing file" answer
    DOSE_NO_PATH = 3,     // a directory of the path does not exist
    DOSE_NO_HANDLES = 4,
    DOSE_DENIED = 5,      // read-only file, directory, file exists on create-new
    DOSE_BAD_HANDLE = 6,
    DOSE_BAD_DRIVE = 15,  // drive letter not mapped
    DOSE_NO_MORE = 18,    // find-next: no more entries
    DOSE_EXISTS = 80,     // rename target exists
    DOSE_CRITICAL = 83,   // "fail on INT 24": a critical error was raised (see below)
};

// Critical-error codes, as DOS hands them to the critical-error handler.
enum dos_crit_code {
    CRIT_WRITE_PROTECT = 0x00,
    CRIT_NOT_READY = 0x02,
    CRIT_SECTOR_NOT_FOUND = 0x08,
    CRIT_WRITE_FAULT = 0x0A,
    CRIT_READ_FAULT = 0x0B,
    CRIT_GENERAL = 0x0C,
};

// Packs a host time (seconds since the epoch) in local time, clamped to
// 1980-01-01 00:00:00 .. 2107-12-31 23:59:58.
void dos_pack_time(int64_t t, uint16_t* date, uint16_t* time);
// The same with tz the value of TZ (getenv, null when unset) as the caller
// read it: a directory's entries read it once, not once each.
void dos_pack_time_tz(int64_t t, const char* tz, uint16_t* date, uint16_t* time);

enum dos_attr {
    DOS_A_RDONLY = 0x01,
    DOS_A_HIDDEN = 0x02,
    DOS_A_SYSTEM = 0x04,
    DOS_A_VOLUME = 0x08,
    DOS_A_DIR = 0x10,
    DOS_A_ARCHIVE = 0x20,
};

// One directory entry as find-first/next returns it.
struct dos_dirent {
    char name[13];   // "NAME.EXT", upper case; "." and ".." in subdirectories
    uint8_t attr;
    uint16_t time;   // DOS packed
    uint16_t date;   // DOS packed
    uint32_t size;   // capped at 0xFFFFFFFF
};

// A name in upper case, as DOS compares names (ASCII letters only).
std::string dos_upper(std::string s);
