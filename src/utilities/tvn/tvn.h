// tvn: the catalogue from the command line and from scripts. Indexing
// folders, images and collections of images into a database file, finding
// files, listing disks and trees, sizes, and exports (CSV, JSON Lines, one
// HTML page), on the same engines and files as the full-screen program.
// Built on the extended edition's libraries, so it reads and writes both
// database widths.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"

// Exit statuses: done or found, nothing matched, an error.
enum { TVN_OK = 0, TVN_NONE = 1, TVN_ERROR = 2 };

// The whole program: arguments as main has them.
int tvn_main(int argc, char** argv);

// ---- Text ---------------------------------------------------------------
// Code page 437 bytes (up to n, or to a NUL) as UTF-8. Control bytes stay
// the control characters they are in a text file.
void tvn_utf8_append(std::string& out, const char* s, size_t n = size_t(-1));
std::string tvn_utf8(const char* s, size_t n = size_t(-1));
// One CSV field (RFC 4180): quoted when it holds a comma, a quote or a line
// break, quotes doubled.
void tvn_csv_append(std::string& out, const std::string& field);
// A JSON string with its quotes.
void tvn_json_append(std::string& out, const std::string& text);
// Text for HTML element content and attribute values.
void tvn_html_append(std::string& out, const std::string& text);
// A DOS packed date and time as ISO 8601 ("1994-03-01T12:30:00"); "" when
// the date is none or not a calendar date. sep: between date and time.
std::string tvn_iso_date(uint16_t date, uint16_t time, char sep = 'T');

// Appends the ISO 8601 form of tvn_iso_date; false (nothing appended) when
// there is no date.
bool tvn_iso_date_append(std::string& out, uint16_t date, uint16_t time, char sep = 'T');

// The selection's lists for the file specs of "quick find" (option 1) or,
// text set, the words of the text search (option 17), as the prompts would
// leave them; test_file and run_selection then apply them.
void tvn_select_prepare(const std::vector<std::string>& patterns, bool text);
