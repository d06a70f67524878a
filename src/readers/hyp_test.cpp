// HYPER reader: archives built byte by byte (handmade.h); no packaged tool
// writes the format.
#include "readers/hyp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "readers/handmade.h"
#include "readers/readers.h"
#include "readers/test_catalogue.h"

namespace {

using lines = std::vector<std::string>;

struct hyp_run {
    int rc;
    lines members;
};

// Scans the first len bytes in a fresh catalogue; the default len exceeds any vector's size, so it
// clamps to the whole archive. The members are copied out while tc is still alive, and also after
// a failed scan, so tests can check what was recorded before the damage.
hyp_run scan(const std::vector<uint8_t>& bytes, size_t len = size_t(-1)) {
    test_catalogue tc;
    tc.archive("A.HYP");
    member_run r = member_start("hypadd", 1);
    hyp_run out;
    out.rc = hyp_scan(memory_source(bytes.data(), len < bytes.size() ? len : bytes.size()), r);
    out.members = test_catalogue::members(r.archive);
    return out;
}

// Members take 22 + name length + packed bytes: 22+10+40 = 72, 22+9+0 = 31 and 22+7+12 = 41, 144
// in all. The offsets in the tests below depend on these names and sizes.
const std::vector<hyp_member>& two() {
    static const std::vector<hyp_member> m = {
        {"HP", "SRC\\Main.c", 40, 95, dos_date(1992, 6, 7), dos_time(8, 9, 10)},
        {"ST", "empty.dat", 0, 0, dos_date(1993, 1, 1), dos_time(0, 0, 0)},
        {"ST", "read.me", 12, 12, dos_date(1993, 2, 2), dos_time(23, 59, 58)},
    };
    return m;
}

TEST(hyp_scan, members_to_the_end_of_the_file) {
    hyp_run z = scan(hyp_build(two()));
    EXPECT_EQ(z.rc, READ_DONE);
    EXPECT_EQ(z.members, (lines{member_line("MAIN.C", 95, dos_date(1992, 6, 7), dos_time(8, 9, 10)),
                                member_line("EMPTY.DAT", 0, dos_date(1993, 1, 1), 0),
                                member_line("READ.ME", 12, dos_date(1993, 2, 2), dos_time(23, 59, 58))}));
}

TEST(hyp_scan, damaged_archives) {
    struct row {
        size_t offset;
        uint8_t value;
        size_t members;
    } rows[] = {
        {1, 'X', 0},             // neither HP nor ST
        {2, 'T', 0},             // "HT"
        {7, 0x80, 0},            // compressed size past the end
        {21, 0xF0, 0},           // name past the end
        {22 + 10 + 40 + 1, 'P', 1},  // second header "PT"
    };
    for (const row& w : rows) {
        std::vector<uint8_t> a = hyp_build(two());
        // Offset 7 is the top byte of the little-endian packed size, so 0x80 adds 2^31 to it.
        // Offset 73 lies in the second header, after the first member was recorded, hence one
        // member.
        a[w.offset] = w.value;
        hyp_run z = scan(a);
        EXPECT_EQ(z.rc, READ_CORRUPTED) << w.offset;
        EXPECT_EQ(z.members.size(), w.members) << w.offset;
    }
}

TEST(hyp_scan, truncation_is_corruption_except_between_members) {
    std::vector<uint8_t> a = hyp_build(two());
    hyp_run whole = scan(a);
    // The archive has no end mark: a cut exactly after a member's data is
    // a shorter archive.
    std::vector<size_t> ends = {0, 22 + 10 + 40, 22 + 10 + 40 + 22 + 9};
    for (size_t n = 0; n < a.size(); n++) {
        hyp_run z = scan(a, n);
        // k ends as the number of whole members before the cut: n = 72 gives 1, n = 103 gives 2.
        // Any other n runs k off the list and must be corruption.
        size_t k = 0;
        while (k < ends.size() && ends[k] != n) k++;
        if (k < ends.size()) {
            EXPECT_EQ(z.rc, READ_DONE) << n;
            EXPECT_EQ(z.members.size(), k) << n;
        } else {
            EXPECT_EQ(z.rc, READ_CORRUPTED) << n;
        }
        // Members recorded before a cut must match those of the full scan, even when the result is
        // corruption.
        for (size_t i = 0; i < z.members.size(); i++) EXPECT_EQ(z.members[i], whole.members[i]) << n;
    }
}

}  // namespace
