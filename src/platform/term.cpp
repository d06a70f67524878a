// The real terminal, the console the program uses: raw mode on the
// alternate screen, a front copy of the grid for change-only presents, code
// page 437 to UTF-8, PC attributes to SGR colours, key and mouse input, and
// the terminal's restore on every way out.
#include "platform/term.h"
#include "platform/keydec.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iconv.h>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>


namespace {

enum { CELLS = CON_MAX_ROWS * CON_MAX_COLS, IN_BUF = 256, OUT_FLUSH = 16384 };
// A lone Esc is told from the start of a sequence by a pause of ESCDELAY
// milliseconds (as curses programs take it). Once a sequence has begun
// (Esc then '[' or 'O'), or an Esc was decided by the pause, its rest may
// still come, split off in transit: it is waited for, or dropped, for
// TAIL_WAIT_MS more, and never read as typed keys.
enum { ESC_DELAY_DEFAULT = 100, ESC_DELAY_MAX = 10000, TAIL_WAIT_MS = 300 };
enum { CTRL_C = 3, CTRL_Z = 26 };
enum { EOF_LIMIT = 3 };         // reads at end of input before the program gives up

struct term_state {
    int opened;          // raw mode and alternate screen are on
    int tty;             // standard input and output are a terminal
    int handlers;        // signal handlers and atexit installed
    int stream_only;     // method 0: cells are not presented
    termios saved;
    int trows, tcols;    // terminal size
    uint16_t front[CELLS];
    uint8_t resend[CELLS];   // sent by the next present whether changed or not
    int resend_any;
    int front_valid;
    int shown_row, shown_col, shown_visible;  // cursor as last sent
    uint8_t in[IN_BUF];
    size_t in_len;
    int eof_reads;
    long last_read_ms;   // when input bytes last arrived (tells a lone Esc from a sequence)
    long tail_until;     // after an Esc decided by the pause: a sequence's rest is dropped until then
    int env_read;        // esc_delay and no_color taken from the environment
    int esc_delay;
    int no_color;        // NO_COLOR: attributes as monochrome SGR, no colour codes
    // The locale's code set when it is not UTF-8: what each code page 437
    // character is sent as, and the conversion of typed bytes to UTF-8
    // (iconv_t(-1) in UTF-8, the default).
    int eight_bit;
    iconv_t from_locale;
    uint8_t in_carry[8];   // the start of a typed character cut off by a read
    size_t in_carry_len;
    char sgr[64];          // NO_COLOR: an escape sequence of the stream being read
    size_t sgr_len;
    char out_char[256][8];
    uint8_t out_char_len[256];
    int mouse_on;
    int mouse_x, mouse_y;  // last reported position, 0 = unknown
    char out[OUT_FLUSH + 1024];
    size_t out_len;
    void (*sink)(const char*, size_t);  // receives the output instead of the terminal
    char why[192];       // what con_unusable returns
    termios raw;         // the raw mode, set again on continue
    int child_running;   // between con_suspend and con_resume (the DOS shell)
    int too_small;       // the last present showed the size line instead of the grid
    volatile sig_atomic_t stopping;     // between restore and continue of a stop
    volatile sig_atomic_t winch_seen;   // resized or continued: the next present repaints all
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

void raw_str(const char* s) { raw_write(s, std::strlen(s)); }

// Box lines, shades and blocks where the locale's code set has none.
char plain_char(uint8_t c) {
    if (c == 0xB3 || c == 0xBA) return '|';
    if (c == 0xC4 || c == 0xCD) return '-';
    if ((c >= 0xB0 && c <= 0xB2) || (c >= 0xDB && c <= 0xDF)) return '#';
    if (c >= 0xB4 && c <= 0xDA) return '+';
    return '?';
}

// The code set of the user's locale (LC_ALL, LC_CTYPE, LANG), read without
// leaving the program's own locale changed. UTF-8, and the plain C locale, keep
// the UTF-8 default; another code set is converted with iconv.
void read_code_set() {
    term.eight_bit = 0;
    term.from_locale = (iconv_t)-1;
    // The user's character type for a moment, then the program's own again
    // (the rest of the program reads bytes as code page 437, not as the
    // locale's letters). newlocale would do without, but leaks with LOCPATH.
    const char* own = std::setlocale(LC_CTYPE, nullptr);
    std::string saved = own ? own : "C";
    if (!std::setlocale(LC_CTYPE, "")) return;
    std::string cs = nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, saved.c_str());
    if (cs.empty() || cs == "UTF-8" || cs == "utf8" || cs == "ANSI_X3.4-1968") return;
    iconv_t to = iconv_open((cs + "//TRANSLIT").c_str(), "IBM437");
    iconv_t from = iconv_open("UTF-8", cs.c_str());
    if (to == (iconv_t)-1 || from == (iconv_t)-1) {
        if (to != (iconv_t)-1) iconv_close(to);
        if (from != (iconv_t)-1) iconv_close(from);
        return;
    }
    for (int c = 0; c < 256; c++) {
        char in = c ? (char)c : ' ';
        char* ip = &in;
        size_t il = 1;
        char* op = term.out_char[c];
        size_t ol = sizeof term.out_char[c];
        iconv(to, nullptr, nullptr, nullptr, nullptr);
        size_t r = iconv(to, &ip, &il, &op, &ol);
        size_t n = sizeof term.out_char[c] - ol;
        if (r == (size_t)-1 || n == 0 || (n == 1 && term.out_char[c][0] == '?' && c != '?')) {
            term.out_char[c][0] = plain_char((uint8_t)c);
            n = 1;
        }
        term.out_char_len[c] = (uint8_t)n;
    }
    iconv_close(to);
    term.from_locale = from;
    term.eight_bit = 1;
}

void close_code_set() {
    if (term.from_locale != (iconv_t)-1 && term.eight_bit) iconv_close(term.from_locale);
    term.eight_bit = 0;
}

void read_env() {
    if (term.env_read) return;
    term.env_read = 1;
    term.esc_delay = ESC_DELAY_DEFAULT;
    const char* d = std::getenv("ESCDELAY");
    if (d && *d) {
        char* end = nullptr;
        long v = std::strtol(d, &end, 10);
        if (*end == 0 && v >= 0) term.esc_delay = v > ESC_DELAY_MAX ? ESC_DELAY_MAX : (int)v;
    }
    const char* nc = std::getenv("NO_COLOR");
    term.no_color = nc && *nc;
    read_code_set();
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
    if (!term.sink && term.tty && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row && ws.ws_col) {
        term.trows = ws.ws_row;
        term.tcols = ws.ws_col;
    } else {
        term.trows = con_rows();
        term.tcols = con_cols();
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

void close_terminal();

void at_exit() { close_terminal(); }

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

void on_tstp(int);
void on_cont(int);

void install_handlers() {
    if (term.handlers) return;
    term.handlers = 1;
    for (int s : fatal_signals) on_fatal(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; s++) on_fatal(s);
    struct sigaction sa{};
    sa.sa_handler = on_winch;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGWINCH, &sa, nullptr);
    sa.sa_handler = on_tstp;
    sigaction(SIGTSTP, &sa, nullptr);
    sa.sa_handler = on_cont;
    sigaction(SIGCONT, &sa, nullptr);
    std::atexit(at_exit);
}

// Raw mode on the alternate screen, from the saved state in term.raw. Only
// async-signal-safe calls: also used on continue after a stop.
int raw_again() {
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &term.raw) != 0) return -1;
    static const char enter[] = "\033[?1049h\033[H\033[2J";
    static const char mouse[] = "\033[?1003h\033[?1006h";
    ssize_t w = write(STDOUT_FILENO, enter, sizeof enter - 1);
    if (term.mouse_on) w = write(STDOUT_FILENO, mouse, sizeof mouse - 1);
    (void)w;
    return 0;
}

