// The real terminal under the screen layer: raw mode on the alternate
// screen, a back and a front cell buffer with change-only presents, code
// page 437 to UTF-8, PC attributes to SGR colours, key and mouse input, and
// the terminal's restore on every way out. While a test has attached the
// virtual console, the same calls go there instead.
#include "platform/term.h"
#include "platform/keydec.h"
#include "platform/vconsole.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

const uint16_t cp437_unicode[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

namespace {

enum { CELLS = CON_MAX_ROWS * CON_MAX_COLS, IN_BUF = 256, OUT_FLUSH = 16384 };
enum { ESC_WAIT_MS = 50 };      // a lone Esc is told from a sequence by this pause
enum { EOF_LIMIT = 3 };         // reads at end of input before the program gives up

struct term_state {
    int opened;          // raw mode and alternate screen are on
    int tty;             // standard input and output are a terminal
    int handlers;        // signal handlers and atexit installed
    int stream_only;     // method 0: cells are not presented
    termios saved;
    int rows, cols;      // grid size
    int trows, tcols;    // terminal size
    uint16_t back[CELLS];
    uint16_t front[CELLS];
    uint8_t resend[CELLS];   // sent by the next present whether changed or not
    int resend_any;
    int front_valid;
    int cur_row, cur_col, cur_visible;
    int shown_row, shown_col, shown_visible;  // cursor as last sent
    uint8_t in[IN_BUF];
    size_t in_len;
    int eof_reads;
    long last_read_ms;   // when input bytes last arrived (tells a lone Esc from a sequence)
    int mouse_on;
    int mouse_x, mouse_y;  // last reported position, 0 = unknown
    char out[OUT_FLUSH + 1024];
    size_t out_len;
    void (*sink)(const char*, size_t);  // receives the output instead of the terminal
    volatile sig_atomic_t winch_seen;   // the terminal was resized since the last present
};
term_state term = {};

// PC colour number (blue = 1, red = 4) to ANSI (red = 1, blue = 4).
const uint8_t pc_to_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Sent on every way out: default colours, cursor on, no mouse, normal screen.
const char restore_seq[] = "\033[0m\033[?1003l\033[?1006l\033[?25h\033[?1049l";

void raw_write(const char* p, size_t n) {
    if (term.sink) {
        term.sink(p, n);
        return;
    }
    while (n > 0) {
        ssize_t w = write(STDOUT_FILENO, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += w;
        n -= (size_t)w;
    }
}

void out_flush() {
    if (term.out_len) raw_write(term.out, term.out_len);
    term.out_len = 0;
}

void out_bytes(const char* p, size_t n) {
    if (term.out_len + n > OUT_FLUSH) out_flush();
    if (n > OUT_FLUSH) {
        raw_write(p, n);
        return;
    }
    std::memcpy(term.out + term.out_len, p, n);
    term.out_len += n;
}

void out_str(const char* s) { out_bytes(s, std::strlen(s)); }

void read_size() {
    winsize ws{};
    if (term.sink) {
        term.trows = term.rows;
        term.tcols = term.cols;
    } else if (term.tty && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row && ws.ws_col) {
        term.trows = ws.ws_row;
        term.tcols = ws.ws_col;
    } else {
        term.trows = term.rows;
        term.tcols = term.cols;
    }
}

void fatal_signal(int sig) {
    // Only async-signal-safe calls here.
    if (term.opened) {
        ssize_t w = write(STDOUT_FILENO, restore_seq, sizeof restore_seq - 1);
        (void)w;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &term.saved);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

void on_winch(int) { term.winch_seen = 1; }

void at_exit() { con_close(); }

// Every signal whose default action ends the program: the terminal is
// restored first. The real-time signals are added to these at run time.
const int fatal_signals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,    SIGTRAP, SIGABRT,   SIGBUS,
                             SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2,   SIGALRM, SIGTERM,   SIGSTKFLT,
                             SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,     SIGPWR,  SIGSYS};

void on_fatal(int s) {
    struct sigaction sa{};
    sa.sa_handler = fatal_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(s, &sa, nullptr);
}

void install_handlers() {
    if (term.handlers) return;
    term.handlers = 1;
    for (int s : fatal_signals) on_fatal(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; s++) on_fatal(s);
    struct sigaction sa{};
    sa.sa_handler = on_winch;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGWINCH, &sa, nullptr);
    std::atexit(at_exit);
}

int enter_raw() {
    termios t = term.saved;
    // Keys arrive byte by byte, unechoed; Ctrl-C, Ctrl-S and Ctrl-Q arrive as
    // keys (the keyboard layer gives them their meaning). Output processing
    // stays on so the plain stream method's '\n' starts a new line.
    t.c_iflag &= ~(tcflag_t)(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_lflag &= ~(tcflag_t)(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &t) != 0) return -1;
    raw_write("\033[?1049h\033[H\033[2J", 16);
    if (term.mouse_on) raw_write("\033[?1003h\033[?1006h", 16);
    return 0;
}

void emit_sgr(uint8_t attr) {
    char buf[32];
    int fg = pc_to_ansi[attr & 7];
    int bg = pc_to_ansi[(attr >> 4) & 7];
    int n = std::snprintf(buf, sizeof buf, "\033[0;%d;%d%sm", (attr & 8) ? 90 + fg : 30 + fg, 40 + bg,
                          (attr & 0x80) ? ";5" : "");
    out_bytes(buf, (size_t)n);
}

void emit_goto(int row, int col) {
    char buf[24];
    int n = std::snprintf(buf, sizeof buf, "\033[%d;%dH", row + 1, col + 1);
    out_bytes(buf, (size_t)n);
}

long now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// Turns a decoded SGR mouse report into motion (mickeys) and presses.
void mouse_event(const key_decoded& d, con_event* ev) {
    ev->type = EV_MOUSE;
    ev->dx = ev->dy = ev->pressed = 0;
    int b = d.mb;
    if (b & 64) {  // wheel: one row per notch
        ev->dy = (b & 1) ? MICKEYS_PER_ROW : -MICKEYS_PER_ROW;
        return;
    }
    if (term.mouse_x && term.mouse_y) {
        ev->dx = (d.mx - term.mouse_x) * MICKEYS_PER_COLUMN;
        ev->dy = (d.my - term.mouse_y) * MICKEYS_PER_ROW;
    }
    term.mouse_x = d.mx;
    term.mouse_y = d.my;
    if (!(b & 32) && d.mpress) {
        if ((b & 3) == 0) ev->pressed |= MOUSE_LEFT;
        if ((b & 3) == 2) ev->pressed |= MOUSE_RIGHT;
    }
}

// Decodes what is buffered; 1 with an event, 0 when more bytes are needed.
int take_event(int final, con_event* ev) {
    while (term.in_len > 0) {
        key_decoded d{};
        int r = key_decode(term.in, term.in_len, final, &d);
        if (r == KD_NEED_MORE) return 0;
        size_t used = d.used > 0 ? (size_t)d.used : 1;
        if (used > term.in_len) used = term.in_len;
        std::memmove(term.in, term.in + used, term.in_len - used);
        term.in_len -= used;
        if (r == KD_KEY) {
            ev->type = EV_KEY;
            ev->key = d.key;
            return 1;
        }
        if (r == KD_MOUSE) {
            mouse_event(d, ev);
            return 1;
        }
    }
    return 0;
}

}  // namespace

int unicode_to_cp437(uint32_t cp) {
    if (cp >= 0x20 && cp < 0x7F) return (int)cp;
    if (cp < 0x80) return (int)cp;  // control characters stay what they are
    for (int i = 0x80; i < 256; i++)
        if (cp437_unicode[i] == cp) return i;
    if (cp == 0x2302) return 0x7F;
    return -1;
}

int cp437_utf8(uint8_t c, char* out) {
    uint32_t u = cp437_unicode[c];
    if (u == 0) u = ' ';
    if (u < 0x80) {
        out[0] = (char)u;
        return 1;
    }
    if (u < 0x800) {
        out[0] = (char)(0xC0 | (u >> 6));
        out[1] = (char)(0x80 | (u & 0x3F));
        return 2;
    }
    out[0] = (char)(0xE0 | (u >> 12));
    out[1] = (char)(0x80 | ((u >> 6) & 0x3F));
    out[2] = (char)(0x80 | (u & 0x3F));
    return 3;
}

void con_ignore_write_signals() {
    // A write past the file-size limit fails with EFBIG, and one into a pipe
    // whose reader has gone (a print command that ended) with EPIPE: both
    // take the program's write-error path instead of ending it.
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
}

int con_open() {
    con_ignore_write_signals();
    if (vcon.attached) return 0;
    if (term.opened) return 0;
    if (term.rows == 0) con_resize(25, 80, 0x0720);
    term.tty = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    if (!term.tty) return -1;
    if (tcgetattr(STDIN_FILENO, &term.saved) != 0) {
        term.tty = 0;
        return -1;
    }
    install_handlers();
    if (enter_raw() != 0) return -1;
    term.opened = 1;
    term.front_valid = 0;
    term.shown_row = term.shown_col = -1;
    term.shown_visible = -1;
    read_size();
    return 0;
}

void con_close() {
    if (vcon.attached || !term.opened) return;
    out_flush();
    raw_write(restore_seq, sizeof restore_seq - 1);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &term.saved);
    term.opened = 0;
}

