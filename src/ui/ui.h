// The ui layer's hooks: what the screen, the menus, the prompts and the
// file picker call in the layers above them. The permanent ones are set
// once by each program's start-up; the output stream changes while the
// program runs and goes through scr_stream_set / scr_stream_restore.
#pragma once
#include <cstddef>

using scr_stream_fn = void (*)(const char* bytes, size_t n);

struct ui_hooks {
    // The command dispatcher of the menus (the shell's do_command). Null:
    // commands do nothing. A command that returns 1 keeps a return item's
    // menu open.
    int (*menu_command)(int code, int arg) = nullptr;
    // The between-commands checks run before every key of a menu run with
    // the idle-check flag (the shell's main_menu_hook). Null: none.
    void (*menu_idle)() = nullptr;
    // Saves the configuration after the macro screen changed a macro.
    // Null: nothing is saved.
    void (*macros_save)() = nullptr;
    // The file picker's lists: with dirs set the subdirectories of one
    // directory (mask ends in "*.*"), else the files matching mask. A heap
    // list of NUL-terminated names ended by an empty one, freed with
    // std::free; null when out of memory. Null hook: the picker lists none.
    char* (*list_names)(const char* mask, int dirs) = nullptr;
    // Unattended use (prm.unattended): every message goes here.
    void (*notice)(const char* text, int flags) = nullptr;
    // Text written with screen flag 0 goes here (the output subsystem's
    // stream); null discards it. Only through scr_stream_set / _restore.
    scr_stream_fn stream = nullptr;
};
extern ui_hooks ui_hook;

// Puts fn in place as the output stream; returns the one it replaces.
scr_stream_fn scr_stream_set(scr_stream_fn fn);
// Puts back a stream scr_stream_set returned.
void scr_stream_restore(scr_stream_fn saved);
