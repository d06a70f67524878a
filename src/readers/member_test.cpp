// Member recording: name splitting, comment cleaning, records after the
// archive record.
#include "readers/member.h"
#include "platform/vconsole.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "readers/test_catalogue.h"

namespace {

// Each row goes through clean_text alone, without the length cut and trailing trim that
// attach_comment adds; that is why "end  \r\n" keeps two blanks. The rows also fix that bytes such
// as B0h, DFh and FFh count as blanks, while 82h and E0h stay as text.
TEST(clean_text, table) {
    struct row {
        std::string in, out;
    } rows[] = {
        {"Line one\r\n\r\nLine two", "Line one  Line two"},
        {"   \t lead", "lead"},
        {"a b", "a b"},
        {"a     b", "a  b"},
        {"a\x01\x02\x03\x04" "b", "a  b"},
        {"end  \r\n", "end  "},
        {"\xB0\xDF box \xFF", "box  "},
        {"caf\x82 \xE0", "caf\x82 \xE0"},
        {"", ""},
        {" \r\n \r\n", ""},
    };
    for (auto& r : rows) {
        // clean_text rewrites its buffer, so it gets a copy and r.in stays intact for the failure
        // message.
        std::string s = r.in;
        size_t n = clean_text(s.data(), s.size());
        // Only the first n characters are the result; the string keeps its old length, with
        // leftovers behind them.
        EXPECT_EQ(s.substr(0, n), r.out) << r.in;
    }
}

// The split is at the first dot, so "a.b.c" gives the extension "B.C", second dot included, and
// ".profile" gives an empty name.
TEST(member_split, table) {
    struct row {
        const char *in, *name, *ext;
        int upper;
    } rows[] = {
        {"Main.c", "MAIN", "C", MEMBER_UPPER},
        {"readme.longext", "README", "LON", MEMBER_UPPER},
        {"verylongname.txt", "VERYLONG", "TXT", MEMBER_UPPER},
        {"a.b.c", "A", "B.C", MEMBER_UPPER},
        {"Mixed.Arc", "Mixed", "Arc", MEMBER_KEEP_CASE},
        {".profile", "", "PRO", MEMBER_UPPER},
        {"noext", "NOEXT", "", MEMBER_UPPER},
        {"esc\x1b[2J.t\x7f", "ESC_[2J", "T_", MEMBER_UPPER},
    };
    for (auto& r : rows) {
        char name[9], ext[4];
        member_split(r.in, std::strlen(r.in), r.upper, name, ext);
        EXPECT_STREQ(name, r.name) << r.in;
        EXPECT_STREQ(ext, r.ext) << r.in;
    }
}

TEST(attach_comment, cleans_cuts_and_keeps_empty_out) {
    test_catalogue tc;
    file_rec& f = tc.archive("A.ZIP");
    char blank[] = "  \r\n  \r\n";
    EXPECT_EQ(attach_comment(blank, sizeof blank - 1, &f), 0);
    EXPECT_EQ(rec_comment(f), nullptr);

    cfg.num[N_MAX_COMMENT] = 10;
    char text[] = "Line one\r\n\r\nLine two";
    EXPECT_EQ(attach_comment(text, sizeof text - 1, &f), 0);
    ASSERT_NE(rec_comment(f), nullptr);
    EXPECT_STREQ(rec_comment(f), "Line one");  // cut at 10, trailing blanks dropped

    char cut[] = "abcdefXYZ";
    EXPECT_EQ(attach_comment(cut, 6, &f), 0);  // the given length cuts first
    EXPECT_STREQ(rec_comment(f), "abcdef");
}

TEST(member_new, records_follow_the_archive) {
    test_catalogue tc;
    tc.archive("SRC.ZIP");
    uint16_t a = uint16_t(cat.nf - 1);
    member_run r = member_start("zipadd", 1);
    EXPECT_EQ(r.archive, a);

    const char dir[] = "src/";
    EXPECT_EQ(member_new(r, dir, 4, MEMBER_UPPER, 1, 2, 0), nullptr);
    // Null from member_new has two meanings; member_full tells a skipped directory entry from a
    // full catalogue.
    EXPECT_FALSE(member_full());

    const char path[] = "src/util/Main.c";
    // Date comes before time, and the two values differ so that swapped arguments would fail
    // below.
    file_rec* m = member_new(r, path, sizeof path - 1, MEMBER_UPPER, 0x2345, 0x6789, 77);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(member_commit(), 0);
    EXPECT_STREQ(m->name, "MAIN");
    EXPECT_STREQ(m->ext, "C");
    EXPECT_EQ(m->date, 0x2345);
    EXPECT_EQ(m->time, 0x6789);
    EXPECT_EQ(m->size, 77u);
    EXPECT_EQ(m->volume, uint16_t(cat.nv | MEMBER_BIT));
    EXPECT_EQ(m->parent, a);
    EXPECT_FALSE(is_id_entry(*m));

    const char dos[] = "DOCS\\READ.ME";
    m = member_new(r, dos, sizeof dos - 1, MEMBER_UPPER, 0, 0, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->name, "READ");
}

TEST(member_new, the_file_limit_stops) {
    // The limit message waits for a key: on the virtual console, not on
    // whatever terminal (or closed input) the test binary was given.
    vcon_attach(25, 80);
    test_catalogue tc(2);  // indexing can fill one record: the archive
    tc.archive("A.ZIP");
    member_run r = member_start("zipadd", 1);
    ASSERT_NE(member_new(r, "x", 1, MEMBER_UPPER, 0, 0, 0), nullptr);
    EXPECT_EQ(member_commit(), 1);  // the member reaches the limit
    EXPECT_EQ(cat.nf, 1);
    EXPECT_GE(vcon_find("Reached limit of 2 files"), 0);
    // A catalogue loaded at full capacity has no slot at all: nothing is written.
    cat.nf = cat.max_files;
    EXPECT_EQ(member_new(r, "y", 1, MEMBER_UPPER, 0, 0, 0), nullptr);
    EXPECT_TRUE(member_full());
    cat.nf = 1;
    vcon_detach();
}

TEST(byte_source, reads_are_bounded) {
    const uint8_t data[] = {1, 2, 3, 4};
    byte_source s = memory_source(data, sizeof data);
    uint8_t buf[8] = {};
    EXPECT_EQ(src_read(s, 2, buf, 8), 2);
    EXPECT_EQ(buf[0], 3);
    EXPECT_EQ(src_read(s, 4, buf, 1), 0);
    // At this position pos + 1 wraps to 0, so a bounds check made by adding would let the read
    // through.
    EXPECT_EQ(src_read(s, ~uint64_t(0), buf, 1), 0);
    EXPECT_FALSE(src_read_all(s, 1, buf, 4));
    EXPECT_TRUE(src_read_all(s, 0, buf, 4));
}

}  // namespace

