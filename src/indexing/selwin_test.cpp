// The pop-up file picker on real directories, with the names the walk
// lists for it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "indexing/indexing.h"
#include "platform/dos.h"
#include "platform/vconsole.h"
#include "ui/keys.h"
#include "ui/listedit.h"
#include "ui/listedit_fixture.h"
#include "ui/prompt.h"
#include "ui/screen.h"

namespace {

namespace fs = std::filesystem;

struct Picker : Screen {
    fs::path root;
    void SetUp() override {
        Screen::SetUp();
        indexing_reset();  // no critical error or trap left by an earlier test
        char tmpl[] = "/tmp/tvnpickXXXXXX";
        root = mkdtemp(tmpl);
        dos_map_drive(0, root.c_str());
        stop_flag = 0;
        user_break = 0;
        ui_hook.list_names = picker_names;
    }
    void TearDown() override {
        ui_hook.list_names = nullptr;
        dos_map_drive(0, nullptr);
        std::error_code ec;
        fs::remove_all(root, ec);
        Screen::TearDown();
    }
    void file(const std::string& rel) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << "x";
    }
    std::string pick(const char* typed, const std::vector<key_item>& keys) {
        char buf[FILE_NAME_MAX + 1];
        std::snprintf(buf, sizeof buf, "%s", typed);
        queue(keys);
        selwin(buf);
        EXPECT_EQ(vcon_pending(), 0);
        return entry_aborted ? "(aborted)" : buf;
    }
};

TEST_F(Picker, WalksIntoDirectoriesAndReturnsTheFullName) {
    file("DIRA/INNER.TXT");
    file("DIRA/DEEP/LOW.TXT");
    file("DIRB/OTHER.DAT");
    file("F1.TXT");
    file("F2.DAT");
    struct pick_case {
        const char* what;
        const char* typed;
        std::vector<key_item> keys;
        const char* result;
    } cases[] = {
        // Root: [DIRA] [DIRB] F1.TXT, the cursor starting on the first file.
        {"a file at once", "A:\\x.TXT", {K_ENTER}, "A:\\F1.TXT"},
        {"into a subdirectory", "A:\\*.TXT", {K_HOME, K_ENTER, K_ENTER}, "A:\\DIRA\\INNER.TXT"},
        // In DIRA: [..] [DEEP] INNER.TXT.
        {"two levels", "A:\\*.TXT", {K_HOME, K_ENTER, K_HOME, K_DOWN, K_SPACE, K_ENTER}, "A:\\DIRA\\DEEP\\LOW.TXT"},
        {"into and back up with ..", "A:\\*.TXT", {K_HOME, K_ENTER, K_HOME, K_ENTER, K_ENTER}, "A:\\F1.TXT"},
        {"the extension typed filters", "A:\\*.DAT", {K_HOME, K_DOWN, K_ENTER, K_ENTER}, "A:\\DIRB\\OTHER.DAT"},
        {"Esc leaves the buffer", "A:\\*.TXT", {K_ESC}, "(aborted)"},
    };
    for (const pick_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pick(c.typed, c.keys), c.result);
    }
    char buf[FILE_NAME_MAX + 1] = "A:\\*.TXT";
    vcon_key(K_ESC);
    selwin(buf);
    EXPECT_STREQ(buf, "A:\\*.TXT");
}

// A typed name with no directory lists the drive's current directory (and a
// file chosen there keeps the short form); ".." goes to its parent, written
// out in full.
TEST_F(Picker, DotDotFromTheCurrentDirectory) {
    file("DIRA/INNER.TXT");
    file("TOP.TXT");
    ASSERT_EQ(dos_chdir("A:\\DIRA"), 0);
    EXPECT_EQ(pick("A:*.TXT", {K_ENTER}), "A:INNER.TXT");
    EXPECT_EQ(pick("A:*.TXT", {K_HOME, K_ENTER, K_ENTER}), "A:\\TOP.TXT");
    dos_chdir("A:\\");
}

// 130 files: a page holds 5 columns of 23, so the second page has 15.
TEST_F(Picker, PageDownPastTheLastPageMovesToTheLastEntry) {
    char n[16];
    for (int i = 1; i <= 130; i++) {
        std::snprintf(n, sizeof n, "F%03d.TXT", i);
        file(n);
    }
    EXPECT_EQ(pick("A:\\*.*", {K_PGDN, K_ENTER}), "A:\\F116.TXT");
    EXPECT_EQ(pick("A:\\*.*", {K_PGDN, K_PGDN, K_ENTER}), "A:\\F130.TXT");
    EXPECT_EQ(pick("A:\\*.*", {K_PGDN, K_PGUP, K_DOWN, K_ENTER}), "A:\\F002.TXT");
    EXPECT_EQ(pick("A:\\*.*", {K_PGDN, K_PGDN, K_PGDN, K_HOME, K_ENTER}), "A:\\F116.TXT");
    EXPECT_EQ(pick("A:\\*.*", {K_END, K_ENTER}), "A:\\F023.TXT");
    EXPECT_EQ(pick("A:\\*.*", {K_UP, K_ENTER}), "A:\\F023.TXT");
}

}  // namespace
