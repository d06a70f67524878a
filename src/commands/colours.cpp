// The colour selection screen: one line per colour item with its style,
// foreground and background, edited in place with + and -.
#include "commands/colours.h"

#include "config/settings.h"
#include "ui/keys.h"
#include "ui/menu.h"
#include "ui/prompt.h"
#include "ui/screen.h"

namespace {

// Indexed by the style value, whose two bits combine: 1 is bold, 2 is blink and 3 is both.
const char* const style_names[4] = {"none", "bold", "blink", "bold+blink"};
const char* const colour_names[8] = {"black", "red", "green", "yellow",
                                     "blue", "magenta", "cyan", "white"};
// Indexed by colour item, so the order must follow the COL_ numbers. Each label is 15 wide: from c
// - 28, with 4 spaces after it, the first value lands at c - 9, under "Attribute".
const char* const item_labels[COLOUR_ITEMS] = {
    "  Normal text  ", "  Highlights   ", "  Status info  ", "  Selector bar ", "  Border color ",
};

// Colour table word of item i, column k (0 style, 1 foreground, 2 background).
uint16_t& slot(int item, int k) { return cfg.colour_table[k * COLOUR_ITEMS + item]; }

}  // namespace

// Each pass of the loop applies the colours, redraws the table and handles one key. Keys change
// cfg.colour_table directly, so there is nothing to undo: Esc keeps the changes just as Enter
// does.
void set_colours() {
    int16_t method = cfg.screen_method_choice;
    display_setup(&method);
    if (cfg.flag[F_USE_COLOUR] && scr.screen_method != METHOD_MDA) scr_apply_colours(1);
    scr_colour(COL_NORMAL);
    scr_clear(1);
    const int c = scr.centre;
    scr_goto(c - 8, 0, 1);
    scr_puts("Color Selection\n", 1);
    scr_newline(1);
    scr_goto(c - 32, 2, 1);
    scr_puts("Use + and - keys to cycle forward and backward through colors,\n", 1);
    scr_goto(c - 34, 3, 1);
    scr_puts("cursor arrow keys to select which item is to be changed, and ENTER\n", 1);
    scr_goto(c - 36, 4, 1);
    scr_puts("when done.  On a monochrome system, blue on black will give underline.\n", 1);

    // The selector bar has no colour of its own with DOS calls, nor the
    // border on a monochrome adapter.
    int shown[COLOUR_ITEMS], n = 0;
    for (int i = 0; i < COLOUR_ITEMS; i++) {
        if (i == COL_SELECTOR && scr.screen_method == METHOD_DOS) continue;
        if (i == COL_BORDER && scr.screen_method == METHOD_MDA) continue;
        shown[n++] = i;
    }
    int cur = 0, col = 0;
    // The border has no background cell, so moving right or down into it is refused.
    auto cell_ok = [&](int line, int k) { return !(shown[line] == COL_BORDER && k == 2); };

    for (;;) {
        scr_apply_colours(0);
        scr_clear_lines(6, scr.rows - 1);
        scr_goto(c - 9, 7, 1);
        scr_puts("Attribute   Foreground  Background", 1);
        for (int line = 0; line < n; line++) {
            int item = shown[line];
            bool border = item == COL_BORDER;
            if (border) {
                uint16_t& s = slot(item, 0);
                // The border takes no blink, so that bit is dropped in the table itself: 3 becomes
                // 1 and 2 becomes 0. As this runs before the next key is read, + on style 1 gives
                // 2 and then 0.
                if (s == 3) s = 1;
                else if (s == 2) s = 0;
            }
            scr_goto(c - 28, 9 + line, 1);
            scr_colour(border ? COL_NORMAL : item);
            scr_puts(item_labels[item], 1);
            scr_colour(COL_NORMAL);
            scr_spaces(4, 1);
            // The masks keep the index inside the name arrays even if the table holds a larger
            // value.
            scr_field(12, style_names[slot(item, 0) & 3], 1);
            scr_field(12, colour_names[slot(item, 1) & 7], 1);
            if (!border) scr_field(12, colour_names[slot(item, 2) & 7], 1);
        }
        // The bottom edge follows the number of lines: row 14 for five, row 13 for four.
        menu_box(-29, 6, 27, 12 + (n - 3));
        scr_goto(c - 9 + 12 * col, 9 + cur, 1);
        scr_paint_bar(10);

        uint16_t key = key_get();
        uint16_t& v = slot(shown[cur], col);
        uint16_t max = col == 0 ? 3 : 7;
        switch (key) {
        case K_ENTER:
        case K_ESC:
            scr_goto(0, 14, 1);
            return;
        case K_SPACE:
        // A value above max also returns to the range: + takes it to 0, - takes it to max.
        case '+': v = v >= max ? 0 : uint16_t(v + 1); break;
        case '-': v = v == 0 || v > max ? max : uint16_t(v - 1); break;
        case K_HOME: cur = col = 0; break;
        case K_UP:
            if (cur > 0 && cell_ok(cur - 1, col)) cur--;
            break;
        case K_DOWN:
            if (cur + 1 < n && cell_ok(cur + 1, col)) cur++;
            break;
        case K_LEFT:
            if (col > 0) col--;
            break;
        case K_RIGHT:
            if (col < 2 && cell_ok(cur, col + 1)) col++;
            break;
        default: alarm();
        }
    }
}
