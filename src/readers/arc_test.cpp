// ARC-family reader: basic.arc made by arc (testdata/make_archive_fixtures.sh,
// listed by nomarch), and small archives built here for the header types
// and the two comment layouts no Debian tool writes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "base/bytes.h"
#include "readers/parsers.h"
#include "readers/test_catalogue.h"

namespace {

using bytes = std::vector<uint8_t>;
using lines = std::vector<std::string>;

// Holds copies, since the test_catalogue is gone once scan returns.
struct arc_run {
    int rc;
    lines members;
    std::vector<std::string> comments;  // archive first, then each member ("" = none)
};

arc_run scan(const bytes& b, int setting = 1, int comments = 1) {
    test_catalogue tc;
    // arc_scan looks at r.comments, not at this flag, so the flag must be in place before
    // member_start builds r.
    cfg.flag[F_EXTRACT_ARC_COMMENTS] = int16_t(comments);
    tc.archive("T.ARC");
    member_run r = member_start("arcadd", setting);
    arc_run out;
    out.rc = arc_scan(memory_source(b.data(), b.size()), r);
    out.members = test_catalogue::members(r.archive);
    // Starting at the archive's own record makes comments[0] the archive's and comments[1] the
    // first member's.
    for (uint16_t i = r.archive; i < cat.nf; i++)
        out.comments.push_back(rec_comment(cat.file[i]) ? rec_comment(cat.file[i]) : "");
    return out;
}

// One member: 1A, type, header (type 1: 23 bytes, no uncompressed size), data.
void add_member(bytes& b, int type, const char* name, uint32_t csize, uint32_t usize, uint16_t date,
                uint16_t time) {
    b.push_back(0x1A);
    b.push_back(uint8_t(type));
    uint8_t h[27] = {};
    // Copying at most 12 bytes into the zeroed header leaves byte 12 as the NUL of the 13-byte
    // name field.
    std::strncpy(reinterpret_cast<char*>(h), name, 12);
    put32le(h + 13, csize);
    put16le(h + 17, date);
    put16le(h + 19, time);
    put32le(h + 23, usize);
    b.insert(b.end(), h, h + (type == 1 ? 23 : 27));
    // The scan skips the data, so only its length matters; a step that fell short would meet 55h
    // instead of the 1A mark and report corruption.
    b.insert(b.end(), csize, uint8_t(0x55));
}

void add_end(bytes& b) {
    b.push_back(0x1A);
    b.push_back(0);
}

void add_block(bytes& b, const std::string& text) {
    std::string t = text;
    // Pads short text with blanks and cuts longer text, because block_comments moves in steps of
    // exactly 32 bytes.
    t.resize(32, ' ');
    b.insert(b.end(), t.begin(), t.end());
}

TEST(arc_scan, members_as_arc_lists_them) {
    arc_run a = scan(fixture("basic.arc"));
    EXPECT_EQ(a.rc, READ_DONE);
    EXPECT_EQ(a.members, (lines{
                             member_line("DEEP.BIN", 3000, dos_date(1985, 1, 2), dos_time(3, 4, 6)),
                             member_line("EMPTY.DAT", 0, dos_date(2000, 1, 1), dos_time(0, 0, 0)),
                             member_line("GUIDE.TXT", 820, dos_date(2011, 12, 31), dos_time(23, 59, 58)),
                             member_line("README.TXT", 33, dos_date(1994, 3, 15), dos_time(12, 30, 44)),
                         }));
}

TEST(arc_scan, header_types_and_case) {
    bytes b;
    add_member(b, 1, "old.txt", 5, 999, 0x1111, 0x2222);  // type 1: size is the compressed size
    add_member(b, 8, "MixEd.Arc", 3, 70, 0x3333, 0x4444);
    add_end(b);
    arc_run a = scan(b);
    EXPECT_EQ(a.rc, READ_DONE);
    EXPECT_EQ(a.members, (lines{member_line("old.txt", 5, 0x1111, 0x2222), member_line("MixEd.Arc", 70, 0x3333, 0x4444)}));
    // With setting 2 the walk still reaches the end marker, but arc_scan calls member_new only for
    // setting 1.
    EXPECT_TRUE(scan(b, 2).members.empty());
}

// A bare end marker is a complete archive even with comments on: the read of the first comment
// byte fails, which gives READ_DONE. The other rows fail at the first mark, through a wrong first
// byte, type 80h or fewer than two bytes.
TEST(arc_scan, bad_files) {
    struct row {
        bytes b;
        int rc;
        size_t members;
    } rows[] = {
        {{0x1A, 0x00}, READ_DONE, 0},  // an empty archive
        {{0x1B, 0x00}, READ_CORRUPTED, 0},
        {{0x1A, 0x80}, READ_CORRUPTED, 0},
        {{}, READ_CORRUPTED, 0},
        {{0x1A}, READ_CORRUPTED, 0},
    };
    for (auto& r : rows) {
        arc_run a = scan(r.b);
        EXPECT_EQ(a.rc, r.rc);
        EXPECT_EQ(a.members.size(), r.members);
    }
    // Data running past the end: the member's header is whole, so it stays.
    bytes b;
    add_member(b, 2, "ONE.TXT", 4, 4, 0, 0);
    add_member(b, 2, "TWO.TXT", 400, 400, 0, 0);
    // TWO.TXT keeps 399 of its 400 bytes. It is recorded before the scan steps over its data, and
    // the next mark's read then fails.
    b.resize(b.size() - 1);
    arc_run a = scan(b);
    EXPECT_EQ(a.rc, READ_CORRUPTED);
    EXPECT_EQ(a.members.size(), 2u);
}

// Cut inside a member's data: every member up to that one is kept, and
// the archive is still corrupted.
TEST(arc_scan, cut_in_member_data_keeps_that_member) {
    bytes full = fixture("basic.arc");
    lines all = scan(full).members;
    size_t k = 0;
    for (size_t pos = 0; full[pos + 1] != 0; k++) {  // 1A, type, 27-byte header, data
        // The compressed size sits 13 bytes into the header, so for the member at 0 it is read at
        // 15 and the data starts at 29.
        size_t data = pos + 2 + 27, end = data + get32le(&full[pos + 2 + 13]);
        // The first cut leaves the header whole with no data, the last lacks one data byte. A
        // member without data gets no cuts.
        for (size_t n = data; n < end; n++) {
            arc_run a = scan(bytes(full.begin(), full.begin() + long(n)));
            ASSERT_EQ(a.rc, READ_CORRUPTED) << n;
            ASSERT_EQ(a.members, lines(all.begin(), all.begin() + long(k + 1))) << "cut at " << n;
        }
        pos = end;
    }
    // Shows that this walk visited as many members as the scan listed, so none escaped the cuts.
    EXPECT_EQ(k, all.size());
}

TEST(arc_scan, truncated_at_every_length) {
    bytes full = fixture("basic.arc");
    lines all = scan(full).members;
    for (size_t n = 0; n < full.size(); n++) {
        arc_run a = scan(bytes(full.begin(), full.begin() + long(n)));
        // Even the longest cut must fail: losing the end marker's last byte leaves a mark too
        // short to read.
        ASSERT_EQ(a.rc, READ_CORRUPTED) << n;
        // Checked first so that all[i] below stays in range.
        ASSERT_LE(a.members.size(), all.size());
        for (size_t i = 0; i < a.members.size(); i++) ASSERT_EQ(a.members[i], all[i]);
    }
}

TEST(arc_scan, pak_comments) {
    bytes b;
    add_member(b, 2, "A.TXT", 1, 1, 0, 0);
    add_member(b, 2, "B.TXT", 1, 1, 0, 0);
    add_end(b);
    // Appends one PAK record: an 8-byte header with mark, type, file number and text length, then
    // the text without a NUL.
    auto rec = [&b](int type, int file, const std::string& text) {
        uint8_t r[8] = {0xFE, uint8_t(type)};
        put16le(r + 2, uint16_t(file));
        put32le(r + 4, uint32_t(text.size()));
        b.insert(b.end(), r, r + 8);
        b.insert(b.end(), text.begin(), text.end());
    };
    rec(1, 0, "the archive\r\n");
    // An unknown type carries no comment, but its length must still be stepped over or the next
    // mark would be sought inside this text.
    rec(7, 1, "some other record");
    rec(1, 2, "second member");
    // File 9 lies beyond the last catalogue record, so its text is read and dropped without an
    // error.
    rec(1, 9, "no such member");
    rec(0, 0, "");
    arc_run a = scan(b);
    EXPECT_EQ(a.rc, READ_DONE);
    EXPECT_EQ(a.comments, (std::vector<std::string>{"the archive", "", "second member"}));
    // Comments only: the archive comment, none for members never recorded.
    arc_run only = scan(b, 2);
    EXPECT_EQ(only.comments, (std::vector<std::string>{"the archive"}));
    // With comments off the scan returns at the end marker; the three empty entries are the
    // archive and its two members.
    EXPECT_EQ(scan(b, 1, 0).comments, (std::vector<std::string>{"", "", ""}));

    // A comment longer than the file: corrupted, earlier comments kept.
    bytes cut(b.begin(), b.begin() + long(b.size() - 40));
    arc_run c = scan(cut);
    // The last two records take 8 and 22 bytes, so cutting 40 removes 10 from "second member". Its
    // header still promises 13 bytes where 3 remain.
    EXPECT_EQ(c.rc, READ_CORRUPTED);
    EXPECT_EQ(c.comments[0], "the archive");
}

TEST(arc_scan, block_comments) {
    bytes b;
    add_member(b, 2, "A.TXT", 1, 1, 0, 0);
    add_member(b, 2, "B.TXT", 1, 1, 0, 0);
    add_end(b);
    uint32_t e = uint32_t(b.size());
    add_block(b, "archive words");
    bytes sig(32, 0);
    sig[0] = 'P', sig[1] = 'K', sig[2] = 0xAA, sig[3] = 0x55;
    // The block before the signature belongs to the archive only if this field equals e + 32. Two
    // 30-byte members and the 2-byte end marker make e 62, so the field holds 94.
    put32le(sig.data() + 4, e + 32);
    b.insert(b.end(), sig.begin(), sig.end());
    add_block(b, "for A");
    add_block(b, "for B");
    // Blocks are handed out until the members run out, so this third one is not read.
    add_block(b, "one too many");
    arc_run a = scan(b);
    EXPECT_EQ(a.rc, READ_DONE);
    EXPECT_EQ(a.comments, (std::vector<std::string>{"archive words", "for A", "for B"}));

    // No signature block: the blocks are not comments.
    bytes plain;
    add_member(plain, 2, "A.TXT", 1, 1, 0, 0);
    add_end(plain);
    add_block(plain, "stray text");
    // The search for a signature steps 32 bytes at a time, runs off the end and returns with
    // nothing attached.
    EXPECT_EQ(scan(plain).comments, (std::vector<std::string>{"", ""}));
}

}  // namespace
