// Choosing and opening the destination of a product, the page header, the
// abort question and the end of output.
#include "output/output.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/settings.h"
#include "indexing/crit.h"
#include "indexing/readychk.h"
#include "output/listing.h"
#include "output/postscript.h"
#include "platform/dos.h"
#include "selection/select.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

namespace {
const output_state out_start = {'S', -1, 60, 79, 0, 1, 0, ',', 0, "", 0, 0, "", "", 0, 0, 0};
}  // namespace
output_state out = out_start;

void output_state_reset() { out = out_start; }

namespace {

const char* const port_names[] = {"PRN", "LPT1", "LPT2", "LPT3", "EPT"};
const char* const month_names[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

void flush_buffer() {
    if (out.buffered == 0) return;
    if (out.handle >= 0) {
        int64_t w = dos_write(out.handle, out.buffer, out.buffered);
        // A short write counts as a failure, as on a full disk. The flag stays set until
        // choose_output clears it.
        if (w < 0 || size_t(w) != out.buffered) out.error = 1;
    }
    // Emptied after a failure too; otherwise put_bytes would find no room and loop for ever.
    out.buffered = 0;
}

void put_bytes(const char* s, size_t n) {
    // Long text is split at the buffer end: with 4000 of 4096 bytes used, 200 more are stored as
    // 96, a flush, then 104. Flushing as soon as the buffer is full means there is room on each
    // pass.
    while (n > 0) {
        size_t room = sizeof out.buffer - out.buffered;
        size_t k = n < room ? n : room;
        std::memcpy(out.buffer + out.buffered, s, k);
        out.buffered += k;
        s += k;
        n -= k;
        if (out.buffered == sizeof out.buffer) flush_buffer();
    }
}

// The indentation of a continuation line. The layout (append_field) keeps a
// wrapped line at least one column wide, so the same limit applies here, or
// a wide indentation would push every continuation line past the paper.
int wrap_blanks() {
    int indent = cfg.num[N_WRAP_INDENT];
    if (indent > 100) indent = 100;
    if (indent > lst.line_width - 1) indent = lst.line_width - 1;
    if (indent < 0) indent = 0;
    // The limit applies to the indentation alone and the margin is added afterwards: indentation
    // 20, line width 12 and margin 5 give 11 + 5 = 16 blanks.
    return indent + out.left_margin;
}

// Text that the screen primitives write with screen flag 0.
void stream_sink(const char* s, size_t n) { out_write(s, n); }

void open_failed(const char* name) {
    out.handle = -1;
    if (crit_error) {
        message("Can't write, check for disk write protection or printer offline", 0);
    } else {
        std::snprintf(prog.work_buffer, WORK_BUFFER_SIZE, "Unable to open %s for output", name);
        message(prog.work_buffer, 0);
    }
    // The trap must be released here, because crit_held is not yet set and close_output would
    // leave it installed.
    crit_remove();
}

// The date the program was started, as the title line shows it.
void title_date(char* buf, size_t size) {
    // A DOS date packs the day in bits 0 to 4, the month in bits 5 to 8 and the years since 1980
    // above them. A year field of 44 gives 124 % 100 = 24.
    unsigned d = prog.today & 31, m = (prog.today >> 5) & 15, y = ((prog.today >> 9) + 80) % 100;
    int style = cfg.num[N_DATE_STYLE];
    if (style == 3) {
        // The four month bits can hold 0 and 13 to 15, which would index outside the table.
        const char* name = m >= 1 && m <= 12 ? month_names[m - 1] : "???";
        std::snprintf(buf, size, "%3u-%.3s-%2u", d, name, y);
    } else if (style == 2) {
        std::snprintf(buf, size, "%3u/%2u/%2u", y, m, d);
    } else if (style == 1) {
        std::snprintf(buf, size, "%3u/%2u/%2u", d, m, y);
    } else {
        // Any style other than 1, 2 or 3 puts the month first. The width of 3 leaves a blank
        // before a two-digit number, which parts the date from the title in title_text.
        std::snprintf(buf, size, "%3u/%2u/%2u", m, d, y);
    }
}

// Shows a question on the bottom row and puts the cursor back afterwards.
int bottom_row_yn(const char* question) {
    uint32_t saved = scr.cursor_pos;
    scr_goto(0, scr.rows - 1, 1);
    scr_clear_eol(1);
    prompt_puts(question);
    // Read here rather than with ask_yn: its newline after the answer would
    // scroll the page being shown up by one row.
    int yes;
    for (;;) {
        uint16_t key = key_get();
        // Only Y and N end the loop, so Enter and Esc merely sound the alarm.
        if (key == 'Y' || key == 'y' || key == 'N' || key == 'n') {
            yes = key == 'Y' || key == 'y';
            prompt_putc(yes ? 'Y' : 'N');
            scr_present();
            break;
        }
        alarm();
    }
    // After Yes the output ends and the answer stays in view; after No the
    // row is needed again.
    if (!yes) {
        scr_goto(0, scr.rows - 1, 1);
        scr_clear_eol(1);
    }
    scr.cursor_pos = saved;
    return yes;
}

}  // namespace

// ---- Writing --------------------------------------------------------------

void out_write(const char* s, size_t n) {
    if (out.handle < 0) return;
    std::string enc;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)s[i];
        if (out.postscript_on) {
            // The encoder is given the wrap width because it deals with the marker byte itself.
            ps_put_char(enc, c, wrap_blanks());
        } else if (c == 1) {
            // The marker becomes a real line break here, and the blanks after it bring in the left
            // margin, which a continuation line would otherwise lack.
            enc += '\n';
            enc.append(size_t(wrap_blanks()), ' ');
        } else {
            enc += char(c);
        }
    }
    put_bytes(enc.data(), enc.size());
}

