// Test helper of the keyboard and prompt tests: default settings, a fresh
// 80x25 virtual console in the display method the environment picks, and
// no break or stop left over from an earlier test.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "config/settings.h"
#include "platform/dos.h"
#include "platform/vconsole.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

struct console_fixture : ::testing::Test {
    void SetUp() override {
        screen_reset();  // before the defaults, which keep a display's choices
        settings_defaults(false);
        dos_setenv("TVNDISP", "");
        vcon_attach(25, 80);
        keys_reset();
        prompt_reset();
        int16_t m = -1;
        display_setup(&m);
        scr_clear(1);
        user_break = 0;
        stop_flag = 0;
    }
    // Keys left typed ahead would reach the next test's menus.
    void TearDown() override {
        keys_reset();
        vcon_detach();
    }
};