int enter_raw() {
    termios t = term.saved;
    // Keys arrive byte by byte, unechoed; Ctrl-C, Ctrl-S and Ctrl-Q arrive as
    // keys (the keyboard layer gives them their meaning), Ctrl-Z too (it
    // suspends, see suspend_key). Output processing stays on so the plain
    // stream method's '\n' starts a new line.
    t.c_iflag &= ~(tcflag_t)(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_lflag &= ~(tcflag_t)(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    term.raw = t;
    if (term.sink) {
        if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &t) != 0) return -1;
        raw_str("\033[?1049h\033[H\033[2J");
        if (term.mouse_on) raw_str("\033[?1003h\033[?1006h");
        return 0;
    }
    return raw_again();
}

// Continued after a stop (ours, or SIGSTOP from outside): raw mode and the
// alternate screen again, and the next present repaints every cell.
void on_cont(int) {
    int e = errno;
    if (term.opened && !term.child_running) raw_again();
    term.stopping = 0;
    term.winch_seen = 1;
    errno = e;
}

void on_tstp(int) {
    int e = errno;
    if (term.child_running) {  // the DOS shell has the terminal: it is its to stop
        errno = e;
        return;
    }
    if (term.opened) {
        ssize_t w = write(STDOUT_FILENO, restore_seq, sizeof restore_seq - 1);
        (void)w;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &term.saved);
    }
    term.stopping = 1;
    struct sigaction dfl{}, mine{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &mine);
    sigset_t tstp, old;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, &old);
    kill(getpid(), SIGTSTP);  // stops here until SIGCONT
    sigprocmask(SIG_SETMASK, &old, nullptr);
    sigaction(SIGTSTP, &mine, nullptr);
    // The stop is not done in a process group with no shell to continue it
    // (orphaned): the program goes on at once.
    if (term.stopping) on_cont(0);
    errno = e;
}

