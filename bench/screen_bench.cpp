// Bytes sent to the terminal per present: an unchanged screen sends none,
// moving a selector bar over one line sends a few hundred at most.
#include "config/settings.h"
#include "platform/term.h"
#include "ui/screen.h"

#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// Measures what a present sends by putting a sink in the terminal's place and adding up the
// lengths it receives. draw_menu must run first: it sets up the screen, installs the sink and
// presents once, so the loops start from a menu already sent. Each loop zeroes bytes_sent just
// before scr_present, and the average goes out as a counter.
size_t bytes_sent = 0;
void count(const char*, size_t n) { bytes_sent += n; }

void draw_menu() {
    settings_defaults(false);
    scr = screen_state{};
    int16_t method = METHOD_VGA;
    display_setup(&method);
    scr_clear(1);
    for (int r = 0; r < 20; r++) {
        scr_goto(10, r + 2, 1);
        char line[64];
        std::snprintf(line, sizeof line, "\f%c\tMenu item number %d with some text", 'A' + r, r);
        scr_puts(line, 1);
    }
    con_set_sink(count);
    scr_present();
}

void BM_unchanged_redraw(benchmark::State& state) {
    draw_menu();
    size_t total = 0;
    for (auto _ : state) {
        bytes_sent = 0;
        scr_present();
        total += bytes_sent;
    }
    state.counters["bytes_per_present"] = benchmark::Counter((double)total / (double)state.iterations());
    con_set_sink(nullptr);
}
BENCHMARK(BM_unchanged_redraw);

void BM_selector_move(benchmark::State& state) {
    draw_menu();
    size_t total = 0;
    int row = 0;
    for (auto _ : state) {
        scr_goto(10, row + 2, 1);
        scr_paint_normal(40);
        // Row 19 wraps to 0, so one step in twenty moves the bar across the whole menu instead of
        // to the next line.
        row = (row + 1) % 20;
        scr_goto(10, row + 2, 1);
        scr_paint_bar(40);
        bytes_sent = 0;
        scr_present();
        total += bytes_sent;
    }
    state.counters["bytes_per_present"] = benchmark::Counter((double)total / (double)state.iterations());
    con_set_sink(nullptr);
}
BENCHMARK(BM_selector_move);

}  // namespace


