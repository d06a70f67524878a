// Duplicate, unique and backup analyses on crafted catalogues.
#include "selection/analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "selection/test_fixture.h"

namespace {

using fixture::dos_date;
using fixture::selected;
using V = std::vector<int>;

// Each test starts from an empty catalogue with disk A as volume 0 and disk B as volume 1. Records
// are numbered from 0 in the order they are added, and the expected lists hold these numbers.
class AnalysisTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture::start();
        fixture::disk("A");
        fixture::disk("B");
    }
    void TearDown() override { fixture::start(); }

    // Selects everything afresh on each call, because the scan overwrites the entries it drops and
    // compact_marked then shortens the list. The result comes back in the scan's sorted order, not
    // in index order.
    V dups(int mode, bool time, bool size, bool version) {
        fixture::select_all();
        dup_scan(mode, time, size, version);
        compact_marked();
        return selected();
    }
};

// Every digit is read as 0, so V12B and V99B both become V00B. The number of digits still counts:
// FILE1 becomes FILE0 and FILE10 becomes FILE00, which differ where the shorter name ends.
TEST(VersionNames, DigitsCountButNotTheirValues) {
    EXPECT_EQ(version_name_compare("REPORT1", "REPORT7"), 0);
    EXPECT_EQ(version_name_compare("V12B", "V99B"), 0);
    EXPECT_NE(version_name_compare("FILE1", "FILE10"), 0);
    EXPECT_NE(version_name_compare("FILEA", "FILE1"), 0);
}

TEST_F(AnalysisTest, DateAndSizeRules) {
    fixture::file({"READ", "ME", 0, 0, false, 10, dos_date(1990, 1, 1)});  // 0
    fixture::file({"READ", "ME", 1, 0, false, 10, dos_date(1991, 1, 1)});  // 1
    fixture::file({"OTHER", "ME", 1, 0, false, 10, dos_date(1991, 1, 1)}); // 2
    EXPECT_EQ(dups(ANALYSE_DUPLICATES, true, true, false), (V{}));
    // OTHER sorts ahead of READ, so record 2 comes first.
    EXPECT_EQ(dups(ANALYSE_UNIQUE, true, true, false), (V{2, 0, 1}));
    EXPECT_EQ(dups(ANALYSE_DUPLICATES, false, true, false), (V{0, 1}));
    EXPECT_EQ(dups(ANALYSE_UNIQUE, false, true, false), (V{2}));
    // Changed in place; the next call sorts again and so compares 11 with 10. Without the size
    // rule, name and extension alone make the pair.
    cat.file[1].size = 11;
    EXPECT_EQ(dups(ANALYSE_DUPLICATES, false, true, false), (V{}));
    EXPECT_EQ(dups(ANALYSE_DUPLICATES, false, false, false), (V{0, 1}));
}

// REPORT1 and REPORT2 both read as REPORT0, while REPORT10 reads as REPORT00 and stays alone. With
// three entries each one is a neighbour of both others in the circle, so the pair is found even if
// REPORT10 sorts between them.
TEST_F(AnalysisTest, VersionNumberRule) {
    fixture::file({"REPORT1", "TXT", 0, 0, false, 5});
    fixture::file({"REPORT2", "TXT", 1, 0, false, 5});
    fixture::file({"REPORT10", "TXT", 1, 0, false, 5});
    EXPECT_EQ(dups(ANALYSE_DUPLICATES, true, true, true), (V{0, 1}));
    EXPECT_EQ(dups(ANALYSE_DUPLICATES, true, true, false), (V{}));
    EXPECT_EQ(dups(ANALYSE_UNIQUE, true, true, true), (V{2}));
}

TEST_F(AnalysisTest, UniqueDropsEveryCopyOfAGroup) {
    // Three copies, last in the sorted list: a scan that looked at entries it
    // had already overwritten would keep the last copy as "unique".
    fixture::file({"ZZ", "DAT", 0, 0, false, 1});
    fixture::file({"ZZ", "DAT", 1, 0, false, 1});
    fixture::file({"ZZ", "DAT", 1, 0, false, 1});
    // AA sorts first, which puts the ZZ copies at positions 1 to 3. The middle copy has a twin on
    // both sides, the outer two on one side only.
    fixture::file({"AA", "DAT", 0, 0, false, 1});
    EXPECT_EQ(dups(ANALYSE_UNIQUE, true, true, false), (V{3}));
    EXPECT_EQ(dups(ANALYSE_DUPLICATES, true, true, false), (V{0, 1, 2}));
}