// Brightness of a PC colour, to tell which of foreground and background is
// the lighter one without colours.
int lightness(int pc) { return (pc & 2 ? 6 : 0) + (pc & 4 ? 3 : 0) + (pc & 1 ? 1 : 0) + (pc & 8 ? 8 : 0); }

// A PC attribute in the terminal's own colours: intense, underline (blue on
// black, as on a monochrome adapter), reverse (a background lighter than
// the text), blink.
void emit_mono_sgr(uint8_t attr) {
    char buf[24];
    int fg = attr & 15, bg = (attr >> 4) & 7;
    size_t n = 0;
    buf[n++] = '\033';
    buf[n++] = '[';
    buf[n++] = '0';
    auto add = [&](char c) {
        buf[n++] = ';';
        buf[n++] = c;
    };
    if (attr & 8) add('1');
    if ((fg & 7) == 1 && bg == 0) add('4');
    if (bg && lightness(bg) > lightness(fg & 7)) add('7');
    if (attr & 0x80) add('5');
    buf[n++] = 'm';
    out_bytes(buf, n);
}

void emit_sgr(uint8_t attr) {
    if (term.no_color) {
        emit_mono_sgr(attr);
        return;
    }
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
void drop_input(size_t used) {
    if (used > term.in_len) used = term.in_len;
    std::memmove(term.in, term.in + used, term.in_len - used);
    term.in_len -= used;
}

int take_event(int final, con_event* ev) {
    while (term.in_len > 0) {
        if (term.tail_until) {
            int t = key_sequence_tail(term.in, term.in_len, final || now_ms() >= term.tail_until);
            if (t < 0) return 0;
            term.tail_until = 0;
            if (t > 0) {
                drop_input((size_t)t);
                continue;
            }
        }
        key_decoded d{};
        int r = key_decode(term.in, term.in_len, final, &d);
        if (r == KD_NEED_MORE) return 0;
        size_t used = d.used > 0 ? (size_t)d.used : 1;
        drop_input(used);
        if (r == KD_KEY) {
            // An Esc the pause decided may be the head of a split sequence.
            if (final && d.key == 27 && used == 1) term.tail_until = now_ms() + TAIL_WAIT_MS;
            // Ctrl-Z from the keyboard stops the program as the terminal's
            // own suspend key would (raw mode turns that off); no screen
            // gives the key a meaning of its own.
            if (d.key == CTRL_Z && term.opened) {
                kill(0, SIGTSTP);
                continue;
            }
            if (term.too_small && d.key != CTRL_C) continue;  // only Ctrl-C while the grid cannot show
            ev->type = EV_KEY;
            ev->key = d.key;
            return 1;
        }
        if (r == KD_MOUSE && !term.too_small) {
            mouse_event(d, ev);
            return 1;
        }
    }
    return 0;
}

// What the real terminal does for each console call.
void close_terminal() {
    if (!term.opened) return;
    out_flush();
    raw_write(restore_seq, sizeof restore_seq - 1);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &term.saved);
    term.opened = 0;
}

