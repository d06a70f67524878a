// DOS file names in their four parts, and a name completed part by part
// from defaults: the one rule behind the configuration and database names
// of all four programs and behind the file-name prompts.
#pragma once

#include "config/settings.h"  // FILE_NAME_MAX

// One part may hold a little more than a whole name, so a part that was
// cut always makes the joined name too long instead of silently shorter.
enum { NAME_PART_MAX = FILE_NAME_MAX + 2 };

struct name_parts {
    char drive[3];                 // "C:" or ""
    char dir[NAME_PART_MAX + 1];   // up to and with the last \ or /
    char base[NAME_PART_MAX + 1];
    char ext[NAME_PART_MAX + 1];   // from the first period, with it
};

// Splits s (null: every part empty). dos_cut reads the parts as DOS does:
// each directory name at most 12 characters, the base at most 8, the
// extension at most 4 with its period.
void split_name(const char* s, name_parts* p, int dos_cut);

// complete(given, directory, default): drive, directory, base name and
// extension each from the given name when present there, else from the
// directory argument, else from the default. A null given name means the
// directory plus the default. 0, or -1 when the result would not fit 60
// characters (out is then unchanged: a name is never silently cut).
int complete(char* out, const char* given, const char* directory, const char* dflt);

// A start-up name of the four programs: the value of the environment
// variable env completed against directory and dflt, or directory and dflt
// alone when that would not fit: then -1, so the caller can say the name
// is too long (the default is kept), as for a name on the command line.
int startup_name(char* out, const char* env, const char* directory, const char* dflt);
