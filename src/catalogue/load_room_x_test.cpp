// The room an extended load takes: the records a file holds, at once and
// exactly; a header that claims more than the file's bytes gets nothing
// ahead of the records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue/database.h"
#include "catalogue/roundtrip_fixture.h"
#include "config/settings.h"

namespace {

// One disk, n files in the root, saved from a catalogue of that room.
std::string saved_catalogue(uint32_t n) {
    EXPECT_EQ(cat_allocate(16, 2, 1), 0);
    EXPECT_EQ(cat_reserve(uint64_t(n) + 1, 2, 2), 0);
    pad_label(cat.vol[0].label, "ROOM");
    cat.vol[0].file_count = n;
    cat.nv = 1;
    for (uint32_t k = 0; k < n; ++k) {
        file_rec& f = cat.file[k];
        f = file_rec{};
        std::snprintf(f.name, sizeof f.name, "F%05u", unsigned(k % 100000));
        std::strcpy(f.ext, "TXT");
        f.size = k;
    }
    cat.nf = n;
    std::string b = roundtrip::save();
    cat_release();
    return b;
}

TEST(ExtendedLoadRoom, TheRecordsOfTheFileAtOnce) {
    settings_defaults(false);
    for (uint32_t n : {100u, 5000u, 70000u}) {
        std::string b = saved_catalogue(n);
        ASSERT_EQ(cat_allocate(16, 2, 1), 0);
        ASSERT_EQ(roundtrip::load(b), LOAD_OK) << n;
        EXPECT_EQ(cat.nf, n);
        // The files and one free slot for the next: no doubling slack.
        EXPECT_EQ(cat.max_files, n + 1) << n;
        EXPECT_EQ(std::strcmp(cat.file[n - 1].ext, "TXT"), 0);
        // The next records still grow the arrays by doubling.
        ASSERT_EQ(cat_reserve(uint64_t(n) + 2, 0, 0), 0);
        EXPECT_EQ(cat.max_files, 2 * (n + 1)) << n;
        cat_release();

        // One file record fewer than the header announces: no room ahead
        // (the records are read and grow the arrays), then the read error.
        std::string cut = b.substr(0, b.size() - 31);
        ASSERT_EQ(cat_allocate(16, 2, 1), 0);
        EXPECT_EQ(roundtrip::load(cut), LOAD_READ_ERROR) << n;
        EXPECT_EQ(cat.nf, 0u);
        EXPECT_LT(cat.max_files, 2 * n) << n;
        cat_release();
    }
}

// A file cut where the arrays are full (16, 32, 64 records read): the
// record that fails has no slot yet, and taking the load back must not
// touch one.
TEST(ExtendedLoadRoom, CutWhereTheArraysAreFull) {
    settings_defaults(false);
    const uint32_t n = 100, record = 31;  // bytes of a record without texts
    std::string b = saved_catalogue(n);
    for (uint32_t read : {16u, 32u, 64u}) {
        ASSERT_EQ(cat_allocate(16, 2, 1), 0);
        EXPECT_EQ(roundtrip::load(b.substr(0, b.size() - (n - read) * record)), LOAD_READ_ERROR) << read;
        EXPECT_EQ(cat.nf, 0u);
        cat_release();
    }
}

}  // namespace
