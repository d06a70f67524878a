// The pause that lets a line on the screen be read before it is cleared.
#include <ctime>

#include "platform/dos.h"
#include "ui/keys.h"
#include "ui/screen.h"

timespec pause_rest(int hundredth) {
    long ns = long(100 - hundredth) * 10000000L + 1000000L;
    return timespec{time_t(ns / 1000000000L), ns % 1000000000L};
}

void reading_pause() {
    scr_present();
    dos_clock c;
    dos_getclock(&c);
    for (int changes = 0, last = c.second; changes < 2;) {
        idle_release();
        // Sleep to just past the next second boundary rather than spin on
        // the clock: the pause is the same, without a core busy for it.
        timespec rest = pause_rest(c.hundredth);
        nanosleep(&rest, nullptr);
        dos_getclock(&c);
        if (c.second != last) {
            ++changes;
            last = c.second;
        }
    }
}
