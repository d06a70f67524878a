// Reading the printer definition file. The file is read whole and parsed from
// its bytes, so the parser never touches the disk.
//
//   comment lines ... "----..."     end of comments
//   printer name line
//   label id line
//   20 x (title line, value line)   in the order of the field table
#include "output/prtdef.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config/settings.h"
#include "indexing/readychk.h"
#include "output/output.h"
#include "platform/dos.h"
#include "ui/keys.h"
#include "ui/listedit.h"
#include "ui/prompt.h"
#include "ui/screen.h"

// Loads a printer definition into the global prt and later sends its control strings to the screen
// or the output stream. The loader asks for a file name, collects the bytes and passes them to the
// parser, which splits them into lines, walks the field table in file order and decodes each value
// line into bytes. Results go straight into prt as they are parsed, so a failure part way leaves
// the earlier fields changed. Error messages are built in the shared prog.work_buffer and must be
// shown before it is used again.
printer_def prt;

// Assigning in place keeps the address of prt, so the pointers in the field table stay valid. It
// also clears the read mark and the offered name, so the next load prompts again and rebuilds the
// name from TVNPRINT.
void printer_def_reset() { prt = printer_def{}; }

namespace {

enum { MAX_FILE_BYTES = 1 << 20 };

// Exactly one of str and value is set, and parse_field chooses the kind of field by testing str.
// The title is used only in messages; it is not compared with the title line in the file.
struct field_row {
    const char* title;
    pd_string* str;  // a byte string, or
    uint8_t* value;  // a byte value
    int max;
};

// The order is the file format: moving a row makes values land in the wrong fields. A string row's
// maximum must not exceed PD_STRING_MAX, the size of its byte array.
const field_row fields[] = {
    {"printer 1,2,... init", &prt.init, nullptr, 50},
    {"printer label init", &prt.label_init, nullptr, 50},
    {"printer cover init", &prt.cover_init, nullptr, 50},
    {"printer deinit", &prt.deinit, nullptr, 50},
    {"label margin", nullptr, &prt.label_margin, 1},
    {"label columns", nullptr, &prt.label_columns, 1},
    {"label width", nullptr, &prt.label_width, 1},
    {"label separation", nullptr, &prt.label_separation, 1},
    {"label length", nullptr, &prt.label_length, 1},
    {"label printable length", nullptr, &prt.label_printable, 1},
    {"cover margin", nullptr, &prt.cover_margin, 1},
    {"cover width", nullptr, &prt.cover_width, 1},
    {"cover length", nullptr, &prt.cover_length, 1},
    {"cover page advance", &prt.cover_advance, nullptr, 70},
    {"box side", &prt.box_side, nullptr, 70},
    {"box top", &prt.box_top, nullptr, 70},
    {"box upper left", &prt.box_upper_left, nullptr, 70},
    {"box upper right", &prt.box_upper_right, nullptr, 70},
    {"box lower left", &prt.box_lower_left, nullptr, 70},
    {"box lower right", &prt.box_lower_right, nullptr, 70},
};

// Escape letters after a backslash and their bytes.
const struct { char letter; uint8_t byte; } escapes[] = {
    {'B', 8}, {'C', 44}, {'E', 27}, {'F', 12}, {'N', 10}, {'R', 13}, {'S', 32}, {'T', 9}, {'\\', 92},
};

void note(const char* text) { message(text, MSG_NO_WAIT); }

// Line reader over the file's bytes.
struct line_source {
    const char* p;
    const char* end;
    // Returns false only when no bytes are left, so a last line without a newline still counts,
    // while a final newline adds no empty line. The test comes before memchr, so an empty file
    // never has its data pointer read.
    bool next(std::string& line) {
        if (p >= end) return false;
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* stop = nl ? nl : end;
        line.assign(p, size_t(stop - p));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Clearing the high bit after the split means a byte 0x8A, which turns into 0x0A, cannot
        // break a line in two.
        if (cfg.flag[F_STRIP_HIGH])
            for (char& c : line) c = char(c & 0x7F);
        p = nl ? nl + 1 : end;
        return true;
    }
};

// Anything that is no digit gets 99, above every base used, and so gives -1, as does a digit too
// large for the base, such as 8 in octal.
int digit_value(char c, int base) {
    int v = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : 99;
    return v < base ? v : -1;
}

int parse_field(line_source& src, const field_row& f) {
    std::string title, line, more;
    src.next(title);
    if (f.str) f.str->len = 0;
    if (!src.next(line)) {
        std::snprintf(prog.work_buffer, WORK_BUFFER_SIZE, "Error reading %s field from printer config file", f.title);
        note(prog.work_buffer);
        return 1;
    }
    // A backslash at the very end continues the value on the next line.
    while (!line.empty() && line.back() == '\\' && (line.size() < 2 || line[line.size() - 2] != '\\')) {
        // The next line is joined with nothing between, so "27,6\" followed by "9" reads as 27,69.
        // Two backslashes at the end are the escape for byte 92 and do not continue the line.
        line.pop_back();
        if (!src.next(more)) break;
        line += more;
    }
    // Decoding goes to a local buffer, so the field receives bytes only after the whole line has
    // proved good. On a failure a string field stays empty, because its length was set to 0 above.
    uint8_t bytes[PD_STRING_MAX + 1];
    int len = 0;
    size_t bad = 0;
    int r = parse_value(line.c_str(), bytes, f.str ? f.max : PD_STRING_MAX, &len, &bad);
    if (r == PV_TOO_LONG) {
        std::snprintf(prog.work_buffer, WORK_BUFFER_SIZE, "Field %s in printer configuration file is too long", f.title);
        note(prog.work_buffer);
        return 1;
    }
    if (r == PV_INVALID) {
        // The text shown includes the offending character: for "27,9Q" bad is 4 and five
        // characters are printed, with 200 as the limit.
        std::snprintf(prog.work_buffer, WORK_BUFFER_SIZE,
                      "%.*s\nError interpreting %s field from printer config file\n"
                      "Error detected after scanning characters shown above",
                      int(bad + 1 < 200 ? bad + 1 : 200), line.c_str(), f.title);
        note(prog.work_buffer);
        return 1;
    }
    // A byte field keeps the first byte and ignores any others; an empty line gives 0.
    if (f.str) {
        f.str->len = uint8_t(len);
        std::memcpy(f.str->bytes, bytes, size_t(len));
    } else {
        *f.value = len > 0 ? bytes[0] : 0;
    }
    return 0;
}

// The folder part of TVNPRINT ("C:\PRT\" of "C:\PRT\LASER.DEF"), "" when it
// names none.
std::string tvnprint_folder() {
    const char* env = dos_getenv("TVNPRINT");
    std::string e = env ? env : "";
    size_t cut = e.find_last_of("\\:");
    return cut == std::string::npos ? "" : e.substr(0, cut + 1);
}

// A definition named without a folder is looked for in the current folder,
// then in TVNPRINT's folder, then among the files installed with the
// program, so the sample definitions are found wherever it is started.
int open_definition(const char* name) {
    int h = dos_open(name, DOS_READ);
    // A name that carries a folder is tried only as given, and a failed open is returned as the
    // negative handle.
    if (h >= 0 || std::strpbrk(name, "\\:/")) return h;
    std::string dir = tvnprint_folder();
    if (!dir.empty() && (h = dos_open((dir + name).c_str(), DOS_READ)) >= 0) return h;
    int installed = dos_open_installed(name);
    return installed >= 0 ? installed : h;
}

}  // namespace

