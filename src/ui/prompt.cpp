// The single-line field editor and the prompts and messages built on it.
#include "ui/prompt.h"
#include "config/file_name.h"
#include "config/settings.h"
#include "platform/term.h"
#include "ui/keys.h"
#include "ui/screen.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

prompt_state prm = {};

void prompt_reset() {
    prm = prompt_state{};
    ui_hook.notice = nullptr;  // goes with unattended use
}

namespace {

bool is_delim(char c) { return c == 0 || std::strchr(" .,;-\\/", c) != nullptr; }

int upper(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

bool is_arrow(uint16_t k) { return k == K_UP || k == K_DOWN || k == K_LEFT || k == K_RIGHT; }

// Writes text the way messages are written: through prompt_puts for screen
// readers, else plainly in the highlight attribute.
void message_text(const char* text) {
    if (cfg.flag[F_DOS_PROMPTS]) {
        prompt_puts(text);
        return;
    }
    uint8_t saved = scr.attr;
    for (const char* p = text; *p; p++) {
        scr.attr = scr.highlight_attr;
        if (*p == '\n') scr_newline(1);
        else scr_putc((uint8_t)*p, 1);
    }
    scr.attr = saved;
}

}  // namespace

void alarm() {
    if (!cfg.flag[F_ALARM_OFF]) con_bell();
}

void show_insert_state(int on, int column, int row) {
    uint16_t item = scr.colour_item;
    scr_goto(scr.columns - 13, scr.rows - 1, 1);
    scr_colour(COL_STATUS);
    scr_puts(on ? " INSERT  ON " : " INSERT OFF ", 1);
    scr_colour(item);
    scr_goto(column, row, 1);
}

namespace {

// One line being edited: the buffer of n characters shown through a
// window of w cells at (column, row).
struct line_edit {
    int n, w, column, row;
    char* buf;
    uint16_t options;
    int len;        // characters in buf
    int d;          // cursor offset in buf
    int e;          // first character shown in the window
    int step;       // how far the window scrolls at a time
    bool touched;   // false while a placeholder stands, cleared by the first typed key
    bool redraw;
    bool multi() const { return (options & ED_MULTI) != 0; }
};

// What a key does to the edit: go on, or end it with a key (any value
// from 0 up); EDIT_OTHER: not a cursor or editing key.
enum : int { EDIT_GO_ON = -1, EDIT_OTHER = -2 };

// Scrolls the window to the cursor and draws the field when it changed.
void show_window(line_edit& s) {
    int old_e = s.e;
    while (s.d < s.e) {
        s.e -= s.step;
        if (s.e < 0) s.e = 0;
    }
    if (s.w < s.n)
        while (s.d - s.e >= s.w) s.e += s.step;
    if (s.redraw || s.e != old_e) {
        scr_goto(s.column, s.row, 1);
        scr_field(s.w, s.buf + s.e, 1);
        s.redraw = false;
    }
    scr_goto(s.column + s.d - s.e, s.row, 1);
}

// The keys that end the line, move the cursor or cut the text. Multi-field
// forms get the motion keys back at the edges of the text.
int cursor_key(line_edit& s, uint16_t key) {
    switch (key) {
    case K_ENTER:
    case K_LINEFEED: scr_newline(1); return K_ENTER;
    case K_CTRL_R: return K_CTRL_R;
    case K_ESC: entry_aborted = 1; return K_ESC;
    case K_HOME:
        if (s.multi() && s.d == 0) return key;
        s.d = 0;
        s.e = 0;
        s.redraw = true;
        return EDIT_GO_ON;
    case K_END:
        if (s.multi() && s.d == s.len) return key;
        s.d = s.len;
        return EDIT_GO_ON;
    case K_LEFT:
        if (s.d > 0) s.d--;
        else if (s.multi()) return key;
        return EDIT_GO_ON;
    case K_RIGHT:
        if (s.d < s.len) s.d++;
        else if (s.multi()) return key;
        return EDIT_GO_ON;
    case K_UP:
    case K_DOWN:
        if (s.multi()) return key;
        return EDIT_GO_ON;
    // Kept within the text whatever the window width: a window under 5
    // cells would otherwise step the wrong way, off the buffer.
    case K_PGUP:
        s.d -= s.w - 5;
        if (s.d < 0) s.d = 0;
        if (s.d > s.len) s.d = s.len;
        return EDIT_GO_ON;
    case K_PGDN:
        s.d += s.w - 5;
        if (s.d > s.len) s.d = s.len;
        if (s.d < 0) s.d = 0;
        return EDIT_GO_ON;
    case K_INS:
        insert_mode = insert_mode ? 0 : 1;
        show_insert_state(insert_mode, s.column + s.d - s.e, s.row);
        return EDIT_GO_ON;
    case K_DEL:
        if (s.d < s.len) {
            std::memmove(s.buf + s.d, s.buf + s.d + 1, (size_t)(s.len - s.d));
            s.len--;
            s.redraw = true;
        }
        return EDIT_GO_ON;
    case K_CTRL_LEFT:
        if (s.d == 0) return s.multi() ? int(key) : int(EDIT_GO_ON);
        s.d--;
        while (s.d > 0 && is_delim(s.buf[s.d])) s.d--;
        while (s.d > 0 && !is_delim(s.buf[s.d])) s.d--;
        return EDIT_GO_ON;
    case K_CTRL_RIGHT:
        if (s.multi() && s.d >= s.len) return key;
        while (s.d < s.len && is_delim(s.buf[s.d])) s.d++;
        while (s.d < s.len && !is_delim(s.buf[s.d])) s.d++;
        if (s.d < s.len) s.d++;
        return EDIT_GO_ON;
    case K_CTRL_END:
        s.buf[s.d] = 0;
        s.len = s.d;
        s.redraw = true;
        return EDIT_GO_ON;
    default: return EDIT_OTHER;
    }
}

void backspace(line_edit& s) {
    if (s.d == 0) return;
    std::memmove(s.buf + s.d - 1, s.buf + s.d, (size_t)(s.len - s.d + 1));
    s.d--;
    s.len--;
    if (s.d < s.e) {
        s.e -= s.step;
        if (s.e < 0) s.e = 0;
    }
    s.redraw = true;
}

// A printable character at the cursor, inserted or over the old one; the
// alarm when the buffer is full up to the cursor.
void type_character(line_edit& s, uint16_t key) {
    if (s.d > s.n - 1) {
        alarm();
        return;
    }
    if (insert_mode) {
        if (s.len == s.n) s.len--;  // the last character falls off
        std::memmove(s.buf + s.d + 1, s.buf + s.d, (size_t)(s.len - s.d));
        s.len++;
    } else if (s.d == s.len) {
        s.len++;
    }
    s.buf[s.d] = (char)key;
    s.buf[s.len] = 0;
    s.d++;
    s.redraw = true;
}

// An extended key: it ends the line, or appends its macro text, or is
// refused with the alarm.
int extended_key(line_edit& s, uint16_t key) {
    if (s.options & ED_EXT_ENDS) return key;
    int m = (s.options & ED_MACROS) ? macro_index(key) : -1;
    if (m >= 0) {
        const char* text = cfg.macro[m];
        for (int i = 0; text[i] && s.len < s.n; i++)
            s.buf[s.len++] = (char)((s.options & ED_UPPER) ? upper((uint8_t)text[i]) : text[i]);
        s.buf[s.len] = 0;
        s.d = s.len;
        s.redraw = true;
        return EDIT_GO_ON;
    }
    if (!(s.options & ED_ALARM)) return key;
    alarm();
    return EDIT_GO_ON;
}

// Every other key: the first one clears a placeholder; then backspace,
// Tab, typed characters, other control keys and extended keys.
int text_key(line_edit& s, uint16_t key) {
    if (!s.touched) {
        scr_goto(s.column, s.row, 1);
        scr_field(s.w, nullptr, 1);
        s.touched = true;
    }
    if (key == K_BACKSPACE) {
        backspace(s);
    } else if (key == K_TAB && (s.options & ED_TAB_ENDS)) {
        return key;
    } else if (key >= 32 && key <= 255) {
        type_character(s, key);
    } else if (key < 256) {
        if (!(s.options & ED_ALARM)) return key;
        alarm();
    } else {
        return extended_key(s, key);
    }
    return EDIT_GO_ON;
}

}  // namespace

uint16_t edit_line(int n, int w, int column, int row, char* buf, uint16_t options) {
    entry_aborted = 0;
    if (n < 0) n = 0;
    if (w < 1) w = 1;
    if (column < 0) {
        scr_where();
        column = scr.cur_col;
        row = scr.cur_row;
    }
    buf[n] = 0;
    line_edit s{n, w, column, row, buf, options, 0, 0, 0, 0, false, false};
    s.len = (int)std::strlen(buf);
    s.d = (options & ED_AT_END) ? s.len : 0;
    s.e = s.d > w ? s.d - w : 0;
    s.step = w / 3 > 0 ? w / 3 : 1;  // a window under 3 cells still scrolls
    s.touched = !(options & ED_PLACEHOLDER) || s.len > 0;
    s.redraw = s.touched;
    for (;;) {
        show_window(s);
        uint16_t key = key_get();
        if ((options & ED_UPPER) && key < 256) key = (uint16_t)upper(key);
        if (s.len > 0) s.touched = true;
        int r = cursor_key(s, key);
        if (r == EDIT_OTHER) r = text_key(s, key);
        if (r != EDIT_GO_ON) return uint16_t(r);
    }
}

char* getname(int n, int upper_flag, const char* def) {
    scr.screen_dirty = 1;
    if (n < 0) n = 0;
    char* buf = (char*)std::malloc((size_t)n + 1);
    if (!buf) {
        message("Out of memory in getname", 0);
        entry_aborted = 1;
        return nullptr;
    }
    buf[0] = 0;
    if (def) {
        std::strncpy(buf, def, (size_t)n);
        buf[n] = 0;
    }
    uint16_t key = edit_line(n, n, -1, 0, buf, ED_MACROS | ED_PLACEHOLDER | ED_ALARM | (upper_flag ? ED_UPPER : 0));
    if (key == K_ESC) {
        scr_where();
        if (scr.columns - scr.cur_col < 24) scr_newline(1);
        prompt_puts("*** Command aborted ***\n");
        buf[0] = 0;
    }
    if (buf[0] == 0) {
        std::free(buf);
        return nullptr;
    }
    return buf;
}

long getnum(long old_value, int width) {
    number_error = 0;
    char* text = prog.work_buffer;
    text[0] = 0;
    if (width < 1) width = 1;
    if (width > 20) width = 20;  // longer than any 32-bit number
    uint16_t key = edit_line(width, width, -1, 0, text, ED_MACROS | ED_PLACEHOLDER | ED_ALARM);
    // Esc cancels: the digits typed before it are not taken.
    if (key == K_ESC) return old_value;
    long value = 0;
    char extra = 0;
    if (std::sscanf(text, "%ld%c", &value, &extra) == 1) return value;
    if (text[0]) {
        alarm();
        number_error = 1;
    }
    return old_value;
}

int get_answer_key(int def) {
    if (prm.unattended) return def != 0xFF ? def : K_ESC;
    if (def != 0xFF) {
        prompt_putc(def);
        scr_spaces(-1, 1);
    }
    uint16_t key;
    do key = key_get();
    while (is_arrow(key));
    int c;
    if (key == K_ENTER) {
        c = def != 0xFF ? def : K_ENTER;
    } else if (key == K_ESC) {
        c = K_ESC;
    } else {
        c = key < 256 ? upper(key) : 0;
        if (c < 32) {
            prompt_putc('^');
            prompt_putc(c + 64);
        } else {
            prompt_putc(c);
        }
    }
    scr_newline(1);
    return c;
}

int ask_yn(int def) {
    if (prm.unattended) return def == 1;
    int dc = def == 0 ? 'N' : def == 1 ? 'Y' : ' ';
    for (;;) {
        int c = get_answer_key(dc);
        if (c == 'Y') return 1;
        if (c == 'N') return 0;
        prompt_puts("\nY or N answer required: ");
    }
}

uint16_t message(const char* text, int flags) {
    if (prm.unattended) {
        if (ui_hook.notice) ui_hook.notice(text ? text : "", flags);
        return 0;
    }
    scr.screen_dirty = 1;
    if (!(flags & MSG_NO_ALARM)) alarm();
    if (flags & MSG_LAST_ROW) {
        // Room for a line: text on the last row scrolls up rather than being
        // overwritten. At column 0 of the last row the line is the one the
        // last new line freed, so a full listing keeps its first line.
        scr_where();
        if (scr.cur_row == scr.rows - 1 && scr.cur_col != 0) scr_room(scr.columns);
        scr_goto(0, scr.rows - 1, 1);
    } else if (!(flags & MSG_HERE)) {
        msg_line_start();
        scr.msg_line++;
    }
    message_text(text ? text : "");
    scr_clear_eol(1);
    if (flags & MSG_NO_WAIT) return 0;
    message_text(" - hit any key");
    uint16_t key = key_get();
    if (key == K_CTRL_C) user_break = 1;
    if (flags & MSG_LAST_ROW) return key;
    scr_newline(1);
    return key;
}

uint16_t wait_menu_key() {
    if (prm.unattended) return 0;
    message("Hit any key to return to menu...", MSG_LAST_ROW | MSG_NO_ALARM | MSG_NO_WAIT);
    uint16_t key;
    do key = key_get();
    while (is_arrow(key));
    return key;
}

int name_has_blank(char* name) {
    if (!name) return 0;
    size_t len = std::strlen(name);
    while (len > 0 && name[len - 1] == ' ') name[--len] = 0;
    if (std::strchr(name, ' ')) {
        message("You don't really want a blank in the middle\nof the file name do you?", MSG_NO_ALARM);
        return 1;
    }
    return 0;
}

namespace {

const char* pick(const char* a, const char* b, const char* c) { return a[0] ? a : b[0] ? b : c; }

}  // namespace

char* merge_file_name(char* name, char* base, const char* def, int free_name, int free_base) {
    name_parts n, b, d;
    split_name(name ? name : base, &n, 1);
    split_name(base, &b, 1);
    split_name(def, &d, 1);
    char joined[sizeof n.drive + sizeof n.dir + sizeof n.base + sizeof n.ext];
    std::snprintf(joined, sizeof joined, "%s%s%s%s", pick(n.drive, b.drive, d.drive), pick(n.dir, b.dir, d.dir),
                  pick(n.base, b.base, d.base), pick(n.ext, b.ext, d.ext));
    if (free_name) std::free(name);
    if (free_base && !(free_name && base == name)) std::free(base);
    // Cutting a longer name would silently name another file.
    if (std::strlen(joined) > FILE_NAME_MAX) {
        message("File name too long", 0);
        return nullptr;
    }
    char* out = (char*)std::malloc(std::strlen(joined) + 1);
    if (out) std::strcpy(out, joined);
    return out;
}