TEST_F(AnalysisTest, CircularNeighboursAndSingleFile) {
    // First and last of the sorted list are neighbours in the circle.
    fixture::file({"X", "A", 0, 0, false, 1});
    fixture::file({"Y", "A", 0, 0, false, 1});
    EXPECT_EQ(dups(ANALYSE_DUPLICATES, true, true, false), (V{}));
    // With one entry both the next and the previous position wrap to 0, so the file would be its
    // own twin; the n > 1 test in dup_scan prevents that. It is therefore no duplicate, but it is
    // unique.
    fixture::set_selection({0});
    dup_scan(ANALYSE_DUPLICATES, true, true, false);
    EXPECT_EQ(compact_marked(), 0);
    fixture::set_selection({0});
    dup_scan(ANALYSE_UNIQUE, true, true, false);
    EXPECT_EQ(compact_marked(), 1);
    EXPECT_EQ(selected(), (V{0}));
}

// The scan compares only neighbours, so files that agree must end up side by side. This pins the
// key order that brings them together, as the scan leaves it in sel.
TEST_F(AnalysisTest, DuplicateAnalysisSetsItsKeys) {
    fixture::file({"X", "A", 0});
    fixture::select_all();
    dup_scan(ANALYSE_DUPLICATES, true, true, false);
    EXPECT_EQ(sel.key_count, 6);
    const uint16_t keys[] = {1, 2, 7, 6, 3, 5};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(sel.key[k], keys[k]);
        EXPECT_EQ(sel.dir[k], 1);
    }
}

TEST_F(AnalysisTest, Backups) {
    uint16_t d1 = fixture::subdir(0, "\\ONE");
    uint16_t d2 = fixture::subdir(0, "\\TWO");
    // Dropped although it lies on A and has no copy on B, since .ID entries are not files to back
    // up.
    fixture::file({"", "ID", 0});                                     // 0 .ID entry of A
    fixture::file({"NEWER", "TXT", 0, 0, false, 1, dos_date(1990, 1, 5)});   // 1 B is newer: backed up
    // The sizes differ on purpose: the scan matches on name and extension and then looks at date
    // and time only.
    fixture::file({"NEWER", "TXT", 1, 0, false, 9, dos_date(1990, 1, 6)});   // 2
    fixture::file({"OLDER", "TXT", 0, 0, false, 1, dos_date(1990, 1, 6)});   // 3 B is older: listed
    fixture::file({"OLDER", "TXT", 1, 0, false, 1, dos_date(1990, 1, 5)});   // 4
    fixture::file({"ONLY", "TXT", 0, 0, false, 1, dos_date(1990, 1, 1)});    // 5 only on A: listed
    fixture::file({"TWICE", "TXT", 0, d1, false, 1, dos_date(1990, 1, 5)});  // 6 twice on A,
    fixture::file({"TWICE", "TXT", 0, d2, false, 1, dos_date(1990, 1, 5)});  // 7 equal on B: not listed
    // One record on B answers for both A copies: the backward walk remembers the last record off
    // the disk and does not replace it when it passes files on A. Equal date and time is not
    // older, so neither copy is listed.
    fixture::file({"TWICE", "TXT", 1, 0, false, 1, dos_date(1990, 1, 5)});   // 8
    fixture::file({"TIME", "TXT", 0, 0, false, 1, dos_date(1990, 1, 5), 200}); // 9 same day,
    fixture::file({"TIME", "TXT", 1, 0, false, 1, dos_date(1990, 1, 5), 100}); // 10 earlier time: listed
    fixture::file({"BONLY", "TXT", 1});                               // 11 never listed
    fixture::select_all();
    unbacked_scan(0);
    compact_marked();
    V got = selected();
    // Only which files are listed matters here, so the sort order is taken out of the comparison.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (V{3, 5, 9}));
    EXPECT_EQ(sel.backup_disk, 0);
    EXPECT_EQ(sel.key_count, 4);
    EXPECT_EQ(sel.key[2], 12);
    EXPECT_EQ(sel.dir[3], -1);
}

TEST_F(AnalysisTest, CompactKeepsOrder) {
    for (int i = 0; i < 5; ++i) fixture::file({"F", "X", 0});
    fixture::set_selection({4, 3, 2, 1, 0});
    // cat.nf is 5 here, one past the highest index, so the mark cannot be mistaken for a real
    // entry.
    cat.sel_list[1] = cat.nf;
    cat.sel_list[3] = cat.nf;
    EXPECT_EQ(compact_marked(), 3);
    EXPECT_EQ(selected(), (V{4, 2, 0}));
}

}  // namespace