void out_write_raw(const char* s, size_t n) {
    if (out.handle >= 0) put_bytes(s, n);
}

void out_puts(const char* s, int to_screen) {
    if (!s) return;
    if (to_screen) scr_puts(s, 1);
    else out_write(s, std::strlen(s));
}

void out_spaces(int n, int to_screen) {
    // Header code passes line width less title and page number, which goes below 0 for a long
    // title; nothing is written then.
    if (n <= 0) return;
    if (to_screen) {
        scr_spaces(n, 1);
        return;
    }
    std::string b(size_t(n), ' ');
    out_write(b.data(), b.size());
}

namespace {

// "--More--" on the bottom row, a key, a clear screen; Esc there asks the
// abort question, as Ctrl-C does.
void screen_more_pause() {
    uint16_t key = message("--More--", MSG_LAST_ROW | MSG_NO_ALARM);
    scr_clear(1);
    if (key == K_ESC) user_break = 1;
}

}  // namespace

void out_newline(int to_screen) {
    if (!to_screen) {
        out_write("\n", 1);
        return;
    }
    scr_newline(1);
    if (out.screen_more) {
        scr_where();
        if (scr.cur_row >= scr.rows - 1) screen_more_pause();
    }
}

void out_screen_page() {
    scr_where();
    if (out.screen_more && (scr.cur_row > 0 || scr.cur_col > 0)) screen_more_pause();
    else scr_clear(1);
}

void out_putc(int c, int to_screen) {
    char ch = char(c);
    // The byte takes the out_write path, so a form feed is PostScript encoded when that is on, and
    // a byte 1 would turn into a wrapped line.
    if (to_screen) scr_putc(c, 1);
    else out_write(&ch, 1);
}

// ---- Choosing the destination -----------------------------------------------

