// What a present sends to the terminal: only the changed cells, colours as
// SGR, code page 437 as UTF-8.
#include "platform/term.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string sent;
void sink(const char* b, size_t n) { sent.append(b, n); }

struct TermTest : ::testing::Test {
    void SetUp() override {
        unsetenv("NO_COLOR");
        con_reset();
        con_resize(25, 80, 0x0720);
        con_set_sink(sink);
        con_present();
        sent.clear();
    }
    void TearDown() override {
        con_set_sink(nullptr);
        unsetenv("NO_COLOR");
        con_reset();
    }
};

TEST_F(TermTest, PresentsOnlyChanges) {
    con_present();
    EXPECT_EQ(sent, "");
    con_cells()[2 * 80 + 3] = 0x1FC9;  // bright white on blue, double corner
    con_present();
    EXPECT_EQ(sent, "\033[3;4H\033[0;97;44m\xe2\x95\x94\033[0m\033[1;1H");
    sent.clear();
    con_present();
    EXPECT_EQ(sent, "");
    con_invalidate();
    con_present();
    EXPECT_GT(sent.size(), 2000u);
    EXPECT_EQ(sent.rfind("\033[0m\033[H\033[2J", 0), 0u);
}

TEST_F(TermTest, AttributesToColours) {
    struct { uint16_t attr; const char* sgr; } cases[] = {
        {0x07, "\033[0;37;40m"}, {0x70, "\033[0;30;47m"}, {0x4E, "\033[0;93;41m"}, {0x81, "\033[0;34;40;5m"}};
    for (auto& c : cases) {
        sent.clear();
        con_cells()[0] = (uint16_t)(c.attr << 8 | 'A');
        con_present();
        EXPECT_NE(sent.find(std::string(c.sgr) + "A"), std::string::npos) << std::hex << c.attr;
    }
}

// NO_COLOR set and not empty: no colour codes at all, the attributes as
// the monochrome ones on the terminal's own colours.
TEST_F(TermTest, NoColorSendsOnlyMonochromeAttributes) {
    struct { const char* no_color; uint16_t attr; const char* sgr; } cases[] = {
        {"1", 0x07, "\033[0m"},        {"1", 0x0F, "\033[0;1m"},   {"1", 0x70, "\033[0;7m"},
        {"1", 0x01, "\033[0;4m"},      {"1", 0x09, "\033[0;1;4m"}, {"1", 0x87, "\033[0;5m"},
        {"1", 0x5F, "\033[0;1m"},      {"1", 0x30, "\033[0;7m"},   {"1", 0x1E, "\033[0;1m"},
        {"yes", 0xF0, "\033[0;7;5m"},
        {"", 0x07, "\033[0;37;40m"},   // empty: colours as before
    };
    const std::regex colour("\033\\[[0-9;]*(;|\\[)(3[0-9]|4[0-9]|9[0-7]|10[0-7])(;|m)");
    for (auto& c : cases) {
        setenv("NO_COLOR", c.no_color, 1);
        con_reset();
        con_resize(25, 80, (uint16_t)(c.attr << 8 | ' '));
        con_set_sink(sink);
        sent.clear();
        con_cells()[0] = (uint16_t)(c.attr << 8 | 'A');
        con_present();
        EXPECT_NE(sent.find(std::string(c.sgr) + "A"), std::string::npos) << std::hex << c.attr << " " << sent.substr(0, 40);
        if (*c.no_color) {
            EXPECT_FALSE(std::regex_search(sent, colour)) << std::hex << c.attr;
        }
    }
}

