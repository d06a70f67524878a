// Lookups from a file record to its archive, disk and directory, shared by
// selection, sorting and the analyses. They go through the catalogue's
// checked accessors, so a damaged catalogue never makes them read outside
// the arrays.
#pragma once
#include "catalogue/catalogue.h"

// An .ID entry: empty name and not an archive member (a member with an empty
// name is an ordinary member, never a directory comment).
inline bool id_record(const file_rec& f) { return f.name[0] == '\0' && !is_member(f); }

// The archive that holds a member, or the record itself.
inline const file_rec& archive_of(const file_rec& f) {
    if (is_member(f) && f.parent < cat.nf) return cat.file[f.parent];
    return f;
}

inline const char* vol_label(const file_rec& f) { return cat.nv ? cat.vol[file_disk(f)].label : ""; }

// Name of the directory that holds a record (pass archive_of for members).
inline const char* subdir_of(const file_rec& a) {
    const char* s = cat.ns ? cat.subdir_name[file_subdir(a)] : nullptr;
    return s ? s : "Root";
}
