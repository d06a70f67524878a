// tvnkeys: shows the code of each key typed, inside a double-line box, to
// check a terminal's keys and line drawing. 'q' quits.
#include "config/settings.h"
#include "platform/dos.h"
#include "platform/term.h"
#include "ui/keys.h"
#include "ui/screen.h"

#include <cstdio>

namespace {

// Draws a fixed box, then loops: key_get supplies a key, its 16-bit code is shown as four hex
// digits on one row, and the same code joins a history of recent keys on another. Settings and
// display are set up before the first drawing call, and display_leave runs once 'q' has ended the
// loop.
void draw_box(int left, int top, int width, int height) {
    // Code page 437 double-line box characters.
    const char tl = (char)0xC9, tr = (char)0xBB, bl = (char)0xC8, br = (char)0xBC, h = (char)0xCD, v = (char)0xBA;
    for (int r = 0; r < height; r++) {
        scr_goto(left, top + r, 1);
        for (int c = 0; c < width; c++) {
            char ch = ' ';
            bool first_row = r == 0, last_row = r == height - 1;
            bool first_col = c == 0, last_col = c == width - 1;
            if (first_row) ch = first_col ? tl : last_col ? tr : h;
            else if (last_row) ch = first_col ? bl : last_col ? br : h;
            else if (first_col || last_col) ch = v;
            scr_putc((unsigned char)ch, 1);
        }
    }
}

}  // namespace

int main() {
    // As the main program: where the screen cannot show, one line and exit
    // status 2, unless TVNDISP names a method, which is taken as it is.
    const char* method_set = dos_getenv("TVNDISP");
    if (!method_set || !*method_set) {
        if (const char* why = con_unusable("tvnkeys", nullptr)) {
            std::fprintf(stderr, "%s\n", why);
            return 2;
        }
    }
    settings_defaults(false);
    int16_t method = -1;
    display_setup(&method);
    scr_clear(1);
    draw_box(10, 2, 60, 8);
    scr_goto(12, 3, 1);
    scr_puts("\ftvnkeys\t: press keys to see their codes, q to quit", 1);
    char history[64] = "";
    for (;;) {
        uint16_t key = key_get();
        if (key == 'q') break;
        char line[32];
        std::snprintf(line, sizeof line, "Key 0x%04X", key);
        scr_goto(12, 5, 1);
        scr_field(40, line, 1);
        char item[8];
        std::snprintf(item, sizeof item, " %04X", key);
        size_t len = 0;
        while (history[len]) len++;
        if (len + 5 >= 50) {
            for (size_t i = 0; i + 5 <= len; i++) history[i] = history[i + 5];
            len -= 5;
            history[len] = 0;
        }
        for (int i = 0; item[i]; i++) history[len++] = item[i];
        history[len] = 0;
        scr_goto(12, 7, 1);
        scr_field(56, history, 1);
    }
    display_leave();
    return 0;
}
