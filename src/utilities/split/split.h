// TVNSPLIT: one database file into two, by disks marked on a grid of their
// labels. The volume section is held in memory; subdirectory entries and
// file records pass through one at a time.
#pragma once
#include <cstdint>

#include "catalogue/dbfile.h"

enum split_result { SPLIT_OK = 0, SPLIT_READ_ERROR = 1, SPLIT_WRITE_ERROR = 2 };

// Counts of one output as finally written.
struct split_counts {
    uint32_t nv, ns, nf;
};

// Writes both outputs from the rest of the input (after its volume
// section): headers with the placeholder counts 0, 1, 0, the volumes in
// input order, the subdirectory entries and the file records, renumbered to
// each output's own numbering. assign[v] is 0 (first output) or 1 (second).
int split_write(db_in* in, int width, const db_volume* vols, uint32_t nv, uint32_t ns, uint32_t nf,
                const uint8_t* assign, db_out* out[2], split_counts res[2]);

// The display order for sort option 0 (label), 1 (free space, larger first),
// 2 (date indexed, later first) or 3 (number in the label); ties by label.
void split_sort(uint32_t* order, const db_volume* vols, uint32_t nv, int option);

// The marking screen: 'W' to write, 'A' to abort. Sorts order by label first.
int split_marking(const db_volume* vols, uint32_t* order, uint8_t* assign, uint32_t nv);

// The program; returns its exit code.
int tvnsplit(int argc, char** argv);