// The plain stream method: the program's own SGR codes lose their colour
// parameters, also when a sequence is cut across writes.
TEST_F(TermTest, NoColorTakesColoursOutOfTheStream) {
    struct { const char* no_color; std::vector<std::string> parts; const char* sent; } cases[] = {
        {"1", {"\033[1;31;44mHi\033[0m!"}, "\033[1mHi\033[0m!"},
        {"1", {"\033[32mA\033[m"}, "A\033[0m"},
        {"1", {"\033[3", "4;5m", "B"}, "\033[5mB"},
        {"1", {"\033[38;5;200;1mC\033[48;2;1;2;3mD"}, "\033[1mCD"},
        {"1", {"\033[2J\033[=3h\033[10;1HE\033[?25l"}, "\033[2J\033[=3h\033[10;1HE\033[?25l"},
        {"1", {"\033[97;100mF", "\033"}, "F"},
        {"", {"\033[1;31;44mHi"}, "\033[1;31;44mHi"},
    };
    for (auto& c : cases) {
        setenv("NO_COLOR", c.no_color, 1);
        con_reset();
        con_resize(25, 80, 0x0720);
        con_set_sink(sink);
        con_stream_mode(1);
        sent.clear();
        for (const std::string& part : c.parts) con_stream(part.data(), part.size());
        con_present();
        EXPECT_EQ(sent, c.sent) << c.parts[0].substr(1);
    }
}

TEST_F(TermTest, CursorMovesWithoutRedrawingCells) {
    con_cursor(10, 20, 1);
    con_present();
    EXPECT_EQ(sent, "\033[11;21H\033[?25h");
    sent.clear();
    con_cursor(99, 999, 0);  // clipped to the grid
    con_present();
    EXPECT_EQ(sent, "\033[25;80H\033[?25l");
}

// An 8-bit locale (ISO-8859-1, made with localedef into a folder of the
// test's own): cells are sent in its code set, typed bytes read from it.
// UTF-8 stays the default.
struct Latin1Locale {
    std::string dir;
    bool made = false;
    Latin1Locale() {
        char tmpl[] = "/tmp/tvnlocXXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir = tmpl;
        std::string cmd = "localedef -i en_US -f ISO-8859-1 " + dir + "/en_US.ISO-8859-1 >/dev/null 2>&1";
        made = std::system(cmd.c_str()) == 0;
    }
    ~Latin1Locale() {
        std::string cmd = "rm -rf " + dir;
        if (!dir.empty() && std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
    }
    void use() {
        setenv("LOCPATH", dir.c_str(), 1);
        setenv("LC_ALL", "en_US.ISO-8859-1", 1);
    }
    static void leave() {
        unsetenv("LOCPATH");
        unsetenv("LC_ALL");
    }
};

TEST_F(TermTest, CellsInTheLocalesCodeSet) {
    Latin1Locale latin1;
    if (!latin1.made) GTEST_SKIP() << "localedef could not make an ISO-8859-1 locale";
    struct { uint8_t cp437; const char* sent; } cases[] = {
        {0x82, "\xe9"}, {0x9C, "\xa3"}, {'A', "A"}, {0xCD, "-"}, {0xBA, "|"}, {0xC9, "+"}, {0xDB, "#"}, {0x00, " "}};
    latin1.use();
    for (auto& c : cases) {
        con_reset();
        con_resize(25, 80, 0x0720);
        con_set_sink(sink);
        con_present();
        sent.clear();
        con_cells()[0] = (uint16_t)(0x0700 | c.cp437);
        con_present();
        EXPECT_NE(sent.find(std::string("\033[0;37;40m") + c.sent + "\033[0m"), std::string::npos) << std::hex << (int)c.cp437;
    }
    Latin1Locale::leave();
    con_reset();
    con_resize(25, 80, 0x0720);
    con_set_sink(sink);
    con_present();
    sent.clear();
    con_cells()[0] = 0x0782;
    con_present();
    EXPECT_NE(sent.find("\xc3\xa9"), std::string::npos);  // UTF-8 again
}

// Standard input and output on a pseudo-terminal while fn runs.
template <class F>
void on_a_pty(F fn) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    std::fflush(stdout);
    int in = dup(0), out = dup(1);
    dup2(slave, 0);
    dup2(slave, 1);
    fn();
    dup2(in, 0);
    dup2(out, 1);
    close(in);
    close(out);
    close(slave);
    close(master);
}

