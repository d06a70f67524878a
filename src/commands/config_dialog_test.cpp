// The configuration file's dialogue: saving and loading through the name
// prompt, and the messages of a missing or damaged file.
#include "commands/config_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/settings.h"
#include "platform/dos.h"
#include "platform/kill_fixture.h"
#include "platform/vconsole.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace {

// getconf and putconf on a drive mapped to a scratch directory.
class ConfFileDisk : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        screen_reset();  // the display detected by an earlier test is not this one's
        keys_reset();
        settings_reset();
        settings_defaults(false);
        if (dos_create("NUL") < 0 && dos_open("NUL", DOS_READ) < 0)
            GTEST_SKIP() << "the platform layer cannot open files yet";
        dir = std::filesystem::temp_directory_path() /
              ("tvn_conf_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(std::random_device{}()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        dos_map_drive('T' - 'A', dir.string().c_str());
        vcon_attach(25, 80);
        int16_t m = METHOD_VGA;
        display_setup(&m);
        std::strcpy(prog.config_name, "T:\\TALVOREN.CNF");
    }
    void TearDown() override {
        dos_map_drive('T' - 'A', nullptr);
        keys_reset();  // a key pushed for a message that did not come
        vcon_detach();
        std::filesystem::remove_all(dir);
        settings_defaults(false);
    }
    std::string file_bytes(const char* name) {
        std::ifstream f(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
};

TEST_F(ConfFileDisk, SaveThenLoad) {
    std::strcpy(cfg.macro[4], "edit");
    cfg.num[N_TOP_MARGIN] = 9;
    key_push(13);  // accept the name
    putconf();
    EXPECT_EQ(file_bytes("TALVOREN.CNF"), conf_build());  // with the display in use
    EXPECT_NE(vcon_find("Configuration file T:\\TALVOREN.CNF saved"), -1);
    EXPECT_FALSE(std::filesystem::exists(dir / "TVNCONF.$$$"));

    // Saving again replaces the old file through the temporary one.
    cfg.num[N_TOP_MARGIN] = 4;
    key_push(13);
    putconf();
    settings_defaults(false);
    ASSERT_EQ(getconf(1), 0);
    EXPECT_STREQ(cfg.macro[4], "edit");
    EXPECT_EQ(cfg.num[N_TOP_MARGIN], 4);
}

// A link planted at the temporary name is never written through, and a
// link at every name the new copy may take stops the save untouched.
TEST_F(ConfFileDisk, PlantedLinksAreNeverWrittenThrough) {
    std::filesystem::path victim = dir.string() + ".victim";
    for (const char* kind : {"symlink", "hard link"}) {
        for (bool everywhere : {false, true}) {
            SCOPED_TRACE(std::string(kind) + (everywhere ? " everywhere" : ""));
            for (auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
            { std::ofstream(victim) << "someone else's file"; }
            std::vector<std::string> names = {"TVNCONF.$$$"};
            if (everywhere)
                for (char c : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")) names.push_back(std::string("TVNCONF.$$") + c);
            for (const std::string& n : names) {
                if (std::string(kind) == "symlink") std::filesystem::create_symlink(victim, dir / n);
                else std::filesystem::create_hard_link(victim, dir / n);
            }
            key_push(13);
            putconf();
            std::ifstream f(victim);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "someone else's file");
            if (everywhere) {
                EXPECT_NE(vcon_find("Unable to open T:\\TVNCONF.$$$, configuration info not saved"), -1) << vcon_screen();
                EXPECT_FALSE(std::filesystem::exists(dir / "TALVOREN.CNF"));
            } else {
                EXPECT_EQ(file_bytes("TALVOREN.CNF"), conf_build());
                EXPECT_FALSE(std::filesystem::exists(dir / "TVNCONF.$$0"));
            }
            key_push(13);  // past the message
        }
    }
    std::filesystem::remove(victim);
}

TEST_F(ConfFileDisk, ScreenSizeBeyondTheTerminalIsKeptInTheFile) {
    // A 24 x 80 terminal: the set-up uses that much, the file keeps the setting.
    vcon.term_rows = 24;
    vcon.term_cols = 80;
    cfg.screen_height = 1000;
    cfg.screen_width = 65360;
    int16_t m = METHOD_VGA;
    display_setup(&m);
    ASSERT_EQ(scr.rows, 24);
    ASSERT_EQ(scr.columns, 80);
    key_push(13);
    putconf();
    std::string saved = file_bytes("TALVOREN.CNF");
    settings_defaults(false);
    ASSERT_EQ(getconf(1), 0);
    EXPECT_EQ(cfg.screen_height, 1000);
    EXPECT_EQ(cfg.screen_width, 65360);
    EXPECT_EQ(scr.rows, 24);
    EXPECT_EQ(scr.columns, 80);
    key_push(13);
    putconf();
    EXPECT_EQ(file_bytes("TALVOREN.CNF"), saved);
}

TEST_F(ConfFileDisk, MissingAndDamagedFilesReportFailure) {
    key_push(' ');  // the "hit any key" of the message
    EXPECT_EQ(getconf(1), 1);
    EXPECT_NE(vcon_find("Configuration file T:\\TALVOREN.CNF not found."), -1);
    EXPECT_NE(vcon_find("Configuration unchanged"), -1);

    std::ofstream(dir / "TALVOREN.CNF", std::ios::binary) << "TVNCONfig\nAB";
    cfg.drive[DRV_LABEL] = 'Q';
    key_push(' ');
    EXPECT_EQ(getconf(1), 1);
    EXPECT_EQ(cfg.drive[DRV_INDEX1], 'A');  // read before the damage: kept
    EXPECT_EQ(cfg.drive[DRV_INDEX2], 'B');
    // The display falls back to the detected method: DOS calls here.
    EXPECT_EQ(scr.screen_method, METHOD_DOS);
    std::string out = vcon_stream_text();
    EXPECT_NE(out.find("Error reading configuration file T:\\TALVOREN.CNF"), std::string::npos);
    EXPECT_NE(out.find("possibly created by a previous version of TALVOREN?"), std::string::npos);
}

}  // namespace

// ---- A configuration save killed at each of its file-system calls -----------
// ConfKill.Child is the save of "new" settings over "old" ones, run again
// under strace and killed at each call that changes files: TALVOREN.CNF is
// always there and reads as one of the two.

namespace {

const char CONF_KILL_DIR[] = "TVN_CONF_KILL_DIR";

void macro_text(const char* text) {
    settings_defaults(false);
    std::strcpy(cfg.macro[4], text);
}

// The macro of the configuration file in dir, "" when it is missing or damaged.
std::string macro_in(const std::filesystem::path& dir) {
    std::ifstream f(dir / "TALVOREN.CNF", std::ios::binary);
    if (!f) return "";
    std::string data{std::istreambuf_iterator<char>(f), {}};
    settings_defaults(false);
    if (conf_parse(reinterpret_cast<const uint8_t*>(data.data()), data.size()) != CONF_OK) return "";
    return cfg.macro[4];
}

}  // namespace

TEST(ConfKill, Child) {
    const char* dir = std::getenv(CONF_KILL_DIR);
    if (!dir) GTEST_SKIP() << "run by ConfKill.EveryStepLeavesAConfiguration";
    dos_map_drive('T' - 'A', dir);
    vcon_attach(25, 80);
    int16_t m = METHOD_VGA;
    display_setup(&m);
    macro_text("new");
    std::strcpy(prog.config_name, "T:\\TALVOREN.CNF");
    key_push(13);  // accept the name
    putconf();
    EXPECT_NE(vcon_find("Configuration file T:\\TALVOREN.CNF saved"), -1);
    vcon_detach();
}

TEST(ConfKill, EveryStepLeavesAConfiguration) {
    if (!kill_fx::strace_usable()) GTEST_SKIP() << "no strace that can trace";
    auto dir = std::filesystem::temp_directory_path() / ("tvn_confkill_" + std::to_string(std::random_device{}()));
    macro_text("old");
    const std::string old_conf = conf_build();
    int kills = 0;
    for (const char* call : kill_fx::file_calls()) {
        for (int n = 1;; ++n) {
            ASSERT_LT(n, 1000) << call << " never ran to the end";
            std::filesystem::remove_all(dir);
            std::filesystem::create_directories(dir);
            std::ofstream(dir / "TALVOREN.CNF", std::ios::binary) << old_conf;
            int killed = kill_fx::run_killed("ConfKill.Child", {{CONF_KILL_DIR, dir.string()}}, call, n);
            ASSERT_GE(killed, 0) << call << " " << n;
            std::string got = macro_in(dir);
            EXPECT_TRUE(got == "old" || got == "new") << "killed at " << call << " #" << n;
            if (!killed) {
                EXPECT_EQ(got, "new") << call;
                break;
            }
            ++kills;
        }
    }
    EXPECT_GT(kills, 10) << "the save was hardly traced";
    std::filesystem::remove_all(dir);
    settings_defaults(false);
}
