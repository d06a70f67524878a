// Screen layer through the virtual console: markup, colours, scrolling,
// clipping and display set-up.
#include "config/settings.h"
#include "platform/dos.h"
#include "platform/term.h"
#include "platform/vconsole.h"
#include "ui/screen.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string streamed;
void capture(const char* b, size_t n) { streamed.append(b, n); }

struct ScreenTest : ::testing::Test {
    void SetUp() override {
        settings_defaults(false);
        dos_setenv("TVNDISP", "");
        vcon_attach(25, 80);
        screen_reset();
        int16_t m = -1;
        display_setup(&m);
        scr_clear(1);
        streamed.clear();
        scr_stream_set(capture);
    }
    void TearDown() override {
        scr_stream_set(nullptr);
        vcon_detach();
    }
};

TEST_F(ScreenTest, MarkupSwitchesAttributesAndLines) {
    scr_goto(0, 1, 1);
    scr_puts("\fD\tuplicate", 1);
    EXPECT_EQ(vcon_row(1), "Duplicate");
    EXPECT_EQ(vcon_attr(0, 1), 0x0F);
    EXPECT_EQ(vcon_attr(1, 1), 0x07);
    // An unclosed highlight ends with the string.
    scr_puts(" \fbright", 1);
    scr_puts("x", 1);
    EXPECT_EQ(vcon_attr(11, 1), 0x0F);
    EXPECT_EQ(vcon_attr(16, 1), 0x07);
    // \v breaks only when not at column 0; \n always; 0x01 indents.
    cfg.num[N_WRAP_INDENT] = 3;
    scr_puts("\vA\nB\v\vC\x01" "D", 1);
    EXPECT_EQ(vcon_row(2), "A");
    EXPECT_EQ(vcon_row(3), "B");
    EXPECT_EQ(vcon_row(4), "C");
    EXPECT_EQ(vcon_row(5), "   D");
}

TEST_F(ScreenTest, FlagZeroGoesToTheOutputStream) {
    cfg.num[N_WRAP_INDENT] = 2;
    scr_puts("\fName\t:", 0);
    scr_putc('x', 0);
    scr_spaces(3, 0);
    scr_field(6, "abcdefgh", 0);
    scr_field(4, "ab", 0);
    scr_newline(0);
    scr_puts("line\x01wrapped\vnext", 0);
    scr_put_num(42, 5, 0);
    EXPECT_EQ(streamed, "Name:x   abcdefab  \nline\n  wrapped\nnext   42");
    EXPECT_EQ(vcon_screen(), std::string(25, '\n'));
}

TEST_F(ScreenTest, GotoClipsToTheGrid) {
    scr_goto(5, 40, 1);
    scr_where();
    EXPECT_EQ(scr.cur_row, 24);
    EXPECT_EQ(scr.cur_col, 5);
    scr_goto(90, 3, 1);
    scr_where();
    EXPECT_EQ(scr.cur_row, 3);
    EXPECT_EQ(scr.cur_col, 79);
}

TEST_F(ScreenTest, LongStringNearTheEndScrollsOneLineAndDropsTheRest) {
    scr_goto(0, 0, 1);
    scr_puts("top", 1);
    scr_goto(79, 24, 1);
    std::string longer(300, 'x');
    scr_puts(longer.c_str(), 1);
    EXPECT_EQ(vcon_row(0), "");  // "top" scrolled away: exactly one line
    EXPECT_EQ(vcon_row(23), std::string(79, ' ') + "x");
    EXPECT_EQ(vcon_row(24), std::string(80, 'x'));
    EXPECT_EQ(scr.cursor_pos, 25u * 80 * 2);
    EXPECT_EQ(scr.menu_intact, 0);
}

TEST_F(ScreenTest, ScrollingKeepsRowsAboveScrollTop) {
    for (int r = 0; r < 25; r++) {
        scr_goto(0, r, 1);
        scr_put_num(r, 0, 1);
    }
    scr.scroll_top = 3;
    scr.menu_intact = 1;
    scr_goto(0, 24, 1);
    scr_newline(1);
    EXPECT_EQ(vcon_row(2), "2");
    EXPECT_EQ(vcon_row(3), "4");
    EXPECT_EQ(vcon_row(23), "24");
    EXPECT_EQ(vcon_row(24), "");
    EXPECT_EQ(scr.menu_intact, 1);
    scr_where();
    EXPECT_EQ(scr.cur_row, 24);
}

