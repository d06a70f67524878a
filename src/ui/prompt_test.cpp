// Line editor and prompts through the virtual console, with their exact texts.
#include "config/settings.h"
#include "platform/dos.h"
#include "platform/vconsole.h"
#include "ui/console_fixture.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The tests script the keyboard first, run one prompt, then compare returned keys, buffers, screen
// rows and bell counts. They share globals such as insert_mode, cfg, scr and vcon, so a step
// inside a test often depends on what the step before it left there.
struct PromptTest : console_fixture {};

// One scripted edit: n is the text capacity and w the window width, while ended is the key
// edit_line must return and bells how often the alarm may sound.
struct edit_case {
    const char* name;
    const char* start;
    int n, w;
    uint16_t options;
    int insert;
    std::initializer_list<uint16_t> keys;
    const char* result;
    uint16_t ended;
    int bells;
};

// Results show where the cursor stood. In "ctrl left twice" the first X replaces the blank at
// index 3, so Ctrl+Left from the end stops on the blank, not on d. In "wide pgdn" X lands at index
// 5, half the 10-cell window. In "macro at end" two of six characters are taken, so four letters
// of the macro fit.
const edit_case edits[] = {
    {"overtype", "abcdef", 10, 10, 0, 0, {'X', 'Y', K_ENTER}, "XYcdef", K_ENTER, 0},
    {"insert", "abcdef", 10, 10, 0, 1, {'X', K_ENTER}, "Xabcdef", K_ENTER, 0},
    {"insert full pushes last out", "abcde", 5, 5, 0, 1, {'X', K_ENTER}, "Xabcd", K_ENTER, 0},
    {"type past capacity", "abcde", 5, 5, ED_AT_END, 0, {'X', K_ENTER}, "abcde", K_ENTER, 1},
    {"cursor keys", "abc", 10, 10, 0, 0, {K_END, 'd', K_HOME, K_RIGHT, K_DEL, K_LEFT, 'Z', K_ENTER}, "Zcd", K_ENTER, 0},
    {"backspace", "abc", 10, 10, ED_AT_END, 0, {K_BACKSPACE, K_BACKSPACE, K_ENTER}, "a", K_ENTER, 0},
    {"ctrl end cuts", "abcdef", 10, 10, 0, 0, {K_RIGHT, K_RIGHT, K_CTRL_END, K_ENTER}, "ab", K_ENTER, 0},
    {"ctrl left twice", "abc def", 10, 10, ED_AT_END, 0, {K_CTRL_LEFT, 'X', K_CTRL_LEFT, K_CTRL_LEFT, 'Y', K_ENTER}, "YbcXdef", K_ENTER, 0},
    {"ctrl right", "abc def", 10, 10, 0, 0, {K_CTRL_RIGHT, 'X', K_ENTER}, "abc Xef", K_ENTER, 0},
    {"esc", "abc", 10, 10, 0, 0, {'x', K_ESC}, "xbc", K_ESC, 0},
    {"macro at end", "ab", 6, 6, ED_MACROS | ED_UPPER, 0, {alt_key('M'), K_ENTER}, "abMACR", K_ENTER, 0},
    {"upper", "", 6, 6, ED_UPPER, 0, {'a', 'b', K_ENTER}, "AB", K_ENTER, 0},
    {"unhandled ends", "", 6, 6, 0, 0, {K_F1}, "", K_F1, 0},
    {"unhandled alarms", "", 6, 6, ED_ALARM, 0, {K_F1, 1, K_ENTER}, "", K_ENTER, 2},
    {"extended ends before macro", "", 6, 6, ED_MACROS | ED_EXT_ENDS, 0, {alt_key('M')}, "", alt_key('M'), 0},
    {"multi edges return", "ab", 6, 6, ED_MULTI, 0, {K_LEFT}, "ab", K_LEFT, 0},
    {"multi end", "ab", 6, 6, ED_MULTI | ED_AT_END, 0, {K_RIGHT}, "ab", K_RIGHT, 0},
    {"up without multi does nothing", "ab", 6, 6, 0, 0, {K_UP, K_ENTER}, "ab", K_ENTER, 0},
    {"tab ends", "ab", 6, 6, ED_TAB_ENDS, 0, {K_TAB}, "ab", K_TAB, 0},
    {"ctrl r", "ab", 6, 6, 0, 0, {K_CTRL_R}, "ab", K_CTRL_R, 0},
    // A window under 5 cells: PgUp/PgDn stay inside the text.
    {"narrow pgup", "12", 3, 3, 0, 0, {K_PGUP, 'x', K_ENTER}, "12x", K_ENTER, 0},
    {"narrow pgdn", "12", 3, 3, ED_AT_END, 0, {K_PGDN, K_BACKSPACE, K_ENTER}, "12", K_ENTER, 0},
    {"wide pgdn", "abcdefghijklmnop", 20, 10, 0, 0, {K_PGDN, 'X', K_ENTER}, "abcdeXghijklmnop", K_ENTER, 0},
};

