// Menus through the virtual console: drawing cell for cell as the tables
// say, cursor links and hot keys, and every field kind editing its setting.
#include "ui/menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/vconsole.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace {

struct call { int code, arg; };
std::vector<call> calls;
int command_result = 0;
int record(int code, int arg) {
    calls.push_back({code, arg});
    return command_result;
}

class Menus : public ::testing::Test {
protected:
    void SetUp() override {
        screen_reset();  // no display set up by an earlier test: its colour is not this one's
        settings_defaults(false);
        keys_reset();  // no keys typed ahead by an earlier test
        vcon_attach(25, 80);
        int16_t m = METHOD_VGA;
        display_setup(&m);
        calls.clear();
        command_result = 0;
        ui_hook.menu_command = record;
        saved.clear();
        for (menu_item* m : menu_all) saved.push_back(m[0].current);
    }
    void TearDown() override {
        ui_hook.menu_command = nullptr;
        for (int i = 0; i < MENU_COUNT; i++) menu_all[i][0].current = saved[i];
        vcon_detach();
        settings_defaults(false);
    }
    // Runs a menu on the keys given; Esc at the end leaves it.
    void run(menu_item* menu, std::initializer_list<uint16_t> keys, bool esc = true) {
        vcon_keys(keys);
        if (esc) vcon_key(K_ESC);
        menu_run(menu, 0);
    }
    int c0() const { return scr.centre; }
    std::vector<uint8_t> saved;
};

// Text of n cells from (col, row).
std::string cells(int col, int row, int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += char(vcon_char(col + i, row));
    return s;
}

TEST_F(Menus, TablesAreConsistent) {
    for (menu_item* m : menu_all) {
        int n = menu_length(m);
        SCOPED_TRACE(m[0].label);
        EXPECT_EQ(m[0].label_width, std::strlen(m[0].label));
        EXPECT_TRUE(m[n - 1].last);
        for (int i = 1; i < n; i++) {
            const menu_item& it = m[i];
            SCOPED_TRACE(it.label);
            EXPECT_LE(it.lit_offset + it.lit_length, it.label_width);
            if (it.kind == MI_HEADING) {
                EXPECT_EQ(it.right, 0);
                EXPECT_EQ(it.hot_key, 0);
                continue;
            }
            // The lit characters are the hot key (or its "^X" name).
            if (it.hot_key < 32) EXPECT_EQ(it.label[it.lit_offset + 1], it.hot_key + '@');
            else EXPECT_EQ(it.label[it.lit_offset], it.hot_key);
            for (int link : {it.up, it.down, it.left, it.right}) {
                EXPECT_GE(link, 1);
                EXPECT_LT(link, n);
                EXPECT_NE(m[link].right, 0) << "link to a heading";
            }
            for (int j = i + 1; j < n; j++) EXPECT_NE(it.hot_key, m[j].hot_key) << m[j].label;
            // Inside the box.
            EXPECT_GT(it.row, m[0].down);
            EXPECT_LT(it.row, m[0].right);
            EXPECT_GT(it.label_col, m[0].up);
            EXPECT_LE(it.label_col + it.label_width, m[0].left);
            // Toggles always show three cells.
            int vw = it.kind == MI_TOGGLE || it.kind == MI_TOGGLE_INV ? 3 : it.value_width;
            if (it.kind <= MI_CHOICE) {
                EXPECT_LT(it.value_col + vw - 1, m[0].left);
            }
        }
    }
}