// A table of many lines written in one call just below a menu: its first
// line must stay in the scroll region, not land on the row above it that
// the menu never clears, and only the lines past the bottom scroll.
TEST_F(ScreenTest, TextOfManyLinesBelowAMenuStaysInTheRegion) {
    for (int r = 0; r < 18; r++) {
        scr_goto(0, r, 1);
        scr_put_num(r, 0, 1);
    }
    scr.scroll_top = 18;
    scr.menu_intact = 1;
    std::string table;
    for (int i = 0; i < 10; i++)
        table += "line " + std::to_string(i) + std::string(64, '.') + (i < 9 ? "\n" : "");
    scr_goto(0, 18, 1);
    scr_puts(table.c_str(), 1);
    EXPECT_EQ(vcon_row(17), "17");
    EXPECT_EQ(vcon_row(18), "line 3" + std::string(64, '.'));  // three lines past the bottom
    EXPECT_EQ(vcon_row(24), "line 9" + std::string(64, '.'));
    EXPECT_EQ(scr.menu_intact, 1);
    // A long text on the region's only row never writes over the row above.
    scr.scroll_top = 24;
    scr_goto(0, 24, 1);
    scr_puts(std::string(200, 'x').c_str(), 1);
    EXPECT_EQ(vcon_row(23), "line 8" + std::string(64, '.'));
    EXPECT_EQ(vcon_row(24), std::string(80, 'x'));
}

TEST_F(ScreenTest, FieldsAndNumbers) {
    struct { int n; const char* s; const char* shown; } fields[] = {
        {5, "seven77", "seven"}, {5, nullptr, "     "}, {5, "ab", "ab   "}, {0, "ab", ""}, {-2, "ab", ""}};
    for (auto& f : fields) {
        scr_goto(0, 2, 1);
        scr_puts("##########", 1);
        scr_goto(0, 2, 1);
        scr_field(f.n, f.s, 1);
        EXPECT_EQ(vcon_row(2).substr(0, 10), std::string(f.shown) + std::string(10 - std::string(f.shown).size(), '#'));
    }
    scr_goto(0, 3, 1);
    EXPECT_EQ(scr_put_num(7, -4, 1), 1);
    scr_puts("|", 1);
    scr_put_num(7, 4, 1);
    scr_put_long(123456789L, 11, 1);
    EXPECT_EQ(vcon_row(3), "7   |   7  123456789");
    scr_goto(0, 4, 1);
    scr_field_hi(6, "hi");
    EXPECT_EQ(vcon_attr(1, 4), 0x0F);
    EXPECT_EQ(vcon_attr(2, 4), 0x07);
}

TEST_F(ScreenTest, ColourAttributesFromTheColourTable) {
    EXPECT_EQ(colour_attr(0), 0x07);
    EXPECT_EQ(colour_attr(1), 0x0F);
    EXPECT_EQ(colour_attr(2), 0x70);
    EXPECT_EQ(colour_attr(3), 0x50);
    // red on blue, bright and blinking: map {0,4,2,6,1,5,3,7}
    cfg.colour_table[0] = 3;
    cfg.colour_table[5] = 1;
    cfg.colour_table[10] = 4;
    EXPECT_EQ(colour_attr(0), 0x04 + 16 * 0x01 + 0x88);
    // Damaged values stay inside the tables.
    cfg.colour_table[0] = 900;
    cfg.colour_table[5] = 65535;
    colour_attr(0);
    settings_defaults(false);
    scr_apply_colours(0);
    scr_colour(COL_SELECTOR);
    scr_goto(0, 6, 1);
    scr_puts("bar", 1);
    EXPECT_EQ(vcon_attr(0, 6), 0x50);
    scr_colour(COL_NORMAL);
    scr_goto(0, 6, 1);
    scr_paint_bar(0);
    EXPECT_EQ(vcon_attr(0, 6), 0x50);
    scr_paint_normal(3);
    EXPECT_EQ(vcon_attr(2, 6), 0x07);
    scr_paint_shadow(2);
    EXPECT_EQ(vcon_attr(1, 6), 0x00);
    EXPECT_EQ(vcon_char(1, 6), 'a');
}

