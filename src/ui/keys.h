// Keyboard input of all screens: one stream of 16-bit key codes from the
// terminal, the mouse and keys queued by the program, the two settings that
// reinterpret keys, the interrupt check of long operations, and the 26
// keyboard macros. An ordinary character is its code 1..255; an extended key
// is its scan code * 256.
#pragma once
#include <cstdint>

enum key_code : uint16_t {
    K_CTRL_C = 3,
    K_BACKSPACE = 8,
    K_TAB = 9,
    K_LINEFEED = 10,
    K_ENTER = 13,
    K_CTRL_R = 18,
    K_CTRL_S = 19,
    K_ESC = 27,
    K_SPACE = 32,
    K_F1 = 0x3B00, K_F2 = 0x3C00, K_F3 = 0x3D00, K_F4 = 0x3E00, K_F5 = 0x3F00,
    K_F6 = 0x4000, K_F7 = 0x4100, K_F8 = 0x4200, K_F9 = 0x4300, K_F10 = 0x4400,
    K_HOME = 0x4700,
    K_UP = 0x4800,
    K_PGUP = 0x4900,
    K_LEFT = 0x4B00,
    K_RIGHT = 0x4D00,
    K_END = 0x4F00,
    K_DOWN = 0x5000,
    K_PGDN = 0x5100,
    K_INS = 0x5200,
    K_DEL = 0x5300,
    K_CTRL_LEFT = 0x7300,
    K_CTRL_RIGHT = 0x7400,
    K_CTRL_END = 0x7500,
    // F1..F10 with a shift key: the F1 code plus (n - 1) * 256.
    K_F1_SHIFT = 0x5400,
    K_F1_CTRL = 0x5E00,
    K_F1_ALT = 0x6800,
    K_ALT_FIRST = 0x1000,  // Alt+Q; Alt+letter scan codes lie in 0x10..0x32
    K_ALT_LAST = 0x3200,   // Alt+M
};

enum { TYPE_AHEAD_SIZE = 19 };

struct keyboard_state {
    uint8_t type_ahead[TYPE_AHEAD_SIZE];
    uint16_t count;
    int mouse_ready;          // mouse reporting switched on at the terminal
    int16_t mouse_dx, mouse_dy;  // accumulated motion in mickeys
    int mouse_left, mouse_right; // presses since the last query
    int raw_changed;          // raw_mode(1) took effect
};
extern keyboard_state kbd;
void keys_reset();  // empty type-ahead, no mouse: the start-up state

extern const char* const alt_key_name;  // "Alt"
extern const char* const esc_key_name;  // "ESC"

uint16_t key_get();
int key_raw();
void key_push(int byte);
void key_poll();
int con_read_nowait();        // next ordinary character waiting, or -1
int mouse_pressed(int button);  // 0 left, 1 right: pressed since the last query
void idle_release();
int multitasker_detect();
int macro_index(uint16_t key);  // 0..25 for Alt+letter, else -1
void macros_menu(int mode);     // 0 clear, 1 show and edit, 2 draw the list
void macros_show(int top_row);  // the list of all 26 macros from top_row
void what_flush(int flags);
void raw_mode(int mode);

// Alt+letter key code of a letter 'A'..'Z' (0 for anything else).
uint16_t alt_key(int letter);

// Saves the configuration after the macro screen changed a macro; the
// configuration subsystem sets it (null: nothing is saved).
extern void (*macros_save_hook)();
