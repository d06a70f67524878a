// The file viewer, the "--More--" pause and line cleaning, driven through the
// virtual console over a FAT floppy image and a host directory as drive A:.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "output/listing.h"
#include "output/output.h"
#include "platform/dos.h"
#include "platform/vconsole.h"
#include "selection/select.h"
#include "selection/test_fixture.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace fs = std::filesystem;

namespace {

// Queues keys with vcon_keys, lets one viewer or pager call run until it returns, then compares
// rows of a 25 by 80 virtual console with the expected text. Catalogue, settings, screen and key
// queue are global, so the fixture sets them up before each of its tests, and tests that loop over
// a table of cases clear the screen between cases. Drive A: is mapped inside the test, either to
// the floppy image or to a temporary host directory. The keys must be queued before the call,
// because the viewer reads them while it runs.
const char* const help_row = "          HOME for top-of-file, F10 to return, any other to continue";
// The ten leading blanks are there because view_footer clears the row and starts its text at
// column 10.
const char* const end_row = "          At end-of-file, HOME for top-of-file or F10 to return";

// Counts from 0, so the last of the 100 lines is readme_line(99).
std::string readme_line(int i) {
    char b[40];
    std::snprintf(b, sizeof b, "line %03d of the readme", i);
    return b;
}

class ViewerTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        std::random_device rd;
        // The random number keeps test processes running at the same time out of each other's
        // directory.
        dir = fs::temp_directory_path() / ("tvn_viewer_" + std::to_string(rd()));
        fs::create_directories(dir);
        fixture::start();
        output_reset();
        screen_reset();
        keys_reset();
        cfg.drive[DRV_INDEX1] = 'A';
        // With 25 rows the viewer shows 25 - 16 = 9 lines a screen in rows 14 to 22, and its
        // footer is row 24. The row numbers in the tests depend on this size.
        vcon_attach(25, 80);
        int16_t m = METHOD_VGA;
        display_setup(&m);
        scr_clear(1);
    }
    void TearDown() override {
        vcon_detach();
        // The mapping goes before the directory is deleted, so drive A: never points at a removed
        // path.
        dos_map_drive(0, nullptr);
        fs::remove_all(dir);
        fixture::start();
    }
    // Drive A: is the floppy image labelled TVN_DISK01 (README.TXT of 100
    // lines in the root, \DOCS\LETTERS\OLD\MEMO.TXT).
    static void floppy() {
        std::string img = std::string(TVN_SOURCE_DIR) + "/src/drives/testdata/floppy360.img";
        dos_map_drive(0, img.c_str());
    }
    static bool shows(const char* text) { return vcon_find(text) >= 0; }
};

TEST(SqueezeBlanks, CleansLinesForDisplay) {
    struct row {
        const char* in;
        const char* out;
    };
    // Blanks are capped at two, not trimmed: of the five in "a     b" two stay, and so do two of
    // the three after "end". Only those before the first printable character vanish.
    const row rows[] = {
        {"\t\tA\t\t\tB", "A  B"},
        {"   lead", "lead"},
        {"a     b", "a  b"},
        {"\xC4\xC4X\xB3Y\xDB", "X Y "},         // box drawing: dropped in front, blanks after
        {"x\x7F\xFFy", "x  y"},
        {"\x80\xAF\xE0\xFE", "\x80\xAF\xE0\xFE"},  // printable upper codes stay
        {"end   ", "end  "},
        {"", ""},
        {"\x01\x0C\x09", ""},
    };
    for (const row& r : rows) {
        // squeeze_blanks edits in place, so it needs a writable copy, not the literal. The result
        // is never longer than the input.
        std::string s = r.in;
        squeeze_blanks(s.data());
        EXPECT_STREQ(s.c_str(), r.out) << r.in;
    }
}