TEST_F(ScreenTest, DisplayVariableChoosesMethodAndColour) {
    struct { const char* value; int method; int colour; } cases[] = {
        {"M", METHOD_MDA, 0}, {"X", METHOD_DOS, 1}, {"c", METHOD_CGA, 1}, {"E", METHOD_EGA, 1},
        {"V", METHOD_VGA, 1}, {"m", METHOD_MDA, 1}, {"", METHOD_VGA, 1}};
    for (auto& c : cases) {
        for (int16_t before : {0, 1}) {  // whatever the flag was, the variable decides
            dos_setenv("TVNDISP", c.value);
            cfg.flag[F_USE_COLOUR] = before;
            int16_t m = -1;
            display_setup(&m);
            EXPECT_EQ(m, c.method) << c.value;
            EXPECT_EQ(scr.screen_method, c.method) << c.value;
            EXPECT_EQ(cfg.flag[F_USE_COLOUR], c.colour) << c.value << " from " << int(before);
            EXPECT_EQ(scr.video_segment, video_segments[c.method]);
        }
    }
    dos_setenv("TVNDISP", "");
    int16_t bad = 77;  // a damaged configuration value
    display_setup(&bad);
    EXPECT_EQ(scr.screen_method, METHOD_DOS);
}

// The defaults keep what the display set-up chose, not what the settings
// were changed to since; a display that detected nothing leaves the
// default colour, and one reset is no display at all.
TEST_F(ScreenTest, DefaultsKeepTheDisplaysChoicesOnly) {
    struct { const char* tvndisp; int16_t method; bool reset_first; int changed; int colour; int16_t choice; } cases[] = {
        {"M", -1, false, 1, 0, METHOD_MDA},        // detected monochrome, then switched on
        {"C", -1, false, 0, 1, METHOD_CGA},        // detected colour, then switched off
        {"", METHOD_VGA, true, 0, 1, METHOD_VGA},  // set up without detection
    };
    for (auto& c : cases) {
        if (c.reset_first) screen_reset();
        dos_setenv("TVNDISP", c.tvndisp);
        int16_t m = c.method;
        display_setup(&m);
        cfg.flag[F_USE_COLOUR] = int16_t(c.changed);
        cfg.screen_method_choice = METHOD_EGA;  // chosen in the menu, not set up yet
        settings_defaults(false);
        EXPECT_EQ(cfg.flag[F_USE_COLOUR], c.colour) << c.tvndisp;
        EXPECT_EQ(cfg.screen_method_choice, c.choice) << c.tvndisp;
        EXPECT_EQ(cfg.num[N_SCREEN_METHOD], c.choice) << c.tvndisp;
    }
    screen_reset();
    cfg.flag[F_USE_COLOUR] = 0;
    settings_defaults(false);
    EXPECT_EQ(cfg.flag[F_USE_COLOUR], 1);
    dos_setenv("TVNDISP", "");
}

TEST_F(ScreenTest, StreamMethodWritesAnsiStrings) {
    int16_t m = METHOD_DOS;
    display_setup(&m);
    vcon_stream_clear();
    scr_clear(1);
    scr_goto(4, 2, 1);
    scr_puts("\fA\tb", 1);
    scr_clear_eol(1);
    scr_colour(COL_STATUS);
    EXPECT_EQ(vcon_stream_text(),
              "\033[H\033[2J\033[3;5H\033[0;1;1;37;40;50mA\033[0;0;0;37;40;50mb\033[K\033[0;0;0;30;47;50m");
    scr_where();
    EXPECT_EQ(scr.cur_col, 6);
    EXPECT_EQ(vcon_screen(), std::string(25, '\n'));  // cells untouched
}

TEST_F(ScreenTest, StreamMethodNeverSendsControlBytesOfText) {
    int16_t m = METHOD_DOS;
    display_setup(&m);
    vcon_stream_clear();
    // A name holding ESC [ 2 J and BEL: shown as code page glyphs.
    scr_puts("a\033[2J\007b", 1);
    scr_putc(0x1B, 1);
    scr_field(3, "\033x", 1);
    EXPECT_EQ(vcon_stream_text(), "a\xe2\x86\x90[2J\xe2\x80\xa2" "b\xe2\x86\x90\xe2\x86\x90x ");
}