// Numbers are decimal, octal with a leading 0 or hexadecimal with 0x; escapes and plain characters
// give one byte each. For example, "27,0x45 \S A" gives 27, 69, 32, 65.
int parse_value(const char* line, uint8_t* out, int max, int* len, size_t* bad) {
    *len = 0;
    // The count is checked before the write, so out never receives more than max bytes.
    auto store = [&](unsigned v) {
        if (*len >= max) return false;
        out[(*len)++] = uint8_t(v);
        return true;
    };
    size_t i = 0;
    const size_t n = std::strlen(line);
    while (i < n) {
        char c = line[i];
        // Separators produce no byte; a blank or comma wanted as data must be written \S or \C, or
        // as a number.
        if (c == ' ' || c == ',' || c == '\t') {
            i++;
            continue;
        }
        if (c >= '0' && c <= '9') {
            int base = 10;
            size_t j = i;
            // A lone 0 falls through the digit loop and gives 0, while 033 gives 27 and 08 is
            // invalid.
            if (c == '0') {
                base = 8;
                j++;
                if (j < n && (line[j] == 'x' || line[j] == 'X')) {
                    base = 16;
                    j++;
                }
            }
            unsigned v = 0;
            for (; j < n && line[j] != ' ' && line[j] != ',' && line[j] != '\t'; j++) {
                int d = digit_value(line[j], base);
                v = v * unsigned(base) + unsigned(d);
                // Testing after each digit keeps v at 255 or less on every pass, so the
                // multiplication cannot overflow. A number runs up to a separator, so "27\E" is
                // invalid at the backslash.
                if (d < 0 || v > 255) {
                    *bad = j;
                    return PV_INVALID;
                }
            }
            if (!store(v)) return PV_TOO_LONG;
            i = j;
            continue;
        }
        if (c == '\\') {
            if (i + 1 >= n) break;  // a lone backslash at the end: nothing more
            char e = line[i + 1];
            int v = -1;
            // An escaped digit stands for its character: \7 stores 55, where a bare 7 stores 7.
            if (e >= '0' && e <= '9') v = e;
            for (const auto& x : escapes)
                if ((e >= 'a' && e <= 'z' ? e - 32 : e) == x.letter) v = x.byte;
            if (v < 0) {
                *bad = i + 1;
                return PV_INVALID;
            }
            if (!store(unsigned(v))) return PV_TOO_LONG;
            i += 2;
            continue;
        }
        // Only one character is taken, so digits after a letter start a number: "A12" gives 65 and
        // 12.
        if (!store((unsigned char)c)) return PV_TOO_LONG;
        i++;
    }
    return PV_OK;
}