// TERM looked up as curses does: $TERMINFO, ~/.terminfo, the system's
// folders; by the first letter or its code in hex.
TEST(TermUsable, TermNamesAndTerminfoFolders) {
    char tmpl[] = "/tmp/tvntiXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    ASSERT_EQ(mkdir((dir + "/m").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/6e").c_str(), 0755), 0);
    for (const char* f : {"/m/myterm", "/6e/nextterm"}) {
        FILE* fp = std::fopen((dir + f).c_str(), "w");
        ASSERT_NE(fp, nullptr);
        std::fclose(fp);
    }
    std::string saved_term = getenv("TERM") ? getenv("TERM") : "";
    struct { const char* term; const char* terminfo; const char* starts; } cases[] = {
        {"myterm", dir.c_str(), nullptr},       {"nextterm", dir.c_str(), nullptr},
        {"myterm", nullptr, "TERM=myterm is unknown"}, {"otherterm", dir.c_str(), "TERM=otherterm is unknown"},
        {"../m/myterm", dir.c_str(), "TERM=../m/myterm is unknown"},
        {"dumb", nullptr, "TERM=dumb cannot"}, {"", nullptr, "TERM is not set"},
        {"x\033[31m", nullptr, "TERM=x?[31m is unknown"},  // shown, never sent as it is
    };
    std::vector<std::string> got;
    on_a_pty([&] {
        for (auto& c : cases) {
            setenv("TERM", c.term, 1);
            if (c.terminfo) setenv("TERMINFO", c.terminfo, 1);
            else unsetenv("TERMINFO");
            const char* why = con_unusable();
            got.push_back(why ? why : "");
        }
    });
    unsetenv("TERMINFO");
    setenv("TERM", saved_term.c_str(), 1);
    for (size_t i = 0; i < got.size(); i++) {
        if (!cases[i].starts) EXPECT_EQ(got[i], "") << cases[i].term;
        else EXPECT_EQ(got[i].rfind(cases[i].starts, 0), 0u) << cases[i].term << ": " << got[i];
        EXPECT_LT(got[i].size(), 80u) << cases[i].term;
    }
    if (!isatty(0) || !isatty(1)) {  // as under ctest
        const char* why = con_unusable();
        ASSERT_NE(why, nullptr);
        EXPECT_EQ(std::string(why).rfind("TALVOREN needs a terminal; in scripts use tvn", 0), 0u);
    }
    std::string cmd = "rm -rf " + dir;
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

// Keys read from a pipe standing in for the terminal: an escape sequence
// whose bytes arrive in two reads is one key, also while a long operation
// only polls; a lone Esc is Esc once the pause has passed.
struct TermInput : ::testing::Test {
    int saved_stdin = -1, wr = -1;
    void SetUp() override {
        setenv("ESCDELAY", "40", 1);
        con_reset();
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        saved_stdin = dup(0);
        dup2(fds[0], 0);
        close(fds[0]);
        wr = fds[1];
    }
    void TearDown() override {
        close(wr);
        dup2(saved_stdin, 0);
        close(saved_stdin);
        unsetenv("ESCDELAY");
        con_reset();
    }
    void send(const char* s) { ASSERT_EQ(write(wr, s, std::char_traits<char>::length(s)), (ssize_t)std::char_traits<char>::length(s)); }
};

TEST_F(TermInput, SplitSequenceWhilePollingIsNotEsc) {
    con_event ev{};
    send("\033");
    EXPECT_EQ(con_wait(&ev, 0), 0);  // undecided: the rest may follow
    usleep(10 * 1000);
    EXPECT_EQ(con_wait(&ev, 0), 0);
    send("[1;2P");
    ASSERT_EQ(con_wait(&ev, 0), 1);
    EXPECT_EQ(ev.type, EV_KEY);
    EXPECT_EQ(ev.key, 0x5400);
    // A lone Esc: still undecided at once, Esc after the pause.
    send("\033");
    EXPECT_EQ(con_wait(&ev, 0), 0);
    usleep(80 * 1000);
    ASSERT_EQ(con_wait(&ev, 0), 1);
    EXPECT_EQ(ev.key, 27);
    // A blocking read decides by itself after the pause.
    send("\033");
    ASSERT_EQ(con_wait(&ev, -1), 1);
    EXPECT_EQ(ev.key, 27);
    send("\033[A");
    ASSERT_EQ(con_wait(&ev, 0), 1);
    EXPECT_EQ(ev.key, 0x4800);
}

