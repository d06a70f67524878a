// "Push to DOS" with a stand-in command processor that records the prompt
// it was given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "config/settings.h"
#include "platform/dos.h"
#include "platform/vconsole.h"
#include "shell/shell.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

namespace fs = std::filesystem;

namespace {

struct DosShell : ::testing::Test {
    fs::path dir, seen;
    void SetUp() override {
        // One directory per test: ctest runs the tests in parallel processes.
        const auto* t = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / (std::string("tvnshell_") + t->name() + "_" + std::to_string(std::random_device{}()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        seen = dir / "seen";
        fs::path sh = dir / "fakeshell";
        std::ofstream(sh) << "#!/bin/sh\nprintf '%s' \"$PROMPT\" > '" << seen.string() << "'\n";
        fs::permissions(sh, fs::perms::owner_all);
        dos_setenv("COMSPEC", sh.c_str());
        settings_defaults(false);
        shell_reset();
        vcon_attach(25, 80);
        screen_reset();
        int16_t m = METHOD_VGA;
        display_setup(&m);
        scr_clear(1);
    }
    void TearDown() override {
        vcon_detach();
        fs::remove_all(dir);
    }
    std::string child_prompt() {
        std::ifstream f(seen);
        std::stringstream s;
        s << f.rdbuf();
        fs::remove(seen);
        return s.str();
    }
};

}  // namespace

// One run of the program: the prompt line is added once, only while the
// setting is on, in front of the user's own prompt.
TEST_F(DosShell, PromptLineOncePerRun) {
    dos_setenv("PROMPT", "$p$g");
    cfg.flag[F_CHANGE_PROMPT] = 0;
    push_to_dos();
    EXPECT_EQ(child_prompt(), "$p$g");

    cfg.flag[F_CHANGE_PROMPT] = 1;
    push_to_dos();
    EXPECT_EQ(child_prompt(), "type EXIT to return to Talvoren$_$p$g");
    push_to_dos();
    EXPECT_EQ(child_prompt(), "type EXIT to return to Talvoren$_$p$g");
    EXPECT_STREQ(dos_getenv("PROMPT"), "type EXIT to return to Talvoren$_$p$g");

    EXPECT_EQ(scr.screen_method, METHOD_VGA);  // the display is set up again as it was
    EXPECT_EQ(scr.menu_intact, 0);             // and the menu is drawn afresh
    EXPECT_EQ(vcon.bells, 0);
}

TEST_F(DosShell, ShellThatCannotStart) {
    std::string missing = (dir / "no_such_shell").string();
    dos_setenv("COMSPEC", missing.c_str());
    cfg.flag[F_CHANGE_PROMPT] = 0;
    vcon_key(K_ENTER);  // the notice waits once, after the path
    push_to_dos();
    int row = vcon_find("Error executing program or unable to load");
    ASSERT_GE(row, 0) << vcon_screen();
    std::string joined = vcon_row(row) + vcon_row(row + 1);  // the path wraps at 80 columns
    EXPECT_NE(joined.find(missing), std::string::npos) << vcon_screen();
    EXPECT_EQ(vcon.bells, 0);
    EXPECT_EQ(vcon_pending(), 0);
}
