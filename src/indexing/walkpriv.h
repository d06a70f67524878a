// Pieces of the walk shared by the indexing driver and the directory reader.
#pragma once
#include <string>
#include <vector>

#include "catalogue/catalogue.h"

// Drive readiness, critical errors and volume labels, by their published
// names (built beside this in crit, readychk and label).
#include <cstdint>
int Readychk(const char* path);
void crit_install();
void crit_remove();
extern uint16_t crit_error;
void disk_error_report(int listing, vol_rec* v);
char* read_label(const char* mask, int mode);
char* write_label(const char* root);

struct walk_state {
    int list_lines;                  // lines of the current screen listing page
    std::vector<std::string> stack;  // directories the walk is inside (loop check)
};
extern walk_state wk;

void list_reset();
void list_line(const char* text);      // one listing line, with "--More--" paging
int commit_file(const file_rec& rec);  // stores at nf and add_file; 1 at the limit
int commit_subdir(const char* name);   // the same for add_subdir; 2 out of memory
