// Selection, sorting and the analyses on an extended catalogue whose
// record indices pass 65535.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "selection/analysis.h"
#include "selection/select.h"
#include "selection/sort.h"
#include "selection/test_fixture.h"

namespace {

static_assert(SEL_PAGE_BIT == 0x80000000u && SEL_INDEX_MASK == 0x7FFFFFFFu);

const int N = 70000;

// Disk A holds N files of distinct names; disk B, after them, holds copies
// of files 3 and N - 2 (so their indices are past 65535).
class BigSelection : public ::testing::Test {
protected:
    void SetUp() override {
        fixture::start();
        ASSERT_EQ(cat_reserve(N + 16, 32, 16), 0);  // past what the settings can ask for
        fixture::disk("A");
        fixture::disk("B");
        for (int i = 0; i < N; ++i) add("A", i, 0);
        add("B", 3, 1);
        add("B", N - 2, 1);
    }
    void TearDown() override { fixture::start(); }
    static void add(const char*, int i, rec_index disk) {
        std::string name = "N" + std::to_string(i);
        fixture::file({name.c_str(), "TXT", disk, 0, false, uint32_t(i), 0x5A21, 0});
    }
};

TEST_F(BigSelection, SelectSortAndAnalyseIndicesPast65535) {
    sel.option_count = 0;
    ASSERT_EQ(run_selection(), rec_count(N + 2));
    EXPECT_EQ(cat.sel_list[N + 1], sel_entry(N + 1));

    // Sorted by name in decreasing order: a permutation of every index.
    sel.key[0] = 1;
    sel.dir[0] = -1;
    sel.key_count = 1;
    sort_selection();
    std::vector<int> order = fixture::selected();
    ASSERT_EQ(order.size(), size_t(N + 2));
    for (size_t k = 1; k < order.size(); ++k)
        ASSERT_GE(std::strcmp(cat.file[order[k - 1]].name, cat.file[order[k]].name), 0) << k;
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (int k = 0; k < N + 2; ++k) ASSERT_EQ(sorted[k], k);

    // A page flag on an entry past 65535 masks back to its index.
    EXPECT_EQ((sel_entry(N + 1) | SEL_PAGE_BIT) & SEL_INDEX_MASK, sel_entry(N + 1));

    fixture::select_all();
    dup_scan(ANALYSE_DUPLICATES, true, true, false);
    compact_marked();
    std::vector<int> dups = fixture::selected();
    std::sort(dups.begin(), dups.end());
    EXPECT_EQ(dups, (std::vector<int>{3, N - 2, N, N + 1}));

    fixture::select_all();
    dup_scan(ANALYSE_UNIQUE, true, true, false);
    EXPECT_EQ(compact_marked(), rec_count(N - 2));
}

TEST_F(BigSelection, BackupAnalysisOfTheLaterDisk) {
    fixture::select_all();
    unbacked_scan(1);
    compact_marked();
    // Both copies on B have an equal copy on A: nothing unbacked.
    EXPECT_EQ(sel.count, 0u);
    fixture::select_all();
    unbacked_scan(0);
    EXPECT_EQ(compact_marked(), rec_count(N - 2));
}

}  // namespace
