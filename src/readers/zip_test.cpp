// ZIP reader: fixtures made by zip (testdata/make_archive_fixtures.sh),
// checked against what unzip -Z -T lists for them.
#include "readers/zip.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "base/bytes.h"
#include "readers/test_catalogue.h"

namespace {

using lines = std::vector<std::string>;

// The members of basic.zip, in directory order; directories are not listed.
const lines& basic_members() {
    static const lines l = {
        member_line("README.TXT", 33, dos_date(1994, 3, 15), dos_time(12, 30, 44)),
        member_line("EMPTY.DAT", 0, dos_date(2000, 1, 1), dos_time(0, 0, 0)),
        member_line("LONGFILE.TEX", 10, dos_date(2023, 5, 6), dos_time(17, 18, 20)),
        member_line("DEEP.BIN", 3000, dos_date(1985, 1, 2), dos_time(3, 4, 6)),
        member_line("GUIDE.TXT", 820, dos_date(2011, 12, 31), dos_time(23, 59, 58)),
    };
    return l;
}

struct zip_run {
    int rc;
    lines members;
    std::string comment;  // of the archive record
    std::vector<std::string> member_comments;
};

zip_run scan(const std::vector<uint8_t>& bytes, const char* dos_name, int setting = 1,
             zip_disk_fn change = nullptr, void* ctx = nullptr) {
    test_catalogue tc;
    cfg.flag[F_EXTRACT_ARC_COMMENTS] = 1;
    tc.archive(dos_name);
    member_run r = member_start("zipadd", setting);
    byte_source src = memory_source(bytes.data(), bytes.size());
    zip_run out;
    out.rc = zip_scan(&src, r, cat.file[r.archive].ext[0] == 'Z', change, ctx);
    out.members = test_catalogue::members(r.archive);
    if (rec_comment(cat.file[r.archive])) out.comment = rec_comment(cat.file[r.archive]);
    for (uint16_t i = uint16_t(r.archive + 1); i < cat.nf; i++)
        out.member_comments.push_back(rec_comment(cat.file[i]) ? rec_comment(cat.file[i]) : "");
    return out;
}

TEST(zip_scan, members_and_archive_comment) {
    zip_run z = scan(fixture("basic.zip"), "BASIC.ZIP");
    EXPECT_EQ(z.rc, READ_DONE);
    EXPECT_EQ(z.members, basic_members());
    EXPECT_EQ(z.comment, "Archive comment  second line");
}

TEST(zip_scan, member_comments) {
    zip_run z = scan(fixture("mcomment.zip"), "M.ZIP");
    EXPECT_EQ(z.rc, READ_DONE);
    EXPECT_EQ(z.member_comments, (lines{"first member", "comment two"}));
}

TEST(zip_scan, comments_only_setting_records_no_members) {
    zip_run z = scan(fixture("basic.zip"), "BASIC.ZIP", 2);
    EXPECT_EQ(z.rc, READ_DONE);
    EXPECT_TRUE(z.members.empty());
    EXPECT_EQ(z.comment, "Archive comment  second line");
}

TEST(zip_scan, files_of_every_kind) {
    struct row {
        const char* fixture;
        const char* dos_name;
        int rc;
        size_t members;
    } rows[] = {
        {"comment1000.zip", "C1000.ZIP", READ_DONE, 1},   // end record in the second window
        {"comment2100.zip", "C2100.ZIP", READ_CORRUPTED, 0},  // beyond the searched tail
        {"zip64.zip", "Z64.ZIP", READ_DONE, 2},
        {"sfxzip.exe", "SFXZIP.EXE", READ_DONE, 5},        // program part in front
        {"plain.exe", "PLAIN.EXE", READ_NOT_THIS_FORMAT, 0},
        {"plain.exe", "PLAIN.ZIP", READ_CORRUPTED, 0},
        {"basic.arj", "BASIC.ZIP", READ_CORRUPTED, 0},
    };
    for (auto& r : rows) {
        zip_run z = scan(fixture(r.fixture), r.dos_name);
        EXPECT_EQ(z.rc, r.rc) << r.fixture;
        EXPECT_EQ(z.members.size(), r.members) << r.fixture;
    }
    zip_run c = scan(fixture("comment1000.zip"), "C1000.ZIP");
    EXPECT_EQ(c.comment, std::string(64, 'c'));  // cut to "Longest allowed Comment"
    EXPECT_EQ(scan(fixture("sfxzip.exe"), "SFXZIP.EXE").members, basic_members());
    EXPECT_EQ(scan(fixture("zip64.zip"), "Z64.ZIP").members,
              (lines{basic_members()[0], basic_members()[4]}));
}

// An end record anywhere in the searched 2036-byte tail is found, also one
// that straddles a window's edge. comment1517.zip (zip -z, 1517-byte
// comment) is one such file; the same archive with every other comment
// length, made as zip -z writes it, sweeps the edges of all four windows.
TEST(zip_scan, end_record_anywhere_in_the_searched_tail) {
    std::vector<uint8_t> real = fixture("comment1517.zip");
    zip_run z = scan(real, "C1517.ZIP");
    EXPECT_EQ(z.rc, READ_DONE);
    EXPECT_EQ(z.members.size(), 2u);
    size_t e = real.size() - 22 - 1517;
    ASSERT_EQ(std::memcmp(&real[e], "PK\5\6", 4), 0);
    ASSERT_EQ(get16le(&real[e + 20]), 1517);
    for (size_t len = 0; len <= 2100; len++) {
        std::vector<uint8_t> bytes(real.begin(), real.begin() + long(e + 22));
        put16le(&bytes[e + 20], uint16_t(len));
        bytes.resize(e + 22 + len, 'e');
        bool within = 22 + len <= 2036;
        zip_run c = scan(bytes, "C.ZIP");
        ASSERT_EQ(c.rc, within ? READ_DONE : READ_CORRUPTED) << "comment of " << len;
        ASSERT_EQ(c.members.size(), within ? 2u : 0u) << "comment of " << len;
    }
}

// Every shorter copy of a good file fails cleanly, keeping only members
// that are really there.
TEST(zip_scan, truncated_at_every_length) {
    for (const char* f : {"basic.zip", "mcomment.zip", "zip64.zip", "sfxzip.exe"}) {
        std::vector<uint8_t> full = fixture(f);
        lines all = scan(full, "T.ZIP").members;
        for (size_t n = 0; n < full.size(); n++) {
            std::vector<uint8_t> cut(full.begin(), full.begin() + long(n));
            zip_run z = scan(cut, "T.ZIP");
            ASSERT_EQ(z.rc, READ_CORRUPTED) << f << " cut at " << n;
            ASSERT_LE(z.members.size(), all.size());
            for (size_t i = 0; i < z.members.size(); i++) ASSERT_EQ(z.members[i], all[i]);
        }
    }
}

TEST(zip_scan, damaged_directory_keeps_members_before_the_damage) {
    std::vector<uint8_t> bytes = fixture("basic.zip");
    size_t e = bytes.size() - 22;
    while (std::memcmp(&bytes[e], "PK\5\6", 4) != 0) e--;
    size_t cd = e - get32le(&bytes[e + 12]);
    // The third directory record's signature.
    size_t p = cd;
    for (int i = 0; i < 2; i++)
        p += 46 + get16le(&bytes[p + 28]) + get16le(&bytes[p + 30]) + get16le(&bytes[p + 32]);
    struct row {
        size_t at;
        uint8_t value;
        size_t members;
    } rows[] = {
        {p + 2, 9, 2},             // unknown record type
        {p + 29, 0x03, 2},         // name over 512 bytes
        {cd + 31, 0xFF, 0},        // extra field past the end
        {e + 12, 0x01, 0},         // directory size too small: not a record
    };
    for (auto& r : rows) {
        std::vector<uint8_t> bad = bytes;
        bad[r.at] = r.value;
        zip_run z = scan(bad, "BAD.ZIP");
        EXPECT_EQ(z.rc, READ_CORRUPTED) << r.at;
        EXPECT_EQ(z.members.size(), r.members) << r.at;
    }
}

// A directory spanning two disks: the start of the directory on the
// previous disk, its rest and the end record on the last one.
struct two_disks {
    std::vector<uint8_t> previous, last, short_last;
    std::vector<int> asked;
    int answer = 0;  // 0: the disk is inserted
};

int change_disk(void* ctx, int which, byte_source* src) {
    two_disks& d = *static_cast<two_disks*>(ctx);
    d.asked.push_back(which);
    if (d.answer) return d.answer;
    const std::vector<uint8_t>& v =
        which == ZIP_PREVIOUS_DISK ? d.previous : (d.short_last.empty() ? d.last : d.short_last);
    *src = memory_source(v.data(), v.size());
    return 0;
}

two_disks split_basic() {
    std::vector<uint8_t> bytes = fixture("basic.zip");
    size_t e = bytes.size() - 22;
    while (std::memcmp(&bytes[e], "PK\5\6", 4) != 0) e--;
    size_t cd = e - get32le(&bytes[e + 12]);
    size_t k = cd + 100;  // inside the second directory record
    two_disks d;
    d.previous.assign(bytes.begin(), bytes.begin() + long(k));
    d.last.assign(bytes.begin() + long(k), bytes.end());
    uint8_t* eocd = &d.last[e - k];
    put16le(eocd + 4, 1);  // this disk
    put16le(eocd + 6, 0);  // the directory starts on disk 0
    put32le(eocd + 16, uint32_t(cd));
    return d;
}

// The same for a set written with Zip64 end records, as zip -s -fz makes
// them: the EOCD's directory offset is FFFFFFFF, the Zip64 end record on the
// last disk holds the disks and the offset.
two_disks split_zip64() {
    std::vector<uint8_t> bytes = fixture("zip64.zip");
    size_t e = bytes.size() - 22;
    while (std::memcmp(&bytes[e], "PK\5\6", 4) != 0) e--;
    size_t loc = e - 20, end64 = size_t(get64le(&bytes[loc + 8]));
    size_t cd = end64 - size_t(get64le(&bytes[end64 + 40]));
    size_t k = cd + 60;  // inside the first directory record's name
    two_disks d;
    d.previous.assign(bytes.begin(), bytes.begin() + long(k));
    d.last.assign(bytes.begin() + long(k), bytes.end());
    uint8_t* z = &d.last[end64 - k];
    put32le(z + 16, 1);  // this disk
    put32le(z + 20, 0);  // the directory starts on disk 0
    put32le(z + 48, uint32_t(cd));
    put32le(z + 52, 0);
    uint8_t* l = &d.last[loc - k];
    put32le(l + 4, 1);
    put32le(l + 8, uint32_t(end64 - k));
    put32le(l + 12, 0);
    put32le(l + 16, 2);
    uint8_t* eocd = &d.last[e - k];
    put16le(eocd + 4, 1);
    put16le(eocd + 6, 0);
    put32le(eocd + 16, 0xFFFFFFFFu);
    return d;
}

// A directory of several read-ahead blocks: records and comments of many
// lengths fall across every block boundary, and each member still comes
// out whole and in order.
TEST(zip_scan, large_directory_read_in_blocks) {
    enum { MEMBERS = 2500 };
    std::vector<uint8_t> zip;
    lines want;
    std::vector<std::string> want_comments;
    for (int i = 0; i < MEMBERS; i++) {
        char name[32];
        int n = std::snprintf(name, sizeof name, "D%02d/F%0*d.BIN", i % 7, 1 + i % 6, i);
        std::string comment(size_t(i % 41), char('a' + i % 26));
        uint8_t h[46] = {'P', 'K', 1, 2, 20, 0, 10};
        put16le(h + 12, dos_time(10, 20, 30));
        put16le(h + 14, dos_date(2001, 2, 3));
        put32le(h + 24, uint32_t(i * 7));
        put16le(h + 28, uint16_t(n));
        put16le(h + 32, uint16_t(comment.size()));
        zip.insert(zip.end(), h, h + 46);
        zip.insert(zip.end(), name, name + n);
        zip.insert(zip.end(), comment.begin(), comment.end());
        std::string upper = std::strchr(name, '/') + 1;  // members are recorded without their folders
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        want.push_back(member_line(upper.c_str(), unsigned(i * 7), dos_date(2001, 2, 3), dos_time(10, 20, 30)));
        want_comments.push_back(comment);
    }
    ASSERT_GT(zip.size(), 3u * 65536);
    uint8_t eocd[22] = {'P', 'K', 5, 6};
    put16le(eocd + 8, MEMBERS);
    put16le(eocd + 10, MEMBERS);
    put32le(eocd + 12, uint32_t(zip.size()));
    zip.insert(zip.end(), eocd, eocd + 22);

    test_catalogue tc(MEMBERS + 10);
    cfg.flag[F_EXTRACT_ARC_COMMENTS] = 1;
    tc.archive("BIG.ZIP");
    member_run r = member_start("zipadd", 1);
    byte_source src = memory_source(zip.data(), zip.size());
    EXPECT_EQ(zip_scan(&src, r, 1, nullptr, nullptr), READ_DONE);
    lines got = test_catalogue::members(r.archive);
    std::vector<std::string> got_comments;
    for (uint32_t i = r.archive + 1; i < cat.nf; i++)
        got_comments.push_back(rec_comment(cat.file[i]) ? rec_comment(cat.file[i]) : "");
    EXPECT_EQ(got, want);
    EXPECT_EQ(got_comments, want_comments);
}

TEST(zip_scan, directory_spanning_two_disks) {
    two_disks d = split_basic();
    zip_run z = scan(d.last, "SPAN.ZIP", 1, change_disk, &d);
    EXPECT_EQ(z.rc, READ_DONE);
    EXPECT_EQ(z.members, basic_members());
    EXPECT_EQ(z.comment, "Archive comment  second line");
    EXPECT_EQ(d.asked, (std::vector<int>{ZIP_PREVIOUS_DISK, ZIP_NEXT_DISK}));

    two_disks no = split_basic();
    no.answer = READ_DECLINED;
    EXPECT_EQ(scan(no.last, "SPAN.ZIP", 1, change_disk, &no).rc, READ_DECLINED);
    EXPECT_EQ(no.asked.size(), 1u);
}

TEST(zip_scan, zip64_directory_spanning_two_disks) {
    two_disks d = split_zip64();
    zip_run z = scan(d.last, "SPAN.ZIP", 1, change_disk, &d);
    EXPECT_EQ(z.rc, READ_DONE);
    EXPECT_EQ(z.members, scan(fixture("zip64.zip"), "Z64.ZIP").members);
    EXPECT_EQ(d.asked, (std::vector<int>{ZIP_PREVIOUS_DISK, ZIP_NEXT_DISK}));
}

TEST(zip_scan, spanning_ends_after_one_change) {
    two_disks d = split_basic();
    d.short_last.assign(d.last.begin(), d.last.begin() + 20);  // a second boundary
    stop_flag = 0;
    zip_run z = scan(d.last, "SPAN.ZIP", 1, change_disk, &d);
    EXPECT_EQ(z.rc, READ_CORRUPTED);
    EXPECT_EQ(z.members.size(), 2u);  // the second record ends on the short disk
    EXPECT_EQ(d.asked.size(), 2u);
    EXPECT_EQ(stop_flag, 0);

    // The next disk not inserted: indexing stops, the file is corrupted.
    two_disks no = split_basic();
    int calls = 0;
    auto refuse_next = [](void* ctx, int which, byte_source* src) -> int {
        int& n = *static_cast<int*>(ctx);
        n++;
        if (which == ZIP_NEXT_DISK) return READ_DECLINED;
        static two_disks keep;
        keep = split_basic();
        *src = memory_source(keep.previous.data(), keep.previous.size());
        return 0;
    };
    z = scan(no.last, "SPAN.ZIP", 1, refuse_next, &calls);
    EXPECT_EQ(z.rc, READ_CORRUPTED);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(stop_flag, 1);
    stop_flag = 0;
}

}  // namespace

