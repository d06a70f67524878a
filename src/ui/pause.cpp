// The pause that lets a line on the screen be read before it is cleared.
#include <ctime>

#include "platform/dos.h"
#include "ui/keys.h"
#include "ui/screen.h"

void reading_pause() {
    scr_present();
    dos_clock c;
    dos_getclock(&c);
    for (int changes = 0, last = c.second; changes < 2;) {
        idle_release();
        // Sleep to just past the next second boundary rather than spin on
        // the clock: the pause is the same, without a core busy for it.
        struct timespec rest = {0, long(100 - c.hundredth) * 10000000L + 1000000L};
        nanosleep(&rest, nullptr);
        dos_getclock(&c);
        if (c.second != last) {
            ++changes;
            last = c.second;
        }
    }
}
