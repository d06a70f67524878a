// Keyboard, macros and mouse (first landing: interface only).
#include "ui/keys.h"

keyboard_state kbd = {};
const char* const alt_key_name = "Alt";
const char* const esc_key_name = "ESC";
void (*macros_save_hook)() = nullptr;

uint16_t key_get() { return 27; }
int key_raw() { return 27; }
void key_push(int) {}
void key_poll() {}
int con_read_nowait() { return -1; }
int mouse_pressed(int) { return 0; }
void idle_release() {}
int multitasker_detect() { return 0; }
int macro_index(uint16_t) { return -1; }
void macros_menu(int) {}
void macros_show() {}
void what_flush(int) {}
void raw_mode(int) {}
uint16_t alt_key(int) { return 0; }
