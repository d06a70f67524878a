// The selection sort on prepared keys: each entry's sort keys are laid out
// once as one byte string (increasing or decreasing per key), so a
// comparison is a few word compares instead of a walk through the records.
// The order is exactly that of qsort with compare_files.
#pragma once
#include <cstdint>

#include "catalogue/catalogue.h"

// Sorts count entries of a sel_list-like array (entries with their paging
// bit clear) by sel.key/sel.dir and the stable-sort setting.
void sort_entries(sel_entry* list, uint32_t count);
