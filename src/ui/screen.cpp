// Screen output layer: logical cursor, colours, markup and the message
// region. Cell methods write the console's cell grid as PC display memory
// was written; method 0 writes ANSI strings to the terminal as a stream.
#include "ui/screen.h"
#include "config/settings.h"
#include "platform/dos.h"
#include "ui/keys.h"
#include "platform/term.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

const char* const screen_method_names[METHOD_COUNT] = {"DOS", "MDA", "CGA", "EGA", "VGA"};
screen_state scr = {};
ui_hooks ui_hook;

scr_stream_fn scr_stream_set(scr_stream_fn fn) {
    scr_stream_fn old = ui_hook.stream;
    ui_hook.stream = fn;
    return old;
}

void scr_stream_restore(scr_stream_fn saved) { ui_hook.stream = saved; }

void screen_reset() {
    scr = screen_state{};
    ui_hook.stream = nullptr;
}

namespace {

// ANSI colour order to adapter order.
const uint8_t colour_map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Style to the two SGR codes of method 0, and to attribute bits.
const uint8_t style_sgr[4][2] = {{0, 0}, {1, 1}, {5, 5}, {1, 5}};
const uint8_t style_bits[4] = {0x00, 0x08, 0x80, 0x88};

bool stream_method() { return scr.screen_method == METHOD_DOS; }
uint32_t cell_count() { return (uint32_t)scr.rows * scr.columns; }
uint32_t cursor_cell() { return scr.cursor_pos / 2; }
int cursor_row() { return scr.columns ? (int)(scr.cursor_pos / (2u * scr.columns)) : 0; }
int cursor_col() { return scr.columns ? (int)((scr.cursor_pos % (2u * scr.columns)) / 2) : 0; }

// Make sure a grid exists even if display_setup was never called (tests,
// early messages).
void ensure_grid() {
    if (scr.rows && scr.columns) return;
    scr.rows = 25;
    scr.columns = 80;
    scr.centre = 40;
    scr.normal_attr = 0x07;
    scr.highlight_attr = 0x0F;
    scr.status_attr = 0x70;
    scr.selector_attr = 0x50;
    scr.attr = 0x07;
    scr.fill = 0x0720;
    scr.screen_method = METHOD_VGA;
    con_resize(scr.rows, scr.columns, scr.fill);
}

uint16_t* grid() {
    ensure_grid();
    if (con_rows() != scr.rows || con_cols() != scr.columns) con_resize(scr.rows, scr.columns, scr.fill);
    return con_cells();
}

// Cells past the last one are dropped, as DOS's invisible video memory was.
void put_cell(uint32_t cell, uint8_t ch, uint8_t attr) {
    if (cell < cell_count()) grid()[cell] = (uint16_t)(attr << 8 | ch);
}

void fill_cells(uint32_t first, uint32_t n) {
    uint16_t* g = grid();
    uint32_t end = first + n;
    if (end > cell_count()) end = cell_count();
    for (uint32_t i = first; i < end; i++) g[i] = scr.fill;
}

void advance(uint32_t cells) {
    uint32_t limit = cell_count() * 2;
    uint32_t pos = scr.cursor_pos + cells * 2;
    scr.cursor_pos = pos > limit ? limit : pos;
}

void stream_out(const char* s, size_t n) {
    if (n == 0) return;
    scr.stream_mid_line = s[n - 1] != '\n';
    if (ui_hook.stream) ui_hook.stream(s, n);
}

// Method 0: bytes to the terminal, characters above 0x7F as UTF-8. Control
// bytes in text (a name holding ESC...) go out as their code page glyphs, as
// the cell methods show them, never as terminal commands.
void ansi_out(const char* s, size_t n) { con_stream(s, n); }
void ansi_char(uint8_t c) {
    if (c >= 0x20 && c < 0x7F) {
        char b = (char)c;
        con_stream(&b, 1);
        return;
    }
    char u[4];
    con_stream(u, (size_t)cp437_utf8(c, u));
}
void ansi_printf(const char* fmt, unsigned a, unsigned b = 0) {
    char buf[32];
    int n = std::snprintf(buf, sizeof buf, fmt, a, b);
    if (n > 0) ansi_out(buf, (size_t)n);
}

uint16_t table(int part, int item) {
    uint16_t v = cfg.colour_table[part * COLOUR_ITEMS + item];
    return part == 0 ? (v & 3) : (v & 7);  // loaded values may be out of range
}

void ansi_colour(int item) {
    unsigned s = table(0, item), f = table(1, item), b = table(2, item), f4 = table(1, COL_BORDER);
    char buf[48];
    int n = std::snprintf(buf, sizeof buf, "\033[0;%u;%u;3%u;4%u;5%um", style_sgr[s][0], style_sgr[s][1], f, b, f4);
    ansi_out(buf, (size_t)n);
}

void paint(int n, uint8_t attr) {
    if (stream_method()) return;
    if (n == 0) n = 1;
    if (n < 0) return;
    uint16_t* g = grid();
    uint32_t first = cursor_cell();
    for (uint32_t i = first; i < first + (uint32_t)n && i < cell_count(); i++)
        g[i] = (uint16_t)(attr << 8 | (g[i] & 0xFF));
}

void newline_indent() {
    scr_newline(1);
    int indent = cfg.num[N_WRAP_INDENT];
    if (indent >= scr.columns) indent = scr.columns - 1;  // a wrapped line keeps at least one cell
    if (indent > 0) scr_spaces(indent, 1);
}

// Markup written to the output stream: colour switches are dropped, line
// breaks kept.
void stream_puts(const char* s) {
    const char* run = s;
    for (const char* p = s;; p++) {
        char c = *p;
        if (c != 0 && c != MK_HIGHLIGHT && c != MK_NORMAL && c != MK_FRESH_LINE && c != MK_NEWLINE_INDENT) continue;
        stream_out(run, (size_t)(p - run));
        if (c == 0) return;
        if (c == MK_FRESH_LINE && scr.stream_mid_line) stream_out("\n", 1);
        if (c == MK_NEWLINE_INDENT) {
            stream_out("\n", 1);
            int indent = cfg.num[N_WRAP_INDENT];
            if (indent > 100) indent = 100;
            char blanks[101];
            std::memset(blanks, ' ', (size_t)indent);
            stream_out(blanks, (size_t)indent);
        }
        run = p + 1;
    }
}

void put_text(const char* s, int len, uint8_t attr) {
    for (int i = 0; i < len; i++) {
        uint8_t c = (uint8_t)s[i];
        if (stream_method()) ansi_char(c);
        else put_cell(cursor_cell(), c, attr);
        advance(1);
    }
}

}  // namespace

