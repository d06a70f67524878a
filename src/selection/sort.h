// Sorting of the sel_list by the user's keys, and the program's sort of
// index arrays (sel_entry wide) that the volume listing, the volume purge and the
// comment import also use with their own comparisons.
#pragma once
#include <cstdint>

#include "catalogue/catalogue.h"

// Modes of sort_files.
enum { SORT_PROMPT = 0, SORT_SILENT = 1, SORT_APPEND = 2 };

// Results of set_sort_keys (the message text is filled for every error).
enum { SK_OK = 0, SK_TOO_MANY, SK_BAD, SK_DUPLICATE, SK_ILLEGAL };

// 0 done, 1 cancelled (ESC). SORT_SILENT sorts with the keys as they stand.
int sort_files(int mode);

// Comparison of two sel_list entries under sel.key/sel.dir.
int compare_files(const sel_entry* a, const sel_entry* b);

// True when two files differ under the first sort key alone; false when prev
// is -1 or the first key is 0. The listings insert blank lines on it.
bool first_key_changed(int prev, int cur);

// In-place sort of sel_entry entries (quicksort, then an insertion pass). A
// C++ overload beside the C library's four-argument qsort.
void qsort(sel_entry* list, uint32_t count, int (*cmp)(const sel_entry*, const sel_entry*));

// Parses typed keys after the first `base` keys already in sel.key. On
// SK_OK sel.key_count is base plus the keys typed (a text without keys gives
// the single key 0 when base is 0). msg receives the error text (>= 128 bytes).
int set_sort_keys(const char* text, int base, char* msg);

// Sorts cat.sel_list (sel.count entries) with the current keys, no messages.
void sort_selection();