int check_new_file(const char* name, std::string* asked_id) {
    if (asked_id) asked_id->clear();
    char copy[OUT_NAME_MAX + 8];
    std::snprintf(copy, sizeof copy, "%s", name);
    if (name_has_blank(copy)) return 1;
    if (Readychk(copy)) return 1;
    // A device is no file to overwrite, and opening it to find out would
    // start its print command.
    if (dos_is_device(copy)) return 0;
    int h = dos_open_disk_file(copy, DOS_READ);
    if (h >= 0) {
        dos_close(h);
        // The file asked about, so that no other one put at the name
        // while the questions go on is overwritten in its place.
        std::string id;
        if (dos_file_id(copy, &id) != 0) id.clear();
        std::snprintf(prog.work_buffer, WORK_BUFFER_SIZE, "File %s already exists, OK to overwrite it (Y/N)? ", copy);
        prompt_puts(prog.work_buffer);
        if (!ask_yn(-1)) return 1;
        if (asked_id) *asked_id = id.empty() ? "?" : id;
    }
    return 0;
}

namespace {

// The disk file as the user answered: a name that was free is created new,
// never through a link nor over a file that took the name since (that one
// is asked about now); an existing file is emptied only while it is still
// the one asked about. -DOSE_EXISTS also when the user says No now.
int open_disk_output(std::string& asked, int* refused) {
    *refused = 0;
    if (dos_is_device(out.name)) return dos_create(out.name);
    if (asked.empty()) {
        int h = dos_create_new(out.name);
        if (h != -DOSE_EXISTS || crit_error) return h;
        crit_remove();
        *refused = check_new_file(out.name, &asked);
        crit_install();
        // Nothing to ask about: what holds the name is no file the
        // listing shows (a dangling link, a FIFO).
        if (*refused || asked.empty()) return h;
    }
    return dos_overwrite(out.name, asked.c_str());
}

}  // namespace

int choose_output(int force_screen, int full_screen, int allow_export) {
    close_output();
    int lpp = int(cfg.num[N_PAPER_LENGTH]) - cfg.num[N_TOP_MARGIN] - cfg.num[N_BOTTOM_MARGIN];
    out.lines_per_page = uint16_t(lpp < 1 ? 1 : lpp > 65535 ? 65535 : lpp);  // margins above the paper length
    out.left_margin = cfg.num[N_LEFT_MARGIN];
    out.line_width = cfg.num[N_PAPER_WIDTH];
    out.postscript_on = 0;
    out.export_on = 0;
    out.headers_on = 1;
    out.separator = ',';
    out.quote_all = 0;
    out.quote[0] = 0;
    out.error = 0;
    out.name[0] = 0;
    out.screen_more = 0;

    int key = 'S';
    std::string asked;  // identity of the existing file the user agreed to overwrite
    if (!force_screen) {
        for (;;) {
            prompt_puts(allow_export ? "Output to Printer, Screen, Disk or Export (P/S/D/E)? "
                                     : "Output to Printer, Screen or Disk (P/S/D)? ");
            key = get_answer_key(0xFF);
            if (key == K_ESC) return OUT_CANCELLED;
            if (key == 'P' || key == 'S' || key == 'D' || (key == 'E' && allow_export)) break;
        }
    }
    out.destination = char(key);

    if (key == 'S') {
        out.left_margin = 0;
        if (full_screen) {
            out.lines_per_page = uint16_t(scr.rows > 1 ? scr.rows - 1 : 1);
            out.line_width = scr.columns - 1;
        }
        user_break = 0;
        return OUT_READY;
    }

    if (key == 'P') {
        unsigned port = cfg.num[N_PRINTER_PORT];
        std::snprintf(out.name, sizeof out.name, "%s", port_names[port < 5 ? port : 0]);
        out.postscript_on = cfg.flag[F_USE_POSTSCRIPT] != 0;
    } else {
        if (key == 'E') {
            out.export_on = 1;
            out.headers_on = 0;
            out.left_margin = 0;
            out.lines_per_page = EXPORT_LINES_PER_PAGE;
            int sep;
            do {
                prompt_puts("Enter character to use as field separator (comma, space, tab, etc): ");
                sep = get_answer_key(0xFF);
                if (sep == K_ESC) return OUT_CANCELLED;
            } while (sep == 0);  // an extended key is no character
            out.separator = char(sep);  // Enter gives a carriage return
            prompt_puts("Put quotes around all strings? ");
            out.quote_all = ask_yn(0);
            std::strcpy(out.quote, out.quote_all ? "\"" : "");
        }
        for (;;) {
            prompt_puts("\vEnter disk file name: ");
            char* name = getname(OUT_NAME_MAX, 1, "");
            if (!name) {
                if (entry_aborted) return OUT_CANCELLED;
                continue;
            }
            std::snprintf(out.name, sizeof out.name, "%s", name);
            std::free(name);
            if (check_new_file(out.name, &asked) == 0) break;
        }
        if (!out.export_on) {
            out.postscript_on = cfg.flag[F_USE_POSTSCRIPT] && cfg.flag[F_DISK_POSTSCRIPT];
            prompt_puts("Do you want headers in disk file? (Y/N) ");
            out.headers_on = ask_yn(1);
            if (out.left_margin > 0) {
                prompt_puts("Do you want left margin allowance in disk file? (Y/N) ");
                if (!ask_yn(out.headers_on)) out.left_margin = 0;
            }
        }
    }

    out.line_width -= out.left_margin;
    if (key != 'P' && Readychk(out.name)) return OUT_CANCELLED;
    crit_install();
    int refused = 0;
    int h = key == 'P' ? dos_create(out.name) : open_disk_output(asked, &refused);
    if (refused) {
        crit_remove();
        return OUT_CANCELLED;
    }
    if (h < 0 || crit_error) {
        if (h >= 0) dos_close(h);
        open_failed(out.name);
        return OUT_CANCELLED;
    }
    out.handle = h;
    out.crit_held = 1;
    scr_stream_set(stream_sink);  // replaces the screen's discard, put back at close
    if (key == 'P') {
        put_bytes("\r", 1);
        flush_buffer();
    }
    if (out.postscript_on) {
        std::string p;
        ps_prolog(p);
        put_bytes(p.data(), p.size());
    }
    out.error = 0;
    user_break = 0;
    return OUT_READY;
}