TEST_F(ViewerTest, PathsComeOnlyFromTheRecordsOwnPlace) {
    uint16_t d = fixture::disk("DISK1");
    // Grows by 9 from 1 to 307 characters, then loses the last backslash. "A:", these 306, a
    // backslash and "X" make 310, over the 270 of VIEW_PATH_MAX. Each part is a valid name, so
    // only the length can refuse it.
    std::string deep = "\\";
    while (deep.size() < 300) deep += "ABCDEFGH\\";
    deep.pop_back();
    struct row {
        const char* subdir;  // null: the root
        const char* name;
        const char* ext;
        bool ok;
        const char* path;
    };
    // The refusals come from different checks: "C:\DOS" lacks the leading backslash, an empty name
    // fails although it has an extension, and the dotted parts fail in safe_part wherever they
    // stand in the path.
    const row rows[] = {
        {nullptr, "README", "TXT", true, "A:\\README.TXT"},
        {nullptr, "NOEXT", "", true, "A:\\NOEXT"},
        {"\\DOCS\\LETTERS\\OLD", "MEMO", "TXT", true, "A:\\DOCS\\LETTERS\\OLD\\MEMO.TXT"},
        {"\\", "README", "TXT", true, "A:\\README.TXT"},
        {"\\..\\..\\ETC", "PASSWD", "", false, nullptr},
        {"\\DOCS\\..", "SECRET", "TXT", false, nullptr},
        {"\\.", "X", "", false, nullptr},
        {"C:\\DOS", "X", "", false, nullptr},
        {"\\A/B", "X", "", false, nullptr},
        {"\\DOCS", "..", "", false, nullptr},
        {"\\DOCS", "A/B", "", false, nullptr},
        {"\\DOCS", "*", "*", false, nullptr},
        {"\\DOCS", "", "ID", false, nullptr},
        {deep.c_str(), "X", "", false, nullptr},
    };
    for (const row& r : rows) {
        // Subdirectory 0 makes view_path keep the bare drive root, while the stored "\" runs
        // through its part loop. Both must give the same path.
        uint16_t sub = r.subdir ? fixture::subdir(d, r.subdir) : 0;
        uint16_t f = fixture::file({r.name, r.ext, d, sub});
        std::string path;
        EXPECT_EQ(view_path(cat.file[f], path), r.ok) << (r.subdir ? r.subdir : "root") << " " << r.name;
        // Refused rows have a null path, which must not reach the string comparison.
        if (r.ok) {
            EXPECT_EQ(path, r.path);
        }
    }
}

