// Replacing a file by its new copy so that, at whatever instant the
// program or the machine stops, the name holds either the old file or the
// complete new one: the new copy is written under a temporary name, synced,
// and renamed over the old name in one step. Names are DOS names of host
// files in one directory; image drives are refused as by every write.
#pragma once
#include <string>

// The file's data and its directory entry on the disk: 0, or -error.
int dos_sync(const char* name);
// bak becomes a second name of the file (a copy where the file system has
// no links), the file keeping its own: 0, -DOSE_EXISTS when bak exists, or
// -error. The directory is synced.
int dos_keep_old(const char* name, const char* bak);
// from takes the name to, replacing a file of that name in one step; the
// directory is synced. 0, or -error (from is then left as it was).
int dos_replace(const char* from, const char* to);

// An advisory lock (flock) held for the length of a save of `name`, so
// that two programs saving one file save one after the other. It is on the
// file at the name, taken again when a save of the other program replaced
// that file meanwhile. `waiting`, when set, is called once before waiting
// for another program's save. A lock handle for dos_unlock_replace; -1
// when there is nothing to lock (no file yet: a name a save creates is
// not serialised, though each save still writes a whole file of its own)
// or the lock could not be taken (a file system without locks, an image
// drive): the save goes on without.
int dos_lock_replace(const char* name, void (*waiting)(const char* name) = nullptr);
void dos_unlock_replace(int lock);
// What tells a later look whether the file at `name` is still the one seen
// now: its identity, size and time of change. 0, or -error when missing.
int dos_file_stamp(const char* name, std::string* stamp);

// From platform/dos.cpp: the host path behind a DOS name (must_exist 0: of
// the name to create), and a host errno as the DOS error a file call gives.
int dos_host_path(const char* name, std::string* path, int must_exist);
int dos_host_error(int err);
