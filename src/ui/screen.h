// Screen output layer shared by all four programs: a logical cursor over a
// rows x columns text screen, the colour model, highlight markup and the
// scrolling message region below a menu box. Every writing call that takes a
// screen flag writes to the screen when the flag is non-zero and to the
// current output stream (ui_hook.stream) when it is 0.
#pragma once
#include "ui/ui.h"
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "config/settings.h"  // screen_method_code, video_segments

extern const char* const screen_method_names[METHOD_COUNT];  // "DOS", "MDA", "CGA", "EGA", "VGA"

// Colour items in the order of the colour table.
enum colour_item { COL_NORMAL = 0, COL_HIGHLIGHT, COL_STATUS, COL_SELECTOR, COL_BORDER };

// Markup bytes inside strings written by scr_puts.
enum markup_byte : char {
    MK_NEWLINE_INDENT = '\x01',  // new line, then the wrap indentation
    MK_NORMAL = '\t',            // back to the attribute current at the string's start
    MK_NEWLINE = '\n',
    MK_FRESH_LINE = '\v',        // new line unless at column 0
    MK_HIGHLIGHT = '\f',
};

struct screen_state {
    uint16_t screen_method;      // METHOD_*
    uint16_t video_segment;
    uint16_t rows, columns;
    uint16_t centre;             // columns / 2; menu coordinates are relative to it
    uint32_t cursor_pos;         // (row * columns + column) * 2; 32 bits so big screens do not wrap
    uint8_t attr;                // current attribute for ordinary text
    uint8_t normal_attr, highlight_attr, status_attr, selector_attr;
    uint16_t fill;               // normal attribute * 256 + blank
    uint16_t colour_item;        // last item given to scr_colour
    uint8_t cga_off, cga_on;     // CGA mode-port values (kept for the settings; no effect here)
    uint16_t scroll_top;         // first row of the scroll region (0 = whole screen)
    uint16_t msg_line;           // row of the next message line
    uint16_t menu_bottom;        // first free row below the menu box
    uint16_t screen_dirty;       // written below the menu since it was drawn
    uint16_t menu_intact;        // 0 forces a full menu redraw
    uint16_t cur_row, cur_col;   // results of scr_where
    uint16_t detected_method, detected_segment;  // restored by display_leave
    int16_t detected_colour = -1;  // the colour flag the detection chose; -1: none detected
    int set_up;                  // display_setup has run at least once
    int stream_mid_line;         // the output stream is not at the start of a line
    uint32_t scrolls;            // cell scrolls so far (prompt text moves up with them)
};
extern screen_state scr;

// Text written with screen flag 0 goes to ui_hook.stream (ui/ui.h).

// scr and the stream back to their start-up state (no display set up).
void screen_reset();

void scr_clear(int flag);
void scr_clear_eol(int flag);
void scr_blank(int n, int flag);
void scr_goto(int column, int row, int flag);
void scr_right(int n);
void scr_newline(int flag);
void scr_cr();
void scr_fresh_line();
void scr_clear_lines(int first, int last);
void scr_room(int n);
void scr_spaces(int n, int flag);
void scr_putc(int c, int flag);
void scr_puts(const char* s, int flag);
void scr_field(int n, const char* s, int flag);
void scr_field_hi(int n, const char* s);
void scr_paint_bar(int n);
void scr_paint_shadow(int n);
void scr_paint_normal(int n);
int scr_put_num(int value, int width, int flag);   // returns the digit count; flag 2: via prompt_puts
void scr_put_long(long value, int width, int flag);
void scr_colour(int item);
void scr_apply_colours(int flag);
void scr_where();
void msg_line_start();
void scr_puts_nl(const char* s, int flag);
void scr_right_puts(int n, const char* s);
void prompt_puts(const char* s);
void prompt_putc(int c);
void scr_puts_n(int count, int prompt_flag, ...);  // count const char* arguments follow
void scr_sync_cursor();
void display_setup(int16_t* method);   // *method == -1: detect (TVNDISP)
char display_detect();
void display_leave();

// Attribute byte of colour item 0..4 from cfg.colour_table.
uint8_t colour_attr(int item);

// Sends what was drawn to the terminal (cell methods); called before the
// program waits for a key.
void scr_present();
// Forces the next scr_present to redraw every cell (after a child shell).
void scr_invalidate();
// Character and attribute of one cell of the screen (0 outside the grid);
// for code that saves and restores screen areas.
uint16_t scr_cell(int column, int row);
void scr_set_cell(int column, int row, uint16_t cell);

// Waits until the DOS seconds have changed twice (between one and two
// seconds), so that what was just written can be read.
void reading_pause();
// The sleep of that pause from a clock reading to just past the next
// second, in seconds and nanoseconds: the sleep call refuses a nanosecond
// count of a second or more.
timespec pause_rest(int hundredth);