// ---- Pages --------------------------------------------------------------------

void title_text(char* buf, size_t size, const char* title) {
    const char* db = prog.database_name;
    for (const char* p = prog.database_name; *p; p++)
        if (*p == '\\' || *p == ':' || *p == '/') db = p + 1;
    char name[FILE_NAME_MAX + 1];
    size_t n = 0;
    // Only a to z are raised, other bytes stay as they are, and the name is cut at FILE_NAME_MAX.
    // A path C:\CAT\Files shows as FILES.
    for (; db[n] && n < FILE_NAME_MAX; n++) name[n] = (db[n] >= 'a' && db[n] <= 'z') ? char(db[n] - 32) : db[n];
    name[n] = 0;
    char date[32];
    title_date(date, sizeof date);
    // No blanks are added between the parts, so a title has to bring its own leading one, as "
    // File Listing" does.
    std::snprintf(buf, size, "%s%s%s", name, title ? title : "", date);
}

void ready_printer() {
    uint32_t saved = scr.cursor_pos;
    scr_goto(0, scr.rows - 1, 1);
    prompt_puts("Ready printer");
    key_get();
    scr_goto(0, scr.rows - 1, 1);
    scr_clear_eol(1);
    scr.cursor_pos = saved;
}

void header_blank_lines(int* lines, int to_screen, int after_title) {
    ++*lines;
    if (to_screen) return;
    int n = cfg.num[after_title ? N_LINES_BETWEEN_HEADERS : N_LINES_AFTER_HEADER];
    for (int i = 0; i < n; i++) out_newline(0);
    *lines += n;
}