std::string presented;
void present_sink(const char* b, size_t n) { presented.append(b, n); }

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// "Use DOS calls for prompts": a prompt reaches the terminal each time it is
// written, even over the same text (a screen reader hears it again); without
// the setting only changed cells go out. The cells hold the prompt either way.
TEST_F(ScreenTest, PromptsForScreenReadersReachTheTerminalEveryTime) {
    for (int on : {1, 0}) {
        cfg.flag[F_DOS_PROMPTS] = (int16_t)on;
        scr_clear(1);
        vcon_detach();  // presents go to the sink as to a terminal
        con_set_sink(present_sink);
        scr_present();
        presented.clear();
        for (int i = 0; i < 2; i++) {
            scr_goto(2, 24, 1);
            prompt_puts("Name? \fX\t");
            prompt_putc('!');
            if (!on) scr_present();
        }
        con_set_sink(nullptr);
        vcon_attach(25, 80);
        EXPECT_EQ(count_of(presented, "Name?"), on ? 2u : 1u) << on;
        EXPECT_EQ(count_of(presented, "!"), on ? 2u : 1u) << on;
    }
    // Prompt text that scrolls the screen is sent where it ends up.
    cfg.flag[F_DOS_PROMPTS] = 1;
    scr_clear(1);
    vcon_detach();
    con_set_sink(present_sink);
    scr_goto(75, 24, 1);
    scr_puts("abcd", 1);
    scr_present();
    presented.clear();
    prompt_puts("wxyz");
    con_set_sink(nullptr);
    vcon_attach(25, 80);
    EXPECT_EQ(count_of(presented, "abcd"), 1u);  // the scroll moved it up a row
    EXPECT_EQ(count_of(presented, "w"), 1u);
    EXPECT_NE(presented.find("xyz"), std::string::npos);
}

TEST_F(ScreenTest, ClearResetsMessageBookkeeping) {
    scr.msg_line = 5;
    scr.menu_bottom = 7;
    scr.screen_dirty = scr.menu_intact = 1;
    scr.scroll_top = 4;
    scr_puts("text", 1);
    scr_clear(1);
    EXPECT_EQ(vcon_row(0), "");
    EXPECT_EQ(scr.msg_line + scr.menu_bottom + scr.screen_dirty + scr.menu_intact + scr.scroll_top, 0);
    EXPECT_EQ(scr.cursor_pos, 0u);
}

TEST_F(ScreenTest, MessageLinePlacement) {
    scr.msg_line = 4;
    scr_goto(3, 2, 1);
    msg_line_start();
    scr_where();
    EXPECT_EQ(scr.cur_row, 4);
    EXPECT_EQ(scr.cur_col, 0);
    scr_goto(3, 9, 1);
    msg_line_start();
    EXPECT_EQ(scr.msg_line, 10);
}

TEST_F(ScreenTest, WideScreenCursorDoesNotWrap) {
    cfg.screen_height = 200;
    cfg.screen_width = 250;
    int16_t m = METHOD_VGA;
    display_setup(&m);
    scr_goto(249, 198, 1);
    scr_putc('z', 1);
    EXPECT_EQ(vcon_char(249, 198), 'z');
    EXPECT_GT(scr.cursor_pos, 65535u);
}

}  // namespace

// A size from the settings is used only as far as the terminal reaches;
// the setting itself keeps its value for the configuration file.
TEST(ScreenSize, SettingIsCutToTheTerminal) {
    struct size_case {
        int height, width;        // the settings
        int term_rows, term_cols; // the terminal (0: a grid of any size)
        int rows, cols;           // in use
    } cases[] = {
        {25, 80, 24, 80, 24, 80},
        {1000, 1000, 30, 100, 30, 100},
        {65360, 65360, 25, 80, 25, 80},
        {50, 132, 60, 200, 50, 132},   // fits: as set
        {1000, 65360, 0, 0, 255, 255},  // no terminal size: the grid limit
        {0, 0, 24, 80, 24, 80},         // 0 is the default 25 x 80
        {1000, 1000, 3, 20, 5, 40},     // never below the smallest layout
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " x " << c.width << " on " << c.term_rows
                                        << " x " << c.term_cols);
        settings_defaults(false);
        dos_setenv("TVNDISP", "");
        vcon_attach(25, 80);
        vcon.term_rows = c.term_rows;
        vcon.term_cols = c.term_cols;
        scr = screen_state{};
        cfg.screen_height = uint16_t(c.height);
        cfg.screen_width = uint16_t(c.width);
        int16_t m = METHOD_VGA;
        display_setup(&m);
        EXPECT_EQ(scr.rows, c.rows);
        EXPECT_EQ(scr.columns, c.cols);
        EXPECT_EQ(scr.centre, c.cols / 2);
        EXPECT_EQ(con_rows(), c.rows);
        EXPECT_EQ(con_cols(), c.cols);
        EXPECT_EQ(cfg.screen_height, c.height);
        EXPECT_EQ(cfg.num[N_SCREEN_ROWS], c.height);
        EXPECT_EQ(cfg.num[N_SCREEN_COLS], c.width);
        // The last column in use takes text (the last row would scroll).
        scr_goto(c.cols - 1, c.rows - 2, 1);
        scr_putc('z', 1);
        EXPECT_EQ(vcon_char(c.cols - 1, c.rows - 2), 'z');
        vcon_detach();
    }
}
