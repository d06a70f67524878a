// The single-line field editor and the standard prompts built on it:
// names, numbers, Y/N questions, one-key answers, messages and the two
// file-name helpers.
#pragma once
#include "ui/ui.h"
#include <cstdint>

// Option bits of edit_line.
enum edit_option : uint16_t {
    ED_MACROS = 0x01,       // Alt+letter appends that letter's macro
    ED_UPPER = 0x02,        // letters upper-cased as typed
    ED_PLACEHOLDER = 0x04,  // first editing key blanks the shown text
    ED_MULTI = 0x08,        // one of several fields: edge moves return to the caller
    ED_ALARM = 0x10,        // unhandled keys sound the alarm instead of ending
    ED_EXT_ENDS = 0x20,     // any unhandled extended key ends the edit
    ED_AT_END = 0x40,       // start with the cursor after the text
    ED_TAB_ENDS = 0x80,     // Tab ends the edit
};

// Flags of message.
enum message_flag {
    MSG_LAST_ROW = 0x01,   // on the last row, return the key
    MSG_NO_ALARM = 0x02,
    MSG_NO_WAIT = 0x04,
    MSG_HERE = 0x08,       // write where the cursor is
};

struct prompt_state {
    uint16_t insert_mode;    // 0 overtype (start-up), 1 insert
    uint16_t entry_aborted;  // the last edit was left with Esc
    uint16_t number_error;   // getnum saw text that is not a number
    // Unattended use (the command-line program): nobody reads the screen or
    // types. Every message goes to ui_hook.notice (when set) and nothing
    // waits for a key; a question takes its default answer, No or Esc where
    // it has none, so the code that asks goes its cautious way.
    int unattended;
};
extern prompt_state prm;
void prompt_reset();  // overtype, nothing aborted: the start-up state
// The names the rest of the program tests.
inline uint16_t& insert_mode = prm.insert_mode;
inline uint16_t& entry_aborted = prm.entry_aborted;
inline uint16_t& number_error = prm.number_error;

// Returns the key that ended editing. column < 0: at the current cursor.
// buf holds n characters plus the terminator.
uint16_t edit_line(int n, int w, int column, int row, char* buf, uint16_t options);
void show_insert_state(int on, int column, int row);
// New string (free with std::free) or null for empty input, Esc or no memory.
char* getname(int n, int upper, const char* def);
long getnum(long old_value, int width);
int get_answer_key(int def);
int ask_yn(int def);
uint16_t message(const char* text, int flags);
void alarm();
uint16_t wait_menu_key();
int name_has_blank(char* name);
// New string (free with std::free) or null (no memory, or the result would
// not fit 60 characters: then a message has been shown).
char* merge_file_name(char* name, char* base, const char* def, int free_name, int free_base);