// A terminal smaller than the grid shows one centred line instead of a
// grid cut at its edges, until it is large enough again.
void show_too_small() {
    char line[96];
    int n = std::snprintf(line, sizeof line, "Terminal is %dx%d; TALVOREN needs %dx%d", term.tcols, term.trows,
                          con_cols(), con_rows());
    if (n > term.tcols) n = term.tcols;
    int col = (term.tcols - n) / 2, row = (term.trows - 1) / 2;
    out_str("\033[0m\033[H\033[2J");
    emit_goto(row, col);
    out_bytes(line, (size_t)n);
    out_str("\033[?25l");
    term.shown_visible = 0;
    term.too_small = 1;
    term.front_valid = 0;
    out_flush();
}

void present_cells() {
    if (!term.opened && !term.sink) {
        out_flush();
        return;
    }
    if (term.winch_seen) {
        term.winch_seen = 0;
        read_size();
        term.front_valid = 0;
        term.too_small = 0;  // shown again at the new size if still too small
        term.shown_row = term.shown_col = term.shown_visible = -1;
    }
    if (term.stream_only) {
        out_flush();
        return;
    }
    read_env();
    if (term.trows < con_rows() || term.tcols < con_cols()) {
        if (!term.too_small) show_too_small();
        out_flush();
        return;
    }
    if (term.too_small) {
        term.too_small = 0;
        term.front_valid = 0;
        term.shown_row = term.shown_col = term.shown_visible = -1;
    }
    const uint16_t* back = con_cells();
    int grid_cols = con_cols();
    int rows = con_rows() < term.trows ? con_rows() : term.trows;
    int cols = grid_cols < term.tcols ? grid_cols : term.tcols;
    con_cursor_pos cur = con_cursor_now();
    int full = !term.front_valid;
    if (full) out_str("\033[0m\033[H\033[2J");
    int at_row = -1, at_col = -1, attr = -1;
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < cols; c++) {
            int i = r * grid_cols + c;
            uint16_t cell = back[i];
            if (!full && term.front[i] == cell && !term.resend[i]) continue;
            term.resend[i] = 0;
            term.front[i] = cell;
            if (r != at_row || c != at_col) emit_goto(r, c);
            uint8_t a = (uint8_t)(cell >> 8);
            if (a != attr) {
                emit_sgr(a);
                attr = a;
            }
            uint8_t ch = (uint8_t)cell;
            if (term.eight_bit) {
                out_bytes(term.out_char[ch], term.out_char_len[ch]);
            } else {
                char u[4];
                out_bytes(u, (size_t)cp437_utf8(ch, u));
            }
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
    if (at_row != -1 || term.shown_row != cur.row || term.shown_col != cur.col || full) {
        emit_goto(cur.row, cur.col);
        term.shown_row = cur.row;
        term.shown_col = cur.col;
    }
    if (term.shown_visible != cur.visible) {
        out_str(cur.visible ? "\033[?25h" : "\033[?25l");
        term.shown_visible = cur.visible;
    }
    out_flush();
}

