// Sort keys, their parsing, the comparison rules and the index sort itself.
#include "selection/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "selection/test_fixture.h"

namespace {

using fixture::dos_date;
using fixture::selected;
using V = std::vector<int>;

// DISK2 (0), DISK10 (1), ALPHA (2):
//  0 .ID entry of DISK2
//  1 ZAP.EXE      DISK2  \B    size 300   1990-01-01 12:00
//  2 ARC.ZIP      DISK2  \A    size 1000  1991-01-01
//  3   MAIN.C     member of 2  size 50    1989-01-01    category "src"
//  4   ABC.H      member of 2  size 20    1989-01-01
//  5 MAIN.C       DISK10 root  size 50    1990-01-01 08:00  comment "b"
//  6 ABC.TXT      DISK10 root  size 5000  1990-01-01 12:00  comment "A"
//  7 .ID entry of DISK10
//  8 BOOK.ZIP     ALPHA root   size 10    1990-01-01
class SortTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture::start();
        fixture::disk("DISK2");
        fixture::disk("DISK10");
        fixture::disk("ALPHA");
        uint16_t b = fixture::subdir(0, "\\B");
        uint16_t a = fixture::subdir(0, "\\A");
        fixture::file({"", "ID", 0});
        fixture::file({"ZAP", "EXE", 0, b, false, 300, dos_date(1990, 1, 1), 12 << 11});
        fixture::file({"ARC", "ZIP", 0, a, false, 1000, dos_date(1991, 1, 1)});
        fixture::file({"MAIN", "C", 0, 2, true, 50, dos_date(1989, 1, 1), 0, nullptr, "src"});
        fixture::file({"ABC", "H", 0, 2, true, 20, dos_date(1989, 1, 1)});
        fixture::file({"MAIN", "C", 1, 0, false, 50, dos_date(1990, 1, 1), 8 << 11, "b"});
        fixture::file({"ABC", "TXT", 1, 0, false, 5000, dos_date(1990, 1, 1), 12 << 11, "A"});
        fixture::file({"", "ID", 1});
        fixture::file({"BOOK", "ZIP", 2, 0, false, 10, dos_date(1990, 1, 1)});
        cfg.flag[F_STABLE_SORT] = 1;
    }
    void TearDown() override { fixture::start(); }

    V sorted_by(const char* keys) {
        char msg[128];
        EXPECT_EQ(set_sort_keys(keys, 0, msg), SK_OK) << msg;
        fixture::select_all();
        sort_selection();
        return selected();
    }
};

TEST_F(SortTest, EachKeyBothDirections) {
    struct row { const char* keys; V order; };
    const row rows[] = {
        // .ID entries first under name keys, whatever the direction.
        {"1", {0, 7, 4, 6, 2, 8, 3, 5, 1}},
        {"-1", {0, 7, 1, 3, 5, 8, 2, 4, 6}},
        {"2", {0, 7, 3, 5, 1, 4, 6, 2, 8}},
        {"-2", {0, 7, 2, 8, 6, 4, 1, 3, 5}},
        {"3", {8, 5, 6, 7, 0, 1, 2, 3, 4}},        // ALPHA, DISK10, DISK2
        {"-3", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"4", {8, 0, 1, 2, 3, 4, 5, 6, 7}},        // 0 (ALPHA), 2, 10
        {"-4", {5, 6, 7, 0, 1, 2, 3, 4, 8}},
        {"5", {0, 5, 6, 7, 8, 2, 3, 4, 1}},        // "Root" < "\A" < "\B"; members by their archive
        {"-5", {1, 2, 3, 4, 0, 5, 6, 7, 8}},
        {"6", {0, 7, 8, 4, 3, 5, 1, 2, 6}},
        {"-6", {6, 2, 1, 3, 5, 4, 8, 0, 7}},
        {"7", {0, 7, 3, 4, 8, 5, 1, 6, 2}},        // date, then time
        {"-7", {2, 1, 6, 5, 8, 3, 4, 0, 7}},
        {"8", {0, 1, 2, 4, 5, 6, 7, 8, 3}},        // no category first
        {"-8", {3, 0, 1, 2, 4, 5, 6, 7, 8}},
        {"9", {0, 1, 2, 3, 4, 7, 8, 6, 5}},        // case-blind: "A" before "b"
        {"-9", {5, 6, 0, 1, 2, 3, 4, 7, 8}},
        {"3,-7", {8, 6, 5, 7, 2, 1, 3, 4, 0}},
        {"10,11,1", {0, 7, 6, 2, 4, 3, 8, 5, 1}},  // ARC.ZIP then its members by name
        {"-10,-11,1", {0, 7, 1, 5, 8, 2, 4, 3, 6}},
    };
    for (const auto& r : rows) EXPECT_EQ(sorted_by(r.keys), r.order) << r.keys;
}

