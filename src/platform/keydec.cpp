// Terminal input bytes to key codes. CSI and SS3 sequences are parsed into
// (number, final byte, modifiers) and looked up in one table, so the
// variants of xterm, tmux, screen and rxvt share their rows.
#include "platform/keydec.h"
#include "platform/keycodes.h"
#include "platform/term.h"

namespace {

// intro: '[' for CSI, 'O' for SS3, '[' with number 0 for a sequence without
// digits. ctrl: the key with the Ctrl modifier (0: the same key).
struct seq_row {
    char intro;
    int number;
    char final;
    uint16_t key;
    uint16_t ctrl;
};

const seq_row seq_table[] = {
    {'[', 0, 'A', K_UP, 0},        {'[', 0, 'B', K_DOWN, 0},
    {'[', 0, 'C', K_RIGHT, K_CTRL_RIGHT}, {'[', 0, 'D', K_LEFT, K_CTRL_LEFT},
    {'[', 0, 'H', K_HOME, 0},      {'[', 0, 'F', K_END, K_CTRL_END},
    {'[', 1, 'A', K_UP, 0},        {'[', 1, 'B', K_DOWN, 0},
    {'[', 1, 'C', K_RIGHT, K_CTRL_RIGHT}, {'[', 1, 'D', K_LEFT, K_CTRL_LEFT},
    {'[', 1, 'H', K_HOME, 0},      {'[', 1, 'F', K_END, K_CTRL_END},
    {'[', 1, 'P', K_F1, 0},        {'[', 1, 'Q', K_F2, 0},
    {'[', 1, 'R', K_F3, 0},        {'[', 1, 'S', K_F4, 0},
    {'[', 1, '~', K_HOME, 0},      {'[', 7, '~', K_HOME, 0},
    {'[', 4, '~', K_END, K_CTRL_END}, {'[', 8, '~', K_END, K_CTRL_END},
    {'[', 8, '^', K_CTRL_END, 0},  // rxvt Ctrl+End
    {'[', 7, '^', K_HOME, 0},
    {'[', 2, '~', K_INS, 0},       {'[', 3, '~', K_DEL, 0},
    {'[', 5, '~', K_PGUP, 0},      {'[', 6, '~', K_PGDN, 0},
    {'[', 11, '~', K_F1, 0},       {'[', 12, '~', K_F2, 0},
    {'[', 13, '~', K_F3, 0},       {'[', 14, '~', K_F4, 0},
    {'[', 15, '~', K_F5, 0},       {'[', 17, '~', K_F6, 0},
    {'[', 18, '~', K_F7, 0},       {'[', 19, '~', K_F8, 0},
    {'[', 20, '~', K_F9, 0},       {'[', 21, '~', K_F10, 0},
    {'O', 0, 'A', K_UP, 0},        {'O', 0, 'B', K_DOWN, 0},
    {'O', 0, 'C', K_RIGHT, 0},     {'O', 0, 'D', K_LEFT, 0},
    {'O', 0, 'H', K_HOME, 0},      {'O', 0, 'F', K_END, 0},
    {'O', 0, 'P', K_F1, 0},        {'O', 0, 'Q', K_F2, 0},
    {'O', 0, 'R', K_F3, 0},        {'O', 0, 'S', K_F4, 0},
    {'O', 0, 'c', K_CTRL_RIGHT, 0}, {'O', 0, 'd', K_CTRL_LEFT, 0},  // rxvt
    {'O', 0, 'w', K_END, 0},       // keypad End in application mode
};

// Linux console F1..F5: ESC [ [ A..E.
const uint16_t linux_fkeys[5] = {K_F1, K_F2, K_F3, K_F4, K_F5};

enum { MAX_SEQ = 32 };  // longer unterminated sequences are dropped

int give(key_decoded* out, uint16_t key, int used) {
    out->key = key;
    out->used = used;
    return KD_KEY;
}

int skip(key_decoded* out, int used) {
    out->key = 0;
    out->used = used;
    return KD_SKIP;
}

// One UTF-8 character (or a plain byte) at b.
int decode_char(const uint8_t* b, size_t n, int final, key_decoded* out) {
    uint8_t c = b[0];
    if (c == 0x7F || c == 0x08) return give(out, 8, 1);
    if (c == 0) return skip(out, 1);  // Ctrl+Space: no key code of its own
    if (c < 0x80) return give(out, c, 1);
    int len = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (len == 0 || c >= 0xF8) return skip(out, 1);
    if (n < (size_t)len) {
        for (size_t i = 1; i < n; i++)
            if ((b[i] & 0xC0) != 0x80) return skip(out, 1);
        return final ? skip(out, (int)n) : KD_NEED_MORE;
    }
    uint32_t cp = c & (0xFF >> (len + 1));
    for (int i = 1; i < len; i++) {
        if ((b[i] & 0xC0) != 0x80) return skip(out, 1);
        cp = cp << 6 | (b[i] & 0x3F);
    }
    int ch = unicode_to_cp437(cp);
    if (ch <= 0) return skip(out, len);
    return give(out, (uint16_t)ch, len);
}

// F1..F10 with Shift, Ctrl or Alt: the PC keyboard's own codes. Alt wins
// over Ctrl and Ctrl over Shift, as on the PC.

uint16_t lookup(char intro, int number, char fin, int mods) {
    for (const seq_row& r : seq_table) {
        if (r.intro == intro && r.number == number && r.final == fin) {
            // xterm modifier parameter: 1 + (shift 1 | alt 2 | ctrl 4)
            int m = mods > 1 ? mods - 1 : 0;
            if (r.key >= K_F1 && r.key <= K_F10 && m) {
                uint16_t n = (uint16_t)(r.key - K_F1);
                if (m & 2) return (uint16_t)(K_F1_ALT + n);
                if (m & 4) return (uint16_t)(K_F1_CTRL + n);
                if (m & 1) return (uint16_t)(K_F1_SHIFT + n);
            }
            if ((m & 4) && r.ctrl) return r.ctrl;
            return r.key;
        }
    }
    return 0;
}

int decode_csi(const uint8_t* b, size_t n, int final, key_decoded* out) {
    // b[0] = ESC, b[1] = '['
    size_t i = 2;
    if (i < n && b[i] == '[') {  // Linux console function keys
        if (i + 1 >= n) return final ? give(out, 27, 1) : KD_NEED_MORE;
        uint8_t f = b[i + 1];
        if (f >= 'A' && f <= 'E') return give(out, linux_fkeys[f - 'A'], 4);
        return skip(out, 4);
    }
    int mouse = i < n && b[i] == '<';
    if (mouse) i++;
    int params[4] = {0, 0, 0, 0};
    int np = 0, have_digit = 0;
    for (;; i++) {
        if (i >= n) {
            if (!final && n < MAX_SEQ) return KD_NEED_MORE;
            return skip(out, (int)n);
        }
        if (i >= MAX_SEQ) return skip(out, (int)i);
        uint8_t c = b[i];
        if (c >= '0' && c <= '9') {
            if (np < 4 && params[np] < 100000) params[np] = params[np] * 10 + (c - '0');
            have_digit = 1;
        } else if (c == ';') {
            if (np < 4) np++;
        } else if (c >= 0x40 && c <= 0x7E) {
            if (mouse) {
                if (c != 'M' && c != 'm') return skip(out, (int)i + 1);
                out->mb = params[0];
                out->mx = params[1];
                out->my = params[2];
                out->mpress = c == 'M';
                out->key = 0;
                out->used = (int)i + 1;
                return KD_MOUSE;
            }
            int number = have_digit ? params[0] : 0;
            // ESC [ 1 ; 5 D: the number is 1 and the modifier follows.
            int mods = np >= 1 ? params[1] : 0;
            uint16_t k = lookup('[', number, (char)c, mods);
            if (!k && number == 0) k = lookup('[', 1, (char)c, mods);
            return k ? give(out, k, (int)i + 1) : skip(out, (int)i + 1);
        } else if (c < 0x20 || c > 0x7E) {
            return skip(out, (int)i);  // broken sequence: drop up to here
        }
    }
}

}  // namespace