// The day-count conversion both dated readers use: the leap day of a
// century leap year, and days outside 1980-2107 held to the nearer end.
TEST(dos_date_of_day, table) {
    struct row { int64_t day; uint16_t date; };
    // A DOS date packs year - 1980, month and day as 7, 4 and 5 bits: 285Dh is 20, 2, 29, or 29
    // February 2000. Day 3652 is 1 January 1980: ten years of 365 days plus the leap days of 1972
    // and 1976.
    const row rows[] = {
        {-800000, 0x0021}, {0, 0x0021},      {3651, 0x0021},     {3652, 0x0021},
        {11016, 0x285D},   {11017, 0x2861},  {50402, 0xFF9F},    {50403, 0xFF9F},
        {900000, 0xFF9F},
    };
    for (const row& w : rows) EXPECT_EQ(dos_date_of_day(w.day), w.date) << w.day;
}

namespace {

// Long names: what becomes a comment, converted and cut, and what does not.
TEST(attach_long_name, table) {
    struct row {
        const char* dos;   // the record's 8.3 name
        std::string name;  // the name the archive or disk gives it
        int utf8;
        const char* comment;  // null: none
    } rows[] = {
        {"ANNUAL~1.PDF", "Annual Report 2024.pdf", 1, "Annual Report 2024.pdf"},
        {"CAF_CR~1.TXT", "caf\xC3\xA9 cr\xC3\xA8me.txt", 1, "caf\x82 cr\x8Ame.txt"},
        // A letter and a separate combining accent are the accented letter.
        {"CAF_.TXT", "cafe\xCC\x81.txt", 1, "caf\x82.txt"},
        {"README.MD", "README.md", 1, nullptr},   // the 8.3 name but for case
        {"MAIN.C", "src/util/main.c", 0, nullptr},  // the name after the path
        {"NOTES.TXT", "docs\\My Notes.txt", 0, "My Notes.txt"},
        // Characters code page 437 lacks are '?', never dropped; bytes that
        // are no UTF-8 too.
        {"__.TXT", "\xE6\x97\xA5\xE6\x9C\xAC.txt", 1, "??.txt"},
        {"A_.TXT", "a\xFF.txt", 1, "a?.txt"},
        {"CAF\x82.TXT", "caf\xC3\xA9.txt", 1, nullptr},
        // A Shift-JIS name whose last character ends in a '\\' byte.
        {"\x95\\.TXT", "\x95\\.txt", 0, nullptr},
        {"DATA\x95.TXT", "dir/data\x95\\x.txt", 0, "data\x95\\x.txt"},
        {"X.TXT", "dir/", 1, nullptr},
        {"X.TXT", "  \r\n", 1, nullptr},
    };
    for (const row& w : rows) {
        test_catalogue tc;
        file_rec& f = tc.archive(w.dos);
        EXPECT_EQ(attach_long_name(&f, w.name.data(), w.name.size(), w.utf8), 0);
        if (!w.comment) {
            EXPECT_EQ(rec_comment(f), nullptr) << w.name;
            EXPECT_EQ(comment_is_long_name(&f), 0);
            continue;
        }
        ASSERT_NE(rec_comment(f), nullptr) << w.name;
        EXPECT_STREQ(rec_comment(f), w.comment) << w.name;
        EXPECT_EQ(comment_is_long_name(&f), 1);
    }
}

TEST(attach_long_name, a_comment_wins_and_replaces_it) {
    test_catalogue tc;
    file_rec& f = tc.archive("MYNOTE~1.TXT");
    char note[] = "from the archive";
    ASSERT_EQ(attach_comment(note, sizeof note - 1, &f), 0);
    const char name[] = "My Notes.txt";
    EXPECT_EQ(attach_long_name(&f, name, sizeof name - 1, 1), 0);
    EXPECT_STREQ(rec_comment(f), "from the archive");
    EXPECT_EQ(comment_is_long_name(&f), 0);

    file_rec& g = tc.archive("ANNUAL~1.PDF");
    const char longer[] = "Annual Report 2024.pdf";
    cfg.num[N_MAX_COMMENT] = 13;
    ASSERT_EQ(attach_long_name(&g, longer, sizeof longer - 1, 1), 0);
    EXPECT_STREQ(rec_comment(g), "Annual Report");  // cut like any comment
    EXPECT_EQ(comment_is_long_name(&g), 1);
    char real[] = "the real one";
    ASSERT_EQ(attach_comment(real, sizeof real - 1, &g), 0);
    EXPECT_EQ(comment_is_long_name(&g), 0);
    long_names_forget();
}

TEST(attach_long_name, classic_catalogues_none) {
    test_catalogue tc;
    file_rec& f = tc.archive("ANNUAL~1.PDF");
    const char name[] = "Annual Report 2024.pdf";
    setenv("TVNCLASSIC", "1", 1);
    EXPECT_EQ(attach_long_name(&f, name, sizeof name - 1, 1), 0);
    unsetenv("TVNCLASSIC");
    EXPECT_EQ(rec_comment(f), nullptr);
}

TEST(member_base, shift_jis_second_bytes_do_not_split) {
    struct row {
        std::string stored;
        int shift_jis;
        size_t base;
    } rows[] = {
        {"a/b\\c", 1, 4},
        {"\x95\\", 1, 0},          // one character: U+8868
        {"\x95\\", 0, 2},          // read by bytes: the '\\' splits
        {"dir\\\x95\\", 1, 4},     // a real separator before it
        {"\x95\\/x", 1, 3},
        {"\x82\x2E\\x", 1, 3},     // no Shift-JIS: by bytes
        {"\xFD\\x", 1, 2},
    };
    for (const row& w : rows) EXPECT_EQ(member_base(w.stored.data(), w.stored.size(), w.shift_jis), w.base) << w.stored;
}

}  // namespace
