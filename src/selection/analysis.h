// Duplicate, unique and not-backed-up analyses: each shortens cat.sel_list
// to the files that answer a question about copies.
#pragma once
#include <cstdint>

#include "catalogue/catalogue.h"

enum { ANALYSE_BACKUP = 4, ANALYSE_DUPLICATES = 5, ANALYSE_UNIQUE = 6 };

// After a successful select_files. 0 when files are left, 1 when none (the
// count line and the wait have been shown; the caller prints nothing).
int find_duplicates(int mode);

// Asks for the disk, runs its own selection, keeps that disk's files that
// have no copy at least as new elsewhere. 0 when it ran (sel.count may be
// 0), 1 when cancelled.
int find_unbacked();

// The final pass: removes the entries overwritten with cat.nf, shows the
// count line (and the wait when nothing is left). 0 when files are left.
int drop_marked();

// Byte-wise comparison after every digit has been read as 0.
int version_name_compare(const char* a, const char* b);

// The scans alone, without questions or messages: sort the sel_list with
// the analysis's keys and overwrite the dropped entries with cat.nf.
void dup_scan(int mode, bool need_time, bool need_size, bool version_names);
void unbacked_scan(rec_index disk);
// Removes the overwritten entries, keeping order; returns the new count.
rec_count compact_marked();
