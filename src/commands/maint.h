// Catalogue maintenance commands: renaming and removing disks, clearing
// the catalogue, purging duplicate volume names and the selection totals.
#pragma once
#include <cstdint>

#include "catalogue/catalogue.h"

void rename_disk(int upper);  // 1 "ReName a disk in database", 0 "^N rename with mixed case"
void remove_disks();          // "Remove disks"
void clear_catalogue();       // "^R remove all disks"
void purge_dups();            // "Purge duplicate Volumes"
void selection_totals();      // "Stats for selected files"

// The purge order of two disk numbers: label in byte order, then the later
// date indexed, then more files, then the lower number first.
int purge_order(const sel_entry* a, const sel_entry* b);

// value with the thousands separator of the settings, right-aligned in
// width (0: unpadded); 64 bits so that totals cannot wrap.
int format_wide(char* buf, unsigned size, uint64_t value, int width);
