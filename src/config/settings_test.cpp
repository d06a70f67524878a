// Start-up defaults of every setting, by the setting's place in the
// configuration file, and the date style.
#include "config/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

// Checks the state that settings_defaults and apply_date_style leave in the global cfg. One test
// walks a table of expected values, then requires zero in the entries the table leaves out, apart
// from a few it exempts; the others cover the two sets of size limits and the date styles. Table
// rows give literal file positions instead of the enum constants, so moving an enumerator in
// settings.h makes a test fail instead of silently changing the file layout. All tests share cfg,
// so the fixture restores the defaults after each one.
struct want_default {
    bool flag;  // flag section, else number section
    int index;
    int value;
    const char* label;
};

// A row reads as section, position, value: {false, 15, 80} expects cfg.num[15], the paper width,
// to be 80. Values are as stored, so the alarm row's 0 means the sound is on, because that flag is
// kept inverted.
const want_default defaults[] = {
    {false, 15, 80, "Paper Width excluding right margin"},
    {false, 10, 66, "Paper Length"},
    {false, 9, 0, "Left Margin"},
    {false, 20, 3, "Top margin"},
    {false, 2, 8, "Bottom margin"},
    {true, 28, 1, "Use Form feeds"},
    {true, 17, 0, "Pause at page breaks"},
    {false, 32, 0, "Printer port Name"},
    {true, 41, 0, "Use Postscript printer"},
    {true, 40, 0, "Disk output also postscript"},
    {true, 39, 0, "Landscape output"},
    {false, 38, 10, "Font Size (points)"},
    {false, 37, 2, "Extra line spacing (points)"},
    {false, 36, 64, "Longest allowed Comment"},
    {false, 35, 64, "Longest allowed category"},
    {true, 14, 1, "Make .ID entries (allows disk/subdir comments)"},
    {true, 19, 0, "Ask Before replacing"},
    {true, 2, 0, "Auto coMment after disk indexed"},
    {true, 1, 0, "Auto caTegory for all files"},
    {true, 18, 0, "Ask before eXtracting archive info"},
    {true, 11, 0, "Extract comments from archive files"},
    {true, 43, 0, "Ignore archive extension when copying comments"},
    {true, 42, 0, "Extract comments from 4DOS/NDOS description files"},
    {true, 9, 0, "DummY entries include subdir tree"},
    {true, 33, 0, "Index Hidden files"},
    {true, 36, 0, "Ignore bacKed up files"},
    {true, 37, 0, "MaNual cursor motion in menus"},
    {true, 12, 1, "Function key layout matching IBM"},
    {true, 34, 0, "Use BIOS to read Keyboard"},
    {true, 13, 0, "Inverted meaning for PgUp/PgDn"},
    {true, 15, 1, "Create .BAK files"},
    {true, 21, 0, "Enable Alarm sound"},
    {true, 4, 1, "Change Prompt in DOS shell"},
    {true, 24, 0, "Strip High-bit when viewing files"},
    {true, 29, 0, "Use Mouse"},
    {false, 14, 50, "Mouse Sensitivity"},
    {true, 38, 0, "Use DOS calls for prompts (for screen readers)"},
    {true, 23, 0, "Suppress snoW on CGA"},
    {true, 30, 0, "Raw Mode screen output"},
    {true, 35, 0, "Use BIOS call to set screen size"},
    {false, 22, 0, "AX value for BIOS call"},
    {false, 30, 0, "BX value for BIOS call"},
    {false, 18, 80, "Screen wIdth"},
    {false, 17, 25, "Screen Height"},
    {false, 23, 0, "AX value for BIOS call on exit or push-to-DOS"},
    {false, 31, 0, "BX Value for BIOS call on exit or push-to-DOS"},
    {true, 44, 0, "STable sorts (preserve order if keys equal)"},
    {true, 10, 0, "DuPlicate flag"},
    {true, 22, 1, "Size"},
    {true, 8, 1, "Date"},
    {true, 26, 1, "Time"},
    {true, 20, 1, "SEconds"},
    {true, 32, 1, "Volume"},
    {true, 25, 1, "SuBdirectory"},
    {true, 0, 1, "Archive file name"},
    {true, 6, 1, "Comment"},
    {true, 3, 1, "CateGory"},
    {false, 8, 0, "Number of Blank lines between headers"},
    {false, 7, 0, "Number of blank lines after Headers"},
    {false, 6, 0, "File name style"},
    {false, 21, 0, "Date style"},
    {false, 39, 0, "Thousands separator"},
    {false, 1, 0, "Archive file delImiter"},
    {false, 3, 0, "DeliMiter around first of comment/category"},
    {false, 19, 0, "Field width for Subdirectories"},
    {false, 0, 0, "Field width for Archive name"},
    {false, 4, 0, "Field width for Comment or category"},
    {true, 5, 0, "Print comments bEfore categories"},
    {true, 16, 0, "Always start New line for comment/category info"},
    {false, 33, 2, "MaX wrapped print lines per file"},
    {false, 34, 0, "Indentation for Wrapped lines"},
};

class Settings : public ::testing::Test {
protected:
    // Some tests end with small limits or a changed date style in cfg; rebuilding it here keeps
    // test order from mattering.
    void TearDown() override { settings_defaults(false); }
};

