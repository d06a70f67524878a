// The text console under the screen layer: a rows x columns grid of cells
// (code page 437 character in the low byte, PC attribute in the high byte,
// as in PC display memory), a cursor, a byte stream for the plain ANSI
// method, and decoded key and mouse events. The grid and the cursor live in
// console.cpp; what shows them and gives the keys is a console (below),
// chosen once: the real terminal (term.cpp), or the virtual console of
// vconsole.h while a test has attached it.
#pragma once
#include <cstddef>
#include <cstdint>

enum { CON_MAX_ROWS = 255, CON_MAX_COLS = 255 };

// Puts the terminal into raw mode on the alternate screen and arranges its
// restore on every way out. 0 ok, -1 when standard input or output is not a
// terminal (output then goes to standard output as it is).
int con_open();
// Why the real terminal cannot show the screens, in one line shorter than
// 80 columns, or null when it can: standard input or output is not a terminal, or TERM is unset,
// "dumb" or unknown to the system's terminfo (looked up as curses does;
// with no terminfo folder at all any name passes). The line names the
// program, and without a terminal what to use instead (null: nothing).
const char* con_unusable(const char* program = "TALVOREN",
                         const char* instead = "tvn, tvnsplit, tvnmerge or tvnmark");
// SIGXFSZ and SIGPIPE ignored, so writes fail with EFBIG and EPIPE (con_open
// does this for every program, with or without a terminal).
void con_ignore_write_signals();
// Restores the terminal (idempotent). con_suspend/con_resume bracket a child
// shell: restore, then raw mode again with a full redraw.
void con_close();
void con_suspend();
void con_resume();
// Back to the start-up state: the terminal restored, no grid, cursor, sink,
// pending input or mouse state.
void con_reset();

// Sizes the cell grid (clamped to 1..CON_MAX_*); every cell becomes fill.
void con_resize(int rows, int cols, uint16_t fill);
uint16_t* con_cells();
int con_rows();
int con_cols();
// Hardware cursor; shown when visible is non-zero.
void con_cursor(int row, int col, int visible);
// Sends the cells that changed since the last present, in one write.
void con_present();
void con_invalidate();
// The next present sends count cells from first (row-major index) again
// even where they did not change, so that text written there reaches the
// terminal in order once more (prompts for screen readers).
void con_resend(int first, int count);
// On: the plain stream method is in use, presents only flush the stream.
void con_stream_mode(int on);
// Presents go to sink as if it were the terminal (benchmarks, tests of the
// bytes sent); null goes back to the terminal.
void con_set_sink(void (*sink)(const char* bytes, size_t n));
// 1 when cells reach a screen (a terminal, or the virtual console).
int con_is_terminal();
// The size of the screen the cells reach: 1 with rows and cols set when it
// is known (an open terminal, or a virtual console given a terminal size),
// 0 when any grid fits (a pipe, a sink, a virtual console of any size).
int con_screen_size(int* rows, int* cols);
// Bytes of the plain ANSI method, written as they stand.
void con_stream(const char* bytes, size_t n);
void con_bell();

enum con_event_type { EV_NONE = 0, EV_KEY, EV_MOUSE };
enum { MOUSE_LEFT = 1, MOUSE_RIGHT = 2 };
struct con_event {
    int type;
    uint16_t key;    // EV_KEY: key code (character or scan code * 256)
    int dx, dy;      // EV_MOUSE: motion in mickeys
    int pressed;     // EV_MOUSE: MOUSE_* bits newly pressed
};
// Waits up to timeout_ms (-1: for ever, 0: only what is there) for one event.
// Returns 1 with an event, 0 on time-out. Waiting sleeps in the kernel.
int con_wait(con_event* ev, int timeout_ms);
// Mouse reporting on or off; returns 1 when the console can report a mouse.
int con_mouse(int on);

// Mickeys per cell of terminal mouse motion (a terminal reports cells, the
// mouse code counts mickeys as a PC mouse driver did).
enum { MICKEYS_PER_COLUMN = 32, MICKEYS_PER_ROW = 64 };

// What shows the grid and gives the keys. The con_* calls above that are
// not about the grid go to the console in use.
struct console {
    virtual int open() = 0;            // as con_open
    virtual void close() = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual void reset() = 0;          // back to the start-up state
    virtual void grid_resized() = 0;   // every cell changed, the size may have
    virtual void cursor_moved() = 0;
    virtual void present() = 0;
    virtual void invalidate() = 0;
    virtual void resend(int first, int count) = 0;
    virtual void stream_mode(int on) = 0;
    virtual int is_terminal() = 0;
    virtual int screen_size(int* rows, int* cols) = 0;
    virtual void stream(const char* bytes, size_t n) = 0;
    virtual void bell() = 0;
    virtual int wait(con_event* ev, int timeout_ms) = 0;
    virtual int mouse(int on) = 0;

protected:
    ~console() = default;
};
// The real terminal; the console in use unless another was chosen.
console& terminal_console();
// No terminal at all (the command-line program, run from scripts): the
// terminal is left alone, nothing is shown, a poll finds no key and a wait
// for one is answered with Esc, which unwinds any prompt.
console& headless_console();
// Puts c in use (null: the real terminal). The grid stays as it is.
void con_choose(console* c);

// The cursor as last set by con_cursor (clipped to the grid).
struct con_cursor_pos {
    int row, col, visible;
};
con_cursor_pos con_cursor_now();

// Code page 437 <-> Unicode.
extern const uint16_t cp437_unicode[256];
int unicode_to_cp437(uint32_t cp);  // -1 when there is none
// UTF-8 of one code page 437 character into out (at most 3 bytes); returns the length.
int cp437_utf8(uint8_t c, char* out);