void con_reset() {
    con_close();
    int handlers = term.handlers;  // installed once for the process
    std::memset(static_cast<void*>(&term), 0, sizeof term);
    term.handlers = handlers;
}

void con_suspend() { con_close(); }

void con_resume() {
    if (vcon.attached || term.opened || !term.tty) return;
    if (enter_raw() == 0) {
        term.opened = 1;
        term.front_valid = 0;
        term.shown_visible = -1;
        read_size();
    }
}

void con_resize(int rows, int cols, uint16_t fill) {
    if (rows < 1) rows = 1;
    if (cols < 1) cols = 1;
    if (rows > CON_MAX_ROWS) rows = CON_MAX_ROWS;
    if (cols > CON_MAX_COLS) cols = CON_MAX_COLS;
    term.rows = rows;
    term.cols = cols;
    for (int i = 0; i < rows * cols; i++) term.back[i] = fill;
    term.front_valid = 0;
    read_size();
}

uint16_t* con_cells() {
    if (term.rows == 0) con_resize(25, 80, 0x0720);
    return term.back;
}
int con_rows() { return term.rows; }
int con_cols() { return term.cols; }

void con_cursor(int row, int col, int visible) {
    if (row < 0) row = 0;
    if (col < 0) col = 0;
    if (term.rows && row >= term.rows) row = term.rows - 1;
    if (term.cols && col >= term.cols) col = term.cols - 1;
    term.cur_row = row;
    term.cur_col = col;
    term.cur_visible = visible;
    if (vcon.attached) {
        vcon.cursor_row = row;
        vcon.cursor_col = col;
        vcon.cursor_visible = visible;
    }
}