uint8_t colour_attr(int item) {
    if (item < 0 || item >= COLOUR_ITEMS) item = 0;
    return (uint8_t)((colour_map[table(1, item)] + 16 * colour_map[table(2, item)]) | style_bits[table(0, item)]);
}

void scr_clear(int flag) {
    if (!flag) return;
    ensure_grid();
    if (stream_method()) ansi_out("\033[H\033[2J", 7);
    else fill_cells(0, cell_count());
    scr.cursor_pos = 0;
    scr.msg_line = scr.menu_bottom = scr.screen_dirty = scr.menu_intact = scr.scroll_top = 0;
}

void scr_clear_eol(int flag) {
    if (!flag) return;
    ensure_grid();
    if (stream_method()) {
        ansi_out("\033[K", 3);
        return;
    }
    fill_cells(cursor_cell(), (uint32_t)(scr.columns - cursor_col()));
}

void scr_blank(int n, int flag) {
    if (!flag || n <= 0) return;
    ensure_grid();
    if (stream_method()) {
        for (int i = 0; i < n; i++) ansi_out(" ", 1);
        ansi_printf("\033[%uD", (unsigned)n);
        return;
    }
    fill_cells(cursor_cell(), (uint32_t)n);
}

void scr_goto(int column, int row, int flag) {
    if (!flag) return;
    ensure_grid();
    if (row >= scr.rows) row = scr.rows - 1;
    if (row < 0) row = 0;
    if (column >= scr.columns) column = scr.columns - 1;  // never past the row's end
    if (column < 0) column = 0;
    scr.cursor_pos = ((uint32_t)row * scr.columns + (uint32_t)column) * 2;
    if (stream_method()) ansi_printf("\033[%u;%uH", (unsigned)row + 1, (unsigned)column + 1);
}