TEST_F(Menus, MainMenuDrawsAsItsTableSays) {
    run(menu_main, {});
    int l = c0() - 36, r = c0() + 36;
    EXPECT_EQ(vcon_char(l, 0), 201);
    EXPECT_EQ(vcon_char(r, 0), 187);
    EXPECT_EQ(vcon_char(l + 1, 0), 205);
    EXPECT_EQ(vcon_char(r - 1, 16), 205);
    EXPECT_EQ(vcon_char(l, 16), 200);
    EXPECT_EQ(vcon_char(r, 16), 188);
    for (int row = 1; row < 16; row++) {
        EXPECT_EQ(vcon_char(l, row), 186) << row;
        EXPECT_EQ(vcon_char(r, row), 186) << row;
        EXPECT_EQ(vcon_attr(r + 1, row), 0) << row;  // shadow
        EXPECT_EQ(vcon_attr(r + 2, row), 0) << row;
    }
    EXPECT_NE(vcon_attr(r + 1, 0), 0);  // no shadow beside the top line
    EXPECT_EQ(vcon_attr(r + 1, 16), 0);
    EXPECT_NE(vcon_attr(l + 1, 17), 0);
    for (int c = l + 2; c < l + 2 + 73; c++) EXPECT_EQ(vcon_attr(c, 17), 0) << c;
    EXPECT_EQ(scr.menu_bottom, 18);
    EXPECT_EQ(scr.msg_line, 18);

    EXPECT_EQ(cells(c0() - 9, 1, 18), "Talvoren Main Menu");
    EXPECT_EQ(cells(c0() - 34, 3, 15), "Major functions");
    EXPECT_EQ(cells(c0() + 4, 21 - 9, 17), "Terminate/suspend");
    struct { int col, row; const char* label; int lit, len; } rows[] = {
        {-32, 4, "Add or label disks", 0, 1},
        {-32, 10, "ABout Talvoren", 1, 1},
        {-32, 15, "Change cOnfiguration info", 8, 1},
        {6, 4, "Add/modify Comments", 11, 1},
        {6, 9, "^R remove all disks", 0, 2},
        {6, 10, "Purge duplicate Volumes", 16, 1},
        {6, 15, "^Q quick quit", 0, 2},
    };
    for (auto& e : rows) {
        SCOPED_TRACE(e.label);
        int x = c0() + e.col, w = int(std::strlen(e.label));
        EXPECT_EQ(cells(x, e.row, w), e.label);
        for (int i = 0; i < w; i++) {
            bool lit = i >= e.lit && i < e.lit + e.len;
            EXPECT_EQ(vcon_attr(x + i, e.row), lit ? scr.highlight_attr : scr.normal_attr) << i;
        }
    }
    // The bar on the first current item, "^F quick find".
    for (int i = 0; i < 13; i++) EXPECT_EQ(vcon_attr(c0() - 32 + i, 5), scr.selector_attr);
    EXPECT_EQ(vcon_attr(c0() - 32 + 13, 5), scr.normal_attr);
}

TEST_F(Menus, IndexingMenuShowsItsFields) {
    cfg.drive[DRV_INDEX2] = 'B';
    std::strcpy(cfg.auto_category, "games");
    run(menu_indexing, {});
    // Full width: no side shadow, bottom shadow cut at columns - 2.
    EXPECT_EQ(vcon_char(0, 0), 201);
    EXPECT_EQ(vcon_char(79, 15), 188);
    EXPECT_EQ(vcon_attr(2, 16), 0);
    EXPECT_EQ(vcon_attr(79, 16), 0);
    EXPECT_EQ(cells(c0() - 11, 1, 22), "Talvoren Indexing Menu");
    EXPECT_EQ(cells(c0() - 15, 10, 2), "A ");
    EXPECT_EQ(cells(c0() - 15, 11, 2), "B ");
    EXPECT_EQ(cells(c0() - 15, 13, 6), "(none)");
    EXPECT_EQ(cells(c0() - 15, 14, 5), "games");
    EXPECT_EQ(cells(c0() + 34, 3, 3), " NO");
    EXPECT_EQ(cells(c0() + 34, 6, 3), "YES");
    EXPECT_EQ(cells(c0() - 1, 7, 33), "DummY entries include subdir tree");
    EXPECT_EQ(vcon_attr(c0() - 1 + 4, 7), scr.highlight_attr);
}