void con_stream_mode(int on) {
    if (term.stream_only && !on) term.front_valid = 0;
    term.stream_only = on;
}

void con_present() {
    if (vcon.attached) {
        vcon.presents++;
        return;
    }
    if (!term.opened && !term.sink) {
        out_flush();
        return;
    }
    if (term.winch_seen) {
        term.winch_seen = 0;
        read_size();
        term.front_valid = 0;
    }
    if (term.stream_only) {
        out_flush();
        return;
    }
    int rows = term.rows < term.trows ? term.rows : term.trows;
    int cols = term.cols < term.tcols ? term.cols : term.tcols;
    int full = !term.front_valid;
    if (full) out_str("\033[0m\033[H\033[2J");
    int at_row = -1, at_col = -1, attr = -1;
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < cols; c++) {
            int i = r * term.cols + c;
            uint16_t cell = term.back[i];
            if (!full && term.front[i] == cell && !term.resend[i]) continue;
            term.resend[i] = 0;
            term.front[i] = cell;
            if (r != at_row || c != at_col) emit_goto(r, c);
            uint8_t a = (uint8_t)(cell >> 8);
            if (a != attr) {
                emit_sgr(a);
                attr = a;
            }
            char u[4];
            out_bytes(u, (size_t)cp437_utf8((uint8_t)cell, u));
            at_row = r;
            at_col = c + 1;
            if (at_col >= term.tcols) at_row = -1;  // pending wrap: position anew
        }
    }
    term.front_valid = 1;
    if (term.resend_any) {
        std::memset(term.resend, 0, sizeof term.resend);
        term.resend_any = 0;
    }
    if (attr != -1) out_str("\033[0m");
    if (at_row != -1 || term.shown_row != term.cur_row || term.shown_col != term.cur_col || full) {
        emit_goto(term.cur_row, term.cur_col);
        term.shown_row = term.cur_row;
        term.shown_col = term.cur_col;
    }
    if (term.shown_visible != term.cur_visible) {
        out_str(term.cur_visible ? "\033[?25h" : "\033[?25l");
        term.shown_visible = term.cur_visible;
    }
    out_flush();
}

