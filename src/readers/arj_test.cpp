// ARJ reader: fixtures made by arj (testdata/make_archive_fixtures.sh),
// checked against what arj l lists for them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "base/bytes.h"
#include "platform/dos.h"
#include "readers/parsers.h"
#include "readers/test_catalogue.h"

namespace {

using bytes = std::vector<uint8_t>;
using lines = std::vector<std::string>;

struct arj_run {
    int rc;
    lines members;
    std::string comment;
};

arj_run scan(const bytes& b, int sfx = 0, int setting = 1) {
    // The fixtures were made on a UNIX host, which stores Unix times; they
    // are shown in local time, so fix the zone.
    dos_setenv("TZ", "UTC");
    test_catalogue tc;
    cfg.flag[F_EXTRACT_ARC_COMMENTS] = 1;
    tc.archive(sfx ? "T.EXE" : "T.ARJ");
    member_run r = member_start("arjadd", setting);
    arj_run out;
    out.rc = arj_scan(memory_source(b.data(), b.size()), r, sfx);
    out.members = test_catalogue::members(r.archive);
    if (rec_comment(cat.file[r.archive])) out.comment = rec_comment(cat.file[r.archive]);
    return out;
}

const lines& basic_members() {
    static const lines l = {
        member_line("DEEP.BIN", 3000, dos_date(1985, 1, 2), dos_time(3, 4, 6)),
        member_line("LONGFILE.TEX", 10, dos_date(2023, 5, 6), dos_time(17, 18, 20)),
        member_line("GUIDE.TXT", 820, dos_date(2011, 12, 31), dos_time(23, 59, 58)),
        member_line("README.TXT", 33, dos_date(1994, 3, 15), dos_time(12, 30, 44)),
        member_line("EMPTY.DAT", 0, dos_date(2000, 1, 1), dos_time(0, 0, 0)),
    };
    return l;
}

TEST(arj_crc32, standard_check_value) {
    const char text[] = "123456789";
    EXPECT_EQ(arj_crc32(reinterpret_cast<const uint8_t*>(text), 9), 0xCBF43926u);
}

TEST(arj_scan, members_paths_dropped_and_archive_comment) {
    arj_run a = scan(fixture("basic.arj"));
    EXPECT_EQ(a.rc, READ_DONE);
    EXPECT_EQ(a.members, basic_members());
    EXPECT_EQ(a.comment, "ARJ archive comment  line two");

    arj_run only = scan(fixture("basic.arj"), 0, 2);
    EXPECT_TRUE(only.members.empty());
    EXPECT_EQ(only.comment, "ARJ archive comment  line two");
}

TEST(arj_scan, self_extracting) {
    EXPECT_EQ(scan(fixture("sfxarj.exe"), 1).members, basic_members());
    EXPECT_EQ(scan(fixture("plain.exe"), 1).rc, READ_NOT_THIS_FORMAT);
    // The archive must start within the first 25000 bytes.
    bytes far(25001, 0);
    bytes arj = fixture("basic.arj");
    far.insert(far.end(), arj.begin(), arj.end());
    EXPECT_EQ(scan(far, 1).rc, READ_NOT_THIS_FORMAT);
    bytes near(24000, 0);
    near.insert(near.end(), arj.begin(), arj.end());
    EXPECT_EQ(scan(near, 1).members.size(), 5u);
    // An empty header (60 EA 00 00, CRC 0) is no archive start.
    bytes empty = {0x60, 0xEA, 0, 0, 0, 0, 0, 0};
    empty.insert(empty.end(), arj.begin(), arj.end());
    EXPECT_EQ(scan(empty, 1).members.size(), 5u);
}

// A file split over three volumes is recorded from the last, where it ends,
// with its whole size (60000 bytes), not that of its last part.
TEST(arj_scan, multi_volume_set) {
    struct row {
        const char* fixture;
        lines members;
    } rows[] = {
        {"multi.arj", {member_line("SMALL.TXT", 10, dos_date(1996, 1, 1), dos_time(12, 0, 0))}},
        {"multi.a01", {}},
        {"multi.a02", {member_line("BIG.BIN", 60000, dos_date(1999, 12, 31), dos_time(23, 59, 58))}},
    };
    for (auto& r : rows) {
        arj_run a = scan(fixture(r.fixture));
        EXPECT_EQ(a.rc, READ_DONE) << r.fixture;
        EXPECT_EQ(a.members, r.members) << r.fixture;
    }
}

TEST(arj_scan, truncated_at_every_length) {
    for (const char* f : {"basic.arj", "multi.arj", "sfxarj.exe"}) {
        bytes full = fixture(f);
        int sfx = f[std::strlen(f) - 1] == 'e';
        lines all = scan(full, sfx).members;
        for (size_t n = 0; n < full.size(); n++) {
            arj_run a = scan(bytes(full.begin(), full.begin() + long(n)), sfx);
            if (sfx && a.rc == READ_NOT_THIS_FORMAT) continue;  // cut inside the first header
            ASSERT_EQ(a.rc, READ_CORRUPTED) << f << " cut at " << n;
            ASSERT_LE(a.members.size(), all.size());
            for (size_t i = 0; i < a.members.size(); i++) ASSERT_EQ(a.members[i], all[i]);
        }
    }
}

// Cut inside a member's data: every member up to that one is kept, and
// the archive is still corrupted.
TEST(arj_scan, cut_in_member_data_keeps_that_member) {
    bytes full = fixture("basic.arj");
    lines all = scan(full).members;
    size_t k = 0;
    // ID, basic-header size and header, its CRC, extended headers up to
    // the empty one; the archive's own header has no data.
    auto header_end = [&full](size_t pos) {
        size_t q = pos + 4 + get16le(&full[pos + 2]) + 4;
        while (size_t n = get16le(&full[q])) q += 2 + n + 4;
        return q + 2;
    };
    size_t pos = header_end(0);
    for (; get16le(&full[pos + 2]) != 0; k++) {
        size_t data = header_end(pos), end = data + get32le(&full[pos + 4 + 12]);
        for (size_t n = data; n < end; n++) {
            arj_run a = scan(bytes(full.begin(), full.begin() + long(n)));
            ASSERT_EQ(a.rc, READ_CORRUPTED) << n;
            ASSERT_EQ(a.members, lines(all.begin(), all.begin() + long(k + 1))) << "cut at " << n;
        }
        pos = end;
    }
    EXPECT_EQ(k, all.size());
}

// Offsets within basic.arj of the first member's header.
struct layout {
    size_t member;  // start of the first member header (60 EA)
};
layout find_layout(const bytes& b) {
    size_t main_size = get16le(&b[2]);
    size_t p = 4 + main_size + 4;
    while (get16le(&b[p]) != 0) p += 2 + get16le(&b[p]) + 4;
    return layout{p + 2};
}

TEST(arj_scan, damaged_headers) {
    bytes good = fixture("basic.arj");
    layout l = find_layout(good);
    ASSERT_EQ(good[l.member], 0x60);
    struct row {
        size_t at;
        uint8_t value;
        int rc;
        size_t members;
    } rows[] = {
        {0, 0x61, READ_CORRUPTED, 0},              // not an ARJ id
        {4, 10, READ_CORRUPTED, 0},                // first-header size below 30
        {4, 0xFF, READ_CORRUPTED, 0},              // first-header size past the header
        {l.member + 1, 0xEB, READ_CORRUPTED, 0},
        {l.member + 4 + 24, 0xF0, READ_CORRUPTED, 0},  // name position past the name
        {l.member + 4 + 15, 0x7F, READ_CORRUPTED, 1},  // data far past the end: header whole, kept
    };
    for (auto& r : rows) {
        bytes b = good;
        b[r.at] = r.value;
        arj_run a = scan(b);
        EXPECT_EQ(a.rc, r.rc) << r.at;
        EXPECT_EQ(a.members.size(), r.members) << r.at;
    }
}

TEST(arj_scan, extended_headers_are_skipped) {
    // Give the first member one extended header (5 bytes + CRC) and check
    // that every member is still found.
    bytes b = fixture("basic.arj");
    layout l = find_layout(b);
    size_t size = get16le(&b[l.member + 2]);
    size_t ext = l.member + 4 + size + 4;  // its extended-header size
    ASSERT_EQ(get16le(&b[ext]), 0);
    bytes extra = {5, 0, 'h', 'e', 'l', 'l', 'o', 1, 2, 3, 4};
    b.insert(b.begin() + long(ext), extra.begin(), extra.end());
    EXPECT_EQ(scan(b).members, basic_members());
}

}  // namespace