// An SGR sequence of the plain stream ("\033[" parameters "m") without the
// parameters that choose a colour (30-49, 90-107, with the 38 and 48 forms'
// own numbers); nothing at all when only those were in it.
void send_sgr_without_colour(const char* params, size_t n) {
    int values[32], count = 0;
    bool any = n == 0;
    int v = 0;
    for (size_t i = 0; i <= n; i++) {
        if (i == n || params[i] == ';') {
            if (count < 32) values[count++] = v;
            v = 0;
        } else if (params[i] >= '0' && params[i] <= '9') {
            v = v < 1000 ? v * 10 + (params[i] - '0') : v;
        } else {  // not plain SGR: sent as it stands
            out_bytes("\033[", 2);
            out_bytes(params, n);
            out_bytes("m", 1);
            return;
        }
    }
    char buf[160];
    size_t len = 0;
    auto keep = [&](int x) {
        len += (size_t)std::snprintf(buf + len, sizeof buf - len, "%s%d", len > 2 ? ";" : "", x);
    };
    len = (size_t)std::snprintf(buf, sizeof buf, "\033[");
    for (int i = 0; i < count; i++) {
        int x = values[i];
        if (x == 38 || x == 48) {  // 38;5;N or 38;2;R;G;B
            if (i + 1 < count) i += values[i + 1] == 5 ? 2 : values[i + 1] == 2 ? 4 : 1;
            continue;
        }
        if ((x >= 30 && x <= 49) || (x >= 90 && x <= 107)) continue;
        keep(x);
        any = true;
    }
    if (!any) return;
    len += (size_t)std::snprintf(buf + len, sizeof buf - len, "m");
    out_bytes(buf, len);
}

// The plain stream's bytes; with NO_COLOR its colour codes are taken out
// (a sequence may be cut across calls).
void stream_bytes(const char* p, size_t n) {
    read_env();
    if (!term.no_color) {
        out_bytes(p, n);
        return;
    }
    for (size_t i = 0; i < n; i++) {
        char c = p[i];
        if (term.sgr_len == 0) {
            if (c == '\033') term.sgr[term.sgr_len++] = c;
            else out_bytes(&c, 1);
            continue;
        }
        term.sgr[term.sgr_len++] = c;
        if (term.sgr_len == 2 && c != '[') {  // not a CSI
            out_bytes(term.sgr, term.sgr_len);
            term.sgr_len = 0;
        } else if (term.sgr_len > 2 && c >= 0x40 && c <= 0x7E) {  // the final byte
            if (c == 'm') send_sgr_without_colour(term.sgr + 2, term.sgr_len - 3);
            else out_bytes(term.sgr, term.sgr_len);
            term.sgr_len = 0;
        } else if (term.sgr_len == sizeof term.sgr) {  // too long for a sequence: as it stands
            out_bytes(term.sgr, term.sgr_len);
            term.sgr_len = 0;
        }
    }
}

// Reads typed bytes onto term.in, as UTF-8: those of an 8-bit locale are
// converted (a character the locale's code set cannot hold is dropped).
// Returns what read returned (bytes read, 0 at the end, -1).
ssize_t read_input() {
    size_t room = IN_BUF - term.in_len;
    if (!term.eight_bit) {
        ssize_t got = read(STDIN_FILENO, term.in + term.in_len, room);
        if (got > 0) term.in_len += (size_t)got;
        return got;
    }
    uint8_t raw[IN_BUF / 4 + sizeof term.in_carry];
    std::memcpy(raw, term.in_carry, term.in_carry_len);
    size_t want = room / 4 > 0 ? room / 4 : 1;
    ssize_t got = read(STDIN_FILENO, raw + term.in_carry_len, want);
    if (got <= 0) return got;
    char* ip = (char*)raw;
    size_t il = term.in_carry_len + (size_t)got;
    term.in_carry_len = 0;
    while (il > 0) {
        char* op = (char*)term.in + term.in_len;
        size_t ol = IN_BUF - term.in_len;
        size_t r = iconv(term.from_locale, &ip, &il, &op, &ol);
        term.in_len = IN_BUF - ol;
        if (r != (size_t)-1) break;
        if (errno == EINVAL && il < sizeof term.in_carry) {  // cut off: the rest comes with the next read
            std::memcpy(term.in_carry, ip, il);
            term.in_carry_len = il;
            break;
        }
        if (errno == E2BIG) break;  // no room: what did not fit is dropped
        ip++;                       // not a character of the code set
        il--;
    }
    return got;
}