void scr_right(int n) {
    if (n <= 0) return;
    ensure_grid();
    advance((uint32_t)n);
    if (stream_method()) ansi_printf("\033[%uC", (unsigned)n);
}

void scr_newline(int flag) {
    if (!flag) {
        stream_out("\n", 1);
        return;
    }
    ensure_grid();
    scr.cursor_pos = (uint32_t)(cursor_row() + 1) * scr.columns * 2;
    if (stream_method()) ansi_out("\n", 1);
    scr_room(0);
}

void scr_cr() {
    ensure_grid();
    scr.cursor_pos = (uint32_t)cursor_row() * scr.columns * 2;
    if (stream_method()) ansi_out("\r", 1);
}

void scr_fresh_line() { scr_puts("\v", 1); }

void scr_clear_lines(int first, int last) {
    ensure_grid();
    if (first < 0) first = 0;
    if (last >= scr.rows) last = scr.rows - 1;
    for (int r = first; r <= last; r++) {
        scr_goto(0, r, 1);
        scr_clear_eol(1);
    }
    scr_goto(0, first < scr.rows ? first : scr.rows - 1, 1);
}

void scr_room(int n) {
    ensure_grid();
    if (n < 0) n = 0;
    // A cursor on the region's first row stays there: scrolling would move
    // it above the region, onto rows that never scroll.
    bool at_top = cursor_row() <= (int)scr.scroll_top && scr.scroll_top > 0;
    if (!at_top && (uint64_t)cursor_cell() + (uint64_t)n >= cell_count()) {
        if (stream_method()) {
            scr.menu_intact = 0;
        } else {
            uint16_t* g = grid();
            uint32_t top = scr.scroll_top < scr.rows ? scr.scroll_top : scr.rows - 1u;
            uint32_t cols = scr.columns;
            uint32_t moved = (scr.rows - 1u - top) * cols;
            std::memmove(g + top * cols, g + (top + 1) * cols, moved * sizeof(uint16_t));
            fill_cells((scr.rows - 1u) * cols, cols);
            scr.scrolls++;
        }
        if (scr.cursor_pos >= 2u * scr.columns) scr.cursor_pos -= 2u * scr.columns;
        if (scr.scroll_top == 0) scr.menu_intact = 0;
    }
    scr_sync_cursor();
}

void scr_spaces(int n, int flag) {
    if (n == 0) return;
    if (!flag) {
        if (n < 0) return;
        char blanks[64];
        std::memset(blanks, ' ', sizeof blanks);
        while (n > 0) {
            int k = n > 64 ? 64 : n;
            stream_out(blanks, (size_t)k);
            n -= k;
        }
        return;
    }
    ensure_grid();
    if (n < 0) {
        uint32_t back = (uint32_t)-n * 2;
        scr.cursor_pos = back > scr.cursor_pos ? 0 : scr.cursor_pos - back;
        if (stream_method())
            for (int i = 0; i < -n; i++) ansi_out("\b", 1);
        return;
    }
    scr_room(n);
    if (stream_method()) {
        for (int i = 0; i < n; i++) ansi_out(" ", 1);
    } else {
        fill_cells(cursor_cell(), (uint32_t)n);
    }
    advance((uint32_t)n);
}

void scr_putc(int c, int flag) {
    char ch = (char)c;
    if (!flag) {
        stream_out(&ch, 1);
        return;
    }
    scr_room(1);
    put_text(&ch, 1, scr.attr);
}

