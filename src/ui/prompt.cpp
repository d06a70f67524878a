// The single-line field editor and the prompts and messages built on it.
#include "ui/prompt.h"
#include "config/settings.h"
#include "platform/term.h"
#include "ui/keys.h"
#include "ui/screen.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

prompt_state prm = {};

void prompt_reset() { prm = prompt_state{}; }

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
    int len = (int)std::strlen(buf);
    int d = (options & ED_AT_END) ? len : 0;
    int e = d > w ? d - w : 0;
    int step = w / 3 > 0 ? w / 3 : 1;  // a window under 3 cells still scrolls
    bool touched = !(options & ED_PLACEHOLDER) || len > 0;
    bool redraw = touched;
    for (;;) {
        int old_e = e;
        while (d < e) {
            e -= step;
            if (e < 0) e = 0;
        }
        if (w < n)
            while (d - e >= w) e += step;
        if (redraw || e != old_e) {
            scr_goto(column, row, 1);
            scr_field(w, buf + e, 1);
            redraw = false;
        }
        scr_goto(column + d - e, row, 1);
        uint16_t key = key_get();
        if ((options & ED_UPPER) && key < 256) key = (uint16_t)upper(key);
        if (len > 0) touched = true;
        switch (key) {
        case K_ENTER:
        case K_LINEFEED: scr_newline(1); return K_ENTER;
        case K_CTRL_R: return K_CTRL_R;
        case K_ESC: entry_aborted = 1; return K_ESC;
        case K_HOME:
            if ((options & ED_MULTI) && d == 0) return key;
            d = 0;
            e = 0;
            redraw = true;
            continue;
        case K_END:
            if ((options & ED_MULTI) && d == len) return key;
            d = len;
            continue;
        case K_LEFT:
            if (d > 0) d--;
            else if (options & ED_MULTI) return key;
            continue;
        case K_RIGHT:
            if (d < len) d++;
            else if (options & ED_MULTI) return key;
            continue;
        case K_UP:
        case K_DOWN:
            if (options & ED_MULTI) return key;
            continue;
        // Kept within the text whatever the window width: a window under 5
        // cells would otherwise step the wrong way, off the buffer.
        case K_PGUP:
            d -= w - 5;
            if (d < 0) d = 0;
            if (d > len) d = len;
            continue;
        case K_PGDN:
            d += w - 5;
            if (d > len) d = len;
            if (d < 0) d = 0;
            continue;
        case K_INS:
            insert_mode = insert_mode ? 0 : 1;
            show_insert_state(insert_mode, column + d - e, row);
            continue;
        case K_DEL:
            if (d < len) {
                std::memmove(buf + d, buf + d + 1, (size_t)(len - d));
                len--;
                redraw = true;
            }
            continue;
        case K_CTRL_LEFT:
            if (d == 0) {
                if (options & ED_MULTI) return key;
                continue;
            }
            d--;
            while (d > 0 && is_delim(buf[d])) d--;
            while (d > 0 && !is_delim(buf[d])) d--;
            continue;
        case K_CTRL_RIGHT:
            if ((options & ED_MULTI) && d >= len) return key;
            while (d < len && is_delim(buf[d])) d++;
            while (d < len && !is_delim(buf[d])) d++;
            if (d < len) d++;
            continue;
        case K_CTRL_END:
            buf[d] = 0;
            len = d;
            redraw = true;
            continue;
        default: break;
        }
        if (!touched) {
            scr_goto(column, row, 1);
            scr_field(w, nullptr, 1);
            touched = true;
        }
        if (key == K_BACKSPACE) {
            if (d > 0) {
                std::memmove(buf + d - 1, buf + d, (size_t)(len - d + 1));
                d--;
                len--;
                if (d < e) {
                    e -= step;
                    if (e < 0) e = 0;
                }
                redraw = true;
            }
        } else if (key == K_TAB && (options & ED_TAB_ENDS)) {
            return key;
        } else if (key >= 32 && key <= 255) {
            if (d <= n - 1) {
                if (insert_mode) {
                    if (len == n) len--;  // the last character falls off
                    std::memmove(buf + d + 1, buf + d, (size_t)(len - d));
                    len++;
                } else if (d == len) {
                    len++;
                }
                buf[d] = (char)key;
                buf[len] = 0;
                d++;
                redraw = true;
            } else {
                alarm();
            }
        } else if (key < 256) {
            if (!(options & ED_ALARM)) return key;
            alarm();
        } else {
            if (options & ED_EXT_ENDS) return key;
            int m = (options & ED_MACROS) ? macro_index(key) : -1;
            if (m >= 0) {
                const char* text = cfg.macro[m];
                for (int i = 0; text[i] && len < n; i++)
                    buf[len++] = (char)((options & ED_UPPER) ? upper((uint8_t)text[i]) : text[i]);
                buf[len] = 0;
                d = len;
                redraw = true;
            } else if (!(options & ED_ALARM)) {
                return key;
            } else {
                alarm();
            }
        }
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
    int dc = def == 0 ? 'N' : def == 1 ? 'Y' : ' ';
    for (;;) {
        int c = get_answer_key(dc);
        if (c == 'Y') return 1;
        if (c == 'N') return 0;
        prompt_puts("\nY or N answer required: ");
    }
}

uint16_t message(const char* text, int flags) {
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

enum { DIR_MAX = 62, COMPONENT_MAX = 12, BASE_MAX = 8, EXT_MAX = 4 };

struct name_parts {
    char drive[3];
    char dir[DIR_MAX + 1];
    char base[BASE_MAX + 1];
    char ext[EXT_MAX + 1];
};

void split_name(const char* s, name_parts* p) {
    *p = name_parts{};
    if (!s) return;
    if (s[0] && s[1] == ':') {
        p->drive[0] = s[0];
        p->drive[1] = ':';
        s += 2;
    }
    const char* last = nullptr;
    for (const char* q = s; *q; q++)
        if (*q == '\\' || *q == '/') last = q;
    if (last) {
        size_t out = 0, comp = 0;
        for (const char* q = s; q <= last && out < DIR_MAX; q++) {
            if (*q == '\\' || *q == '/') comp = 0;
            else if (++comp > COMPONENT_MAX) continue;
            p->dir[out++] = *q;
        }
        p->dir[out] = 0;
        s = last + 1;
    }
    size_t i = 0;
    while (s[i] && s[i] != '.') {
        if (i < BASE_MAX) p->base[i] = s[i];
        i++;
    }
    p->base[i < (size_t)BASE_MAX ? i : (size_t)BASE_MAX] = 0;
    if (s[i] == '.') {
        std::strncpy(p->ext, s + i, EXT_MAX);
        p->ext[EXT_MAX] = 0;
    }
}

const char* pick(const char* a, const char* b, const char* c) { return a[0] ? a : b[0] ? b : c; }

}  // namespace

char* merge_file_name(char* name, char* base, const char* def, int free_name, int free_base) {
    name_parts n, b, d;
    split_name(name ? name : base, &n);
    split_name(base, &b);
    split_name(def, &d);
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