// When what is buffered (the start of a sequence, or of a tail) is read as
// it stands.
long pending_deadline() {
    if (term.tail_until) return term.tail_until;
    long wait = term.esc_delay;
    if (term.in_len >= 2 && term.in[0] == 27 && (term.in[1] == '[' || term.in[1] == 'O')) wait += TAIL_WAIT_MS;
    return term.last_read_ms + wait;
}

int wait_event(con_event* ev, int timeout_ms) {
    read_env();
    out_flush();
    long deadline = timeout_ms > 0 ? now_ms() + timeout_ms : 0;
    for (;;) {
        if (take_event(0, ev)) return 1;
        if (term.winch_seen) present_cells();  // resized, or continued after Ctrl-Z
        int wait = timeout_ms;
        if (timeout_ms > 0) {
            long left = deadline - now_ms();
            wait = left > 0 ? (int)left : 0;
        }
        // Bytes left over are the start of a sequence. They are read as what
        // they stand for (a lone Esc...) only once no more bytes came for the
        // Esc pause; a poll that comes sooner leaves them for the next call,
        // so a sequence split across reads is not taken for Esc.
        if (term.tail_until && term.in_len == 0 && now_ms() >= term.tail_until) term.tail_until = 0;
        int partial = term.in_len > 0;
        if (partial) {
            long left = pending_deadline() - now_ms();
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
                if (term.winch_seen) present_cells();
                continue;
            }
            return 0;
        }
        if (r == 0) {
            if (timeout_ms >= 0 && (timeout_ms == 0 || now_ms() >= deadline)) return 0;
            continue;
        }
        ssize_t got = read_input();
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            got = 0;
        }
        if (got == 0) {
            // End of input: nothing more will ever be typed, so waiting would
            // hang for ever. Answer Esc a few times to unwind, then leave.
            if (++term.eof_reads > EOF_LIMIT) {
                close_terminal();
                std::fputs("Input closed\n", stderr);
                std::exit(1);
            }
            ev->type = EV_KEY;
            ev->key = 27;
            return 1;
        }
        term.last_read_ms = now_ms();
        // A full buffer holding no complete key: decode it as it stands so
        // the next read has room.
        if (term.in_len == IN_BUF && take_event(1, ev)) return 1;
    }
}

struct real_terminal final : console {
    int open() override {
        if (term.opened) return 0;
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
    void close() override { close_terminal(); }
    void suspend() override {
        close_terminal();
        term.child_running = 1;
    }
    void resume() override {
        term.child_running = 0;
        if (term.opened || !term.tty) return;
        if (enter_raw() == 0) {
            term.opened = 1;
            term.front_valid = 0;
            term.shown_visible = -1;
            read_size();
        }
    }
    void reset() override {
        close_terminal();
        close_code_set();
        int handlers = term.handlers;  // installed once for the process
        std::memset(static_cast<void*>(&term), 0, sizeof term);
        term.handlers = handlers;
    }
    void grid_resized() override {
        term.front_valid = 0;
        read_size();
    }
    void cursor_moved() override {}
    void present() override { present_cells(); }
    void invalidate() override { term.front_valid = 0; }
    void resend(int first, int count) override {
        std::memset(term.resend + first, 1, (size_t)count);
        term.resend_any = 1;
    }
    void stream_mode(int on) override {
        if (term.stream_only && !on) term.front_valid = 0;
        term.stream_only = on;
    }
    int is_terminal() override { return term.opened; }
    int screen_size(int* rows, int* cols) override {
        winsize ws{};
        if (!term.opened || term.sink || ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || !ws.ws_row || !ws.ws_col)
            return 0;
        *rows = ws.ws_row;
        *cols = ws.ws_col;
        return 1;
    }
    void stream(const char* bytes, size_t n) override { stream_bytes(bytes, n); }
    void bell() override { out_bytes("\a", 1); }
    int wait(con_event* ev, int timeout_ms) override { return wait_event(ev, timeout_ms); }
    int mouse(int on) override {
        if (!term.opened) return 0;
        if (on != term.mouse_on) {
            out_str(on ? "\033[?1003h\033[?1006h" : "\033[?1003l\033[?1006l");
            out_flush();
            term.mouse_on = on;
            term.mouse_x = term.mouse_y = 0;
        }
        return 1;
    }
};

real_terminal the_terminal;  // no state of its own: that is term

}  // namespace

