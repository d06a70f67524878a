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

#include "config/config_file.h"
#include "config/settings.h"
#include "platform/dos.h"
#include "platform/vconsole.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace {

// getconf and putconf on a drive mapped to a scratch directory.
class ConfFileDisk : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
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
