// Pieces of the walk shared by the indexing driver and the directory reader.
#pragma once
#include <string>
#include <vector>

#include "catalogue/catalogue.h"

#include "indexing/crit.h"
#include "indexing/label.h"
#include "indexing/readychk.h"

struct walk_state {
    int list_lines;                  // lines of the current screen listing page
    std::vector<std::string> stack;  // directories the walk is inside (loop check)
};
extern walk_state wk;

void list_reset();
void list_line(const char* text);      // one listing line, with "--More--" paging
int commit_file(const file_rec& rec);  // stores at nf and add_file; 1 at the limit
int commit_subdir(const char* name);   // the same for add_subdir; 2 out of memory