int parse_printer_definition(const char* data, size_t size) {
    line_source src{data, data + size};
    std::string line;
    for (;;) {
        if (!src.next(line)) {
            note("Unable to find string ---- marking end of comments");
            return 1;
        }
        // Only the first four characters count, so a longer row of dashes also ends the comments.
        if (line.compare(0, 4, "----") == 0) break;
    }
    if (!src.next(line)) {
        note("Error reading printer name field");
        return 1;
    }
    prt.printer_name = line;
    // The name ends its line, so the product's first question starts a new one.
    std::snprintf(prog.work_buffer, WORK_BUFFER_SIZE, "Configured for %s\n", line.c_str());
    note(prog.work_buffer);
    if (!src.next(line)) {
        note("Error reading label id field");
        return 1;
    }
    prt.label_id = line;
    for (const field_row& f : fields)
        if (parse_field(src, f)) return 1;
    return 0;
}

int read_printer_definition(int force) {
    // With a definition already loaded and no force, the caller gets success without a prompt.
    if (prt.read && !force) return 0;
    if (prt.default_name.empty()) {
        // Drive, directory, name and extension each from TVNPRINT where it
        // gives them, else from TVNPRINT.DEF.
        const char* env = dos_getenv("TVNPRINT");
        std::string e = env ? env : "";
        std::string dir = tvnprint_folder();
        std::string base = e.substr(dir.size());
        // With TVNPRINT set to "C:\PRT\LASER" the name becomes "C:\PRT\LASER.DEF"; a bare ".TXT"
        // becomes "TVNPRINT.TXT".
        if (base.empty()) base = "TVNPRINT.DEF";
        else if (base.find('.') == std::string::npos) base += ".DEF";
        else if (base[0] == '.') base = "TVNPRINT" + base;
        prt.default_name = (dir + base).substr(0, FILE_NAME_MAX);
    }
    char name[FILE_NAME_MAX + 1];
    std::snprintf(name, sizeof name, "%s", prt.default_name.c_str());
    scr_puts_n(3, 1, "Enter/edit printer configuration file name", ", TAB popup", ":\n");
    uint16_t key = edit_line(FILE_NAME_MAX, FILE_NAME_MAX, -1, 0, name, ED_MACROS | ED_UPPER | ED_ALARM | ED_TAB_ENDS);
    if (key == K_TAB) selwin(name);
    scr_newline(1);
    if (entry_aborted || !name[0]) return 1;
    if (Readychk(name)) return 1;
    // Kept before the open, so a name that is not found is offered again for editing next time.
    prt.default_name = name;
    int h = open_definition(name);
    if (h < 0) {
        std::snprintf(prog.work_buffer, WORK_BUFFER_SIZE, "File %s not found", name);
        note(prog.work_buffer);
        return 1;
    }
    std::vector<char> data;
    char chunk[4096];
    for (;;) {
        int64_t got = dos_read(h, chunk, sizeof chunk);
        // The size is tested before the append, so data can pass MAX_FILE_BYTES by at most one
        // chunk; the rest of a larger file is not parsed.
        if (got <= 0 || data.size() > MAX_FILE_BYTES) break;
        data.insert(data.end(), chunk, chunk + got);
    }
    dos_close(h);
    if (parse_printer_definition(data.data(), data.size())) return 1;
    // Set only after every field has parsed, since this mark lets later calls skip the prompt.
    prt.read = 1;
    return 0;
}

void write_control_string(const pd_string& s, int to_screen, int ps_code) {
    if (s.len == 0) return;
    if (to_screen) {
        for (int i = 0; i < s.len; i++) out_putc(s.bytes[i], 1);
        return;
    }
    if (out.postscript_on && ps_code) {
        // The stream is expected to be inside an open PostScript string. This closes it, ends the
        // line with L and leaves font size plus line spacing on the stack for the control code,
        // for example 12 for 10 and 2.
        char b[64];
        std::snprintf(b, sizeof b, ") L\ngsave %u \n", unsigned(cfg.num[N_FONT_SIZE]) + cfg.num[N_LINE_SPACING]);
        out_write_raw(b, std::strlen(b));
        out_write(reinterpret_cast<const char*>(s.bytes), s.len);
        // Restores the graphics state and reopens the string, so that following text continues as
        // before; 19 is the exact length of this literal.
        out_write_raw(" stroke grestore\n( ", 19);
        return;
    }
    out_write(reinterpret_cast<const char*>(s.bytes), s.len);
}