TEST_F(Menus, ConfigurationMenuShowsNumbersAndChoices) {
    cfg.num[N_PRINTER_PORT] = 2;
    run(menu_printer, {});
    EXPECT_EQ(vcon_char(c0() - 22, 0), 201);
    EXPECT_EQ(vcon_char(c0() + 22, 15), 188);
    EXPECT_EQ(vcon_attr(c0() + 23, 8), 0);
    EXPECT_EQ(cells(c0() - 13, 1, 26), "Printer configuration menu");
    EXPECT_EQ(cells(c0() - 20, 3, 34), "Paper Width excluding right margin");
    EXPECT_EQ(vcon_attr(c0() - 20 + 6, 3), scr.highlight_attr);
    EXPECT_EQ(cells(c0() + 18, 3, 3), " 80");
    EXPECT_EQ(cells(c0() + 18, 6, 3), "  3");
    EXPECT_EQ(cells(c0() + 18, 8, 3), "YES");
    EXPECT_EQ(cells(c0() + 17, 10, 4), "LPT2");
    EXPECT_EQ(scr.menu_bottom, 17);
}

TEST_F(Menus, NothingIsDrawnAroundTheBoxInMethodZero) {
    int16_t m = METHOD_DOS;
    display_setup(&m);
    run(menu_primary_config, {});
    EXPECT_EQ(scr.menu_bottom, 18);  // bottom + 1
    EXPECT_EQ(vcon_stream_text().find("\xC9"), std::string::npos);
}

TEST_F(Menus, LinksAndKeysMoveTheBar) {
    struct { int start; uint16_t key; int expect; } cases[] = {
        {3, K_DOWN, 4},   {3, K_UP, 2},     {2, K_UP, 2},     {3, K_RIGHT, 15},
        {15, K_LEFT, 3},  {14, K_UP, 14},   {20, K_DOWN, 22}, {20, K_RIGHT, 20},
        {12, K_DOWN, 12}, {24, K_DOWN, 24}, {3, K_HOME, 2},   {3, K_END, 24},
        {8, K_DOWN, 10},  {3, K_F5, 3},
    };
    for (auto& c : cases) {
        menu_main[0].current = uint8_t(c.start);
        run(menu_main, {c.key});
        EXPECT_EQ(menu_main[0].current, c.expect) << c.start << " " << c.key;
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(Menus, HotKeysReachTheDispatcher) {
    struct { uint16_t key; int code, arg; } cases[] = {
        {'w', 18, 0}, {6, 8, 1},   {'D', 22, 0}, {4, 13, 0},  {'b', 1, 0},  {'g', 10, 0},
        {7, 10, 1},   {'c', 2, 0}, {'i', 27, 0}, {'n', 21, 1}, {14, 21, 0}, {'r', 20, 0},
        {18, 19, 0},  {'v', 16, 0}, {'s', 6, 0}, {'q', 7, 0},  {17, 7, 1},
    };
    for (auto& c : cases) {
        calls.clear();
        run(menu_main, {c.key});
        ASSERT_EQ(calls.size(), 1u) << c.key;
        EXPECT_EQ(calls[0].code, c.code) << c.key;
        EXPECT_EQ(calls[0].arg, c.arg) << c.key;
    }
    // A command's hot key does not move the bar past the item.
    EXPECT_EQ(menu_main[0].current, 24);
    calls.clear();
    run(menu_main, {'x'});  // no such hot key on a command item: alarm only
    EXPECT_TRUE(calls.empty());
    EXPECT_GT(vcon.bells, 0);
    calls.clear();
    menu_main[0].current = 3;
    run(menu_main, {K_ENTER});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 8);
    EXPECT_EQ(menu_main[0].current, 4);  // Enter moves down
}

TEST_F(Menus, SubmenusOpenAndReturn) {
    // Into the indexing menu, its configuration submenu and back out.
    run(menu_main, {'a', 'o', K_ESC, K_ESC});
    EXPECT_EQ(menu_main[0].current, 2);
    EXPECT_TRUE(calls.size() == 1 && calls[0].code == 3 && calls[0].arg == 5);  // leaving applies limits
    calls.clear();
    // A return item's command that answers 1 keeps the menu open: the
    // first 'r' stays (the bar moves on to nothing else), the second leaves.
    static int answers;
    answers = 0;
    ui_hook.menu_command = [](int code, int arg) {
        calls.push_back({code, arg});
        return answers++ == 0 ? 1 : 0;
    };
    run(menu_primary_config, {'r', 'r'}, false);
    EXPECT_EQ(calls.size(), 2u);
    ui_hook.menu_command = record;
    // The video menu's return hands over the chosen method.
    calls.clear();
    cfg.screen_method_choice = 4;
    run(menu_video, {'s', 'r'}, false);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 5);
    EXPECT_EQ(calls[0].arg, 0);  // VGA -> back to DOS
    calls.clear();
    run(menu_format, {'r'}, false);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 29);
}