void scr_puts(const char* s, int flag) {
    if (!s) return;
    if (!flag) {
        stream_puts(s);
        return;
    }
    // Room for the first line only: each later line gets its own at its new
    // line. The whole length of a text of many lines would scroll before
    // anything is written and put its first line above the scroll region,
    // on a row the menu never clears.
    scr_room((int)std::strcspn(s, "\n\v\x01"));
    uint8_t start_attr = scr.attr;
    uint8_t attr = scr.attr;
    bool highlighted = false;
    for (const char* p = s; *p; p++) {
        switch (*p) {
        case MK_HIGHLIGHT:
            attr = scr.highlight_attr;
            if (stream_method()) ansi_colour(COL_HIGHLIGHT);
            highlighted = true;
            break;
        case MK_NORMAL:
            attr = start_attr;
            if (stream_method()) ansi_colour(COL_NORMAL);
            highlighted = false;
            break;
        case MK_NEWLINE: scr_newline(1); break;
        case MK_FRESH_LINE:
            scr_where();
            if (scr.cur_col != 0) scr_newline(1);
            break;
        case MK_NEWLINE_INDENT: newline_indent(); break;
        default: put_text(p, 1, attr); break;
        }
    }
    scr.attr = start_attr;
    if (highlighted && stream_method()) ansi_colour(scr.colour_item);
}

void scr_field(int n, const char* s, int flag) {
    if (n <= 0) return;
    int len = 0;
    if (s)
        while (len < n && s[len]) len++;
    if (!flag) {
        if (len) stream_out(s, (size_t)len);
        scr_spaces(n - len, 0);
        return;
    }
    ensure_grid();
    put_text(s, len, scr.attr);
    if (n > len) {
        if (stream_method()) {
            for (int i = len; i < n; i++) ansi_out(" ", 1);
        } else {
            fill_cells(cursor_cell(), (uint32_t)(n - len));
        }
        advance((uint32_t)(n - len));
    }
}

void scr_field_hi(int n, const char* s) {
    uint8_t saved = scr.attr;
    if (stream_method()) ansi_colour(COL_HIGHLIGHT);
    scr.attr = scr.highlight_attr;
    int len = 0;
    if (s)
        while (n > 0 && len < n && s[len]) len++;
    scr_field(len, s, 1);
    scr.attr = saved;
    if (stream_method()) ansi_colour(scr.colour_item);
    if (n > len) scr_field(n - len, nullptr, 1);
}

void scr_paint_bar(int n) { paint(n, scr.selector_attr); }
void scr_paint_shadow(int n) { paint(n, 0); }
void scr_paint_normal(int n) { paint(n, scr.normal_attr); }

int scr_put_num(int value, int width, int flag) {
    char buf[48];
    int digits = std::snprintf(buf, sizeof buf, "%d", value);
    if (width > 40) width = 40;
    if (width < -40) width = -40;
    std::snprintf(buf, sizeof buf, "%*d", width, value);
    if (flag == 2) prompt_puts(buf);
    else scr_puts(buf, flag);
    return digits;
}

void scr_put_long(long value, int width, int flag) {
    char buf[64];
    if (width > 40) width = 40;
    if (width < -40) width = -40;
    std::snprintf(buf, sizeof buf, "%*ld", width, value);
    if (flag == 2) prompt_puts(buf);
    else scr_puts(buf, flag);
}

void scr_colour(int item) {
    if (item < 0 || item > COL_SELECTOR) item = COL_NORMAL;
    scr.colour_item = (uint16_t)item;
    if (stream_method()) {
        ansi_colour(item);
        return;
    }
    const uint8_t attrs[4] = {scr.normal_attr, scr.highlight_attr, scr.status_attr, scr.selector_attr};
    scr.attr = attrs[item];
}

