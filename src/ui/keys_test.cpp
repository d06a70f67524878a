// Keyboard layer through the virtual console: remaps, polling, type-ahead,
// mouse thresholds and the macro screen.
#include "config/settings.h"
#include "platform/dos.h"
#include "platform/term.h"
#include "platform/vconsole.h"
#include "ui/console_fixture.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

#include <gtest/gtest.h>
#include <cstring>

namespace {

struct KeysTest : console_fixture {};

TEST_F(KeysTest, SettingsReinterpretKeys) {
    struct { int invert, ibm; uint16_t in, out; } cases[] = {
        {0, 0, K_PGUP, K_PGUP}, {1, 0, K_PGUP, K_PGDN}, {1, 0, K_PGDN, K_PGUP},
        {0, 1, K_F2, K_F6}, {0, 1, K_F3, K_F2}, {0, 1, K_F9, K_F5}, {0, 1, K_F1, K_F1},
        {0, 1, K_F10, K_F10}, {0, 0, K_F2, K_F2}, {1, 1, 'a', 'a'}};
    for (auto& c : cases) {
        cfg.flag[F_INVERT_PGUPDN] = (int16_t)c.invert;
        cfg.flag[F_IBM_FKEYS] = (int16_t)c.ibm;
        vcon_key(c.in);
        EXPECT_EQ(key_get(), c.out) << std::hex << c.in;
    }
}

TEST_F(KeysTest, RawBytesAndTypeAhead) {
    vcon_bytes("\033[6~x", 5);
    EXPECT_EQ(key_raw(), 0);
    EXPECT_EQ(key_raw(), 0x51);
    EXPECT_EQ(key_raw(), 'x');
    for (int i = 0; i < 25; i++) key_push('a' + i);
    EXPECT_EQ(kbd.count, TYPE_AHEAD_SIZE);
    EXPECT_EQ(key_get(), 'a');
    EXPECT_EQ(kbd.count, TYPE_AHEAD_SIZE - 1);
}

TEST_F(KeysTest, PollQueuesKeysAndHonoursInterrupts) {
    vcon_keys({'a', K_F1});
    key_poll();
    EXPECT_EQ(user_break, 0);
    EXPECT_EQ(key_get(), 'a');
    cfg.flag[F_IBM_FKEYS] = 0;
    EXPECT_EQ(key_get(), K_F1);
    // Esc and Ctrl-C set both flags and drop what was queued.
    for (uint16_t stop : {(uint16_t)K_ESC, (uint16_t)K_CTRL_C}) {
        user_break = 0;
        stop_flag = 0;
        vcon_keys({'q', stop});
        key_poll();
        EXPECT_EQ(user_break, 1);
        EXPECT_EQ(stop_flag, 1);
        EXPECT_EQ(kbd.count, 0);
    }
    // Letters of the code page whose low 7 bits are Ctrl-C, Ctrl-S or Esc
    // are typed ahead like any other letter.
    user_break = 0;
    stop_flag = 0;
    vcon_keys({0x83, 0x93, 0x9B});
    key_poll();
    EXPECT_EQ(user_break, 0);
    EXPECT_EQ(stop_flag, 0);
    EXPECT_EQ(key_get(), 0x83);
    EXPECT_EQ(key_get(), 0x93);
    EXPECT_EQ(key_get(), 0x9B);
    // Ctrl-S pauses until another key, which is discarded.
    vcon_keys({K_CTRL_S, 'z', 'y'});
    key_poll();
    EXPECT_EQ(kbd.count, 1);
    EXPECT_EQ(key_get(), 'y');
    // A nearly full queue is not read further.
    for (int i = 0; i < 18; i++) key_push('k');
    vcon_key('m');
    key_poll();
    EXPECT_EQ(vcon_pending(), 1);
}

TEST_F(KeysTest, MacroIndexCoversTheLetterKeys) {
    for (int l = 'A'; l <= 'Z'; l++) EXPECT_EQ(macro_index(alt_key(l)), l - 'A');
    EXPECT_EQ(macro_index(0x1E00), 0);   // Alt+A
    EXPECT_EQ(macro_index(0x2C00), 25);  // Alt+Z
    EXPECT_EQ(macro_index(K_F1), -1);
    EXPECT_EQ(macro_index('a'), -1);
    EXPECT_EQ(macro_index(0x1C00), -1);  // Alt+Enter lies inside the range but is no letter
}

TEST_F(KeysTest, MouseMotionBecomesCursorKeys) {
    cfg.flag[F_USE_MOUSE] = 1;
    cfg.num[N_MOUSE_SENSITIVITY] = 50;
    // Sideways needs more than 3 x 50; 150 is not enough.
    vcon_mouse(150, 0, 0);
    vcon_mouse(1, 0, 0);
    EXPECT_EQ(key_get(), K_RIGHT);
    vcon_mouse(0, -51, 0);
    EXPECT_EQ(key_get(), K_UP);
    // Both thresholds passed: horizontal wins, vertical stays accumulated.
    vcon_mouse(-200, 60, 0);
    EXPECT_EQ(key_get(), K_LEFT);
    EXPECT_EQ(key_get(), K_DOWN);
    vcon_mouse(0, 0, MOUSE_LEFT);
    EXPECT_EQ(key_get(), ' ');
    vcon_mouse(0, 0, MOUSE_RIGHT);
    EXPECT_EQ(key_get(), K_ENTER);
    // Without the setting mouse events are ignored.
    cfg.flag[F_USE_MOUSE] = 0;
    vcon_mouse(0, 0, MOUSE_LEFT);
    vcon_key('k');
    EXPECT_EQ(key_get(), 'k');
    EXPECT_EQ(vcon.mouse_on, 0);
}

int saves = 0;
void count_save() { saves++; }

TEST_F(KeysTest, MacroScreenEditsClearsAndKeeps) {
    macros_menu(0);
    std::strcpy(cfg.macro[1], "keep me");
    std::strcpy(cfg.macro[2], "clear me");
    ui_hook.macros_save = count_save;
    saves = 0;
    vcon_keys({alt_key('A'), 'h', 'e', 'l', 'l', 'o', K_ENTER,     // set A
               alt_key('B'), 'x', K_ESC,                          // Esc keeps B
               alt_key('C'), K_CTRL_END, K_ENTER,                 // empty clears C
               'q', 'y'});
    macros_menu(1);
    ui_hook.macros_save = nullptr;
    EXPECT_STREQ(cfg.macro[0], "hello");
    EXPECT_STREQ(cfg.macro[1], "keep me");
    EXPECT_STREQ(cfg.macro[2], "");
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(vcon_row(0), std::string(22, ' ') + "Keyboard macros (with Alt key)");
    EXPECT_EQ(vcon_row(2).substr(0, 9), " A: hello");
    EXPECT_EQ(vcon_row(2).substr(26, 4), " J: ");
    EXPECT_EQ(vcon_row(10).substr(26, 3), " R:");
    EXPECT_EQ(vcon_row(3).substr(4, 7), "keep me");
    EXPECT_EQ(vcon_row(12), " Hit Alt+key to be changed, or any other to continue:");
    EXPECT_NE(vcon_find("Save configuration file (Y/N)? Y"), -1);
}

TEST_F(KeysTest, WhatFlushEmptiesAndSays) {
    key_push('a');
    vcon_keys({'b', 'c'});
    what_flush(4);
    EXPECT_EQ(kbd.count, 0);
    EXPECT_EQ(vcon_pending(), 0);
    EXPECT_NE(vcon_find("What?"), -1);
}

}  // namespace