int key_decode(const uint8_t* b, size_t n, int final, key_decoded* out) {
    out->key = 0;
    out->used = 0;
    out->mx = out->my = out->mb = out->mpress = 0;
    if (n == 0) return KD_NEED_MORE;
    if (b[0] != 27) return decode_char(b, n, final, out);
    if (n == 1) return final ? give(out, 27, 1) : KD_NEED_MORE;
    uint8_t c = b[1];
    if (c == '[') {
        if (n == 2 && final) return give(out, 27, 1);  // Esc, then '[' as a key
        return decode_csi(b, n, final, out);
    }
    if (c == 'O') {
        if (n == 2) return final ? give(out, (uint16_t)(letter_scan['O' - 'A'] << 8), 2) : KD_NEED_MORE;
        // ESC O 1 ; 5 P style (old xterm modified function keys): skip digits
        size_t i = 2;
        int mods = 0;
        while (i < n && i < MAX_SEQ && ((b[i] >= '0' && b[i] <= '9') || b[i] == ';')) {
            if (b[i] == ';') mods = 0;
            else if (mods < 1000) mods = mods * 10 + (b[i] - '0');
            i++;
        }
        if (i >= n) return final ? skip(out, (int)n) : KD_NEED_MORE;
        uint16_t k = lookup('O', 0, (char)b[i], mods);
        return k ? give(out, k, (int)i + 1) : skip(out, (int)i + 1);
    }
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        int letter = (c | 0x20) - 'a';
        return give(out, (uint16_t)(letter_scan[letter] << 8), 2);
    }
    // Esc followed by anything else: the Esc alone; the rest comes next.
    return give(out, 27, 1);
}

int key_sequence_tail(const uint8_t* b, size_t n, int final) {
    if (n == 0) return final ? 0 : -1;
    if (b[0] == 'O') {
        size_t i = 1;
        while (i < n && i < MAX_SEQ && ((b[i] >= '0' && b[i] <= '9') || b[i] == ';')) i++;
        if (i < n && b[i] >= 0x40 && b[i] <= 0x7E) return (int)i + 1;
        return 0;
    }
    if (b[0] != '[') return 0;
    size_t i = 1;
    if (i < n && b[i] == '[') {  // Linux console function keys: "[[A"
        if (i + 1 < n) return b[i + 1] >= 'A' && b[i + 1] <= 'E' ? 3 : 0;
        return final ? (int)n : -1;
    }
    while (i < n && i < MAX_SEQ && b[i] >= 0x30 && b[i] <= 0x3F) i++;  // parameters
    while (i < n && i < MAX_SEQ && b[i] >= 0x20 && b[i] <= 0x2F) i++;  // intermediates
    if (i >= MAX_SEQ) return 0;
    if (i >= n) return final ? (int)n : -1;
    return b[i] >= 0x40 && b[i] <= 0x7E ? (int)i + 1 : 0;
}