void scr_apply_colours(int flag) {
    scr.normal_attr = colour_attr(COL_NORMAL);
    scr.highlight_attr = colour_attr(COL_HIGHLIGHT);
    scr.status_attr = colour_attr(COL_STATUS);
    scr.selector_attr = colour_attr(COL_SELECTOR);
    scr.fill = (uint16_t)(scr.normal_attr << 8 | 0x20);
    scr.attr = scr.normal_attr;
    // The adapter border has no counterpart on a terminal; method 0 still
    // sends the mode string, which terminals ignore.
    if (stream_method() && flag) ansi_printf("\033[=%uh", (unsigned)(cfg.flag[F_USE_COLOUR] ? 1 : 0) + 2);
    else if (scr.screen_method == METHOD_CGA)
        scr.cga_on = (uint8_t)(0x2D - 4 * (cfg.flag[F_USE_COLOUR] ? 1 : 0));
}

void scr_where() {
    ensure_grid();
    scr.cur_row = (uint16_t)cursor_row();
    scr.cur_col = (uint16_t)cursor_col();
}

void msg_line_start() {
    scr_where();
    if (scr.cur_row >= scr.msg_line) scr.msg_line = (uint16_t)(scr.cur_row + (scr.cur_col != 0 ? 1 : 0));
    scr_room(scr.columns);
    if (scr.msg_line >= scr.rows) scr.msg_line = (uint16_t)(scr.rows - 1);
    scr_goto(0, scr.msg_line, 1);
}

void scr_puts_nl(const char* s, int flag) {
    scr_puts(s, flag);
    scr_newline(flag);
}

void scr_right_puts(int n, const char* s) {
    scr_right(n);
    scr_puts(s, 1);
}

namespace {

// Prompts for screen readers: as DOS's console output did, the text reaches
// the terminal as one stream at the cursor every time it is written, in
// reading order, even where the same text already stood there; the cells
// hold it as well, so later redraws and saved screen areas keep it.
bool reader_prompts() { return cfg.flag[F_DOS_PROMPTS] && !stream_method(); }

void reader_prompt(const char* s, int c) {
    scr_present();  // whatever was drawn before goes out first
    uint32_t first = cursor_cell();
    uint32_t before = scr.scrolls;
    if (s) scr_puts(s, 1);
    else scr_putc(c, 1);
    uint32_t up = (scr.scrolls - before) * scr.columns;
    uint32_t start = first > up ? first - up : 0;
    uint32_t end = cursor_cell();
    if (end > start) con_resend((int)start, (int)(end - start));
    scr_present();
}

}  // namespace

void prompt_puts(const char* s) {
    if (!s) return;
    if (reader_prompts()) {
        reader_prompt(s, 0);
        return;
    }
    scr_puts(s, 1);
    scr_sync_cursor();
}

void prompt_putc(int c) {
    if (reader_prompts()) {
        reader_prompt(nullptr, c);
        return;
    }
    scr_putc(c, 1);
    scr_sync_cursor();
}

void scr_puts_n(int count, int prompt_flag, ...) {
    va_list ap;
    va_start(ap, prompt_flag);
    for (int i = 0; i < count; i++) {
        const char* s = va_arg(ap, const char*);
        if (prompt_flag) prompt_puts(s);
        else scr_puts(s, 1);
    }
    va_end(ap);
}

void scr_sync_cursor() {
    if (stream_method()) return;
    ensure_grid();
    uint32_t cell = cursor_cell();
    if (cell >= cell_count()) cell = cell_count() - 1;
    con_cursor((int)(cell / scr.columns), (int)(cell % scr.columns), 1);
}

char display_detect() {
    // A terminal stands for a colour VGA; anything else gets the stream.
    if (con_is_terminal()) {
        scr.detected_colour = 1;
        cfg.flag[F_USE_COLOUR] = 1;
        return 'V';
    }
    return 'D';
}

