// Keyboard input of all screens: one stream of 16-bit key codes from the
// terminal, the mouse and keys queued by the program, the two settings that
// reinterpret keys, the interrupt check of long operations, and the 26
// keyboard macros. An ordinary character is its code 1..255; an extended key
// is its scan code * 256.
#pragma once
#include "ui/ui.h"
#include <cstdint>

#include "platform/keycodes.h"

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
// The platform's wait hook (dos_hook.wait): polls the keyboard and gives
// 1 once Esc or Ctrl-C has asked for a break.
int key_break_poll();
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

// After the macro screen changed a macro it saves through ui_hook.macros_save.