void page_header(int* lines, int* page, const char* title, int to_screen) {
    if (to_screen) scr_clear(1);
    if (!out.headers_on) {
        *lines = 0;
        // Pages are counted even without headers, but no margin or form feed is written.
        ++*page;
        return;
    }
    if (!to_screen) {
        int filler = 0;
        if (out.destination == 'P' && cfg.flag[F_PAUSE_PAGES]) {
            ready_printer();
        } else if (*page <= 1) {
        } else if (cfg.flag[F_FORM_FEEDS]) {
            out_putc(12, 0);
        } else {
            // *lines still holds the count of the page just finished. Paper 66, top margin 3 and
            // 50 lines give 13 blanks, followed by the 3 of the new top margin. An overfull page
            // would go negative and is set to 0.
            filler = int(cfg.num[N_PAPER_LENGTH]) - cfg.num[N_TOP_MARGIN] - *lines;
            if (filler < 0) filler = 0;
        }
        for (int i = filler + cfg.num[N_TOP_MARGIN]; i > 0; i--) out_newline(0);
    }
    char text[256];
    title_text(text, sizeof text, title);
    out_spaces(out.left_margin, to_screen);
    out_puts(text, to_screen);
    char num[16];
    std::snprintf(num, sizeof num, "page%4d", *page);
    // An extended listing can pass page 9999: the number keeps its right edge.
    out_spaces(out.line_width - int(std::strlen(text)) - (CAT_EXTENDED ? int(std::strlen(num)) : 8), to_screen);
    out_puts(num, to_screen);
    out_newline(to_screen);
    // The title line and the heading line each count one line; the blank
    // lines under them count as well.
    *lines = 0;
    header_blank_lines(lines, to_screen, 1);
    // The margin is already written on return, so the text that follows starts the heading line in
    // the right place.
    out_spaces(out.left_margin, to_screen);
    ++*page;
}

// ---- Between entries and at the end ----------------------------------------------

int abort_requested() {
    if (!user_break) return 0;
    int yes = bottom_row_yn("Abort printing (Y/N)? ");
    // Both flags are cleared for either answer; left set, user_break would bring the question back
    // at the next check after a No.
    user_break = 0;
    stop_flag = 0;
    return yes;
}

int ask_group_blank_lines(int ordinary) {
    unsigned k = sel.key[0];
    // Sort keys 2, 3, 4, 5 and 8 default to one blank line between groups, the others to none. The
    // screen and the backup analysis take this default unasked.
    int def = (k == 2 || k == 3 || k == 4 || k == 5 || k == 8) ? 1 : 0;
    if (out.export_on) return 0;
    if (k == 0 || out.destination == 'S' || !ordinary) return def;
    prompt_puts("How many blank lines do you want when first sort key changes? ");
    int digits = scr_put_num(def, 0, 2);
    scr_spaces(-digits, 1);
    long n = getnum(def, 2);
    if (entry_aborted) return -1;
    // A negative number must not get through, since callers read -1 as a cancelled entry.
    if (n < 0) n = 0;
    return int(n);
}

int output_error_check() {
    if (!out.error) return 0;
    message("Output error (full disk?)", 0);
    return 1;
}

void close_output() {
    if (out.handle >= 0) {
        flush_buffer();
        if (dos_close(out.handle) < 0) out.error = 1;
        out.handle = -1;
    }
    out.buffered = 0;
    if (out.crit_held) {
        crit_remove();
        out.crit_held = 0;
    }
    if (ui_hook.stream == stream_sink) scr_stream_restore(nullptr);
}

int end_output() {
    if (out.handle < 0) {
        close_output();
        return 0;
    }
    // The last sheet is fed out only when headers are on, pages are not paused and form feeds are
    // in use, and it must precede the PostScript trailer.
    if (out.headers_on && !cfg.flag[F_PAUSE_PAGES] && cfg.flag[F_FORM_FEEDS]) out_putc(12, 0);
    if (out.postscript_on) {
        std::string t;
        ps_trailer(t);
        put_bytes(t.data(), t.size());
    }
    return close_checked();
}

int close_checked() {
    close_output();
    return output_error_check();
}