TEST_F(Settings, EverySettingStartsAtItsDefault) {
    settings_defaults(false);
    // Positions met in the table, kept per section because flag 15 and number 15 are different
    // settings.
    std::set<int> flags_seen, numbers_seen;
    for (const want_default& d : defaults) {
        // Adds the menu label to a failure inside this pass of the loop, where the bare index
        // would say little.
        SCOPED_TRACE(d.label);
        if (d.flag) {
            EXPECT_EQ(cfg.flag[d.index], d.value);
            flags_seen.insert(d.index);
        } else {
            EXPECT_EQ(cfg.num[d.index], d.value);
            numbers_seen.insert(d.index);
        }
    }
    // Reserved entries and anything not listed start at 0, except the
    // colour flag, the display values and the size limits.
    for (int i = 0; i < FLAG_COUNT; i++) {
        // With the table as it stands this reaches only the reserved flags 7 and 27. The colour
        // flag is left out because settings_defaults keeps its earlier value once the display hook
        // reports that set-up is done.
        if (!flags_seen.count(i) && i != F_USE_COLOUR) {
            EXPECT_EQ(cfg.flag[i], 0) << "flag " << i;
        }
    }
    // The method and segment can likewise survive from the display set-up, and the limits depend
    // on low_memory. Rows and columns are fixed defaults, checked by name below.
    const std::set<int> display_and_limits = {N_SCREEN_METHOD, N_VIDEO_SEGMENT, N_SCREEN_ROWS,
                                              N_SCREEN_COLS,   N_MAX_FILES,     N_MAX_SUBDIRS,
                                              N_MAX_DISKS};
    for (int i = 0; i < NUMBER_COUNT; i++) {
        if (!numbers_seen.count(i) && !display_and_limits.count(i)) {
            EXPECT_EQ(cfg.num[i], 0) << "number " << i;
        }
    }

    // The size in use and the video menu's pending choice are separate fields and must start out
    // equal.
    EXPECT_EQ(cfg.num[N_SCREEN_ROWS], 25);
    EXPECT_EQ(cfg.num[N_SCREEN_COLS], 80);
    EXPECT_EQ(cfg.screen_height, 25);
    EXPECT_EQ(cfg.screen_width, 80);
    for (int16_t x : cfg.ext_flag) EXPECT_EQ(x, 1);
    for (int16_t x : cfg.sfx_flag) EXPECT_EQ(x, 0);
    for (char d : cfg.drive) EXPECT_EQ(d, 'A');
    for (auto& m : cfg.macro) EXPECT_STREQ(m, "");
    EXPECT_STREQ(cfg.start_dir, "A:");
    EXPECT_STREQ(cfg.auto_category, "");
    EXPECT_STREQ(cfg.selection_list, "");
    EXPECT_STREQ(cfg.sort_keys, "");
    // Stops the test here on null, which spec_list_one returns when allocation fails; the lines
    // below dereference the node.
    ASSERT_NE(cfg.exceptions, nullptr);
    EXPECT_STREQ(cfg.exceptions->name, "COMMAND");
    EXPECT_STREQ(cfg.exceptions->ext, "COM");
    EXPECT_EQ(cfg.exceptions->next, nullptr);
    // Five styles, then five foregrounds, then five backgrounds. The status item, third in each
    // group, is 0, 0, 7, which is attribute 0x70. The list is repeated here because the one in
    // settings.cpp is static.
    const uint16_t colours[15] = {0, 1, 0, 0, 0, 7, 7, 0, 0, 0, 0, 0, 7, 5, 0};
    EXPECT_EQ(std::memcmp(cfg.colour_table, colours, sizeof colours), 0);
}

TEST_F(Settings, SizeLimitsFollowFreeMemory) {
    struct { bool low; uint16_t files, subdirs, disks; } cases[] = {
        {true, 1000, 200, 100},
        {false, 3000, 600, 300},
    };
    for (auto& c : cases) {
        // Each call rebuilds cfg completely, so the second row also shows that no small limit is
        // left over from the first.
        settings_defaults(c.low);
        EXPECT_EQ(cfg.num[N_MAX_FILES], c.files);
        EXPECT_EQ(cfg.num[N_MAX_SUBDIRS], c.subdirs);
        EXPECT_EQ(cfg.num[N_MAX_DISKS], c.disks);
    }
}

TEST_F(Settings, DateStyleFixesTheFieldOrder) {
    // Styles 1 and 3 share the order day, month, year and differ only in month_name. Style 7 is
    // above 3, so the index itself is rewritten to 0.
    struct { uint16_t style, after; uint8_t first, second, third; int16_t month_name; } cases[] = {
        {0, 0, DATE_MONTH, DATE_DAY, DATE_YEAR, 0},
        {1, 1, DATE_DAY, DATE_MONTH, DATE_YEAR, 0},
        {2, 2, DATE_YEAR, DATE_MONTH, DATE_DAY, 0},
        {3, 3, DATE_DAY, DATE_MONTH, DATE_YEAR, 1},
        {7, 0, DATE_MONTH, DATE_DAY, DATE_YEAR, 0},  // unknown styles fall back to the first
    };
    for (auto& c : cases) {
        // Only the style is set, so the derived fields still hold the previous row's result. Row 7
        // follows row 3 and therefore also proves that date_month_name goes back from 1 to 0.
        cfg.num[N_DATE_STYLE] = c.style;
        apply_date_style();
        EXPECT_EQ(cfg.num[N_DATE_STYLE], c.after) << c.style;
        EXPECT_EQ(cfg.date_order[0], c.first) << c.style;
        EXPECT_EQ(cfg.date_order[1], c.second) << c.style;
        EXPECT_EQ(cfg.date_order[2], c.third) << c.style;
        EXPECT_EQ(cfg.date_month_name, c.month_name) << c.style;
    }
}

}  // namespace
