// The console of a program run from scripts: no screen and no keyboard.
#include "platform/term.h"

namespace {

struct headless final : console {
    int open() override { return -1; }  // as a terminal that is not there
    void close() override {}
    void suspend() override {}
    void resume() override {}
    void reset() override {}
    void grid_resized() override {}
    void cursor_moved() override {}
    void present() override {}
    void invalidate() override {}
    void resend(int, int) override {}
    void stream_mode(int) override {}
    int is_terminal() override { return 0; }
    int screen_size(int*, int*) override { return 0; }
    void stream(const char*, size_t) override {}
    void bell() override {}
    int wait(con_event* ev, int timeout_ms) override {
        // Nobody will ever type: a poll finds nothing, and a wait that
        // would last for ever gets Esc.
        if (timeout_ms >= 0) return 0;
        ev->type = EV_KEY;
        ev->key = 27;
        return 1;
    }
    int mouse(int) override { return 0; }
};

headless the_headless;

}  // namespace

console& headless_console() { return the_headless; }
