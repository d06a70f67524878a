// TVNMARK: copies a database file and adds the .ID entry records of every
// disk and of every subdirectory that holds files, where they are missing.
#pragma once
#include <cstdint>

#include "catalogue/dbfile.h"

enum mark_result { MARK_OK = 0, MARK_READ_ERROR = 1, MARK_WRITE_ERROR = 2, MARK_TOO_MANY = 3 };

// Copies the rest of the input (after its counts) behind a header with the
// input's counts; added gets the number of entries inserted. The caller
// patches nf + added into the header. MARK_TOO_MANY: the records would not
// fit the standard layout's 16-bit count.
int mark_copy(db_in* in, int width, uint32_t nv, uint32_t ns, uint32_t nf, db_out* out, uint32_t* added);

// The program; returns its exit code.
int tvnmark(int argc, char** argv);
