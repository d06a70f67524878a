// Pieces of the walk shared by the indexing driver and the directory reader.
#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"

#include "indexing/crit.h"
#include "indexing/label.h"
#include "indexing/readychk.h"

struct walk_state {
    int list_lines;                  // lines of the current screen listing page
    std::vector<std::string> stack;  // identities of the directories the walk is inside
    std::string next_id;             // identity of the directory tvnifl enters next
    // The subdirectory names seen by the last file search of the walk, so
    // the directory search that follows it need not read the directory
    // again; valid only for that mask and when the search ran to its end.
    std::string dirs_mask;
    std::string dirs_found;
    std::vector<std::string> dirs_ids;   // identity of each of dirs_found, "" unknown
    std::vector<std::string> dirs_longs; // long name of each of dirs_found, "" none
    bool dirs_valid;
    // Identities of the names the last directory search returned, in their
    // order ("" where unknown), so the walk need not look each one up.
    std::vector<std::string> found_ids;
    std::vector<std::string> found_longs;  // and their long names, "" none
    // Keyboard polling of the walk: entries left until the next poll, and
    // when the last one ran.
    int poll_countdown;
    std::chrono::steady_clock::time_point poll_last;
};
extern walk_state wk;

void list_reset();
void list_line(const char* text);      // one listing line, with "--More--" paging
int commit_file(const file_rec& rec);  // stores at nf and add_file; 1 at the limit
int commit_subdir(const char* name);   // the same for add_subdir; 2 out of memory
// The reader of a file by its extension (the reader table, then for EXE
// files the self-extracting readers until one knows the archive).
void run_readers(const char* mask, const char* dos_name, const char* ext);