TEST_F(SortTest, StableModePreservesRecordOrderOnEqualKeys) {
    // Many files agreeing on the key, so the quicksort pass runs too.
    fixture::start(256);
    fixture::disk("D");
    for (int i = 0; i < 200; ++i) fixture::file({i % 2 ? "ODD" : "EVEN", "X", 0});
    cfg.flag[F_STABLE_SORT] = 1;
    char msg[128];
    ASSERT_EQ(set_sort_keys("-1", 0, msg), SK_OK);
    fixture::select_all();
    sort_selection();
    V got = selected();
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(got[i], 2 * i + 1);
        EXPECT_EQ(got[100 + i], 2 * i);
    }
}

TEST(SortKeys, ParsingAndMessages) {
    struct row { const char* text; int result; const char* msg; int count; };
    const row rows[] = {
        {"1,2,1", SK_DUPLICATE, "Duplicate sort option 1", -1},
        {"1,-1", SK_DUPLICATE, "Duplicate sort option 1", -1},
        {"12", SK_ILLEGAL, "Illegal sort option 12", -1},
        {"-12", SK_ILLEGAL, "Illegal sort option -12", -1},
        {"1,x", SK_BAD, "Error, bad sort option x", -1},
        {"1,2,3,4,5,6,7,8,9,10,11,0,1", SK_TOO_MANY, "Too many sort keys", -1},
        {"", SK_OK, "", 1},
        {"3, -7", SK_OK, "", 2},
        {"1,2,3,4,5,6,7,8,9,10,11,0", SK_OK, "", 12},
    };
    for (const auto& r : rows) {
        sel.key_count = 99;
        char msg[128];
        EXPECT_EQ(set_sort_keys(r.text, 0, msg), r.result) << r.text;
        EXPECT_STREQ(msg, r.msg) << r.text;
        if (r.count >= 0) EXPECT_EQ(sel.key_count, r.count) << r.text;
        else EXPECT_EQ(sel.key_count, 99) << r.text;  // count only changes when all are valid
    }
    char msg[128];
    ASSERT_EQ(set_sort_keys("", 0, msg), SK_OK);
    EXPECT_EQ(sel.key[0], 0);
    ASSERT_EQ(set_sort_keys("3,-7", 0, msg), SK_OK);
    EXPECT_EQ(sel.key[1], 7);
    EXPECT_EQ(sel.dir[1], -1);
    // Append mode: typed keys go after the current ones and may not repeat them.
    sel.key[0] = 3;
    sel.dir[0] = 1;
    sel.key_count = 1;
    EXPECT_EQ(set_sort_keys("", 1, msg), SK_OK);
    EXPECT_EQ(sel.key_count, 1);
    EXPECT_EQ(set_sort_keys("1", 1, msg), SK_OK);
    EXPECT_EQ(sel.key_count, 2);
    EXPECT_EQ(sel.key[1], 1);
    EXPECT_EQ(set_sort_keys("-3", 1, msg), SK_DUPLICATE);
}

TEST_F(SortTest, FirstKeyChanged) {
    char msg[128];
    ASSERT_EQ(set_sort_keys("2,1", 0, msg), SK_OK);
    EXPECT_FALSE(first_key_changed(-1, 3));
    EXPECT_FALSE(first_key_changed(3, 5));  // both C, names unused
    EXPECT_TRUE(first_key_changed(5, 6));
    EXPECT_FALSE(first_key_changed(2, 8 | 0x8000));  // paging bit ignored
    ASSERT_EQ(set_sort_keys("", 0, msg), SK_OK);
    EXPECT_FALSE(first_key_changed(5, 6));
}

int cmp_plain(const uint16_t* a, const uint16_t* b) { return (*a > *b) - (*a < *b); }
int cmp_none(const uint16_t*, const uint16_t*) { return 0; }
int cmp_liar(const uint16_t* a, const uint16_t* b) { return (*a ^ *b) & 1 ? 1 : -1; }

TEST(IndexSort, MatchesStdSortForManyShapes) {
    std::mt19937 rng(7);
    for (uint32_t n : {0u, 1u, 2u, 3u, 6u, 7u, 8u, 50u, 1000u, 16384u}) {
        for (int shape = 0; shape < 4; ++shape) {
            std::vector<uint16_t> v(n);
            for (uint32_t i = 0; i < n; ++i) {
                switch (shape) {
                case 0: v[i] = uint16_t(rng()); break;
                case 1: v[i] = uint16_t(i); break;
                case 2: v[i] = uint16_t(n - i); break;
                default: v[i] = uint16_t(rng() % 3); break;  // many equal keys
                }
            }
            std::vector<uint16_t> want = v;
            std::sort(want.begin(), want.end());
            qsort(v.data(), n, cmp_plain);
            EXPECT_EQ(v, want) << n << " shape " << shape;
        }
    }
}

TEST(IndexSort, InconsistentComparisonsEndWithThePermutationIntact) {
    std::vector<uint16_t> v(500);
    for (uint16_t i = 0; i < 500; ++i) v[i] = i;
    qsort(v.data(), 500, cmp_none);
    qsort(v.data(), 500, cmp_liar);
    std::sort(v.begin(), v.end());
    for (uint16_t i = 0; i < 500; ++i) EXPECT_EQ(v[i], i);
}

}  // namespace