void con_invalidate() { term.front_valid = 0; }

void con_resend(int first, int count) {
    int cells = term.rows * term.cols;
    if (first < 0) {
        count += first;
        first = 0;
    }
    if (count <= 0 || first >= cells) return;
    if (count > cells - first) count = cells - first;
    std::memset(term.resend + first, 1, (size_t)count);
    term.resend_any = 1;
}

void con_set_sink(void (*sink)(const char*, size_t)) {
    out_flush();
    term.sink = sink;
    term.front_valid = 0;
    term.shown_row = term.shown_col = term.shown_visible = -1;
    read_size();
}

void con_stream(const char* bytes, size_t n) {
    if (vcon.attached) {
        vcon_stream(bytes, n);
        return;
    }
    out_bytes(bytes, n);
}

void con_bell() {
    if (vcon.attached) {
        vcon.bells++;
        return;
    }
    out_bytes("\a", 1);
}

int con_wait(con_event* ev, int timeout_ms) {
    *ev = con_event{};
    if (vcon.attached) return vcon_wait(ev, timeout_ms);
    out_flush();
    long deadline = timeout_ms > 0 ? now_ms() + timeout_ms : 0;
    for (;;) {
        if (take_event(0, ev)) return 1;
        int wait = timeout_ms;
        if (timeout_ms > 0) {
            long left = deadline - now_ms();
            wait = left > 0 ? (int)left : 0;
        }
        // Bytes left over are the start of a sequence. They are read as what
        // they stand for (a lone Esc...) only once no more bytes came for the
        // Esc pause; a poll that comes sooner leaves them for the next call,
        // so a sequence split across reads is not taken for Esc.
        int partial = term.in_len > 0;
        if (partial) {
            long left = term.last_read_ms + ESC_WAIT_MS - now_ms();
            if (left <= 0) {
                if (take_event(1, ev)) return 1;
                continue;
            }
            if (wait < 0 || wait > left) wait = (int)left;
        }
        pollfd p{STDIN_FILENO, POLLIN, 0};
        int r = poll(&p, 1, wait);
        if (r < 0) {
            if (errno == EINTR) {
                if (term.winch_seen) con_present();
                continue;
            }
            return 0;
        }
        if (r == 0) {
            if (timeout_ms >= 0 && (timeout_ms == 0 || now_ms() >= deadline)) return 0;
            continue;
        }
        ssize_t got = read(STDIN_FILENO, term.in + term.in_len, IN_BUF - term.in_len);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            got = 0;
        }
        if (got == 0) {
            // End of input: nothing more will ever be typed, so waiting would
            // hang for ever. Answer Esc a few times to unwind, then leave.
            if (++term.eof_reads > EOF_LIMIT) {
                con_close();
                std::fputs("Input closed\n", stderr);
                std::exit(1);
            }
            ev->type = EV_KEY;
            ev->key = 27;
            return 1;
        }
        term.in_len += (size_t)got;
        term.last_read_ms = now_ms();
        // A full buffer holding no complete key: decode it as it stands so
        // the next read has room.
        if (term.in_len == IN_BUF && take_event(1, ev)) return 1;
    }
}

int con_mouse(int on) {
    if (vcon.attached) {
        vcon.mouse_on = on;
        return 1;
    }
    if (!term.opened) return 0;
    if (on != term.mouse_on) {
        out_str(on ? "\033[?1003h\033[?1006h" : "\033[?1003l\033[?1006l");
        out_flush();
        term.mouse_on = on;
        term.mouse_x = term.mouse_y = 0;
    }
    return 1;
}

int con_is_terminal() { return vcon.attached || term.opened; }

int con_screen_size(int* rows, int* cols) {
    if (vcon.attached) {
        if (vcon.term_rows <= 0 || vcon.term_cols <= 0) return 0;
        *rows = vcon.term_rows;
        *cols = vcon.term_cols;
        return 1;
    }
    winsize ws{};
    if (!term.opened || term.sink || ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || !ws.ws_row || !ws.ws_col)
        return 0;
    *rows = ws.ws_row;
    *cols = ws.ws_col;
    return 1;
}