namespace {

// Long names: UTF-8 names by flag bit 11 or a Unicode path block make the
// 8.3 name from their characters and become comments; a member comment
// wins; TVNCLASSIC=1 reads the bytes as DOS did.
TEST(zip_scan, long_names) {
    uint16_t d = dos_date(2024, 5, 17), t = dos_time(13, 45, 30);
    struct row {
        const char* fixture;
        lines members;
        lines comments;
        lines classic;  // the members with TVNCLASSIC=1
    } rows[] = {
        {"utf8names.zip",
         {member_line("CAF\x82 CR\x8A.TXT", 5, d, t), member_line("ANNUAL R.PDF", 4, d, t),
          member_line("___.TXT", 7, d, t), member_line("README.MD", 6, d, t), member_line("\x81" "BER.TXT", 1, d, t)},
         {"caf\x82 cr\x8Ame.txt", "Annual Report 2024.pdf", "???.txt", "", "a member comment wins"},
         {member_line("CAF\xC3\xA9 CR.TXT", 5, d, t), member_line("ANNUAL R.PDF", 4, d, t),
          member_line("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA.TXT", 7, d, t), member_line("README.MD", 6, d, t),
          member_line("\xC3\xBC" "BER.TXT", 1, d, t)}},
        {"upath.zip",
         {member_line("CAF\x82 NOI.TXT", 1, d, t), member_line("NEW.TXT", 1, d, t)},
         {"caf\x82 noir.txt", ""},
         {member_line("CAFE.TXT", 1, d, t), member_line("NEW.TXT", 1, d, t)}},
        // The '\\' of 95h 5Ch is part of the character, not a separator
        // (DOS cut the first name to nothing); both are 8.3 names then.
        {"sjis.zip",
         {member_line("\x95\\.TXT", 1, d, t), member_line("\x95\\X.TXT", 1, d, t)},
         {"", ""},
         {member_line(".TXT", 1, d, t), member_line("X.TXT", 1, d, t)}},
    };
    for (const row& w : rows) {
        zip_run z = scan(fixture(w.fixture), "L.ZIP");
        EXPECT_EQ(z.rc, READ_DONE) << w.fixture;
        EXPECT_EQ(z.members, w.members) << w.fixture;
        EXPECT_EQ(z.member_comments, w.comments) << w.fixture;
        setenv("TVNCLASSIC", "1", 1);
        zip_run c = scan(fixture(w.fixture), "L.ZIP");
        unsetenv("TVNCLASSIC");
        EXPECT_EQ(c.members, w.classic) << w.fixture;
        for (const std::string& k : c.member_comments)
            EXPECT_TRUE(k.empty() || k == "a member comment wins") << k;
    }
}

}  // namespace
