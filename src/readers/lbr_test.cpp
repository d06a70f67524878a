// LBR reader: libraries built byte by byte (handmade.h); no packaged tool
// writes the format.
#include "readers/lbr.h"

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

struct lbr_run {
    int rc;
    lines members;
};

lbr_run scan(const std::vector<uint8_t>& bytes, size_t len = size_t(-1)) {
    test_catalogue tc;
    tc.archive("LIB.LBR");
    member_run r = member_start("lbradd", 1);
    lbr_run out;
    out.rc = lbr_scan(memory_source(bytes.data(), len < bytes.size() ? len : bytes.size()), r);
    out.members = test_catalogue::members(r.archive);
    return out;
}

// Two sectors of directory (7 entries after the first): active, deleted,
// active, then free entries; an active one after the first free entry is
// never reached.
std::vector<uint8_t> plain_library() {
    std::vector<lbr_member> m = {
        {0x00, "Main", "c", 10, 28, 5845, dos_time(12, 30, 44), ""},
        {0xFE, "GONE", "TXT", 1, 0, 5845, 0, ""},
        {0x00, "NOEXT", "", 1, 127, 731, dos_time(1, 2, 4), ""},
        {0x00, "TINY", "BIN", 0, 0, 100, 0, ""},
        {0xFF, "", "", 0, 0, 0, 0, ""},
        {0x00, "LATE", "TXT", 1, 0, 9000, 0, ""},
    };
    return lbr_build(m, 2);
}

TEST(lbr_scan, plain_library) {
    lbr_run z = scan(plain_library());
    EXPECT_EQ(z.rc, READ_DONE);
    // Case kept; 10 sectors less 28 pad bytes.
    EXPECT_EQ(z.members, (lines{member_line("Main.c", 1252, dos_date(1994, 1, 1), dos_time(12, 30, 44)),
                                member_line("NOEXT.", 1, dos_date(1980, 1, 1), dos_time(1, 2, 4)),
                                member_line("TINY.BIN", 0, dos_date(1980, 1, 1), 0)}));
}

TEST(lbr_scan, text_dated_library) {
    // The text year is the calendar year's last two digits. The 16-byte
    // text covers the pad-count byte (offset 26, text character 10), which
    // is still taken as the pad count.
    std::vector<lbr_member> m = {
        {0x00, "A", "DOC", 1, 0, 0, 0, "3/15/91 12:30:44"},
        {0x00, "B", "DOC", 1, 0, 0, 0, "12/31/0523:59:58"},
        {0x00, "C", "DOC", 1, 0, 0, 0, "1/2/80 3:04:06"},
    };
    lbr_run z = scan(lbr_build(m, 1, true));
    EXPECT_EQ(z.rc, READ_DONE);
    EXPECT_EQ(z.members, (lines{member_line("A.DOC", 128 - ':', dos_date(1991, 3, 15), dos_time(12, 30, 44)),
                                member_line("B.DOC", 128 - ':', dos_date(2005, 12, 31), dos_time(23, 59, 58)),
                                member_line("C.DOC", 128 - '4', dos_date(1980, 1, 2), dos_time(3, 4, 6))}));
}

TEST(lbr_day_date, counts_from_1978) {
    struct row {
        uint16_t days, date;
    } rows[] = {
        {0, dos_date(1980, 1, 1)},    {730, dos_date(1980, 1, 1)},   {731, dos_date(1980, 1, 1)},
        {790, dos_date(1980, 2, 29)}, {5845, dos_date(1994, 1, 1)},  {8095, dos_date(2000, 2, 29)}, {8096, dos_date(2000, 3, 1)},
        {65535, 0xFF9F},  // 2157: past what DOS can hold, the last DOS date
    };
    for (const row& w : rows) EXPECT_EQ(lbr_day_date(w.days), w.date) << w.days;
}

TEST(lbr_scan, damaged_libraries) {
    struct row {
        size_t offset;
        uint8_t value;
        size_t members;
    } rows[] = {
        {0, 0x01, 0},     // directory entry not active
        {1, 'X', 0},      // name field neither blank nor ********DIR
        {12, 1, 0},       // directory index not 0
        {14, 0, 0},       // directory of no sectors
    };
    for (const row& w : rows) {
        std::vector<uint8_t> a = plain_library();
        a[w.offset] = w.value;
        lbr_run z = scan(a);
        EXPECT_EQ(z.rc, READ_CORRUPTED) << w.offset;
        EXPECT_EQ(z.members.size(), w.members) << w.offset;
    }
}

TEST(lbr_scan, a_library_cut_short_keeps_its_directory) {
    std::vector<uint8_t> a = plain_library();
    lbr_run whole = scan(a);
    ASSERT_EQ(whole.members.size(), 3u);
    // A cut inside the directory, up to the end of its first free entry
    // (where the scan stops), is a short read of the directory.
    size_t dir_read = 5 * 32 + 32;
    for (size_t n = 0; n < dir_read; n++) {
        lbr_run z = scan(a, n);
        EXPECT_EQ(z.rc, READ_CORRUPTED) << n;
        EXPECT_LE(z.members.size(), whole.members.size()) << n;
    }
    // Past it every member is listed as the directory gives it, even where
    // its data would end past the end of the file.
    for (size_t n : {dir_read, size_t(2 * 128), size_t(5 * 128), a.size() - 1}) {
        lbr_run z = scan(a, n);
        EXPECT_EQ(z.rc, READ_DONE) << n;
        EXPECT_EQ(z.members, whole.members) << n;
    }
    // A member placed far past the end of the file (index 4000h) too.
    a[32 + 12] = 0x00;
    a[32 + 13] = 0x40;
    lbr_run far = scan(a);
    EXPECT_EQ(far.rc, READ_DONE);
    EXPECT_EQ(far.members, whole.members);
}

}  // namespace