TEST_F(Menus, MenuReopensOnTheItemLastUsed) {
    run(menu_printer, {K_UP, K_UP});
    EXPECT_EQ(menu_printer[0].current, 8);  // Esc left from item 8
    menu_printer[0].current = 9;
    run(menu_printer, {K_UP, K_UP, 'r'}, false);
    EXPECT_EQ(menu_printer[0].current, 7);
}

TEST_F(Menus, TogglesFlipAndMove) {
    menu_misc[0].current = 2;
    run(menu_misc, {K_ENTER});  // flips and moves to the item below
    EXPECT_EQ(cfg.flag[F_IBM_FKEYS], 0);
    EXPECT_EQ(menu_misc[0].current, 3);
    run(menu_misc, {K_SPACE});  // Space on a toggle also moves
    EXPECT_EQ(cfg.flag[F_BIOS_KEYBOARD], 1);
    EXPECT_EQ(menu_misc[0].current, 4);
    run(menu_misc, {'a'});  // inverted toggle: stored 1 = alarm off
    EXPECT_EQ(cfg.flag[F_ALARM_OFF], 1);
    EXPECT_EQ(cells(c0() + 24, 9, 3), " NO");
    EXPECT_EQ(menu_misc[0].current, 7);
    // With manual cursor motion the bar stays.
    cfg.flag[F_MANUAL_CURSOR] = 1;
    menu_misc[0].current = 5;
    run(menu_misc, {K_ENTER, 'u'});
    EXPECT_EQ(cfg.flag[F_CREATE_BAK], 0);
    EXPECT_EQ(cfg.flag[F_USE_COLOUR], 0);
    EXPECT_EQ(menu_misc[0].current, 9);
    // A letter that is no hot key on a toggle only sounds the alarm.
    cfg.flag[F_ALARM_OFF] = 0;
    int bells = vcon.bells;
    run(menu_misc, {'z'});
    EXPECT_EQ(vcon.bells, bells + 1);
    EXPECT_EQ(cfg.flag[F_USE_COLOUR], 0);
}

TEST_F(Menus, NumberFields) {
    struct { menu_item* menu; uint16_t key; const char* typed; number_index n; uint16_t expect; } cases[] = {
        {menu_printer, 'w', "132\r", N_PAPER_WIDTH, 132},
        {menu_printer, 'w', "\r", N_PAPER_WIDTH, 80},       // empty keeps the value
        {menu_format, 'x', "30\r", N_MAX_WRAP, 20},
        {menu_format, 'x', "-1\r", N_MAX_WRAP, 20},         // unsigned comparison
        {menu_format, 'x', "7\r", N_MAX_WRAP, 7},
        {menu_size_limits, 'c', "5000\r", N_MAX_COMMENT, 1023},
        {menu_size_limits, 'f', "9999\r", N_MAX_FILES, 9999},
    };
    for (auto& c : cases) {
        settings_defaults(false);
        vcon_keys({c.key});
        vcon_type(c.typed);
        run(c.menu, {});
        EXPECT_EQ(cfg.num[c.n], c.expect) << c.typed;
    }
    // A malformed number: alarm, value and bar unchanged.
    settings_defaults(false);
    menu_printer[0].current = 10;
    int bells = vcon.bells;
    vcon_keys({'l'});
    vcon_type("12x\r");
    run(menu_printer, {});
    EXPECT_EQ(cfg.num[N_PAPER_LENGTH], 66);
    EXPECT_GE(vcon.bells, bells + 1);
    EXPECT_EQ(menu_printer[0].current, 2);  // the bar went to the field and stayed
    // A hot key on a number field moves down.
    vcon_keys({'t'});
    vcon_type("5\r");
    run(menu_printer, {'x'}, false);  // 'x' no hot key on "Bottom margin": typed into it
    EXPECT_EQ(cfg.num[N_TOP_MARGIN], 5);
}

