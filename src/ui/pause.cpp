// The pause that lets a line on the screen be read before it is cleared.
#include "platform/dos.h"
#include "ui/keys.h"
#include "ui/screen.h"

void reading_pause() {
    scr_present();
    dos_clock c;
    dos_getclock(&c);
    for (int changes = 0, last = c.second; changes < 2;) {
        idle_release();
        dos_getclock(&c);
        if (c.second != last) {
            ++changes;
            last = c.second;
        }
    }
}
