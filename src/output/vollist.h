// The volume listing: one line per catalogued disk, in full (sort and
// destination asked), quick (to the screen by name) or as the duplicate-name
// check that follows a merge.
#pragma once
#include <cstdint>

#include "catalogue/catalogue.h"

// Forms of vollist.
enum { VOL_FULL = 0, VOL_QUICK = 1, VOL_DUPLICATES = 2 };

// Sort options: 0 name, 1 free space, 2 date indexed, 3 number in label,
// VOL_UNSORTED ('U' - '0'), VOL_PURGE_ORDER the order of the duplicate purge.
enum { VOL_UNSORTED = 37, VOL_PURGE_ORDER = 4 };

struct volume_list_state {
    int sort_option;  // kept between runs
};
extern volume_list_state vls;

void vollist(int form);
// Orders two entries of a volume index array under vls.sort_option.
int compare_volumes(const sel_entry* a, const sel_entry* b);
