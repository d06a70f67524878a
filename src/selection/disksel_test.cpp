// Disk selection: name patterns, date indexed, size classes, .ID-only runs
// and the prompt's errors.
#include <gtest/gtest.h>

#include <vector>

#include "platform/vconsole.h"
#include "selection/select.h"
#include "selection/test_fixture.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace {

using fixture::dos_date;
using fixture::selected;
using V = std::vector<int>;

// DISKA (0, 720K, 1990), DISK1 (1, 1.2M, 1991), DISK10 (2, 1.44M, 1992), HARD (3, 40M, 1993);
// each with an .ID entry and one file.
class DiskSelTest : public ::testing::Test {
protected:
    // Output goes to a virtual console of 100 rows by 80 columns, where the tests look for prompts
    // and messages.
    void SetUp() override {
        fixture::start();
        cfg.screen_height = 100;
        vcon_attach(100, 80);
        int16_t m = METHOD_VGA;
        display_setup(&m);
        scr_clear(1);
        const char* names[] = {"DISKA", "DISK1", "DISK10", "HARD"};
        // Through disk_size_class the first and third fall in SIZE_35, the second in SIZE_525 and
        // the last in SIZE_OTHER.
        const uint32_t sizes[] = {730112, 1213952, 1457664, 40000000};
        // Disk d owns record 2d, its .ID entry, and record 2d + 1, its file; a result of 2, 3
        // therefore means DISK1.
        for (int d = 0; d < 4; ++d) {
            fixture::disk(names[d], sizes[d], dos_date(1990 + d, 1, 1));
            fixture::file({"", "ID", uint16_t(d)});
            fixture::file({"F", "X", uint16_t(d)});
        }
        // Set so that a test can see select_disks clear it.
        cat.sel_valid = 1;
    }
    void TearDown() override {
        vcon_detach();
        fixture::start();
    }
};

// Sets the criteria directly, without prompts. Each flag is switched off before the next group
// because run_disk_selection leaves sel.p alone and the options combine.
TEST_F(DiskSelTest, Criteria) {
    EXPECT_EQ(run_disk_selection(0), 8);  // no options: nothing rejected
    sel.p.disk_opt[1] = true;
    pad_label(sel.p.disk_pattern, "DISK?");
    EXPECT_EQ((run_disk_selection(0), selected()), (V{0, 1, 2, 3}));  // DISKA, DISK1, not DISK10
    std::snprintf(sel.p.disk_pattern, sizeof sel.p.disk_pattern, "DISK*");
    EXPECT_EQ((run_disk_selection(1), selected()), (V{0, 2, 4}));     // .ID entries only
    sel.p.disk_opt[1] = false;

    sel.p.disk_opt[2] = true;
    sel.p.date_low = dos_date(1991, 1, 1);
    sel.p.date_high = dos_date(1992, 1, 1);
    // DISK1 lies exactly on the lower limit and DISK10 on the upper one, so both ends must be
    // inclusive.
    EXPECT_EQ((run_disk_selection(0), selected()), (V{2, 3, 4, 5}));
    sel.p.disk_opt[2] = false;

    sel.p.disk_opt[3] = true;
    struct row { int cls; V files; };
    const row rows[] = {{SIZE_35, {0, 1, 4, 5}}, {SIZE_525, {2, 3}}, {SIZE_OTHER, {6, 7}}};
    for (const auto& r : rows) {
        sel.p.disk_size = r.cls;
        EXPECT_EQ((run_disk_selection(0), selected()), r.files) << r.cls;
    }
}

TEST_F(DiskSelTest, PromptAllDisksAndSize) {
    vcon_type("\r");
    EXPECT_EQ(select_disks(0), SEL_OK);
    EXPECT_EQ(sel.count, 8);
    EXPECT_EQ(cat.sel_valid, 0);
    // The size question takes a single key, so no return follows the 5.
    vcon_type("3\r5");
    EXPECT_EQ(select_disks(0), SEL_OK);
    EXPECT_EQ(selected(), (V{2, 3}));
    EXPECT_GE(vcon_find("3.5\", 5.25\" or Other (3, 5, O): 5"), 0);
    // ZZZ matches no disk, so the run succeeds only if HARD has replaced it.
    vcon_type("1,1\rZZZ\rHARD\r");  // repeats allowed: the last answer counts
    EXPECT_EQ(select_disks(0), SEL_OK);
    EXPECT_EQ(selected(), (V{6, 7}));
}

TEST_F(DiskSelTest, PromptErrors) {
    struct row { const char* keys; const char* text; };
    // The rows fail at successive stages. Five numbers exceed the list, zeros included; Z is
    // refused by the parser; 4 parses but is outside the menu; 8 is no size key; NOSUCH passes
    // every prompt and then matches nothing.
    const row rows[] = {
        {"0,1,2,3,0\r ", "Too many selection options"},
        {"1,Z\r ", "Error, bad selection option Z"},
        {"4\r ", "Illegal selection option 4"},
        {"3\r8 ", "Don't recognize that size"},
        {"1\rNOSUCH\r ", "No disks match selection criteria"},
    };
    for (const auto& r : rows) {
        // A fresh screen means the text found belongs to this row, and the loop below drains
        // unused keys so they cannot answer the next row's prompts.
        scr_clear(1);
        vcon_type(r.keys);
        EXPECT_EQ(select_disks(0), SEL_NONE) << r.keys;
        EXPECT_GE(vcon_find(r.text), 0) << r.text;
        while (vcon_pending()) key_get();
    }
    // Escape must not be taken for an empty entry, which would select all disks.
    vcon_key(K_ESC);
    EXPECT_EQ(select_disks(0), SEL_NONE);
}

}  // namespace
