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

// ---- Records as the outputs show them ------------------------------------
struct tvn_record {
    std::string disk;        // the label without its padding blanks
    std::string path;        // full DOS path: \DIR\NAME.EXT; a member below its
                             // archive (\DIR\ARC.ZIP\MEMBER.TXT); an .ID entry
                             // is its folder's comment: \DIR\ (the disk's: \)
    std::string name, ext;
    std::string archive;     // a member's archive as a full DOS path, else ""
    std::string comment, category;
    std::string attributes;  // "member", "archive", "id" or ""
    uint32_t size;
    uint16_t date, time;
};
// The record at index i of the catalogue, its texts in UTF-8.
tvn_record tvn_record_of(rec_index i);
// The folder of a record (for members the archive's) as a DOS path: "\" or
// "\DIR\SUB", in code page 437.
std::string tvn_folder_of(rec_index i);

// The file specs of "quick find" (option 1) or the words of the text
// search (option 17, text set) as the selection's lists; the matching
// records in catalogue order.
std::vector<rec_index> tvn_select(const std::vector<std::string>& patterns, bool text);
