// Screen output layer (first landing: interface only).
#include "ui/screen.h"
#include <cstdarg>

const char* const screen_method_names[METHOD_COUNT] = {"DOS", "MDA", "CGA", "EGA", "VGA"};
const uint16_t video_segments[METHOD_COUNT] = {0, 0xB000, 0xB800, 0xB800, 0xB800};
screen_state scr = {};
void (*scr_stream_write)(const char*, size_t) = nullptr;

void scr_clear(int) {}
void scr_clear_eol(int) {}
void scr_blank(int, int) {}
void scr_goto(int, int, int) {}
void scr_right(int) {}
void scr_newline(int) {}
void scr_cr() {}
void scr_fresh_line() {}
void scr_clear_lines(int, int) {}
void scr_room(int) {}
void scr_spaces(int, int) {}
void scr_putc(int, int) {}
void scr_puts(const char*, int) {}
void scr_field(int, const char*, int) {}
void scr_field_hi(int, const char*) {}
void scr_paint_bar(int) {}
void scr_paint_shadow(int) {}
void scr_paint_normal(int) {}
int scr_put_num(int, int, int) { return 0; }
void scr_put_long(long, int, int) {}
void scr_colour(int) {}
void scr_apply_colours(int) {}
void scr_where() {}
void msg_line_start() {}
void scr_puts_nl(const char*, int) {}
void scr_right_puts(int, const char*) {}
void prompt_puts(const char*) {}
void prompt_putc(int) {}
void scr_puts_n(int, int, ...) {}
void scr_sync_cursor() {}
void display_setup(int16_t*) {}
char display_detect() { return 'D'; }
void display_leave() {}
uint8_t colour_attr(int) { return 0x07; }
void scr_present() {}
void scr_invalidate() {}
uint16_t scr_cell(int, int) { return 0; }
void scr_set_cell(int, int, uint16_t) {}
