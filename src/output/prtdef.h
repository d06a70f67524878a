// The printer definition file: control strings and page measures for
// multi-column listings, disk covers and disk labels.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum { PD_STRING_MAX = 70 };

// A byte string: length, then up to its maximum bytes.
struct pd_string {
    uint8_t len;
    uint8_t bytes[PD_STRING_MAX];
};

struct printer_def {
    int read;                  // a definition has been read
    std::string printer_name;
    std::string label_id;
    pd_string init, label_init, cover_init, deinit;
    uint8_t label_margin, label_columns, label_width, label_separation, label_length, label_printable;
    uint8_t cover_margin, cover_width, cover_length;
    pd_string cover_advance, box_side, box_top, box_upper_left, box_upper_right, box_lower_left, box_lower_right;
    std::string default_name;  // the name offered, built once from TVNPRINT
};
extern printer_def prt;
void printer_def_reset();

// Results of parse_value.
enum { PV_OK = 0, PV_TOO_LONG = 1, PV_INVALID = 2 };
// Scans one value line into bytes (at most max). On PV_INVALID *bad is the
// index of the offending character.
int parse_value(const char* line, uint8_t* out, int max, int* len, size_t* bad);
// Reads a whole definition from the file's bytes; 0 read, 1 failed (the
// message has been shown). Fields before a failure keep their new values.
int parse_printer_definition(const char* data, size_t size);
// 0 read (or read before and not forced), 1 failed or cancelled.
int read_printer_definition(int force);
// Writes a control string to the output (as PostScript code when ps_code and
// the stream is PostScript).
void write_control_string(const pd_string& s, int to_screen, int ps_code);
