// The prepared-key sort against the record comparison it replaces: on
// random catalogues, for every key in both directions, key lists with the
// archive and backup rules, stable and unstable, the order must be the one
// qsort gives with compare_files, entry for entry.
#include "selection/sort_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "selection/analysis.h"
#include "selection/sort.h"
#include "selection/test_fixture.h"

namespace {

// Few distinct values per field, so most comparisons meet ties further on.
void random_catalogue(std::mt19937& rng, int files) {
    fixture::start(uint32_t(files));
    ASSERT_EQ(cat_reserve(uint64_t(files), 8, 8), 0);
    const char* labels[] = {"DISK2", "disk10", "Disk10", "ALPHA", "B7X3", "DISK2"};
    const char* dirs[] = {"\\A", "\\B", "\\a", "\\A\\LONGER DIRECTORY NAME", "\\B"};
    const char* names[] = {"MAIN", "MAIN1", "MAIN7", "MAIN12", "ABC", "", "ZZZZZZZZ", "main", "A"};
    const char* exts[] = {"C", "", "ZIP", "TXT", "TXX", "Z"};
    const char* texts[] = {nullptr, nullptr, "a", "A", "b", "source files for the build",
                           "Source Files For The Build", "source files for the build!", "[x]", "{x}"};
    for (const char* l : labels) fixture::disk(l);
    for (const char* d : dirs) fixture::subdir(rec_index(rng() % cat.nv), d);
    auto pick = [&rng](auto& table) { return table[rng() % (sizeof table / sizeof table[0])]; };
    rec_index last_archive = 0;
    bool have_archive = false;
    for (int i = 0; i < files; ++i) {
        fixture::spec s{pick(names), pick(exts), rec_index(rng() % cat.nv)};
        int kind = int(rng() % 10);
        if (kind == 0) {
            s.name = "";
            s.ext = "ID";
        } else if (kind < 4 && have_archive) {
            s.member = true;
            s.parent = rng() % 8 ? last_archive : rec_index(rng() % (i + 3));  // a few dangling
            s.vol = disk_of(cat.file[last_archive]);
        } else {
            s.parent = rec_index(rng() % (cat.ns + 1));  // one past the end now and then
        }
        s.size = uint32_t(rng() % 4) * 1000;
        s.date = fixture::dos_date(1990 + int(rng() % 2), 1, 1);
        s.time = uint16_t(rng() % 2);
        s.comment = pick(texts);
        s.category = pick(texts);
        rec_index at = fixture::file(s);
        if (kind >= 4 && std::string(s.ext) == "ZIP") {
            last_archive = at;
            have_archive = true;
        }
    }
}

std::vector<sel_entry> shuffled(std::mt19937& rng) {
    std::vector<sel_entry> v(cat.nf);
    for (rec_index i = 0; i < cat.nf; ++i) v[i] = i;
    std::shuffle(v.begin(), v.end(), rng);
    return v;
}

void set_keys(const std::vector<int>& keys) {
    sel.key_count = int(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        sel.key[k] = uint16_t(keys[k] < 0 ? -keys[k] : keys[k]);
        sel.dir[k] = int16_t(keys[k] < 0 ? -1 : 1);
    }
}

std::string describe(const std::vector<int>& keys) {
    std::string s;
    for (int k : keys) s += std::to_string(k) + ",";
    return s + (cfg.flag[F_STABLE_SORT] ? " stable" : " unstable");
}

void expect_same_order(std::mt19937& rng, const std::vector<int>& keys) {
    set_keys(keys);
    std::vector<sel_entry> want = shuffled(rng);
    std::vector<sel_entry> got = want;
    qsort(want.data(), uint32_t(want.size()), compare_files);
    sort_entries(got.data(), uint32_t(got.size()));
    EXPECT_EQ(got, want) << describe(keys);
    EXPECT_EQ(sel.sort_scratch, nullptr) << describe(keys);  // given back after the sort
}

TEST(PreparedSort, SameOrderAsTheRecordComparison) {
    std::mt19937 rng(2024);
    std::vector<std::vector<int>> lists;
    for (int key = 1; key <= 12; ++key) {
        lists.push_back({key});
        lists.push_back({-key});
    }
    const std::vector<std::vector<int>> mixed = {
        {10, 11, 1}, {-10, -11, 1}, {11, 10, -2, 1}, {10, 3, 11, 1}, {10, 11, 12, 1},
        {10, 1, 11, 2}, {3, 1, -7}, {2, 1, 6}, {1, 2, 7, 6, 3, 5}, {1, 2, 12, -7},
        {-9, -8, 4}, {0, 1}, {5, -4, 3}, {12, 10, 11, -1}, {10, 10, 1}, {10, 11, 10, 1},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
        {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12},
    };
    lists.insert(lists.end(), mixed.begin(), mixed.end());
    for (int round = 0; round < 6; ++round) {
        random_catalogue(rng, round < 3 ? 40 + round * 30 : 600);
        for (int stable = 0; stable < 2; ++stable) {
            cfg.flag[F_STABLE_SORT] = stable;
            for (uint16_t disk = 0; disk < 2; ++disk) {
                sel.backup_disk = rec_index(disk);
                for (const auto& keys : lists) expect_same_order(rng, keys);
            }
        }
    }
    fixture::start();
}

// The duplicate scan reads names, extensions, dates and sizes from the
// sorted keys: the same files are kept as by the record fields.
TEST(PreparedSort, DuplicateScanMatchesTheRecordFields) {
    std::mt19937 rng(77);
    for (int round = 0; round < 4; ++round) {
        random_catalogue(rng, 300);
        cfg.flag[F_STABLE_SORT] = round % 2;
        std::vector<sel_entry> start = shuffled(rng);
        for (int mode : {ANALYSE_DUPLICATES, ANALYSE_UNIQUE}) {
            for (int opts = 0; opts < 8; ++opts) {
                bool need_time = opts & 1, need_size = opts & 2, version = opts & 4;
                // The reference: the record comparison's order, the twin
                // rule on the records.
                set_keys({1, 2, 7, 6, 3, 5});
                std::vector<sel_entry> order = start;
                qsort(order.data(), uint32_t(order.size()), compare_files);
                auto twin = [&](const file_rec& x, const file_rec& y) {
                    int names = version ? version_name_compare(x.name, y.name) : strcmp(x.name, y.name);
                    return names == 0 && strcmp(x.ext, y.ext) == 0 && (!need_size || x.size == y.size) &&
                           (!need_time || (x.time == y.time && x.date == y.date));
                };
                std::vector<int> want;
                size_t n = order.size();
                for (size_t u = 0; u < n; ++u) {
                    const file_rec& x = cat.file[order[u]];
                    bool has = n > 1 && (twin(x, cat.file[order[(u + 1) % n]]) || twin(x, cat.file[order[(u + n - 1) % n]]));
                    if (has == (mode == ANALYSE_DUPLICATES)) want.push_back(int(order[u]));
                }
                std::copy(start.begin(), start.end(), cat.sel_list);
                sel.count = rec_count(start.size());
                dup_scan(mode, need_time, need_size, version);
                EXPECT_EQ(sel.sort_scratch, nullptr);  // the keys' memory is given back
                compact_marked();
                EXPECT_EQ(fixture::selected(), want) << "mode " << mode << " options " << opts;
            }
        }
    }
    fixture::start();
}

// Stable sorts of keys that all differ take the radix order: long runs
// that agree on the first key words (one name for most files), runs just
// over and under the length sorted by comparison, and the tie-break index.
TEST(PreparedSort, RadixOrderOfLongAndShortRuns) {
    std::mt19937 rng(31);
    for (int files : {256, 2000, 6000}) {
        fixture::start(uint32_t(files));  // the settings' defaults, then stable sorts
        cfg.flag[F_STABLE_SORT] = 1;
        fixture::disk("ONE");
        fixture::disk("TWO");
        const char* names[] = {"SAME", "SAME", "SAME", "SAME", "SAME", "OTHER", "A"};
        for (int i = 0; i < files; ++i) {
            fixture::spec f{names[rng() % 7], i % 3 ? "TXT" : "EXE", rec_index(rng() % 2)};
            f.size = uint32_t(rng() % (i % 5 ? 40 : 3)) << (rng() % 2 ? 24 : 0);
            f.date = fixture::dos_date(1990 + int(rng() % 3), 1 + int(rng() % 2), 1);
            f.time = uint16_t(rng() % 3);
            fixture::file(f);
        }
        for (const std::vector<int>& keys :
             {std::vector<int>{1, 2, 7, 6, 3, 5}, {1}, {-6}, {2, -1, 4}, {7, 6, 1, 2}})
            expect_same_order(rng, keys);
    }
    fixture::start();
}

// Without stable sorts the radix order is taken only while no two keys are
// equal; one pair of equal keys anywhere (first, last, in a long run or a
// short one) hands the whole sort to the quicksort, whose order of the
// pair is the one to keep.
TEST(PreparedSort, UnstableSortsOfDistinctKeysAndOfOneEqualPair) {
    std::mt19937 rng(8);
    for (int twin_at : {-1, 0, 1, 700, 1498, 1499}) {
        fixture::start(1500);
        cfg.flag[F_STABLE_SORT] = 0;
        fixture::disk("ONE");
        for (int i = 0; i < 1500; ++i) {
            // Sizes all differ, so do names within a few long runs.
            fixture::spec f{i % 3 ? "SAME" : "OTHER", "TXT", 0};
            f.size = uint32_t(i) * 7919u % 1500u * 3u;
            f.time = uint16_t(i);
            fixture::file(f);
        }
        if (twin_at >= 0) {  // a copy of file 0's key fields at another place in the order
            file_rec& t = cat.file[twin_at == 0 ? 1 : twin_at];
            const file_rec& o = cat.file[twin_at == 0 ? 2 : 0];
            std::memcpy(t.name, o.name, sizeof t.name);
            t.size = o.size;
            t.time = o.time;
        }
        for (const std::vector<int>& keys : {std::vector<int>{-6}, {1, 6}, {2, -1, 6, 7}})
            expect_same_order(rng, keys);
    }
    fixture::start();
}

TEST(PreparedSort, IndicesPastSixteenBits) {
    if (!CAT_EXTENDED) GTEST_SKIP() << "the standard catalogue holds 16,384 files";
    std::mt19937 rng(99);
    random_catalogue(rng, 70000);
    cfg.flag[F_STABLE_SORT] = 1;
    for (const std::vector<int>& keys : {std::vector<int>{10, 11, 1}, {2, -6}, {-9, 3}})
        expect_same_order(rng, keys);
    fixture::start();
}

TEST(PreparedSort, EmptyCataloguesAndTinyLists) {
    std::mt19937 rng(5);
    fixture::start(8);
    for (int n = 0; n < 3; ++n) {
        for (const std::vector<int>& keys : {std::vector<int>{3, 5}, {4, -9}, {1}}) {
            expect_same_order(rng, keys);
        }
        fixture::file({"X", "Y", 0});  // a file while there are no disks
    }
    fixture::start();
}

}  // namespace