TEST_F(PromptTest, EditLineKeys) {
    // Macros are indexed from A = 0, which makes M number 12; the "macro at end" row relies on
    // this text.
    std::strcpy(cfg.macro[12], "macro text");  // M
    for (const edit_case& c : edits) {
        char buf[64];
        std::strcpy(buf, c.start);
        // The mode outlives an edit, so each row sets it instead of inheriting the one before.
        insert_mode = (uint16_t)c.insert;
        vcon.bells = 0;
        vcon_keys(c.keys);
        uint16_t k = edit_line(c.n, c.w, 2, 5, buf, c.options);
        EXPECT_STREQ(buf, c.result) << c.name;
        EXPECT_EQ(k, c.ended) << c.name;
        EXPECT_EQ(vcon.bells, c.bells) << c.name;
        EXPECT_EQ(entry_aborted, c.ended == K_ESC) << c.name;
        // An empty queue shows that the edit ended on the row's last key: had K_UP ended the edit
        // in "up without multi does nothing", K_ENTER would still be waiting.
        EXPECT_EQ(vcon_pending(), 0) << c.name;
    }
}

TEST_F(PromptTest, WindowScrollsByAThird) {
    char buf[61];
    // Zeroing all 61 bytes also supplies the terminator after the 20 letters.
    std::memset(buf, 0, sizeof buf);
    for (int i = 0; i < 20; i++) buf[i] = (char)('a' + i);
    vcon_keys({K_END, K_ENTER});
    // A start of 9 would put the cursor at cell 11, outside the 10 cells; 12 puts it at cell 8 and
    // leaves letters 12 to 19 showing.
    edit_line(60, 10, 0, 3, buf, 0);
    // d = 20: window start moves in steps of 3 until the cursor fits: 12.
    EXPECT_EQ(vcon_row(3), "mnopqrst");
    // ED_AT_END begins with the cursor at offset 20, so Home has to bring the window back to the
    // first letter.
    vcon_keys({K_HOME, K_ENTER});
    edit_line(60, 10, 0, 3, buf, ED_AT_END);
    EXPECT_EQ(vcon_row(3), "abcdefghij");
}

TEST_F(PromptTest, PlaceholderStaysUntilFirstKey) {
    // The shown 123 exists on the screen alone; buf stays empty, as the placeholder option
    // expects.
    scr_goto(0, 4, 1);
    scr_puts("123", 1);
    char buf[8] = "";
    vcon_keys({K_LEFT});
    vcon_keys({K_ESC});
    edit_line(5, 5, 0, 4, buf, ED_PLACEHOLDER);
    EXPECT_EQ(vcon_row(4), "123");
    // Without the blanking, typing 9 over the shown text would leave 923.
    vcon_keys({'9', K_ENTER});
    edit_line(5, 5, 0, 4, buf, ED_PLACEHOLDER);
    EXPECT_EQ(vcon_row(4), "9");
}

TEST_F(PromptTest, InsertStateIndicator) {
    char buf[8] = "";
    vcon_keys({K_INS, K_ENTER});
    edit_line(5, 5, 0, 4, buf, 0);
    EXPECT_EQ(insert_mode, 1);
    // Both texts are 11 characters wide from column 67, so ON and OFF cover each other completely.
    EXPECT_EQ(vcon_row(24), std::string(67, ' ') + " INSERT  ON");
    EXPECT_EQ(vcon_attr(70, 24), 0x70);
    // Insert mode is still on from the first edit, so this second Ins turns it off.
    vcon_keys({K_INS, K_ENTER});
    edit_line(5, 5, 0, 4, buf, 0);
    EXPECT_EQ(vcon_row(24), std::string(67, ' ') + " INSERT OFF");
}

