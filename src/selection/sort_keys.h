// The selection sort on prepared keys: each entry's sort keys are laid out
// once as one byte string (increasing or decreasing per key), so a
// comparison is a few word compares instead of a walk through the records,
// and keys that all differ can be put in order by radix. The order is
// exactly that of qsort with compare_files.
#pragma once
#include <cstdint>

#include "catalogue/catalogue.h"


// Sorts count entries of a sel_list-like array (entries with their paging
// bit clear) by sel.key/sel.dir and the stable-sort setting. With head
// given, *head receives the first head_bytes bytes of every entry's
// prepared key in the sorted order (head_bytes apart), so a scan of the
// sorted list can read those fields without visiting the records; they
// live in the sort's working memory until sort_scratch_release. *head is
// null when the keys could not be prepared (the sort is then done all the
// same). Without head the working memory is given back before the return.
void sort_entries(sel_entry* list, uint32_t count, const uint8_t** head = nullptr, int head_bytes = 0);
// Gives back the sort's working memory (about 150 bytes an entry), and
// with it the heads handed out.
void sort_scratch_release();

// The layout of the leading key segments for the scans that read a head:
// under keys 1, 2, 7, 6 (all increasing) the head starts with
enum {
    HEAD_FLAG = 0,       // 0 for an .ID entry (whose segments are all zero), else 1
    HEAD_NAME = 1,       // 8 bytes, the name padded with NULs
    HEAD_EXT_FLAG = 9,   // as HEAD_FLAG
    HEAD_EXT = 10,       // 3 bytes, the extension padded with NULs
    HEAD_DATE_TIME = 13, // date, then time, big-endian
    HEAD_SIZE = 17,      // big-endian
    HEAD_BYTES = 21,
};