TEST_F(Menus, TypedCharacterStartsEditingATextField) {
    menu_sorting[0].current = 1;
    vcon_type("z*.txt\r");
    run(menu_sorting, {});
    EXPECT_STREQ(cfg.selection_list, "z*.txt");
    EXPECT_EQ(menu_sorting[0].current, 2);
    EXPECT_EQ(cells(c0() - 9, 3, 6), "z*.txt");
    vcon_keys({'k'});
    vcon_type("NE\r");
    run(menu_sorting, {});
    EXPECT_STREQ(cfg.sort_keys, "NE");
    EXPECT_EQ(menu_sorting[0].current, 3);
}

TEST_F(Menus, ChoicesCycleAndDrivesTakeLetters) {
    run(menu_format, {'d', 'd', 'd'});
    EXPECT_EQ(cfg.num[N_DATE_STYLE], 3);
    EXPECT_EQ(cells(c0() + 21, 7, 9), "01-Jan-87");
    run(menu_format, {'d'});
    EXPECT_EQ(cfg.num[N_DATE_STYLE], 0);
    run(menu_archive, {'c', 'c'});
    EXPECT_EQ(cfg.ext_flag[X_ARC], 0);  // YES -> Only comments -> NO
    EXPECT_EQ(cells(c0() - 11, 3, 13), " NO          ");

    run(menu_indexing, {'f', 'c'});
    EXPECT_EQ(cfg.drive[DRV_INDEX1], 'C');
    EXPECT_EQ(cells(c0() - 15, 10, 1), "C");
    int bells = vcon.bells;
    run(menu_index_config, {'2', '7'});
    EXPECT_EQ(cfg.drive[DRV_INDEX2], 'A');
    EXPECT_GT(vcon.bells, bells);
}

TEST_F(Menus, ListFieldRunsTheListEditor) {
    run(menu_primary_config, {'e', K_F10});
    ASSERT_NE(cfg.exceptions, nullptr);
    EXPECT_STREQ(cfg.exceptions->name, "COMMAND");
    cfg.exceptions = spec_list_free(cfg.exceptions);
    run(menu_primary_config, {});
    EXPECT_EQ(cells(c0() - 16, 9, 32), "Configured Exception list (none)");
}

TEST_F(Menus, CommandClearsTheAreaBelowTheMenu) {
    ui_hook.menu_command = [](int, int) {
        scr_puts("some output", 1);
        return 0;
    };
    run(menu_main, {'d'});
    EXPECT_EQ(vcon_row(18), "some output");
    EXPECT_EQ(scr.screen_dirty, 1);
    ui_hook.menu_command = [](int, int) { return 0; };
    run(menu_main, {'d'});
    EXPECT_EQ(vcon_row(18), "");
}

TEST_F(Menus, UndefinedKindLeavesTheMenu) {
    menu_item bad[] = {menu_sorting[0], menu_sorting[1]};
    bad[1].kind = 99;
    bad[1].last = 1;
    bad[0].current = 1;
    vcon_keys({K_ENTER, ' '});
    menu_run(bad, 0);
    EXPECT_GE(vcon_find("Undefined case in menu_do"), 0);
}

TEST_F(Menus, ToggleAllRedrawsEveryField) {
    // The command changes settings shown by other items of the menu, which
    // must not keep showing the old values.
    ui_hook.menu_command = [](int code, int arg) {
        if (code == CMD_TOGGLE_ALL) toggle_all(arg);
        return 0;
    };
    cfg.ext_flag[X_ARC] = 2;
    run(menu_archive, {'e'});
    EXPECT_EQ(cfg.ext_flag[X_ZOO], 0);
    EXPECT_EQ(cells(c0() - 11, 3, 3), " NO");   // ARC
    EXPECT_EQ(cells(c0() + 11, 8, 3), " NO");   // ZOO
    EXPECT_EQ(cells(c0() - 11, 6, 3), " NO");   // HYP
    run(menu_graphics, {'e'});
    EXPECT_EQ(cells(c0() + 17, 7, 3), " NO");   // TIF
    run(menu_sfx, {'e'});
    EXPECT_EQ(cfg.sfx_flag[SFX_ZIP], 1);
    EXPECT_EQ(cells(c0() + 10, 7, 3), "YES");   // ZIP
}

}  // namespace