void display_setup(int16_t* method) {
    int16_t m = method ? *method : -1;
    con_open();
    if (m == -1) {
        scr.cga_off = 0x01;
        scr.cga_on = 0x2D;
        scr.detected_method = 0;
        scr.detected_colour = -1;
        const char* env = dos_getenv("TVNDISP");
        char letter;
        if (env && *env) {
            letter = env[0];
            scr.detected_colour = letter != 'M';  // a monochrome adapter has no colour
            cfg.flag[F_USE_COLOUR] = scr.detected_colour;
        } else {
            letter = display_detect();
        }
        switch (std::toupper((unsigned char)letter)) {
        case 'C': m = METHOD_CGA; break;
        case 'E': m = METHOD_EGA; break;
        case 'M': m = METHOD_MDA; break;
        case 'V': m = METHOD_VGA; break;
        default: m = METHOD_DOS; break;
        }
        scr.detected_method = (uint16_t)m;
        scr.detected_segment = video_segments[m];
        if (method) *method = m;
    }
    if (m < 0 || m >= METHOD_COUNT) m = METHOD_DOS;  // a damaged configuration value
    int rows = cfg.screen_height ? cfg.screen_height : 25;
    int cols = cfg.screen_width ? cfg.screen_width : 80;
    if (rows < 5) rows = 5;
    if (cols < 40) cols = 40;
    if (rows > CON_MAX_ROWS) rows = CON_MAX_ROWS;
    if (cols > CON_MAX_COLS) cols = CON_MAX_COLS;
    // The setting keeps its value (and the configuration file keeps it);
    // what is used never passes the terminal, or text would go off-screen.
    cfg.num[N_SCREEN_ROWS] = cfg.screen_height;
    cfg.num[N_SCREEN_COLS] = cfg.screen_width;
    int term_rows, term_cols;
    if (con_screen_size(&term_rows, &term_cols)) {
        // Not below the smallest screen the menus are laid out for.
        if (rows > term_rows) rows = term_rows < 5 ? 5 : term_rows;
        if (cols > term_cols) cols = term_cols < 40 ? 40 : term_cols;
    }
    int was_stream = scr.set_up && scr.screen_method == METHOD_DOS;
    scr.screen_method = (uint16_t)m;
    cfg.screen_method_choice = m;
    cfg.num[N_SCREEN_METHOD] = (uint16_t)m;
    scr.rows = (uint16_t)rows;
    scr.columns = (uint16_t)cols;
    scr.video_segment = video_segments[m];
    cfg.num[N_VIDEO_SEGMENT] = scr.video_segment;
    scr.centre = (uint16_t)(cols / 2);
    scr_apply_colours(1);
    scr_colour(COL_NORMAL);
    if (con_rows() != rows || con_cols() != cols) con_resize(rows, cols, scr.fill);
    con_stream_mode(m == METHOD_DOS);
    if (was_stream && m != METHOD_DOS) con_invalidate();
    if (scr.cursor_pos >= cell_count() * 2) scr.cursor_pos = 0;
    scr.set_up = 1;
    // From now on the defaults keep the display's choices (while scr says
    // so): the ones it made, not what the settings were changed to since.
    cfg_hooks.display_choice = [](display_choices* c) {
        if (!scr.set_up) return false;
        c->method = scr.screen_method;
        c->segment = scr.video_segment;
        c->colour = scr.detected_colour;
        return true;
    };
}

void display_leave() {
    ensure_grid();
    raw_mode(2);
    uint16_t method = scr.screen_method;
    scr.screen_method = scr.detected_method;
    scr_apply_colours(1);
    scr.screen_method = method;
    scr_clear(1);
    scr_present();
    con_close();
    std::fputc('\n', stderr);
}

void scr_present() {
    if (!stream_method()) scr_sync_cursor();
    con_present();
}

void scr_invalidate() { con_invalidate(); }

uint16_t scr_cell(int column, int row) {
    ensure_grid();
    if (column < 0 || row < 0 || column >= scr.columns || row >= scr.rows) return 0;
    return grid()[row * scr.columns + column];
}

void scr_set_cell(int column, int row, uint16_t cell) {
    ensure_grid();
    if (column < 0 || row < 0 || column >= scr.columns || row >= scr.rows) return;
    grid()[row * scr.columns + column] = cell;
}
