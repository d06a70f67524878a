// Configuration file layout: round trips, a file built by hand from the
// layout, early ends, damaged signatures and values, and every truncation.
#include "config/config_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "config/settings.h"
#include "platform/dos.h"
#include "platform/vconsole.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace {

// The length goes along with the pointer, so zero bytes inside the string are parsed as data and a
// shortened string ends the image exactly at the cut.
int parse(const std::string& s) {
    return conf_parse(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Builds a file section by section, as the layout table gives it.
struct conf_maker {
    // The signature takes ten bytes, the start of every offset the tests work out. Each method
    // appends to out and returns *this, so the order of the calls is the order of the sections.
    std::string out = "TVNCONfig\n";
    // d must supply three characters; they are written without a terminator.
    conf_maker& drives(const char* d) { out.append(d, 3); return *this; }
    // Only the first macro can be given a text; the 25 line feeds after it complete the 26 lines
    // of the section.
    conf_maker& macros(const char* a = "") {
        out += a;
        out += '\n';
        for (int i = 1; i < 26; i++) out += '\n';
        return *this;
    }
    // The closing zero byte is what lets a section hold fewer or more entries than the settings
    // have.
    conf_maker& bytes(const std::string& b, bool end = true) {
        out += b;
        if (end) out += '\0';
        return *this;
    }
    conf_maker& numbers(const std::vector<uint16_t>& v, bool end = true) {
        for (uint16_t x : v) {
            // Marker, low byte, high byte: 132 becomes 'V', 0x84, 0x00. A zero may therefore stand
            // inside an entry, and only one in the marker's place ends the section.
            out += 'V';
            out += char(x & 0xFF);
            out += char(x >> 8);
        }
        if (end) out += '\0';
        return *this;
    }
    conf_maker& colours(const std::vector<uint16_t>& v) { return numbers(v, false).strip_markers(v.size()); }
    conf_maker& strip_markers(size_t n) {
        // colours are bare words: take the 'V' markers out again
        std::string tail = out.substr(out.size() - 3 * n);
        // tail already holds a copy of these bytes. For n = 2 it is V a b V c d, and the loop puts
        // back a b from offset 1 and c d from offset 4; 15 colours shrink from 45 bytes to 30.
        out.resize(out.size() - 3 * n);
        for (size_t i = 0; i < n; i++) out += tail.substr(3 * i + 1, 2);
        return *this;
    }
    conf_maker& line(const std::string& s) { out += s + '\n'; return *this; }
};

// The tests change the shared cfg directly, and a failed parse leaves it partly loaded. Resetting
// it on both sides keeps one test's settings out of the next.
class ConfFile : public ::testing::Test {
protected:
    void SetUp() override { settings_defaults(false); }
    void TearDown() override { settings_defaults(false); }
};

TEST_F(ConfFile, DefaultsRoundTripByteForByte) {
    std::string a = conf_build();
    ASSERT_EQ(parse(a), CONF_OK);
    // Comparing whole images also covers the settings that no test checks by name.
    EXPECT_EQ(conf_build(), a);
    // The fixed part: signature, drives, 26 empty macros, 45 + 1 flag bytes.
    EXPECT_EQ(a.substr(0, 13), std::string("TVNCONfig\nAAA"));
    EXPECT_EQ(a.substr(13, 26), std::string(26, '\n'));
    // The macros start at 10 + 3 = 13 and take 26 bytes, so the flags fill 39 to 83 and their
    // closing zero is at 84.
    EXPECT_EQ(a[39 + 45], '\0');
    // Empty texts except the start directory; the sfx flags end the file.
    EXPECT_EQ(a.substr(a.size() - 4), std::string("NNN\0", 4));
}

TEST_F(ConfFile, ChangedSettingsRoundTrip) {
    std::strcpy(cfg.macro[0], "1234567890123456789012");  // the full 22 characters
    std::strcpy(cfg.macro[25], "zed");
    cfg.num[N_PAPER_WIDTH] = 0xFFFF;  // an ordinary value, not a marker
    cfg.flag[F_STABLE_SORT] = 1;
    cfg.ext_flag[X_ZIP] = 2;
    cfg.sfx_flag[SFX_LZH] = 1;
    cfg.exceptions->next = spec_list_one("*", "BAK");
    // The path is 66 characters long with its "D:", which is put in front because the reader adds
    // a drive to a path that has none.
    std::memset(cfg.start_dir, 'X', 66);
    cfg.start_dir[0] = 'D';
    cfg.start_dir[1] = ':';
    cfg.start_dir[66] = 0;
    std::strcpy(cfg.sort_keys, "12345678901234567890123456789012");
    std::string a = conf_build();

    // With the defaults back in place, the changed values checked below can only have come from
    // the image.
    settings_defaults(false);
    ASSERT_EQ(parse(a), CONF_OK);
    EXPECT_STREQ(cfg.macro[0], "1234567890123456789012");
    EXPECT_STREQ(cfg.macro[1], "");
    EXPECT_STREQ(cfg.macro[25], "zed");
    EXPECT_EQ(cfg.num[N_PAPER_WIDTH], 0xFFFF);
    EXPECT_EQ(cfg.ext_flag[X_ZIP], 2);
    EXPECT_EQ(cfg.sfx_flag[SFX_LZH], 1);
    ASSERT_NE(cfg.exceptions->next, nullptr);
    EXPECT_STREQ(cfg.exceptions->next->ext, "BAK");
    EXPECT_EQ(std::strlen(cfg.start_dir), 66u);
    // This also covers the sort keys and the stable-sort flag, which have no check of their own
    // above.
    EXPECT_EQ(conf_build(), a);
}

TEST_F(ConfFile, HandBuiltFileLoadsIntoTheSettings) {
    std::string flags(45, 'N');
    flags[F_MAKE_ID] = 'Y';
    flags[F_ALARM_OFF] = 'Y';
    flags[F_MANUAL_CURSOR] = 'Y';
    flags[F_SIZE] = 'n';  // only 'Y' and 'M' mean anything
    // The 'M' at index 7 is the X_ZIP entry and loads as 2; a 'Y' loads as 1 and an 'N' as 0.
    std::string ext = "YYYYYYYMYYNNNNNNN";
    std::vector<uint16_t> nums(40, 0);
    nums[N_PAPER_WIDTH] = 132;
    nums[N_DATE_STYLE] = 2;
    nums[N_SCREEN_METHOD] = 4;
    nums[N_SCREEN_ROWS] = 50;
    nums[N_SCREEN_COLS] = 132;
    nums[N_MAX_FILES] = 5000;
    nums[N_MAX_SUBDIRS] = 700;
    nums[N_MAX_DISKS] = 400;
    nums[N_MAX_COMMENT] = 200;
    std::vector<uint16_t> colours = {1, 0, 0, 0, 0, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4};
    conf_maker m;
    // Exceptions are pairs of lines, name then extension: "*" with "BAK", "TMP" with nothing, then
    // two empty lines that end the list. The next four lines are the category, start directory,
    // selection list and sort keys.
    m.drives("BCD").macros("dir /w").bytes(flags).bytes(ext).numbers(nums).colours(colours)
        .line("*").line("BAK").line("TMP").line("").line("").line("")
        .line("games").line("B:\\ARCHIVE").line("1 2").line("NE").bytes("YNM");
    ASSERT_EQ(parse(m.out), CONF_OK);

    EXPECT_EQ(cfg.drive[DRV_INDEX1], 'B');
    EXPECT_EQ(cfg.drive[DRV_INDEX2], 'C');
    EXPECT_EQ(cfg.drive[DRV_LABEL], 'D');
    EXPECT_STREQ(cfg.macro[0], "dir /w");
    EXPECT_EQ(cfg.flag[F_MAKE_ID], 1);
    EXPECT_EQ(cfg.flag[F_ALARM_OFF], 1);
    EXPECT_EQ(cfg.flag[F_MANUAL_CURSOR], 1);
    EXPECT_EQ(cfg.flag[F_SIZE], 0);
    EXPECT_EQ(cfg.flag[F_FORM_FEEDS], 0);
    EXPECT_EQ(cfg.ext_flag[X_ZIP], 2);
    EXPECT_EQ(cfg.ext_flag[X_ARJ], 1);
    EXPECT_EQ(cfg.ext_flag[X_GIF], 0);
    EXPECT_EQ(cfg.num[N_PAPER_WIDTH], 132);
    EXPECT_EQ(cfg.num[N_MAX_FILES], 5000);
    EXPECT_EQ(cfg.num[N_MAX_COMMENT], 200);
    // The loaded display values become the video menu's choices.
    EXPECT_EQ(cfg.screen_method_choice, 4);
    // The numbers above never set this entry, so 0xB800 is not a value taken from the file.
    EXPECT_EQ(cfg.num[N_VIDEO_SEGMENT], 0xB800);
    EXPECT_EQ(cfg.screen_height, 50);
    EXPECT_EQ(cfg.screen_width, 132);
    // yy/mm/dd
    EXPECT_EQ(cfg.date_order[0], DATE_YEAR);
    EXPECT_EQ(cfg.date_order[2], DATE_DAY);
    EXPECT_EQ(cfg.date_month_name, 0);
    EXPECT_EQ(cfg.colour_table[0], 1);
    EXPECT_EQ(cfg.colour_table[14], 4);
    ASSERT_NE(cfg.exceptions, nullptr);
    EXPECT_STREQ(cfg.exceptions->name, "*");
    EXPECT_STREQ(cfg.exceptions->ext, "BAK");
    ASSERT_NE(cfg.exceptions->next, nullptr);
    EXPECT_STREQ(cfg.exceptions->next->name, "TMP");
    EXPECT_STREQ(cfg.exceptions->next->ext, "");
    EXPECT_EQ(cfg.exceptions->next->next, nullptr);
    EXPECT_STREQ(cfg.auto_category, "games");
    EXPECT_STREQ(cfg.start_dir, "B:\\ARCHIVE");
    EXPECT_STREQ(cfg.selection_list, "1 2");
    EXPECT_STREQ(cfg.sort_keys, "NE");
    EXPECT_EQ(cfg.sfx_flag[SFX_ARJ], 1);
    EXPECT_EQ(cfg.sfx_flag[SFX_LZH], 0);
    EXPECT_EQ(cfg.sfx_flag[SFX_ZIP], 2);
}

TEST_F(ConfFile, ShortSectionsKeepTheDefaultsOfMissingEntries) {
    // 30 flags, 5 extension flags, 10 numbers, no sfx section.
    std::string flags(30, 'N');
    conf_maker m;
    // The zero after 30 flags ends that section early, so entries 30 to 44 keep what SetUp gave
    // them. The colours have no closing zero and must be complete, so all 15 are copied from the
    // defaults.
    m.drives("AAA").macros().bytes(flags).bytes("NNNNN").numbers(std::vector<uint16_t>(10, 7))
        .colours(std::vector<uint16_t>(cfg.colour_table, cfg.colour_table + 15))
        .line("").line("").line("").line("A:").line("").line("");
    ASSERT_EQ(parse(m.out), CONF_OK);
    EXPECT_EQ(cfg.flag[F_ARCHIVE_NAME], 0);  // entry 0, read
    EXPECT_EQ(cfg.flag[F_FORM_FEEDS], 0);    // entry 28: read
    EXPECT_EQ(cfg.flag[F_VOLUME], 1);        // entry 32: default kept
    EXPECT_EQ(cfg.flag[F_MAKE_ID], 0);       // entry 14: read
    EXPECT_EQ(cfg.ext_flag[X_LZS], 0);       // row 4: read
    EXPECT_EQ(cfg.ext_flag[X_PAK], 1);       // row 5: default
    EXPECT_EQ(cfg.num[N_LEFT_MARGIN], 7);    // entry 9: read
    EXPECT_EQ(cfg.num[N_PAPER_LENGTH], 66);  // entry 10: default
    EXPECT_EQ(cfg.exceptions, nullptr);
    EXPECT_EQ(cfg.sfx_flag[SFX_ZIP], 0);
}

TEST_F(ConfFile, LongerSectionsOfANewerWriterAreSkipped) {
    settings_defaults(false);
    std::string good = conf_build();
    // Insert extra flags, extra extension flags and three extra numbers.
    std::string s = good;
    // This is 84, the index of the closing zero itself, so the insert lands before it and the
    // section grows to 48 flags.
    size_t flags_end = 10 + 3 + 26 + 45;
    s.insert(flags_end, "YYY");
    // 84 + 3 new flags + the zero + 17 extension flags = 105. Each offset has to count the earlier
    // inserts, or the new bytes would land inside an entry.
    size_t ext_end = flags_end + 3 + 1 + 17;
    s.insert(ext_end, "MM");
    // 105 + 2 + 1 + 120 = 228, where 120 is 40 numbers of three bytes.
    size_t num_end = ext_end + 2 + 1 + 120;
    // The explicit length keeps the two zeros at the end. They are the value of the third number,
    // so a reader that looked for the next zero byte instead of stepping by three would stop too
    // early. The 'W' shows that a marker other than 'V' is skipped as well.
    s.insert(num_end, std::string("V\x01\x02V\xff\xffW\0\0", 9));
    ASSERT_EQ(parse(s), CONF_OK);
    EXPECT_EQ(conf_build(), good);
}

TEST_F(ConfFile, SignatureComparesEightCharacters) {
    std::string a = conf_build();
    std::string ninth = a;
    // Index 8 is the 'g', just past the eight compared characters "TVNCONfi".
    ninth[8] = 'X';
    EXPECT_EQ(parse(ninth), CONF_OK);

    // A macro that differs from the image in a makes any partial load visible in the comparison
    // below.
    std::strcpy(cfg.macro[3], "keep me");
    std::string before = conf_build();
    std::string wrong = a;
    wrong[7] = 'f';  // "TVNCONff"
    EXPECT_EQ(parse(wrong), CONF_READ_ERROR);
    EXPECT_EQ(conf_build(), before);  // nothing was read
}

// Each prefix of a valid image is parsed, from no bytes at all to the whole. A non-empty macro and
// sort key make some cuts fall inside a text line.
TEST_F(ConfFile, EveryTruncationFailsCleanlyUntilTheTextsAreRead) {
    std::strcpy(cfg.macro[0], "abc");
    std::strcpy(cfg.sort_keys, "NE");
    std::string a = conf_build();
    size_t texts_end = a.size() - 4;  // the sfx section may be missing
    for (size_t n = 0; n <= a.size(); n++) {
        // A failed parse keeps what it had read, so each length has to start from the defaults.
        settings_defaults(false);
        int r = parse(a.substr(0, n));
        // A cut inside the last text line still yields a line ("N").
        if (n >= texts_end - 2) EXPECT_EQ(r, CONF_OK) << n;
        else EXPECT_EQ(r, CONF_READ_ERROR) << n;
    }
}

// Two kinds of repair are expected: a choice outside its list falls back to its default, while a
// size is moved to the nearest limit, as 5000 becomes 1023 for the comment length and 0 files
// becomes 1.
TEST_F(ConfFile, LoadedValuesAreBroughtIntoRange) {
    std::vector<uint16_t> nums(40, 0);
    for (auto& v : nums) v = 0;
    nums[N_DATE_STYLE] = 7;
    nums[N_NAME_STYLE] = 9;
    nums[N_ARC_DELIM] = 4;
    nums[N_COMMENT_DELIM] = 0xFFFF;
    nums[N_THOUSANDS] = 4;
    nums[N_PRINTER_PORT] = 5;
    nums[N_SCREEN_METHOD] = 77;
    nums[N_MAX_COMMENT] = 5000;
    nums[N_MAX_CATEGORY] = 65;
    nums[N_MAX_WRAP] = 21;
    nums[N_WRAP_INDENT] = 1000;
    nums[N_MAX_FILES] = 0;
    nums[N_MAX_SUBDIRS] = 0;
    nums[N_MAX_DISKS] = 0;
    nums[N_PAPER_LENGTH] = 0xFFFF;
    // Both sides of the limits are used: a style of 4 is refused at index 0 and 3 is kept at index
    // 1, while a colour of 8 is refused at index 5.
    std::vector<uint16_t> colours = {4, 3, 0, 0, 0, 8, 7, 0, 0, 0, 0, 0, 7, 0xFFFF, 0};
    conf_maker m;
    // The small 'b' is to load as 'B', the '1' is no drive letter and becomes 'A', and the 'Z'
    // stays.
    m.drives("b1Z").macros().bytes(std::string(45, 'N')).bytes(std::string(17, 'Y'))
        .numbers(nums).colours(colours).line("").line("")
        .line("").line("NOCOLON").line("").line("").bytes("NNN");
    ASSERT_EQ(parse(m.out), CONF_OK);
    EXPECT_EQ(cfg.num[N_DATE_STYLE], 0);
    EXPECT_EQ(cfg.num[N_NAME_STYLE], 0);
    EXPECT_EQ(cfg.num[N_ARC_DELIM], 0);
    EXPECT_EQ(cfg.num[N_COMMENT_DELIM], 0);
    EXPECT_EQ(cfg.num[N_THOUSANDS], 0);
    EXPECT_EQ(cfg.num[N_PRINTER_PORT], 0);
    EXPECT_EQ(cfg.num[N_SCREEN_METHOD], 0);
    EXPECT_EQ(cfg.screen_method_choice, 0);
    EXPECT_EQ(cfg.num[N_MAX_COMMENT], 1023);
    EXPECT_EQ(cfg.num[N_MAX_CATEGORY], 64);
    EXPECT_EQ(cfg.num[N_MAX_WRAP], 20);
    EXPECT_EQ(cfg.num[N_WRAP_INDENT], 100);
    EXPECT_EQ(cfg.num[N_MAX_FILES], 1);
    EXPECT_EQ(cfg.num[N_MAX_SUBDIRS], 1);
    EXPECT_EQ(cfg.num[N_MAX_DISKS], 1);
    EXPECT_EQ(cfg.num[N_PAPER_LENGTH], 0xFFFF);  // no limit of its own
    EXPECT_EQ(cfg.colour_table[0], 0);   // style 4: default
    EXPECT_EQ(cfg.colour_table[1], 3);   // style 3 is valid
    EXPECT_EQ(cfg.colour_table[5], 7);   // colour 8: default
    EXPECT_EQ(cfg.colour_table[13], 5);  // default selector background
    EXPECT_EQ(cfg.drive[DRV_INDEX1], 'B');
    EXPECT_EQ(cfg.drive[DRV_INDEX2], 'A');
    EXPECT_EQ(cfg.drive[DRV_LABEL], 'Z');
    // The path had no drive, so one was put in front; it matches the 'B' loaded as the first index
    // drive.
    EXPECT_STREQ(cfg.start_dir, "B:NOCOLON");
}

TEST_F(ConfFile, DamagedNumberSectionLeavesTheVideoChoicesAlone) {
    // The numbers end inside the table: those read stay, but the loaded
    // display values are not offered as the video menu's choices.
    std::vector<uint16_t> nums(NUMBER_COUNT, 0);
    nums[N_SCREEN_METHOD] = METHOD_CGA;
    nums[N_SCREEN_ROWS] = 43;
    nums[N_SCREEN_COLS] = 132;
    nums[N_DATE_STYLE] = 9;
    // The choice must differ from the METHOD_CGA in the numbers, or taking over the loaded value
    // would go unnoticed.
    cfg.screen_method_choice = METHOD_EGA;
    conf_maker m;
    m.drives("AAA").macros().bytes(std::string(45, 'N')).bytes(std::string(17, 'Y'))
        .numbers(nums, false);
    // The last number keeps its marker and low byte but loses its high byte, so the parse fails
    // after the rows and columns have been stored.
    m.out.pop_back();  // the last value is cut short
    ASSERT_EQ(parse(m.out), CONF_READ_ERROR);
    EXPECT_EQ(cfg.num[N_SCREEN_ROWS], 43);
    EXPECT_EQ(cfg.num[N_DATE_STYLE], 0);  // still brought into range
    EXPECT_EQ(cfg.screen_method_choice, METHOD_EGA);
    // The file's 43 rows reached cfg.num, yet the screen size in use is still the default 25 by
    // 80.
    EXPECT_EQ(cfg.screen_height, 25);
    EXPECT_EQ(cfg.screen_width, 80);
}

TEST_F(ConfFile, EmptyExceptionListIsTwoLineFeeds) {
    cfg.exceptions = spec_list_free(cfg.exceptions);
    std::string a = conf_build();
    // Each term is one section with its closing zero where it has one: 45 + 1 flags, 17 + 1
    // extension flags, 120 + 1 bytes of numbers and 15 two-byte colours, 254 in all.
    size_t colours_end = 10 + 3 + 26 + 46 + 18 + 121 + 30;
    EXPECT_EQ(a.substr(colours_end, 2), "\n\n");
    // The list is filled again so that the parse has to clear it; an untouched empty list would
    // prove nothing.
    cfg.exceptions = spec_list_one("X", "Y");
    ASSERT_EQ(parse(a), CONF_OK);
    EXPECT_EQ(cfg.exceptions, nullptr);
}

TEST_F(ConfFile, DeletedExceptionEntriesAreNotWritten) {
    // An entry with both parts empty would end the list on reading.
    cfg.exceptions->next = spec_list_one("", "");
    cfg.exceptions->next->next = spec_list_one("*", "TMP");
    std::string a = conf_build();
    settings_defaults(false);
    ASSERT_EQ(parse(a), CONF_OK);
    // Three entries went in and two come back: the empty one is left out and "TMP" moves up to
    // second place.
    ASSERT_NE(cfg.exceptions->next, nullptr);
    EXPECT_STREQ(cfg.exceptions->next->ext, "TMP");
}

// 25 characters is the longest category and has to survive the round trip whole.
TEST_F(ConfFile, OverlongTextsAreCutToTheFileLimits) {
    std::memset(cfg.auto_category, 'c', 25);
    cfg.auto_category[25] = 0;
    std::strcpy(cfg.selection_list, "");
    std::string a = conf_build();
    ASSERT_EQ(parse(a), CONF_OK);
    EXPECT_EQ(std::strlen(cfg.auto_category), 25u);
    // A 26-character category line from elsewhere fills the buffer and its
    // last character becomes the next line: the start directory.
    std::string cut = a;
    size_t at = cut.find(std::string(25, 'c'));
    // The 'd' goes in front to show which end is kept: of 'd' and 25 'c', the first 25 characters
    // are stored and one 'c' is left over. The following texts all move down by one line.
    cut.insert(at, "d");
    ASSERT_EQ(parse(cut), CONF_OK);
    EXPECT_EQ(std::string(cfg.auto_category), "d" + std::string(24, 'c'));
    EXPECT_EQ(std::string(cfg.start_dir), "A:c");  // given back its drive and colon
}

// getconf and putconf on a drive mapped to a scratch directory.
class ConfFileDisk : public ConfFile {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        ConfFile::SetUp();
        // Opening the null device shows whether the file calls work at all; the tests are skipped
        // only when both creating and reading it fail.
        if (dos_create("NUL") < 0 && dos_open("NUL", DOS_READ) < 0)
            GTEST_SKIP() << "the platform layer cannot open files yet";
        // The test name and a random number keep runs at the same time out of each other's
        // directory.
        dir = std::filesystem::temp_directory_path() /
              ("tvn_conf_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(std::random_device{}()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Drives are numbered from 0 for A, so T is 19. The configuration name below uses this
        // drive, which sends the file access to the scratch directory.
        dos_map_drive('T' - 'A', dir.string().c_str());
        vcon_attach(25, 80);
        int16_t m = METHOD_VGA;
        display_setup(&m);
        std::strcpy(prog.config_name, "T:\\TALVOREN.CNF");
    }
    void TearDown() override {
        // The drive is unmapped before its directory is deleted, so T: never points to a directory
        // that is gone.
        dos_map_drive('T' - 'A', nullptr);
        vcon_detach();
        std::filesystem::remove_all(dir);
        ConfFile::TearDown();
    }
    std::string file_bytes(const char* name) {
        // Binary mode keeps the line feeds as they are, as the result is compared byte by byte
        // with conf_build. A missing file gives an empty string.
        std::ifstream f(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
};

TEST_F(ConfFileDisk, SaveThenLoad) {
    std::strcpy(cfg.macro[4], "edit");
    cfg.num[N_TOP_MARGIN] = 9;
    // The key has to be queued before the call, because putconf asks for the file name and returns
    // only once it is answered.
    key_push(13);  // accept the name
    putconf();
    EXPECT_EQ(file_bytes("TALVOREN.CNF"), conf_build());  // with the display in use
    EXPECT_NE(vcon_find("Configuration file T:\\TALVOREN.CNF saved"), -1);
    // The temporary file must be gone after a successful save.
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

TEST_F(ConfFileDisk, ScreenSizeBeyondTheTerminalIsKeptInTheFile) {
    // A 24 x 80 terminal: the set-up uses that much, the file keeps the setting.
    vcon.term_rows = 24;
    vcon.term_cols = 80;
    cfg.screen_height = 1000;
    // 65360 is 0xFF50. It would be -176 as a signed 16-bit number, and its low byte alone is 80,
    // so only a full unsigned word brings it back.
    cfg.screen_width = 65360;
    int16_t m = METHOD_VGA;
    display_setup(&m);
    // The display uses the smaller terminal size while cfg keeps the larger request; the two must
    // stay apart for the save to be right.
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
    // Loading and saving on the small terminal changes no byte, so the setting survives for a
    // larger one.
    EXPECT_EQ(file_bytes("TALVOREN.CNF"), saved);
}

TEST_F(ConfFileDisk, MissingAndDamagedFilesReportFailure) {
    key_push(' ');  // the "hit any key" of the message
    EXPECT_EQ(getconf(1), 1);
    EXPECT_NE(vcon_find("Configuration file T:\\TALVOREN.CNF not found."), -1);
    EXPECT_NE(vcon_find("Configuration unchanged"), -1);

    // The unnamed stream is closed at the end of this statement, so the bytes are on disk before
    // getconf opens the file. The image stops after two of the three drive letters.
    std::ofstream(dir / "TALVOREN.CNF", std::ios::binary) << "TVNCONfig\nAB";
    cfg.drive[DRV_LABEL] = 'Q';
    key_push(' ');
    EXPECT_EQ(getconf(1), 1);
    EXPECT_EQ(cfg.drive[DRV_INDEX1], 'A');  // read before the damage: kept
    // The default here is 'A', so the 'B' proves that the letters before the end were stored.
    EXPECT_EQ(cfg.drive[DRV_INDEX2], 'B');
    // The display falls back to the detected method: DOS calls here.
    EXPECT_EQ(scr.screen_method, METHOD_DOS);
    // With the display now on DOS calls, the messages are looked for in the output stream and not
    // on the screen.
    std::string out = vcon_stream_text();
    EXPECT_NE(out.find("Error reading configuration file T:\\TALVOREN.CNF"), std::string::npos);
    EXPECT_NE(out.find("possibly created by a previous version of TALVOREN?"), std::string::npos);
}

}  // namespace