TEST_F(ViewerTest, PagesThroughAFileOnTheDisk) {
    floppy();
    uint16_t d = fixture::disk("TVN_DISK01");
    uint16_t readme = fixture::file({"README", "TXT", d, 0});
    struct row {
        const char* name;
        std::initializer_list<uint16_t> keys;
        int first_line;  // of the screen left showing; -1 end of file
        bool at_end;
    };
    const row rows[] = {
        {"F10 at once", {K_F10}, 0, false},
        {"any key goes on", {'x', K_F10}, 9, false},
        {"Home goes back to the top", {' ', ' ', K_HOME, K_F10}, 0, false},
        // 100 lines, 9 a screen: the twelfth screen holds the last line.
        {"to the end", {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 'x', K_ESC, K_F10}, 99, true},
        {"Home from the end", {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', K_HOME, K_F10}, 0, false},
    };
    for (const row& r : rows) {
        // Without this, text left by the previous row could satisfy the checks.
        scr_clear(1);
        vcon_keys(r.keys);
        const int starved = vcon.starved;
        view_file(readme);
        // Zero pending keys proves that the viewer did not return before the last key of the row.
        EXPECT_EQ(vcon_pending(), 0) << r.name;
        EXPECT_EQ(vcon.starved, starved) << r.name;
        EXPECT_EQ(vcon_row(14), readme_line(r.first_line)) << r.name << "\n" << vcon_screen();
        if (r.at_end) {
            EXPECT_EQ(vcon_row(15), "") << r.name;
            EXPECT_EQ(vcon_row(24), end_row) << r.name;
        } else {
            EXPECT_EQ(vcon_row(22), readme_line(r.first_line + 8)) << r.name;
            // The viewer clears rows 14 to 23 but fills only nine of them, so row 23 stays blank.
            EXPECT_EQ(vcon_row(23), "") << r.name;
            EXPECT_EQ(vcon_row(24), help_row) << r.name;
        }
    }
    // A file in a subdirectory.
    uint16_t old = fixture::subdir(d, "\\DOCS\\LETTERS\\OLD");
    uint16_t memo = fixture::file({"MEMO", "TXT", d, old});
    // The memo ends before its first screen is full, so this F10 answers the end-of-file prompt,
    // not a page pause.
    vcon_keys({K_F10});
    view_file(memo);
    EXPECT_EQ(vcon_row(14), "memo in the old letters");
    EXPECT_EQ(vcon_row(24), end_row);
}

TEST_F(ViewerTest, RefusesWithTheReason) {
    floppy();
    uint16_t d = fixture::disk("TVN_DISK01");
    uint16_t other = fixture::disk("OTHER");
    // Serves as the parent of INNER.C below, which makes that file an archive member. view_file
    // turns it away before it touches the drive.
    uint16_t zip = fixture::file({"PACK", "ZIP", d, 0});
    struct row {
        const char* name;
        uint16_t file;
        const char* text;
    };
    const row rows[] = {
        {"wrong disk", fixture::file({"README", "TXT", other, 0}), "Wrong disk, label is TVN_DISK01 - hit any key"},
        {"member", fixture::file({"INNER", "C", d, zip, true}), "Sorry, viewing member of archive members not implemented - hit any key"},
        {"missing", fixture::file({"NOPE", "TXT", d, 0}), "File A:\\NOPE.TXT not found - hit any key"},
    };
    for (const row& r : rows) {
        scr_clear(1);
        // Each refusal waits for one key; the " - hit any key" tail in the expected texts is added
        // by message, not by the viewer.
        vcon_keys({' '});
        view_file(r.file);
        EXPECT_EQ(vcon_pending(), 0) << r.name;
        EXPECT_EQ(vcon_row(24), r.text) << r.name << "\n" << vcon_screen();
    }
}

TEST_F(ViewerTest, StoredDotDotIsNeverFollowed) {
    // The file exists in the root of the unlabelled drive, and a stored
    // "\.." would lead the layer there: the viewer refuses the path itself.
    std::ofstream(dir / "SECRET.TXT") << "not for the viewer\r\n";
    dos_map_drive(0, dir.c_str());
    // The drive has no label to compare, so view_file skips the wrong-disk check and gets as far
    // as the path.
    uint16_t d = fixture::disk("DISK1");
    uint16_t up = fixture::subdir(d, "\\DOCS\\..\\..");
    uint16_t f = fixture::file({"SECRET", "TXT", d, up});
    vcon_keys({' '});
    view_file(f);
    // view_path fills in the path even when it refuses it, so the message can show the stored text
    // unchanged.
    EXPECT_EQ(vcon_row(24), "File A:\\DOCS\\..\\..\\SECRET.TXT not found - hit any key");
    EXPECT_FALSE(shows("not for the viewer"));
}

TEST_F(ViewerTest, LongLinesControlBytesAndTheHighBit) {
    // Binary mode keeps the line breaks exactly as written, and the stream closes at the end of
    // the statement, so the file is complete before it is viewed. The first line has 200
    // characters and must show as rows of 80, 80 and 40.
    std::ofstream(dir / "TEXT.TXT", std::ios::binary)
        << std::string(80, 'A') << std::string(80, 'B') << std::string(40, 'C') << "\r\n"
        << std::string(80, 'D') << "\r\n"
        << "\t\tA\t\t\tB\r\n"
        << "\xC4\xC4\xB3" "box\xB3\r\n"
        << "caf\xE9\n";
    dos_map_drive(0, dir.c_str());
    uint16_t d = fixture::disk("DISK1");
    uint16_t f = fixture::file({"TEXT", "TXT", d, 0});
    // The strip masks each byte with 0x7F before cleaning: 0xC4 becomes 'D' and 0xB3 becomes '3'.
    // Unstripped, both count as unprintable.
    for (int strip : {0, 1}) {
        cfg.flag[F_STRIP_HIGH] = uint16_t(strip);
        scr_clear(1);
        // The file fills seven rows, fewer than nine, so the end prompt comes at once and one F10
        // is enough.
        vcon_keys({K_F10});
        view_file(f);
        EXPECT_EQ(vcon_row(14), std::string(80, 'A'));
        EXPECT_EQ(vcon_row(15), std::string(80, 'B'));
        EXPECT_EQ(vcon_row(16), std::string(40, 'C'));
        EXPECT_EQ(vcon_row(17), std::string(80, 'D'));  // its line break belongs to it
        EXPECT_EQ(vcon_row(18), "A  B");
        // Stripped first, box drawing turns into letters before the cleaning.
        EXPECT_EQ(vcon_row(19), strip ? "DD3box3" : "box");
        // 0xE9 without its high bit is 0x69, 'i'. Unstripped it is 233, inside the printable range
        // 224 to 254.
        EXPECT_EQ(vcon_row(20), strip ? "cafi" : "caf\xE9");
        EXPECT_EQ(vcon_row(24), end_row);
    }
}

TEST_F(ViewerTest, PagerPromptsAndPageBack) {
    // Pages start at entries 0, 3 and 6; entry 9 did not fit on the third.
    uint16_t list[10] = {};
    for (int i : {0, 3, 6, 9}) list[i] = SEL_PAGE_BIT;
    struct row {
        bool inverted, at_end;
        // The number the next header will print, so 2 means that the first page is showing.
        int page;
        uint16_t key;
        const char* prompt;
        bool ends;
        // The index comes back one before the entry to show next, because the caller adds one: 8
        // resumes at entry 9, 2 at entry 3 and -1 at entry 0.
        int index, new_page;  // after the key
    };
    const row rows[] = {
        {false, false, 2, K_PGDN, "---Top: PgDn or Q for menu---", false, 8, 2},
        // Inverted, the keyboard swaps the keys too: PgUp goes forward.
        {true, false, 2, K_PGUP, "---Top: PgUp or Q for menu---", false, 8, 2},
        {false, false, 4, K_PGUP, "---PgUp/PgDn or Q for menu---", false, 2, 2},
        {true, false, 4, K_PGDN, "---PgDn/PgUp or Q for menu---", false, 2, 2},
        {false, true, 4, K_PGUP, "---End: PgUp or Q for menu---", false, 2, 2},
        {true, true, 4, K_HOME, "---End: PgDn or Q for menu---", false, -1, 1},
        {false, false, 3, 'q', "---PgUp/PgDn or Q for menu---", true, 9, 3},
    };
    for (const row& r : rows) {
        cfg.flag[F_INVERT_PGUPDN] = r.inverted;
        scr_clear(1);
        int index = 9, page = r.page;
        vcon_keys({r.key});
        EXPECT_EQ(pager(&index, &page, r.at_end, list), r.ends) << r.prompt;
        EXPECT_EQ(vcon_row(24), r.prompt);
        if (!r.ends) {
            EXPECT_EQ(index, r.index) << r.prompt;
            EXPECT_EQ(page, r.new_page) << r.prompt;
        }
    }
    // One page only: the plain return to the menu.
    int index = 3, page = 2;
    vcon_keys({' '});
    EXPECT_TRUE(pager(&index, &page, true, list));
    EXPECT_EQ(vcon_row(24), "Hit any key to return to menu...");
}

TEST_F(ViewerTest, MorePauseWaitsThenClears) {
    scr_goto(0, 3, 1);
    scr_puts("some text", 1);
    vcon_keys({'x'});
    more_pause();
    EXPECT_EQ(vcon_pending(), 0);
    // All 25 rows are empty, each ended by its newline: the prompt is gone along with the text.
    EXPECT_EQ(vcon_screen(), std::string(25, '\n'));
}

}  // namespace
