// Comment import and the comment editor on an extended catalogue whose
// record indices pass 65535.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "comments/comments.h"
#include "platform/dos.h"
#include "platform/vconsole.h"
#include "selection/test_fixture.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace {

const int N = 70000;

std::string listing_line(const std::string& name, const char* ext, const char* comment) {
    std::string s(8, ' ');
    s.replace(0, name.size(), name);
    s += ' ';
    s += ext;
    s.resize(39, ' ');
    return s + comment + "\n";
}

// N files N0 .. N69999 on one disk, then LAST.TXT at index N.
class BigComments : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        fixture::start();
        ASSERT_EQ(cat_reserve(N + 16, 32, 16), 0);
        cfg.screen_height = 200;
        vcon_attach(200, 80);
        int16_t m = METHOD_VGA;
        display_setup(&m);
        fixture::disk("BIG");
        for (int i = 0; i < N; ++i) fixture::file({("N" + std::to_string(i)).c_str(), "DAT", 0});
        fixture::file({"LAST", "TXT", 0});
        dir = std::filesystem::temp_directory_path() / ("tvn_ximport_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir);
        dos_map_drive('Q' - 'A', dir.c_str());
    }
    void TearDown() override {
        dos_map_drive('Q' - 'A', nullptr);
        std::filesystem::remove_all(dir);
        vcon_detach();
        fixture::start();
    }
};

TEST_F(BigComments, ImportReachesRecordsPast65535) {
    std::ofstream(dir / "LIST.TXT") << listing_line("LAST", "TXT", "the last one")
                                    << listing_line("N69999", "DAT", "next to last")
                                    << listing_line("N3", "DAT", "an early one");
    vcon_type("Q:\\LIST.TXT\r");
    vcon_type("\rn\r10\r40\r\r\rn\r");  // fixed columns, no categories, no replace, one pass
    tvnimport();
    EXPECT_STREQ(rec_comment(cat.file[N]), "the last one");
    EXPECT_STREQ(rec_comment(cat.file[N - 1]), "next to last");
    EXPECT_STREQ(rec_comment(cat.file[3]), "an early one");
    EXPECT_EQ(rec_comment(cat.file[N - 2]), nullptr);
    EXPECT_GE(vcon_find("3 comments added to database"), 0);
    EXPECT_EQ(sel.count, rec_count(N + 1));
}

// The editor walks a selection whose entries pass 65535 and stores the
// text on the record the entry names.
TEST_F(BigComments, EditorStoresOnTheSelectedRecord) {
    cfg.flag[F_IBM_FKEYS] = 0;  // key codes in the tests are the codes acted on
    fixture::set_selection({N, N - 1});
    vcon_type("far");
    vcon_key(K_F5);  // store, next
    vcon_type("near");
    vcon_key(K_F5);
    vcon_key(' ');  // "No more files match specification"
    uint16_t mode = 1;  // the selection as prepared
    addcom(&mode);
    EXPECT_STREQ(rec_comment(cat.file[N]), "far");
    EXPECT_STREQ(rec_comment(cat.file[N - 1]), "near");
}

}  // namespace
