// LZH/LZS reader: archives made by lha at header levels 0, 1 and 2 and a
// self-extracting file (testdata/make_lzh_image_fixtures.sh), checked
// against what lhasa lists for them (testdata/*.lst); LZS archives, which
// no packaged tool writes, built byte by byte (handmade.h).
#include "readers/lzh.h"
#include "platform/vconsole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "base/bytes.h"
#include "readers/handmade.h"
#include "readers/readers.h"
#include "readers/test_catalogue.h"

namespace {

using lines = std::vector<std::string>;

// The files of lha_l?.lzh in archive order; the directory entries
// (docs/, docs/sub/) are not members.
const lines& tree_members() {
    static const lines l = {
        member_line("README.TXT", 480, dos_date(1994, 3, 15), dos_time(12, 30, 44)),
        member_line("EMPTY.DAT", 0, dos_date(1990, 1, 2), dos_time(3, 4, 6)),
        member_line("NUMBERS.LIS", 1892, dos_date(1990, 1, 2), dos_time(3, 4, 6)),
        member_line("NOTES.TXT", 3, dos_date(1990, 1, 2), dos_time(3, 4, 6)),
        member_line("LONGFILE.TEX", 1, dos_date(1990, 1, 2), dos_time(3, 4, 6)),
    };
    return l;
}

struct lzh_run {
    int rc;
    int why;
    lines members;
};

lzh_run scan(const std::vector<uint8_t>& bytes, const char* dos_name, size_t len = size_t(-1)) {
    test_catalogue tc;
    tc.archive(dos_name);
    member_run r = member_start("lzhadd", 1);
    lzh_run out;
    out.why = -1;
    byte_source src = memory_source(bytes.data(), len < bytes.size() ? len : bytes.size());
    out.rc = lzh_scan(src, r, cat.file[r.archive].ext[0] == 'E', &out.why);
    out.members = test_catalogue::members(r.archive);
    return out;
}

bool is_prefix(const lines& part, const lines& whole) {
    if (part.size() > whole.size()) return false;
    for (size_t i = 0; i < part.size(); i++)
        if (part[i] != whole[i]) return false;
    return true;
}

TEST(lzh_scan, archives_made_by_lha) {
    struct row {
        const char* fixture;
        const char* dos_name;
    } rows[] = {
        {"lha_l0.lzh", "L0.LZH"},
        {"lha_l1.lzh", "L1.LZH"},
        {"lha_l2.lzh", "L2.LZH"},
        {"lha_sfx.exe", "SFX.EXE"},  // the level-1 archive behind a DOS program
    };
    for (const row& w : rows) {
        lzh_run z = scan(fixture(w.fixture), w.dos_name);
        EXPECT_EQ(z.rc, READ_DONE) << w.fixture;
        EXPECT_EQ(z.members, tree_members()) << w.fixture;
    }
}

TEST(lzh_scan, level2_names_and_times) {
    // The name is in the type-01h extended header, not the first one (the
    // header CRC); a header of 297 bytes is skipped by its full 16-bit size.
    lzh_run z = scan(fixture("lha_long.lzh"), "LONG.LZH");
    EXPECT_EQ(z.rc, READ_DONE);
    EXPECT_EQ(z.members, (lines{member_line("DEEP.TXT", 4, dos_date(2001, 2, 3), dos_time(4, 5, 6)),
                                member_line("AFTER.TXT", 5, dos_date(2001, 2, 3), dos_time(4, 5, 6))}));
    // Dated 4 July 1975: raised to the first DOS date.
    z = scan(fixture("lha_old.lzh"), "OLD.LZH");
    EXPECT_EQ(z.rc, READ_DONE);
    EXPECT_EQ(z.members, (lines{member_line("OLD.TXT", 3, dos_date(1980, 1, 1), dos_time(0, 0, 0))}));
}

TEST(lzh_unix_time, breaks_down_as_utc) {
    struct row {
        uint32_t t;
        uint16_t date, time;
    } rows[] = {
        {0, dos_date(1980, 1, 1), 0},
        {315532799, dos_date(1980, 1, 1), 0},
        {315532800 + 86399, dos_date(1980, 1, 1), dos_time(23, 59, 58)},
        {951782400, dos_date(2000, 2, 29), 0},      // a leap day
        {1709210096, dos_date(2024, 2, 29), dos_time(12, 34, 56)},
        {0xFFFFFFFFu, dos_date(2106, 2, 7), dos_time(6, 28, 14)},
    };
    for (const row& w : rows) {
        uint16_t d, t;
        lzh_unix_time(w.t, &d, &t);
        EXPECT_EQ(d, w.date) << w.t;
        EXPECT_EQ(t, w.time) << w.t;
    }
}

TEST(lzh_scan, self_extracting_files) {
    // A program without an archive, or with one beyond the first 4000
    // bytes, is not this reader's: no message, the next reader is tried.
    std::vector<uint8_t> stub = fixture("lha_sfx.exe");
    stub.resize(512);
    EXPECT_EQ(scan(stub, "PLAIN.EXE").rc, READ_NOT_THIS_FORMAT);
    std::vector<uint8_t> far(4000, 0);
    far[0] = 'M';
    far[1] = 'Z';
    std::vector<uint8_t> l1 = fixture("lha_l1.lzh");
    far.insert(far.end(), l1.begin(), l1.end());
    EXPECT_EQ(scan(far, "FAR.EXE").rc, READ_NOT_THIS_FORMAT);
    EXPECT_EQ(scan(std::vector<uint8_t>{'M', 'Z'}, "TINY.EXE").rc, READ_NOT_THIS_FORMAT);
    // The same file under its own extension is read from offset 0, where
    // there is no header.
    EXPECT_EQ(scan(fixture("lha_sfx.exe"), "SFX.LZH").rc, READ_CORRUPTED);
}

TEST(lzh_scan, lzs_archives) {
    std::vector<uint8_t> a = lzs_build({
        {"-lzs-", "GAME\\DATA.BIN", 100, 230, dos_date(1989, 7, 1), dos_time(8, 0, 0)},
        {"-lz5-", "readme", 10, 12, dos_date(1990, 2, 3), dos_time(9, 10, 12)},
        {"-lz4-", "STORED.TXT", 7, 7, dos_date(1991, 3, 4), dos_time(10, 11, 14)},
    });
    lzh_run z = scan(a, "GAME.LZS");
    EXPECT_EQ(z.rc, READ_DONE);
    EXPECT_EQ(z.members, (lines{member_line("DATA.BIN", 230, dos_date(1989, 7, 1), dos_time(8, 0, 0)),
                                member_line("README.", 12, dos_date(1990, 2, 3), dos_time(9, 10, 12)),
                                member_line("STORED.TXT", 7, dos_date(1991, 3, 4), dos_time(10, 11, 14))}));
}

TEST(lzh_scan, every_truncation_is_corruption) {
    // Every archive ends with a header-size byte of 0, so a cut anywhere
    // leaves a header or data short; members before the cut stay.
    for (const char* f : {"lha_l0.lzh", "lha_l1.lzh", "lha_l2.lzh", "lha_long.lzh", "lha_sfx.exe"}) {
        std::vector<uint8_t> a = fixture(f);
        lzh_run whole = scan(a, f[4] == 's' ? "SFX.EXE" : "A.LZH");
        ASSERT_EQ(whole.rc, READ_DONE) << f;
        for (size_t n = 0; n < a.size(); n++) {
            lzh_run z = scan(a, f[4] == 's' ? "SFX.EXE" : "A.LZH", n);
            if (f[4] == 's' && n < 520) {
                // Too short for the search to find the archive.
                EXPECT_TRUE(z.rc == READ_NOT_THIS_FORMAT || z.rc == READ_CORRUPTED) << f << " at " << n;
            } else {
                EXPECT_EQ(z.rc, READ_CORRUPTED) << f << " cut at " << n;
            }
            EXPECT_TRUE(is_prefix(z.members, whole.members)) << f << " cut at " << n;
        }
    }
}

// Cut inside a member's data: every member up to that one is kept, and
// the archive is still corrupted.
TEST(lzh_scan, cut_in_member_data_keeps_that_member) {
    for (const char* f : {"lha_l0.lzh", "lha_l1.lzh", "lha_l2.lzh"}) {
        std::vector<uint8_t> a = fixture(f);
        size_t cuts = 0;
        for (size_t pos = 0; a[pos] != 0;) {
            // Levels 0 and 1 count the header from byte 2, level 2 whole;
            // level 1's extended headers are in the packed size. Directory
            // headers record nothing, so what a cut keeps is compared with
            // the cut right after the member's data.
            size_t data = a[pos + 20] == 2 ? pos + get16le(&a[pos]) : pos + a[pos] + 2;
            size_t end = data + get32le(&a[pos + 7]);
            lines kept = scan(a, "A.LZH", end).members;
            for (size_t n = data; n < end; n++, cuts++) {
                lzh_run z = scan(a, "A.LZH", n);
                ASSERT_EQ(z.rc, READ_CORRUPTED) << f << " cut at " << n;
                ASSERT_EQ(z.members, kept) << f << " cut at " << n;
            }
            pos = end;
        }
        EXPECT_GT(cuts, 0u) << f;
    }
}

TEST(lzh_scan, damaged_headers) {
    struct row {
        const char* fixture;
        size_t offset;
        uint8_t value;
        int why;
        size_t members;  // recorded before the damage
    } rows[] = {
        {"lha_l0.lzh", 20, 3, LZH_BAD_LEVEL, 0},     // header level 3
        {"lha_l1.lzh", 69 + 20, 7, LZH_BAD_LEVEL, 1},
        {"lha_l0.lzh", 0, 10, LZH_CORRUPT, 0},       // the name runs out of its header
        {"lha_l0.lzh", 10, 0x80, LZH_CORRUPT, 1},    // compressed size past the end: header whole, kept
        {"lha_l2.lzh", 1, 0x90, LZH_CORRUPT, 0},     // total header size past the end
        {"lha_l2.lzh", 24, 0xFF, LZH_CORRUPT, 0},    // extended header beyond the header
        {"lha_l2.lzh", 24, 1, LZH_CORRUPT, 0},       // extended header shorter than 3
        {"lha_l2.lzh", 0, 3, LZH_CORRUPT, 0},        // header too small for its fields
        {"lha_l2.lzh", 71, 5, LZH_CORRUPT, 1},
        {"lha_l1.lzh", 69 + 2, 'x', LZH_CORRUPT, 1},  // no method name
    };
    for (const row& w : rows) {
        std::vector<uint8_t> a = fixture(w.fixture);
        a[w.offset] = w.value;
        lzh_run z = scan(a, "A.LZH");
        EXPECT_EQ(z.rc, READ_CORRUPTED) << w.fixture << " @" << w.offset;
        EXPECT_EQ(z.why, w.why) << w.fixture << " @" << w.offset;
        EXPECT_EQ(z.members.size(), w.members) << w.fixture << " @" << w.offset;
    }
}

TEST(lzh_scan, the_file_limit_stops) {
    // The limit message waits for a key: on the virtual console, not on
    // whatever terminal (or closed input) the test binary was given.
    vcon_attach(25, 80);
    test_catalogue tc(3);  // room for the archive and one member
    tc.archive("A.LZH");
    member_run r = member_start("lzhadd", 1);
    std::vector<uint8_t> a = fixture("lha_l0.lzh");
    int why;
    EXPECT_EQ(lzh_scan(memory_source(a.data(), a.size()), r, 0, &why), READ_STOPPED);
    EXPECT_EQ(test_catalogue::members(r.archive).size(), 1u);
    vcon_detach();
}

}  // namespace
