// Host folders as drives: a folder's entries as DOS entries with 8.3
// aliases, DOS names resolved to host paths, and mount-root labels. The
// DOS services hold the folder behind a letter (top) and its current
// directory; results are 0 or a negated DOS error as dos.h has them.
#pragma once
#include "drives/dos_types.h"

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

struct host_ent {
    std::string host;  // host name within the directory
    dos_dirent d;
    dev_t dev;         // the host file, as read with d
    ino_t ino;
};

// The medium behind a letter may have changed: forget what was learnt of it.
void host_forget_medium();
// Forgets cached directory names (a return to the start-up state).
void host_dirs_reset();
// An identity text for a host file, as dos_file_id gives it.
std::string host_id(uint64_t dev, uint64_t ino);
// One host directory as DOS entries, in host-name byte order, appended to
// out; ids gets the identity of each directory entry ("" for files).
// longs, when given, gets the host name of each entry whose DOS name is
// not that name ignoring case ("" for the others), once one has one: it
// stays empty for a folder of 8.3 names.
int host_list(const std::string& dir, std::vector<dos_dirent>& out, std::vector<std::string>& ids,
              bool with_dirs, int64_t* dir_mtime, std::vector<std::string>* longs = nullptr);
// Host path of the directory parts[0..n) below top; -DOSE_NO_PATH when one
// is missing. root, when given, is the stat of top just read.
int host_dir(const std::string& top, const std::vector<std::string>& parts, size_t n, std::string& out,
             const struct stat* root = nullptr);
// Resolves a DOS name (parts below top) on a host drive: dir = host path
// of its directory, ent = its entry when it exists. 0 found,
// -DOSE_NOT_FOUND (dir valid), or another error.
int host_resolve(const std::string& top, const std::vector<std::string>& parts, std::string& dir, host_ent& ent);
// The label of a host directory that is a mount root: 0, -DOSE_NOT_FOUND,
// or -DOSE_CRITICAL when the directory is gone (the drive is not ready).
int host_label(const std::string& dir, char label[12]);
// A /dev/disk/by-label link name as the label it stands for: udev writes
// unsafe bytes as \xNN.
std::string dos_unescape_label(const char* link);
