// Virtual console: the test stand-in for the terminal (see vconsole.h).
#include "platform/vconsole.h"
#include "platform/keydec.h"
#include "platform/term.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

// Puts an in-memory record behind the console interface, so code under test reads queued events
// and leaves its output effects here. The vcon_ input functions append to the queue that wait()
// drains, while cursor moves, bells and stream bytes are noted in the same record. The screen
// readers use the shared con_ grid instead, so they see drawn cells whether or not present() was
// called. Call vcon_attach first: it replaces the whole record, dropping keys and term sizes set
// earlier.
vcon_state vcon = {};

namespace {

int next_event(con_event* ev, int timeout_ms) {
    if (!vcon.queue.empty()) {
        *ev = vcon.queue.front();
        vcon.queue.pop_front();
        return 1;
    }
    if (timeout_ms >= 0) return 0;  // a poll: nothing typed
    // Only reads with a negative timeout count, and a later key does not reset the count: 200 get
    // Esc, the 201st aborts.
    if (++vcon.starved > VCON_STARVE_LIMIT) {
        std::fprintf(stderr, "vconsole: the code under test keeps waiting for keys that were never queued\n");
        std::abort();
    }
    // Just these two fields are written; the others keep what the caller's event held.
    ev->type = EV_KEY;
    ev->key = 27;
    return 1;
}

struct virtual_console final : console {
    int open() override { return 0; }
    void close() override {}
    void suspend() override {}
    void resume() override {}
    void reset() override {}
    void grid_resized() override {}
    void cursor_moved() override {
        con_cursor_pos c = con_cursor_now();
        vcon.cursor_row = c.row;
        vcon.cursor_col = c.col;
        vcon.cursor_visible = c.visible;
    }
    void present() override { vcon.presents++; }
    void invalidate() override {}
    void resend(int, int) override {}
    void stream_mode(int) override {}
    int is_terminal() override { return 1; }
    int screen_size(int* rows, int* cols) override {
        // Both dimensions must be positive; otherwise the outputs stay untouched.
        if (vcon.term_rows <= 0 || vcon.term_cols <= 0) return 0;
        *rows = vcon.term_rows;
        *cols = vcon.term_cols;
        return 1;
    }
    void stream(const char* bytes, size_t n) override { vcon.stream.append(bytes, n); }
    void bell() override { vcon.bells++; }
    int wait(con_event* ev, int timeout_ms) override { return next_event(ev, timeout_ms); }
    int mouse(int on) override {
        vcon.mouse_on = on;
        return 1;
    }
};

virtual_console the_virtual_console;  // no state of its own: that is vcon

}  // namespace

void vcon_attach(int rows, int cols) {
    vcon = vcon_state{};
    vcon.attached = 1;
    con_choose(&the_virtual_console);
    // 0720h splits as vcon_char and vcon_attr read a cell: character 20h, a blank, with attribute
    // 07h.
    con_resize(rows, cols, 0x0720);
}

void vcon_detach() {
    // Counters and cursor fields survive detaching, but stream text must be read before it.
    vcon.attached = 0;
    vcon.queue.clear();
    vcon.stream.clear();
    con_choose(nullptr);
}

void vcon_key(uint16_t key) {
    con_event e{};
    e.type = EV_KEY;
    e.key = key;
    vcon.queue.push_back(e);
}

void vcon_keys(std::initializer_list<uint16_t> keys) {
    for (uint16_t k : keys) vcon_key(k);
}

void vcon_type(const char* text) {
    // The cast keeps bytes from 80h up as codes 80h to FFh where char is signed.
    for (const char* p = text; *p; p++) vcon_key((uint8_t)*p);
}

void vcon_bytes(const char* bytes, size_t n) {
    const uint8_t* b = (const uint8_t*)bytes;
    while (n > 0) {
        key_decoded d{};
        int r = key_decode(b, n, 1, &d);
        // Stepping at least one byte and at most n guarantees that the loop ends and n cannot
        // wrap.
        size_t used = d.used > 0 ? (size_t)d.used : 1;
        if (used > n) used = n;
        if (r == KD_KEY) vcon_key(d.key);
        // Code 2 queues a right press, 34 is dropped for its 32 bit, and 1 queues an event with
        // pressed 0.
        if (r == KD_MOUSE && d.mpress && !(d.mb & 32)) {
            con_event e{};
            e.type = EV_MOUSE;
            e.pressed = (d.mb & 3) == 0 ? MOUSE_LEFT : (d.mb & 3) == 2 ? MOUSE_RIGHT : 0;
            vcon.queue.push_back(e);
        }
        b += used;
        n -= used;
    }
}

void vcon_mouse(int dx, int dy, int pressed) {
    con_event e{};
    e.type = EV_MOUSE;
    e.dx = dx;
    e.dy = dy;
    e.pressed = pressed;
    vcon.queue.push_back(e);
}

int vcon_pending() { return (int)vcon.queue.size(); }

std::string vcon_stream_text() { return vcon.stream; }
void vcon_stream_clear() { vcon.stream.clear(); }

int vcon_char(int col, int row) {
    if (row < 0 || col < 0 || row >= con_rows() || col >= con_cols()) return 0;
    // Cells run row by row: at 80 columns, column 5 of row 2 is index 165.
    return con_cells()[row * con_cols() + col] & 0xFF;
}

int vcon_attr(int col, int row) {
    if (row < 0 || col < 0 || row >= con_rows() || col >= con_cols()) return 0;
    return con_cells()[row * con_cols() + col] >> 8;
}

std::string vcon_row(int row) {
    std::string s;
    if (row < 0 || row >= con_rows()) return s;
    for (int c = 0; c < con_cols(); c++) {
        int ch = vcon_char(c, row);
        // A zero cell counts as a blank, so it can be trimmed and puts no NUL in the text.
        s.push_back(ch ? (char)ch : ' ');
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string vcon_screen() {
    std::string s;
    for (int r = 0; r < con_rows(); r++) {
        s += vcon_row(r);
        s += '\n';
    }
    return s;
}

// Rows are searched singly after trimming, so text that wraps, or ends in blanks the trim removed,
// gives -1.
int vcon_find(const char* text) {
    for (int r = 0; r < con_rows(); r++)
        if (vcon_row(r).find(text) != std::string::npos) return r;
    return -1;
}
