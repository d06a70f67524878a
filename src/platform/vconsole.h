// Virtual console for tests: the console (term.h) in place of the terminal
// under the screen and keyboard layers while attached, so any screen can be driven by queued keys and checked
// as text and attributes.
//
//   vcon_attach(25, 80);          // before display_setup; the grid follows scr
//   vcon_keys({K_F1, 'y', K_ENTER});   // key codes (keys.h)
//   vcon_type("hello\r");         // each byte a key
//   vcon_bytes("\x1b[A", 3);      // raw terminal bytes through the decoder
//   ... run the code under test ...
//   vcon_row(3)            -> row 3 as text (code page 437 bytes, trailing blanks cut)
//   vcon_char(c, r), vcon_attr(c, r)  -> one cell
//   vcon_find("text")      -> row of the first line containing text, or -1
//   vcon_stream_text()     -> bytes written to the stream (method 0, BEL...)
//   vcon.bells             -> alarms sounded
//   vcon.presents, vcon.cursor_row/col/visible
//   vcon.term_rows/term_cols = 24, 80;  // a terminal of that size (display
//                                       //  set-up keeps the grid inside it)
//   vcon_detach();
//
// When the key queue runs dry a read returns Esc (so prompts unwind); after
// VCON_STARVE_LIMIT such reads the test is aborted with a message rather
// than left hanging.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>

#include "platform/term.h"

enum { VCON_STARVE_LIMIT = 200 };

struct vcon_state {
    int attached;
    int cursor_row, cursor_col, cursor_visible;
    int bells;
    int presents;
    int starved;      // reads made with an empty queue
    int mouse_on;
    std::deque<con_event> queue;  // events the next reads return
    std::string stream;           // bytes written to the stream
    int term_rows, term_cols;  // size of the terminal it stands for; 0: any grid fits
};
extern vcon_state vcon;

void vcon_attach(int rows, int cols);
void vcon_detach();
void vcon_keys(std::initializer_list<uint16_t> keys);
void vcon_key(uint16_t key);
void vcon_type(const char* text);
void vcon_bytes(const char* bytes, size_t n);
void vcon_mouse(int dx, int dy, int pressed);  // one mouse event, mickeys
int vcon_pending();                            // events still queued
std::string vcon_row(int row);
std::string vcon_screen();                     // every row, '\n' after each
int vcon_char(int col, int row);
int vcon_attr(int col, int row);
int vcon_find(const char* text);
std::string vcon_stream_text();
void vcon_stream_clear();