TEST_F(PromptTest, GetnameResults) {
    scr_goto(0, 2, 1);
    // Ctrl+End removes the whole default because the cursor starts before it; from the end the
    // result would be OLDNEW.
    vcon_keys({K_CTRL_END, 'n', 'e', 'w', K_ENTER});
    char* s = getname(8, 1, "old");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "NEW");
    std::free(s);
    vcon_keys({K_ENTER});
    // The default has 22 characters and is cut to the 20 that fit.
    s = getname(20, 0, "a default that is long");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "a default that is lo");
    std::free(s);
    // Empty input and Esc both give null; entry_aborted is what tells them apart.
    vcon_keys({K_CTRL_END, K_ENTER});
    EXPECT_EQ(getname(8, 0, "x"), nullptr);
    EXPECT_EQ(entry_aborted, 0);
    scr_goto(0, 10, 1);
    vcon_keys({'x', K_ESC});
    EXPECT_EQ(getname(8, 0, ""), nullptr);
    EXPECT_EQ(entry_aborted, 1);
    EXPECT_EQ(vcon_row(10), "x*** Command aborted ***");
    // Close to the right edge the notice starts a new line.
    scr_goto(70, 12, 1);
    // The notice is 23 characters long and would run from column 70 past column 80.
    vcon_keys({K_ESC});
    getname(4, 0, "");
    EXPECT_EQ(vcon_row(13), "*** Command aborted ***");
}

TEST_F(PromptTest, GetnumKeepsOldValueUnlessANumber) {
    // The Esc row follows the bad number on purpose of order: it expects error 0, so getnum must
    // clear number_error left by the earlier call.
    struct { std::initializer_list<uint16_t> keys; long result; int error; int bells; } cases[] = {
        {{K_ENTER}, 77, 0, 0},
        {{'1', '2', K_ENTER}, 12, 0, 0},
        {{'-', '5', K_ENTER}, -5, 0, 0},
        {{'1', 'x', K_ENTER}, 77, 1, 1},
        {{'4', K_ESC}, 77, 0, 0},
    };
    for (auto& c : cases) {
        vcon.bells = 0;
        vcon_keys(c.keys);
        EXPECT_EQ(getnum(77, 4), c.result);
        EXPECT_EQ(number_error, c.error);
        EXPECT_EQ(vcon.bells, c.bells);
    }
}

TEST_F(PromptTest, AskYnAndAnswerKeys) {
    // A default of -1 means Enter is no answer and the question is repeated; repeats is 1 when the
    // reminder text must appear.
    struct { int def; std::initializer_list<uint16_t> keys; int result; int repeats; } cases[] = {
        {0, {K_ENTER}, 0, 0}, {1, {K_ENTER}, 1, 0}, {-1, {K_ENTER, 'y'}, 1, 1},
        {-1, {K_ESC, K_UP, 'n'}, 0, 1}, {0, {'x', 'Y'}, 1, 1}};
    for (auto& c : cases) {
        // Clearing first keeps a reminder from an earlier case from being found again.
        scr_clear(1);
        vcon_keys(c.keys);
        EXPECT_EQ(ask_yn(c.def), c.result);
        int found = vcon_find("Y or N answer required: ");
        EXPECT_EQ(found != -1, c.repeats == 1);
    }
    scr_clear(1);
    // A control key is echoed in caret form, while the returned value stays the raw code 1.
    vcon_keys({1});
    EXPECT_EQ(get_answer_key(0xFF), 1);
    EXPECT_EQ(vcon_row(0), "^A");
    vcon_keys({K_ENTER});
    EXPECT_EQ(get_answer_key(0xFF), K_ENTER);
    // Letters come back upper-cased, so callers can compare with capitals.
    vcon_keys({'q'});
    EXPECT_EQ(get_answer_key('N'), 'Q');
}

