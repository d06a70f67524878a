// Keyboard, macros and mouse: key codes from the console, the type-ahead
// queue, the interrupt check of long loops and the macro screen.
#include "ui/keys.h"
#include "config/settings.h"
#include "platform/term.h"
#include "ui/prompt.h"
#include "ui/screen.h"

#include <cstdlib>
#include <cstring>

keyboard_state kbd = {};

void keys_reset() { kbd = keyboard_state{}; }
const char* const alt_key_name = "Alt";
const char* const esc_key_name = "ESC";

namespace {

// The IBM layout remap of F2..F9 (index: scan code - 0x3C).
const uint16_t ibm_fkeys[8] = {K_F6, K_F2, K_F7, K_F3, K_F8, K_F4, K_F9, K_F5};

enum { TYPE_AHEAD_POLL_STOP = 18 };

int take_front() {
    int b = kbd.type_ahead[0];
    kbd.count--;
    std::memmove(kbd.type_ahead, kbd.type_ahead + 1, kbd.count);
    return b;
}

// Switches terminal mouse reporting to follow the "Use Mouse" setting.
void mouse_follow_setting() {
    if (cfg.flag[F_USE_MOUSE] && !kbd.mouse_ready) {
        if (!con_mouse(1)) {
            cfg.flag[F_USE_MOUSE] = 0;
            message("Mouse driver not installed", 0);
            return;
        }
        kbd.mouse_ready = 1;
        kbd.mouse_dx = kbd.mouse_dy = 0;
        multitasker_detect();
    } else if (!cfg.flag[F_USE_MOUSE] && kbd.mouse_ready) {
        con_mouse(0);
        kbd.mouse_ready = 0;
    }
}

int16_t clamp16(long v) { return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

// One mouse event: presses are remembered, motion accumulated. Returns the
// scan code of a synthesised cursor key, or 0.
int mouse_motion(const con_event& ev) {
    if (ev.pressed & MOUSE_LEFT) kbd.mouse_left = 1;
    if (ev.pressed & MOUSE_RIGHT) kbd.mouse_right = 1;
    kbd.mouse_dx = clamp16((long)kbd.mouse_dx + ev.dx);
    kbd.mouse_dy = clamp16((long)kbd.mouse_dy + ev.dy);
    unsigned sens = cfg.num[N_MOUSE_SENSITIVITY];
    unsigned ax = (unsigned)(kbd.mouse_dx < 0 ? -kbd.mouse_dx : kbd.mouse_dx);
    unsigned ay = (unsigned)(kbd.mouse_dy < 0 ? -kbd.mouse_dy : kbd.mouse_dy);
    if (ax > 3 * sens) {
        int scan = kbd.mouse_dx > 0 ? 0x4D : 0x4B;
        kbd.mouse_dx = 0;
        return scan;
    }
    if (ay > sens) {
        int scan = kbd.mouse_dy > 0 ? 0x50 : 0x48;
        kbd.mouse_dy = 0;
        return scan;
    }
    return 0;
}

// Delivers a console key as key_raw bytes: the character, or 0 with the
// scan code queued.
int deliver(uint16_t key) {
    if (key < 256) return key;
    key_push(key >> 8);
    return 0;
}

}  // namespace

uint16_t alt_key(int letter) {
    if (letter >= 'a' && letter <= 'z') letter -= 32;
    if (letter < 'A' || letter > 'Z') return 0;
    return (uint16_t)(letter_scan[letter - 'A'] << 8);
}

int macro_index(uint16_t key) {
    if (key & 0xFF) return -1;
    int scan = key >> 8;
    if (scan < 0x10 || scan > 0x32) return -1;
    for (int i = 0; i < 26; i++)
        if (letter_scan[i] == scan) return i;
    return -1;
}

void key_push(int byte) {
    if (kbd.count > TYPE_AHEAD_SIZE - 1) return;
    kbd.type_ahead[kbd.count++] = (uint8_t)byte;
}

int key_raw() {
    for (;;) {
        scr_present();
        if (kbd.count > 0) return take_front();
        mouse_follow_setting();
        if (kbd.mouse_ready) {
            // Motion left over from the last report may already pass a threshold.
            int scan = mouse_motion(con_event{});
            if (scan) {
                key_push(0);
                key_push(scan);
                continue;
            }
        }
        con_event ev{};
        if (!con_wait(&ev, -1)) continue;
        if (ev.type == EV_KEY) return deliver(ev.key);
        if (ev.type != EV_MOUSE || !kbd.mouse_ready) continue;
        int scan = mouse_motion(ev);
        if (mouse_pressed(0)) return K_SPACE;
        if (mouse_pressed(1)) return K_ENTER;
        if (scan) {
            key_push(0);
            key_push(scan);
        }
    }
}

uint16_t key_get() {
    int b = key_raw();
    if (b != 0) return (uint16_t)b;
    uint16_t code = (uint16_t)(key_raw() << 8);
    if (cfg.flag[F_INVERT_PGUPDN]) {
        if (code == K_PGUP) return K_PGDN;
        if (code == K_PGDN) return K_PGUP;
    }
    if (cfg.flag[F_IBM_FKEYS] && code > K_F1 && code < K_F10) return ibm_fkeys[(code >> 8) - 0x3C];
    return code;
}

int key_break_poll() {
    key_poll();
    return user_break != 0;
}

void key_poll() {
    if (kbd.count >= TYPE_AHEAD_POLL_STOP) return;
    scr_present();
    int paused = 0;
    for (;;) {
        con_event ev{};
        if (!con_wait(&ev, paused ? -1 : 0)) break;
        if (ev.type != EV_KEY) continue;
        uint16_t k = ev.key;
        if (k >= 256) {
            paused = 0;
            key_push(0);
            key_push(k >> 8);
        } else if (k == K_CTRL_C || k == K_ESC) {
            // Whole codes: a typed letter such as 0x83 or 0x9B is no control key.
            stop_flag = 1;
            user_break = 1;
            kbd.count = 0;
            paused = 0;
        } else if (k == K_CTRL_S) {
            paused = !paused;
        } else if (paused) {
            paused = 0;
        } else {
            key_push(k);  // the whole character: code page 437 letters survive
        }
        if (!paused) {
            if (kbd.count >= TYPE_AHEAD_POLL_STOP) break;
        }
    }
}

int con_read_nowait() {
    con_event ev{};
    while (con_wait(&ev, 0)) {
        if (ev.type == EV_KEY) return deliver(ev.key);
    }
    return -1;
}

int mouse_pressed(int button) {
    int* p = button == 0 ? &kbd.mouse_left : &kbd.mouse_right;
    int was = *p;
    *p = 0;
    return was;
}

// Waiting for input sleeps in the console's wait, so there is no time slice
// to give away.
void idle_release() {}
int multitasker_detect() { return 0; }

void what_flush(int flags) {
    kbd.count = 0;
    con_event ev{};
    while (con_wait(&ev, 0)) {
    }
    message("What?", flags);
}

// Standard output has no raw/cooked device mode on a terminal: the setting is
// kept and saved, and the call only records that it was applied.
void raw_mode(int mode) {
    if (mode == 1 && cfg.flag[F_RAW_MODE]) kbd.raw_changed = 1;
    else if (mode == 2 && kbd.raw_changed) kbd.raw_changed = 0;
    scr_sync_cursor();
}

namespace {
void macro_entry(int k, int top_row) {
    int col = 26 * (k / 9);
    int row = k % 9 + top_row;
    char label[5] = {' ', (char)('A' + k), ':', ' ', 0};
    scr_goto(col, row, 1);
    scr_puts(label, 1);
    scr_field_hi(MACRO_LEN, cfg.macro[k]);
}
}  // namespace

void macros_show(int top_row) {
    for (int k = 0; k < MACRO_COUNT; k++) macro_entry(k, top_row);
}

void macros_menu(int mode) {
    if (mode == 0) {
        for (auto& m : cfg.macro) m[0] = 0;
        return;
    }
    if (mode == 2) {
        macros_show(14);
        return;
    }
    scr_clear(1);
    scr_goto(22, 0, 1);
    scr_colour(COL_HIGHLIGHT);
    scr_puts_n(3, 0, "Keyboard macros (with ", alt_key_name, " key)");
    scr_colour(COL_NORMAL);
    macros_show(2);
    int changed = 0;
    for (;;) {
        scr_goto(1, 12, 1);
        scr_puts_n(3, 1, "Hit ", alt_key_name, "+key to be changed, or any other to continue: ");
        int k = macro_index(key_get());
        if (k < 0) break;
        scr_goto(1, 14, 1);
        char letter[2] = {(char)('A' + k), 0};
        scr_puts_n(5, 1, "Enter string for ", alt_key_name, "-", letter, ": ");
        scr_clear_eol(1);
        char* s = getname(MACRO_LEN, 0, cfg.macro[k]);
        if (s) {
            std::strncpy(cfg.macro[k], s, MACRO_LEN);
            cfg.macro[k][MACRO_LEN] = 0;
            std::free(s);
            changed = 1;
        } else if (entry_aborted) {
            continue;
        } else {
            cfg.macro[k][0] = 0;
            changed = 1;
        }
        macro_entry(k, 2);
        scr_clear_lines(13, scr.rows - 1);
    }
    if (changed) {
        scr_clear_lines(14, 14);
        prompt_puts("Save configuration file (Y/N)? ");
        if (ask_yn(1) && ui_hook.macros_save) ui_hook.macros_save();
    }
}
