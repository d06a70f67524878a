// The selection, sort and analysis prompts driven through the virtual console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vconsole.h"
#include "selection/analysis.h"
#include "selection/select.h"
#include "selection/sort.h"
#include "selection/test_fixture.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

namespace {

using fixture::dos_date;
using fixture::selected;
using V = std::vector<int>;

// DISK1 (0): 0 .ID, 1 README.TXT, 2 BIG.DAT; DISK2 (1): 3 README.TXT, 4 SMALL.DAT.
class PromptTest : public ::testing::Test {
protected:
    // Builds the same small catalog for each test. Records are numbered in the order they are
    // added, so the index lists expected below depend on this order. No previous subset is valid
    // at the start, and a test that needs one sets it itself.
    void SetUp() override {
        fixture::start();
        // Tall enough that a few rounds of the option table stay on screen.
        cfg.screen_height = 200;
        vcon_attach(200, 80);
        int16_t m = METHOD_VGA;
        display_setup(&m);
        scr_clear(1);
        fixture::disk("DISK1");
        fixture::disk("DISK2");
        fixture::file({"", "ID", 0});
        fixture::file({"README", "TXT", 0, 0, false, 100, dos_date(1990, 1, 1)});
        fixture::file({"BIG", "DAT", 0, 0, false, 90000, dos_date(1991, 1, 1)});
        fixture::file({"README", "TXT", 1, 0, false, 100, dos_date(1990, 1, 1)});
        fixture::file({"SMALL", "DAT", 1, 0, false, 10, dos_date(1985, 1, 1)});
        cat.sel_valid = 0;
    }
    void TearDown() override {
        vcon_detach();
        fixture::start();
    }
    // vcon_find gives the row of the text, so row 0 is a hit and only a negative result means
    // absent.
    static bool shows(const char* text) { return vcon_find(text) >= 0; }
};

TEST_F(PromptTest, OptionTableAndOneTextOption) {
    // Keys are queued before the call and used up in order: "3" answers the option list, "disk2"
    // the disk name. The lower-case answer still finds DISK2.
    vcon_type("3\rdisk2\r");
    EXPECT_EQ(select_files(0), SEL_OK);
    EXPECT_EQ(selected(), (V{3, 4}));
    EXPECT_TRUE(shows("Available selection options (-1 through -10 are rejection options):"));
    EXPECT_TRUE(shows("   (-)9 - comment"));
    EXPECT_FALSE(shows("18 - select from previous subset"));
    EXPECT_TRUE(shows("Enter disk name: DISK2"));
    EXPECT_TRUE(shows("2 files match selection criteria"));
    EXPECT_EQ(cat.sel_valid, 1);
}

TEST_F(PromptTest, PreviousSubsetOptionsShownInTheRightColumn) {
    // The list is deliberately not in catalog order, since option 18 must filter it without
    // reordering it.
    fixture::set_selection({4, 1});
    vcon_type("18\r");
    EXPECT_EQ(select_files(0), SEL_OK);
    int r = vcon_find("18 - select from previous subset");
    ASSERT_GE(r, 0);
    // The row of option 9 is 17 characters long and the cursor moves 23 further, which puts option
    // 18 in column 40, above option 19.
    EXPECT_EQ(vcon_row(r), "   (-)9 - comment                       18 - select from previous subset");
    EXPECT_EQ(vcon_row(r + 1).find("19 - add to previous subset"), 40u);
    EXPECT_TRUE(shows("Selection starting from previous subset"));
    EXPECT_EQ(selected(), (V{4, 1}));
}

TEST_F(PromptTest, ErrorsAskAgainAndEscKeepsThePreviousList) {
    fixture::set_selection({4, 1});
    std::string many;
    // 31 entries, one more than the option array holds.
    for (int i = 0; i < 31; ++i) many += "0,";
    vcon_type("1,X\r");
    vcon_type((many + "\r").c_str());
    vcon_type("14,14\r");
    vcon_type("20\r");
    // Each of these is legal alone while a previous subset is valid, so the clash shows only after
    // the whole list has been gone through.
    vcon_type("18,19\r");
    vcon_key(K_ESC);
    EXPECT_EQ(select_files(0), SEL_NONE);
    EXPECT_TRUE(shows("Error, bad selection option X"));
    EXPECT_TRUE(shows("Too many selection options"));
    EXPECT_TRUE(shows("Duplicate selection option 14"));
    EXPECT_TRUE(shows("Illegal selection option 20"));
    EXPECT_TRUE(shows("Can't both add to and select from previous subset"));
    EXPECT_FALSE(shows("hit any key"));  // none of these waits
    // No attempt got as far as building a list, so the old one and its valid flag are untouched.
    EXPECT_EQ(selected(), (V{4, 1}));
    EXPECT_EQ(cat.sel_valid, 1);
}

TEST_F(PromptTest, PreviousSubsetOptionsNeedOne) {
    vcon_type("18\r");
    vcon_type("19\r");
    vcon_key(K_ESC);
    EXPECT_EQ(select_files(0), SEL_NONE);
    EXPECT_TRUE(shows("Illegal selection option 18"));
    EXPECT_TRUE(shows("Illegal selection option 19"));
}

TEST_F(PromptTest, PresetListFailsInsteadOfAskingAgain) {
    // With a preset the options come from sel.option and no keys are queued; asking again would
    // have nothing to read.
    sel.option[0] = 14;
    sel.option[1] = 14;
    sel.option_count = 2;
    EXPECT_EQ(select_files(1), SEL_NONE);
    EXPECT_TRUE(shows("Duplicate selection option 14"));
    EXPECT_FALSE(shows("Available selection options"));
}

TEST_F(PromptTest, EmptyListSelectsEverything) {
    // An empty answer becomes the single option 0, which lets all five records through.
    vcon_type("\r");
    EXPECT_EQ(select_files(0), SEL_OK);
    EXPECT_EQ(sel.count, 5);
}

TEST_F(PromptTest, DatesInTheConfiguredStyle) {
    cfg.num[N_DATE_STYLE] = 1;
    // 31/12/90 is a valid date only with the day first. Both README files are dated exactly on the
    // lower limit, which shows that the range includes its ends.
    vcon_type("11\r01/01/1990\r31/12/90\r");
    EXPECT_EQ(select_files(0), SEL_OK);
    EXPECT_EQ(selected(), (V{1, 3}));
    EXPECT_TRUE(shows("Enter earliest date (dd/mm/yy): 01/01/1990"));
    EXPECT_TRUE(shows("Enter latest date (dd/mm/yy): 31/12/90"));
}

TEST_F(PromptTest, InvalidDateAsksAgainAndEmptyMeansNoLimit) {
    // "1/2" is refused and only the earliest date is asked again. The next Return leaves that end
    // open and the last one the latest date.
    vcon_type("11\r1/2\r\r\r");
    EXPECT_EQ(select_files(0), SEL_OK);
    EXPECT_EQ(sel.count, 5);
    EXPECT_TRUE(shows("Invalid date"));
    EXPECT_TRUE(shows("Enter latest date (mm/dd/yy): (no limit)"));
}

TEST_F(PromptTest, SizeRangeTypedOverTheDefaults) {
    // 50 replaces the shown minimum, while the bare Return keeps the maximum of 10000000.
    vcon_type("12\r50\r\r");
    EXPECT_EQ(select_files(0), SEL_OK);
    EXPECT_EQ(selected(), (V{1, 2, 3}));  // .ID (0 bytes) and 10 bytes out
    EXPECT_TRUE(shows("Enter maximum file size: 10000000"));
}

TEST_F(PromptTest, CancellingAnswers) {
    struct row { const char* keys; };
    // Four ways to cancel: no number, a non-number, an empty archive name, and Esc (\x1b) in a
    // text prompt.
    const row rows[] = {{"8\r\r"}, {"-8\rabc\r"}, {"16\r\r"}, {"3\r\x1b"}};
    for (const auto& r : rows) {
        // Set anew for each row, so that every cancel is checked against a known list.
        fixture::set_selection({2});
        vcon_type(r.keys);
        EXPECT_EQ(select_files(0), SEL_NONE) << r.keys;
        EXPECT_EQ(selected(), (V{2})) << r.keys;
        while (vcon_pending()) key_get();
    }
}

TEST_F(PromptTest, UniversalSearchStrings) {
    // Two strings and an empty line that ends the list. A file needs to match just one: MAL finds
    // SMALL.DAT and BI finds BIG.DAT.
    vcon_type("17\rMAL\rBI\r\r");
    EXPECT_EQ(select_files(0), SEL_OK);
    EXPECT_EQ(selected(), (V{2, 4}));
    ASSERT_NE(sel.zip_list, nullptr);
    // The star is put in front when the string is stored, which lets MAL match in the middle of
    // SMALL.
    EXPECT_STREQ(sel.zip_list->text, "*MAL");
    // An empty list asks again.
    vcon_type("17\r\rREADME\r\r");
    EXPECT_EQ(select_files(0), SEL_OK);
    EXPECT_EQ(selected(), (V{1, 3}));
}

TEST_F(PromptTest, FileSpecListThroughTheListEditor) {
    // The second Return is an empty line, which closes the list editor.
    vcon_type("1\rREADME.*\r\r");
    EXPECT_EQ(select_files(0), SEL_OK);
    EXPECT_EQ(selected(), (V{1, 3}));
    EXPECT_TRUE(shows("Enter file selection specs (one per line):"));
}

TEST_F(PromptTest, NoMatchWaitsAndClearsThePreviousSubset) {
    cat.sel_valid = 1;
    sel.count = 0;
    // The last blank is the key that the "hit any key" message waits for.
    vcon_type("3\rNONE\r ");
    EXPECT_EQ(select_files(0), SEL_NONE);
    EXPECT_TRUE(shows("No files match selection criteria - hit any key"));
    EXPECT_EQ(cat.sel_valid, 0);
}

TEST_F(PromptTest, SortPrompt) {
    fixture::select_all();
    // The repeated 1 refuses the first list and the prompt comes back for -6. The expected order
    // has sizes 90000, 100, 100, 10 and 0.
    vcon_type("1,2,1\r-6\r");
    EXPECT_EQ(sort_files(SORT_PROMPT), 0);
    EXPECT_TRUE(shows("Duplicate sort option 1"));
    EXPECT_TRUE(shows("Sorting..."));
    EXPECT_EQ(selected(), (V{2, 1, 3, 4, 0}));
}

TEST_F(PromptTest, SortPromptBadTokenWaitsEmptyLeavesUnsorted) {
    fixture::select_all();
    // The blank answers the wait after the bad token, and the bare Return then leaves the sort
    // without keys.
    vcon_type("Q\r \r");
    EXPECT_EQ(sort_files(SORT_PROMPT), 0);
    EXPECT_TRUE(shows("Error, bad sort option Q - hit any key"));
    EXPECT_EQ(sel.key[0], 0);
    EXPECT_FALSE(shows("Sorting..."));
    // Esc is told apart from an empty answer by the return value 1.
    vcon_key(K_ESC);
    EXPECT_EQ(sort_files(SORT_PROMPT), 1);
}

TEST_F(PromptTest, SortAppendShowsThePrefix) {
    fixture::select_all();
    // One key is already in place, so the typed -6 becomes the second. The result lists DISK1 by
    // falling size, then DISK2 by falling size.
    sel.key[0] = 3;
    sel.dir[0] = 1;
    sel.key_count = 1;
    vcon_type("-6\r");
    EXPECT_EQ(sort_files(SORT_APPEND), 0);
    EXPECT_EQ(sel.key_count, 2);
    EXPECT_TRUE(shows("3,-6"));
    EXPECT_EQ(selected(), (V{2, 1, 0, 3, 4}));
}

TEST_F(PromptTest, DuplicateQuestions) {
    fixture::select_all();
    // Three questions, each answered by one key without Return.
    vcon_type("yyn");
    EXPECT_EQ(find_duplicates(ANALYSE_DUPLICATES), 0);
    EXPECT_EQ(selected(), (V{1, 3}));
    EXPECT_TRUE(shows("2 of these match dup/unique/backedup criteria"));
}

TEST_F(PromptTest, NothingLeftWaitsForAKey) {
    fixture::set_selection({1});
    // Three Returns accept the defaults and the blank answers the final wait. A single file has no
    // duplicate, so nothing is left.
    vcon_type("\r\r\r ");
    EXPECT_EQ(find_duplicates(ANALYSE_DUPLICATES), 1);
    EXPECT_TRUE(shows("0 of these match dup/unique/backedup criteria"));
    EXPECT_TRUE(shows("Hit any key to return to menu..."));
}

TEST_F(PromptTest, BackupDiskByNameIgnoringCase) {
    // The first answer names the backup disk, the second is the option list. Option 14 asks
    // nothing further, and exclude_id removes the .ID record.
    vcon_type("disk1\r14\r");
    sel.exclude_id = 1;
    EXPECT_EQ(find_unbacked(), 0);
    EXPECT_EQ(selected(), (V{2}));  // README has an equal copy on DISK2
    EXPECT_EQ(sel.backup_restrict, 0);
    // A pattern is not accepted here as a disk name; the blank answers the wait after the message.
    vcon_type("DISK*\r ");
    EXPECT_EQ(find_unbacked(), 1);
    EXPECT_TRUE(shows("Disk not found in database"));
}

TEST_F(PromptTest, BackupRestrictionNotice) {
    // Option 2 prints the notice because find_unbacked has the restriction switched on while its
    // options are being asked.
    vcon_type("disk1\r2\rROOT\r");
    EXPECT_EQ(find_unbacked(), 0);
    EXPECT_TRUE(shows("Subdirectory selection will only be applied to disk being checked for backups"));
}

}  // namespace
