// Output destinations of every printed product: the printer, the screen, a
// disk file or a delimited export file; page geometry, page headers and form
// feeds, the abort question and the end of output.
#pragma once
#include <cstddef>
#include <cstdint>

#include "catalogue/catalogue.h"
#include <string>

// Results of choose_output.
enum { OUT_READY = 0, OUT_CANCELLED = 1 };

enum { OUT_NAME_MAX = 57, EXPORT_LINES_PER_PAGE = 63000 };

struct output_state {
    char destination;         // 'P', 'S', 'D' or 'E'
    int handle;               // open file or device; -1 when the console is the stream
    uint16_t lines_per_page;
    int line_width;           // usable columns after the left margin
    int left_margin;
    int headers_on;
    int export_on;
    char separator;
    int quote_all;
    char quote[2];            // "\"" when quote_all, else ""
    int postscript_on;
    int error;                // the stream's error flag: a write failed
    char name[OUT_NAME_MAX + 8];
    char buffer[4096];        // bytes not yet handed to the file
    size_t buffered;
    int crit_held;            // the critical-error trap stays in place while a stream is open
    // To the screen, products printed at the paper's length (the multi-
    // column listings, the disk covers) pause with "--More--" whenever the
    // screen is full, rather than scroll out of view. Set by the product.
    int screen_more;
};
extern output_state out;

// The guards of the commands that need disks or files: 1 after the message
// "No disks in database" / "No files in database", else 0.
int no_disks();
int no_files();

// Returns the output subsystem (out, lst, prt, vls) to its start-up state.
void output_reset();
void output_state_reset();  // out alone

// Opens the destination of a product. OUT_READY or OUT_CANCELLED.
int choose_output(int force_screen, int full_screen, int allow_export);
// 0 accepted, 1 refused (blank in the name, drive not ready, no overwrite).
// asked_id, when given, gets the identity (dos_file_id) of the existing file
// the user agreed to overwrite, else is emptied.
int check_new_file(const char* name, std::string* asked_id = nullptr);

// Starts a new page: clears the screen or fills and feeds the paper, writes
// the title line with date and page number.
void page_header(int* lines, int* page, const char* title, int to_screen);
// Counts the header line just written and writes the configured blank lines
// under it (after_title: the lines between headers, else after headings).
void header_blank_lines(int* lines, int to_screen, int after_title);
// The title text: database name, product title and the start-up date.
void title_text(char* buf, size_t size, const char* title);
void ready_printer();

// Writing to the current destination: the screen when to_screen is set, else
// the stream (PostScript encoded when that is on). A byte 1 inside a text is
// the wrap marker: newline, then the wrap indentation plus the left margin.
void out_write(const char* s, size_t n);
// The bytes as they are (export records: no wrap marker, no encoding).
void out_write_raw(const char* s, size_t n);
void out_puts(const char* s, int to_screen);
void out_spaces(int n, int to_screen);
void out_newline(int to_screen);
// A new page on the screen: with screen_more, "--More--" first unless the
// screen was just cleared; then a clear screen.
void out_screen_page();
void out_putc(int c, int to_screen);

// Between entries: when the abort request is set asks "Abort printing (Y/N)? ";
// 1 when the output must end, else 0 (the request is cleared).
int abort_requested();
// "How many blank lines do you want when first sort key changes? " with its
// default; ordinary is clear for the backup analysis. -1 when cancelled.
int ask_group_blank_lines(int ordinary);

// The end of a stream product: final form feed, PostScript trailer, close.
// 0, or 1 after "Output error (full disk?)".
int end_output();
// Closes the stream and reports a failed write or close (no form feed, no
// trailer). 0, or 1 after "Output error (full disk?)".
int close_checked();
// The end of a product printed page by page: after an abort or a failed
// write the output is closed (the error shown); on the screen a key is
// awaited; else the printer reset (when reset_printer is set), the
// PostScript trailer, close. Always 0.
int finish_pages(bool aborted, int to_screen, bool reset_printer);
// Closes whatever is open without a final form feed or trailer; the console
// is the stream again. Safe to call when nothing is open.
void close_output();
// Shows "Output error (full disk?)" when the stream's error flag is set; 1 then.
int output_error_check();

// Export fields: one separator and the text, quoted when quote all is on or
// when it holds the separator, a double quote or a line break.
void export_text_field(const char* text, int to_screen);
// Appends text to rec quoted as export_text_field would (force: always quote).
void export_quote(std::string& rec, const char* text, int force);
// One export record of the file at index f; prev is the file of the previous
// record written, or -1.
void export_record(rec_index f, int prev);