console& terminal_console() { return the_terminal; }

namespace {

// A terminal description under dir: dir/x/name or dir/78/name (the folder
// named by the first letter, or by its code in hex).
bool terminfo_in(const std::string& dir, const char* name, int* dirs_seen) {
    if (dir.empty()) return false;
    struct stat st{};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    ++*dirs_seen;
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", (unsigned char)name[0]);
    for (const std::string& sub : {std::string(1, name[0]), std::string(hex)})
        if (access((dir + "/" + sub + "/" + name).c_str(), R_OK) == 0) return true;
    return false;
}

bool terminfo_knows(const char* name, int* dirs_seen) {
    const char* ti = std::getenv("TERMINFO");
    if (ti && *ti && terminfo_in(ti, name, dirs_seen)) return true;
    const char* home = std::getenv("HOME");
    if (home && *home && terminfo_in(std::string(home) + "/.terminfo", name, dirs_seen)) return true;
    const char* system_dirs[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo"};
    const char* list = std::getenv("TERMINFO_DIRS");
    if (list && *list) {
        std::string l = list;
        size_t at = 0;
        for (;;) {
            size_t colon = l.find(':', at);
            std::string d = l.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
            if (d.empty()) {  // an empty entry stands for the system's folders
                for (const char* sd : system_dirs)
                    if (terminfo_in(sd, name, dirs_seen)) return true;
            } else if (terminfo_in(d, name, dirs_seen)) {
                return true;
            }
            if (colon == std::string::npos) break;
            at = colon + 1;
        }
    }
    for (const char* sd : system_dirs)
        if (terminfo_in(sd, name, dirs_seen)) return true;
    return false;
}

}  // namespace

const char* con_unusable(const char* program, const char* instead) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        if (instead) std::snprintf(term.why, sizeof term.why, "%s needs a terminal; in scripts use %s", program, instead);
        else std::snprintf(term.why, sizeof term.why, "%s needs a terminal", program);
        return term.why;
    }
    const char* t = std::getenv("TERM");
    if (!t || !*t) {
        std::snprintf(term.why, sizeof term.why,
                      "TERM is not set; %s needs a full-screen terminal (or a method in TVNDISP)", program);
        return term.why;
    }
    // The name as printable text, cut short: it is shown, never sent as it is.
    char name[21];
    size_t n = 0;
    for (const char* p = t; *p && n < sizeof name - 1; p++) name[n++] = (*p > ' ' && *p < 0x7F) ? *p : '?';
    name[n] = 0;
    if (std::strcmp(t, "dumb") == 0) {
        std::snprintf(term.why, sizeof term.why, "TERM=dumb cannot place the cursor; %s needs a full-screen terminal",
                      program);
        return term.why;
    }
    int dirs_seen = 0;
    bool plain = std::strchr(t, '/') == nullptr && std::strlen(t) < 256 && std::strcmp(t, ".") != 0 &&
                 std::strcmp(t, "..") != 0;
    if (plain && terminfo_knows(t, &dirs_seen)) return nullptr;
    if (plain && dirs_seen == 0) return nullptr;  // no terminfo here to ask
    std::snprintf(term.why, sizeof term.why,
                  "TERM=%s is unknown to terminfo; set it to your terminal's name",
                  name);
    return term.why;
}

void con_set_sink(void (*sink)(const char*, size_t)) {
    out_flush();
    term.sink = sink;
    term.front_valid = 0;
    term.shown_row = term.shown_col = term.shown_visible = -1;
    read_size();
}

void con_ignore_write_signals() {
    // A write past the file-size limit fails with EFBIG, and one into a pipe
    // whose reader has gone (a print command that ended) with EPIPE: both
    // take the program's write-error path instead of ending it.
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
}

