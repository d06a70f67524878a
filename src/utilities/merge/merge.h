// TVNMERGE: two database files into a third, streamed section by section,
// the second input's disks, subdirectories and records renumbered behind
// the first's.
#pragma once
#include <cstdint>

#include "catalogue/dbfile.h"

struct merge_input {
    db_in* in;             // positioned after the counts
    int width;             // DB_STANDARD or DB_EXTENDED
    uint32_t nv, ns, nf;
    const char* category;  // common category for files without one; null: none
};

enum merge_result { MERGE_OK = 0, MERGE_READ_1 = 1, MERGE_READ_2 = 2, MERGE_WRITE = 3 };
enum { MERGE_LABEL_SIZE = 12 };

// Standard when every sum of counts is at most 16383, else extended.
int merge_width(const merge_input& a, const merge_input& b);
// Header and both volume sections; with labels, each label is also stored
// there (nv1 + nv2 entries of 12 bytes).
int merge_volumes(merge_input* a, merge_input* b, db_out* out, int width, char* labels);
// Subdirectory entries and file records of both inputs.
int merge_records(merge_input* a, merge_input* b, db_out* out, int width);
// Sorts the label table and calls report once for each label that occurs
// more than once.
void merge_duplicates(char* labels, uint32_t n, void (*report)(const char* label, void* ctx), void* ctx);

// The program; returns its exit code.
int tvnmerge(int argc, char** argv);