TEST_F(TermInput, TypedBytesInTheLocalesCodeSet) {
    Latin1Locale latin1;
    if (!latin1.made) GTEST_SKIP() << "localedef could not make an ISO-8859-1 locale";
    latin1.use();
    con_reset();
    con_event ev{};
    send("\xe9" "a\xa3\033[A");
    uint16_t want[] = {0x82, 'a', 0x9C, 0x4800};
    for (uint16_t k : want) {
        ASSERT_EQ(con_wait(&ev, 0), 1);
        EXPECT_EQ(ev.key, k);
    }
    send("\xa4");  // the currency sign: none in code page 437, dropped
    send("b");
    ASSERT_EQ(con_wait(&ev, 0), 1);
    EXPECT_EQ(ev.key, 'b');
    Latin1Locale::leave();
    con_reset();
    send("\xc3\xa9");
    ASSERT_EQ(con_wait(&ev, 0), 1);
    EXPECT_EQ(ev.key, 0x82);
}

// ESCDELAY sets the pause (as for curses programs); without it the pause
// is 100 ms.
TEST_F(TermInput, EscDelayFromTheEnvironment) {
    struct { const char* value; int before_ms, after_ms; } cases[] = {
        {nullptr, 60, 60}, {"200", 120, 130}, {"10", 0, 30}, {"junk", 60, 60}};
    for (auto& c : cases) {
        if (c.value) setenv("ESCDELAY", c.value, 1);
        else unsetenv("ESCDELAY");
        con_reset();
        con_event ev{};
        send("\033");
        EXPECT_EQ(con_wait(&ev, 0), 0) << (c.value ? c.value : "unset");  // read now, undecided
        usleep(c.before_ms * 1000);
        EXPECT_EQ(con_wait(&ev, 0), 0) << (c.value ? c.value : "unset");
        usleep(c.after_ms * 1000);
        ASSERT_EQ(con_wait(&ev, 0), 1) << (c.value ? c.value : "unset");
        EXPECT_EQ(ev.key, 27);
    }
}

// A sequence split in transit with a gap above the pause: the tail is
// never typed keys ("[A" would be '[' and then 'A', a menu letter).
TEST_F(TermInput, TailOfASplitSequenceIsNotTyped) {
    con_event ev{};
    // Esc alone, decided by the pause; the tail comes later and is dropped.
    send("\033");
    ASSERT_EQ(con_wait(&ev, -1), 1);
    EXPECT_EQ(ev.key, 27);
    usleep(20 * 1000);
    send("[A");
    EXPECT_EQ(con_wait(&ev, 0), 0);
    send("x");
    ASSERT_EQ(con_wait(&ev, 0), 1);
    EXPECT_EQ(ev.key, 'x');
    // A tail itself split: still dropped, the key after it is typed.
    send("\033");
    ASSERT_EQ(con_wait(&ev, -1), 1);
    send("[1;");
    EXPECT_EQ(con_wait(&ev, 0), 0);
    usleep(20 * 1000);
    send("5Dy");
    ASSERT_EQ(con_wait(&ev, 0), 1);
    EXPECT_EQ(ev.key, 'y');
    // Esc and '[' together, the final byte after a gap above the pause:
    // the whole sequence is one key.
    send("\033[");
    usleep(80 * 1000);
    EXPECT_EQ(con_wait(&ev, 0), 0);
    send("B");
    ASSERT_EQ(con_wait(&ev, 0), 1);
    EXPECT_EQ(ev.key, 0x5000);
    // An 'O' typed after Esc is a key; so is '[' once the further wait is over.
    send("\033");
    ASSERT_EQ(con_wait(&ev, -1), 1);
    send("O");
    ASSERT_EQ(con_wait(&ev, 0), 1);
    EXPECT_EQ(ev.key, 'O');
    send("\033");
    ASSERT_EQ(con_wait(&ev, -1), 1);
    usleep(400 * 1000);
    send("[");
    ASSERT_EQ(con_wait(&ev, 0), 1);
    EXPECT_EQ(ev.key, '[');
}

}  // namespace
