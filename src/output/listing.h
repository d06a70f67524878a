// File listings: the layout of one entry (fixed fields, then wrapped text
// fields), the single-column driver of the file-operation modes and the
// multi-column listing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "catalogue/catalogue.h"
#include <string>
#include <vector>

// Modes of list_files (the argument of the file-operation command).
enum {
    LIST_FIND = 0, LIST_QUICK_FIND = 1, LIST_ZIPPY = 2, LIST_SELECT = 3,
    LIST_UNBACKED = 4, LIST_DUPLICATES = 5, LIST_UNIQUE = 6,
};
// Products of multi_column_listing.
enum { MULTI_LISTING = 3, MULTI_UNBACKED = 4, MULTI_DUPLICATES = 5, MULTI_UNIQUE = 6 };

// Continuation marker inside an entry text: the rest goes on a new line.
enum : char { WRAP_MARK = '\x01' };

struct listing_state {
    std::string entry;   // the entry text built by format_entry
    size_t line_start;   // where the current line of the entry begins
    int line_width;      // L: the width entries are formatted to
    int prev;            // file of the previous entry written, -1 none
    int volume_field;    // the listing's copy of "Volume"
    int blank_lines;     // blank lines when the first sort key changes
    int columns;         // last answer to "How many columns for "
};
extern listing_state lst;

// File-operation driver (modes 0-6). Always returns 0.
int list_files(int mode);
// Multi-column listing (products 3-6). Always returns 0.
int multi_column_listing(int product);
// "MulTi-column dup/unique/no backup": asks which, then runs the listing.
int multi_column_choice();
// "How many columns for WHAT: " with the last answer as the default; the
// answer is kept in lst.columns. False when the entry was cancelled.
bool ask_columns(const char* what, long* columns);
// A page of columns held in memory until it is printed: the page of a
// multi-column listing or a disk cover.
struct column_page {
    int columns, column_width, full_width;  // full_width: the columns and the blanks between
    int rows;                               // rows a column holds
    int current;                            // column being filled
    std::vector<std::vector<std::string>> col;
};
// Empty columns across line_width, one row each until the caller sets the
// rows; false after "Columns too narrow" (see multi_column_width).
bool start_columns(column_page& p, long columns, int line_width);
// File f formatted to the column width, after the blank lines between
// groups (put into the current column, within its rows).
std::vector<std::string> column_entry(column_page& p, rec_index f);
// Whether the entry's lines go into the current column: an empty column
// takes any entry (cut at its end).
bool fits_column(const column_page& p, const std::vector<std::string>& lines);
// The entry's lines into the current column, cut to its rows.
void put_in_column(column_page& p, std::vector<std::string> lines);

// The column width of a multi-column page (listing or disk cover) of
// `columns` columns across `line_width`: the slot (line width + 2) /
// columns less the two blanks between columns. A slot under 14, no column
// or no width closes the output after "Columns too narrow" and gives 0.
int multi_column_width(long columns, int line_width);

// lst.entry as the lines of a column: continuation lines start with the
// wrap indentation, trailing blanks removed.
std::vector<std::string> entry_lines(int column_width);
// Row r of a page held as columns: each cell padded to the column width and
// two blanks (the last not), trailing blanks removed.
std::string column_row(const std::vector<std::vector<std::string>>& col, int r, int column_width);

// Builds lst.entry for the file at index f; returns its lines.
int format_entry(rec_index f);
// Appends one variable field to lst.entry; returns the continuation lines added.
int append_field(const char* text, int delimiter, int on, int new_line, int may_wrap, int width, int k);
// Right-aligned in width with the chosen thousands separator; chars written.
int format_number(char* buf, size_t size, uint32_t value, int width);
// style 0 "%-9s%-3s", style 1 "%s.%s".
void format_name(char* buf, size_t size, const char* name, const char* ext, int style);
// The fixed width W of the settings in force.
int fixed_width();
// Day, month and year (two digits) of a DOS date in the order of the date style.
void date_numbers(uint16_t date, unsigned v[3]);
const char* month_abbrev(unsigned month);  // "Jan".."Dec", "???" outside 1..12
// Page header and the column heading line.
void column_headings(const char* title, int to_screen, int* page, int* lines);
// The height the entry in lst.entry takes on a page with `room` lines left:
// a taller entry is cut to the room (at least one line) so it is written on
// the fresh page it was moved to. Callers move an entry to a new page first.
int fit_entry_to_page(int height, int room);
// Writes lst.entry at the left margin, trailing blanks dropped, no newline.
void write_entry(int to_screen);
// The column heading text alone.
std::string heading_text();

// Screen pager: true when the listing must end, else *index is one less than
// the entry to continue with.
bool pager(int* index, int* page, bool at_end, sel_entry* list);

// The file viewer of the comment editor: the text of the catalogued file at
// index file, read from the disk in the first indexing drive.
void view_file(rec_index file);
// The path view_file opens; false (nothing to open) when the stored
// subdirectory or name holds "..", a drive, a separator or a wildcard, or
// the path is longer than any catalogued file needs.
struct file_rec;
bool view_path(const file_rec& f, std::string& path);
// "--More--" on the bottom line, a key, then a clear screen.
void more_pause();
// Cleans a line for display in place: leading blanks and unprintable bytes
// dropped, later unprintable bytes as blanks, runs of blanks cut to two.
void squeeze_blanks(char* text);