TEST_F(PromptTest, MessageFlags) {
    scr_goto(0, 3, 1);
    vcon.bells = 0;
    vcon_keys({'k'});
    EXPECT_EQ(message("Disk full", 0), 'k');
    EXPECT_EQ(vcon.bells, 1);
    EXPECT_EQ(vcon_row(3), "Disk full - hit any key");
    EXPECT_EQ(vcon_attr(0, 3), 0x0F);
    EXPECT_EQ(scr.screen_dirty, 1);
    // cur_row is a copy that scr_where derives from cursor_pos, so it must be refreshed before it
    // is read.
    scr_where();
    EXPECT_EQ(scr.cur_row, 4);
    // 4: no wait; 2: no alarm; 8: where the cursor is.
    scr_goto(10, 6, 1);
    message("here", 2 | 4 | 8);
    // The count is still the one from the first message, since bells is not reset in between.
    EXPECT_EQ(vcon.bells, 1);
    EXPECT_EQ(vcon_row(6), "          here");
    EXPECT_EQ(vcon_pending(), 0);
    // 1: last row, the key comes back, the cursor stays on the line.
    vcon_keys({K_CTRL_C});
    // Ctrl+C is returned like another key and also sets user_break.
    EXPECT_EQ(message("Last", 1 | 2), K_CTRL_C);
    EXPECT_EQ(vcon_row(24), "Last - hit any key");
    EXPECT_EQ(user_break, 1);
    // Text already on the last row scrolls up out of the way.
    scr_goto(0, 24, 1);
    // The row still holds the 18 characters of the previous message; writing 12 over them would
    // leave "ny key" at the end.
    scr_clear_eol(1);
    scr_puts("listing line", 1);
    message("Note", 1 | 2 | 4);
    EXPECT_EQ(vcon_row(23), "listing line");
    EXPECT_EQ(vcon_row(24), "Note");
    // With this setting on, a message without MSG_NO_ALARM stays silent too, so the count remains
    // 1.
    cfg.flag[F_ALARM_OFF] = 1;
    message("quiet", 4);
    EXPECT_EQ(vcon.bells, 1);
    // The arrow key does not end the wait; z does.
    vcon_keys({K_UP, 'z'});
    EXPECT_EQ(wait_menu_key(), 'z');
    EXPECT_EQ(vcon_row(24), "Hit any key to return to menu...");
}

TEST_F(PromptTest, NameHasBlank) {
    // A writable array is needed because trailing blanks are cut off in place.
    char ok[] = "FILE.TXT   ";
    EXPECT_EQ(name_has_blank(ok), 0);
    EXPECT_STREQ(ok, "FILE.TXT");
    char bad[] = "MY FILE.TXT";
    // The blank inside the name leads to a message that waits for a key, so one is queued.
    vcon_keys({' '});
    vcon.bells = 0;
    EXPECT_EQ(name_has_blank(bad), 1);
    EXPECT_EQ(vcon.bells, 0);
    int r = vcon_find("You don't really want a blank in the middle");
    ASSERT_NE(r, -1);
    EXPECT_EQ(vcon_row(r + 1), "of the file name do you? - hit any key");
}

TEST_F(PromptTest, MergeFileName) {
    // Missing parts come from base first, then from def. In the third row the drive A: and FILE
    // come from base, the directory and .DIR from def. The fourth shows the name cut to 8
    // characters and the extension to 3.
    struct { const char* name; const char* base; const char* def; const char* result; } cases[] = {
        {".DIR", "C:\\TVN\\TALVOREN.CNF", "TALVOREN.DIR", "C:\\TVN\\TALVOREN.DIR"},
        {"NEW", "C:\\TVN\\TALVOREN.CNF", "X.DIR", "C:\\TVN\\NEW.CNF"},
        {nullptr, "A:FILE", "C:\\D\\X.DIR", "A:\\D\\FILE.DIR"},
        {"LONGBASENAME.EXTRA", nullptr, "", "LONGBASE.EXT"},
        {"a/b/c.txt", "", "", "a/b/c.txt"},
        {"", "", "TALVOREN.DIR", "TALVOREN.DIR"},
    };
    for (auto& c : cases) {
        // The two flags of 1 pass ownership to merge_file_name, so the inputs are heap copies and
        // the test frees just the result.
        char* name = c.name ? strdup(c.name) : nullptr;
        char* base = c.base ? strdup(c.base) : nullptr;
        char* out = merge_file_name(name, base, c.def, 1, 1);
        ASSERT_NE(out, nullptr) << c.result;
        EXPECT_STREQ(out, c.result);
        std::free(out);
    }
    // Longer than 60 characters: refused, not cut.
    std::string dir = "C:\\";
    // Six directories of 9 characters after the 3 of the root make 57; FILE.DIR brings the path to
    // 65, over the limit of 60.
    for (int i = 0; i < 6; i++) dir += "ABCDEFGH\\";
    vcon_keys({' '});
    char* out = merge_file_name(nullptr, nullptr, (dir + "FILE.DIR").c_str(), 0, 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_NE(vcon_find("File name too long"), -1);
}

}  // namespace
