// TVNMARK: where .ID entries are inserted, member links, dummy records,
// damaged inputs and the whole program on the virtual console.
#include "utilities/mark/mark.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ui/keys.h"
#include "utilities/companion/test/db_fixture.h"

using fx::c;
using fx::f;
using fx::vol;

namespace {

// Disk 0: a root file, two subdirectory runs, an archive with a member in
// the second. Disk 1: files only in a subdirectory.
fx::db plain(int width) {
    fx::db d;
    d.width = width;
    d.vols = {vol("FIRST"), vol("SECOND")};
    d.subs = {{0, "Root"}, {0, "\\A"}, {0, "\\B"}, {1, "\\C"}};
    // The number after the volume is the parent. For A1, A2, ARC and C1 it is an index into subs,
    // for MEM the record number of its archive: 3 means ARC there, but \C for C1.
    d.files = {f("ROOT", "TXT", 0, 0), f("A1", "", 0, 1), f("A2", "", 0, 1), f("ARC", "ZIP", 0, 2),
               f("MEM", "C", 0, 3, 1), f("C1", "", 1, 3)};
    d.files[4].category = c(std::string(200, 'x'));  // longer than 64: copied whole
    return d;
}

std::string files(const fx::db& d) {
    // A record without a name is shown by its extension, and a member has m in place of the second
    // colon: MEM:0m6 is on disk 0 inside record 6.
    std::string s;
    for (auto& x : d.files)
        s += (x.name.empty() ? "." + x.ext : x.name) + ":" + std::to_string(x.volume) + (x.member ? "m" : ":") +
             std::to_string(x.parent) + " ";
    return s;
}

// The copy over memory, with the count patched as the program does.
// With feed the input is fed that many bytes at a time (1: no record
// copied as bytes); else it is all in memory.
int mark_bytes(const std::string& input, std::string* out, uint32_t* k, size_t feed = 0) {
    db_in in;
    fx::trickle t;
    fx::open_in(&in, input, feed ? &t : nullptr, feed);
    db_header h;
    db_get_header(&in, &h);  // damage shows in the copy
    int width = h.width;
    uint32_t n[3] = {h.nv, h.ns, h.nf};
    out->clear();
    db_out o;
    db_out_init(&o, fx::to_string_flush, out);
    int r = mark_copy(&in, width, n[0], n[1], n[2], &o, k);
    db_out_flush(&o);
    if (r == MARK_OK) {
        uint8_t* p = reinterpret_cast<uint8_t*>(out->data()) + db_counts_field_pos(width, DB_VERSION, 2);
        uint32_t nf = n[2] + *k;
        db_encode_counts(p, width, &nf, 1);
    }
    return r;
}

}  // namespace

// Records copied as bytes (plain ones in bulk) give what reading them
// field by field gives, also with records cut at the window's ends.
TEST(MarkCopy, BytesCopiedAsTheFieldsWouldBeWritten) {
    for (int width : {DB_STANDARD, DB_EXTENDED}) {
        for (const std::string& input : {fx::odd_records(width), fx::many_records(width)}) {
            std::string by_field;
            uint32_t k1 = 0;
            EXPECT_EQ(mark_bytes(input, &by_field, &k1, 1), MARK_OK);
            for (size_t feed : {size_t(0), size_t(1000), size_t(4093)}) {
                std::string by_record;
                uint32_t k2 = 0;
                EXPECT_EQ(mark_bytes(input, &by_record, &k2, feed), MARK_OK);
                EXPECT_EQ(k1, k2);
                EXPECT_EQ(fx::difference(by_record, by_field), "") << width << " feed " << feed;
            }
        }
    }
}

TEST(MarkCopy, InsertsEntriesAndKeepsLinks) {
    for (int width : {DB_STANDARD, DB_EXTENDED}) {
        std::string out;
        uint32_t k;
        ASSERT_EQ(mark_bytes(fx::bytes(plain(width)), &out, &k), MARK_OK);
        // Disk 0 gets one for itself and one each for \A and \B, disk 1 one for itself and one for
        // \C.
        EXPECT_EQ(k, 5u);
        fx::db d;
        ASSERT_TRUE(fx::parse(out, &d));
        EXPECT_EQ(d.width, width);
        // One entry before each disk and each subdirectory run; the member
        // still points at ARC, now record 6.
        EXPECT_EQ(files(d), ".ID:0:0 ROOT:0:0 .ID:0:1 A1:0:1 A2:0:1 .ID:0:2 ARC:0:2 MEM:0m6 .ID:1:0 .ID:1:3 C1:1:3 ");
        // Record 7 is MEM: 4 before the copy, with three entries put in ahead of it.
        EXPECT_EQ(d.files[7].category.line, std::string(200, 'x'));
        EXPECT_EQ(d.files[0].comment.marker, ' ');
        EXPECT_EQ(d.files[0].category.marker, ' ');
    }
}

TEST(MarkCopy, MarkedDatabaseIsCopiedUnchanged) {
    std::string marked;
    uint32_t k;
    ASSERT_EQ(mark_bytes(fx::bytes(plain(DB_STANDARD)), &marked, &k), MARK_OK);
    std::string again;
    // Each run now starts with an unnamed record, so nothing is inserted and the two copies have
    // to match byte for byte.
    ASSERT_EQ(mark_bytes(marked, &again, &k), MARK_OK);
    EXPECT_EQ(k, 0u);
    EXPECT_EQ(again, marked);
}

TEST(MarkCopy, DummyRecordBecomesTheDiskEntry) {
    fx::db d = plain(DB_STANDARD);
    fx::file dummy = f("DUMMY_EN", "TRY", 1, 0);
    dummy.comment = c("disk comment");
    dummy.category = c("disk category");
    dummy.date = 0x1234;
    // In front of C1, so it is the first record of disk 1, the only place where the name counts.
    d.files.insert(d.files.begin() + 5, dummy);
    std::string out;
    uint32_t k;
    ASSERT_EQ(mark_bytes(fx::bytes(d), &out, &k), MARK_OK);
    fx::db r;
    ASSERT_TRUE(fx::parse(out, &r));
    EXPECT_EQ(files(r), ".ID:0:0 ROOT:0:0 .ID:0:1 A1:0:1 A2:0:1 .ID:0:2 ARC:0:2 MEM:0m6 .ID:1:0 .ID:1:3 C1:1:3 ");
    EXPECT_EQ(r.files[8].comment.line, "disk comment");
    EXPECT_EQ(r.files[8].category.line, "disk category");
    EXPECT_EQ(r.files[8].date, 0x1234);
    EXPECT_EQ(k, 4u);
}

TEST(MarkCopy, DamagedInputs) {
    fx::db d = plain(DB_EXTENDED);
    d.files[2].category = c(std::string(300, 'y'));  // no line feed within the bound
    std::string out;
    uint32_t k;
    EXPECT_EQ(mark_bytes(fx::bytes(d), &out, &k), MARK_READ_ERROR);
    std::string good = fx::bytes(plain(DB_EXTENDED));
    // Cuts begin behind the header, since mark_bytes doesn't look at the result of reading it, and
    // go on to a copy with only its last byte missing.
    for (size_t len = db_header_size(DB_EXTENDED, DB_VERSION); len < good.size(); ++len)
        EXPECT_EQ(mark_bytes(good.substr(0, len), &out, &k), MARK_READ_ERROR) << len;
}

TEST(MarkCopy, StandardCountCannotOverflow) {
    fx::db d;
    d.vols = {vol("MANY")};
    d.subs = {{0, "Root"}};
    // 65535 is the most a 16-bit count holds; the entry for the disk makes 65536, so the copy is
    // refused at the first record.
    for (int i = 0; i < 65535; ++i) d.files.push_back(f("F", "", 0, 0));
    std::string out;
    uint32_t k;
    EXPECT_EQ(mark_bytes(fx::bytes(d), &out, &k), MARK_TOO_MANY);
}

TEST(Tvnmark, WritesNextToTheInput) {
    for (int width : {DB_STANDARD, DB_EXTENDED}) {
        // Inside the loop, so each width has its own directory and no earlier ID-ADDED.DAT brings
        // up the overwrite question.
        fx::drive drv;
        std::string input = fx::bytes(plain(width));
        fx::put(drv.at("OLD.DAT"), input);
        vcon_keys({K_ENTER});  // the output name as offered
        EXPECT_EQ(fx::run(tvnmark, {"*", "OLD.DAT"}), 0);
        fx::db d;
        ASSERT_TRUE(fx::parse(fx::slurp(drv.at("ID-ADDED.DAT")), &d));  // the count patch is in place
        EXPECT_EQ(d.width, width);
        EXPECT_EQ(d.files.size(), 11u);
        EXPECT_EQ(fx::slurp(drv.at("OLD.DAT")), input);
    }
}

TEST(Tvnmark, AsksAgainForAnOutputThatIsTheInput) {
    fx::drive drv;
    std::string input = fx::bytes(plain(DB_STANDARD));
    fx::put(drv.at("TALVOREN.DIR"), input);
    vcon_keys({K_ENTER});  // input as offered
    // Clears the offered C:\ID-ADDED.DIR, 15 characters, before the new name is typed.
    for (int i = 0; i < 15; ++i) vcon_key(K_DEL);
    vcon_type("talvoren.dir\r");
    vcon_keys({K_ENTER});  // the refusal notice
    vcon_keys({K_ENTER});  // asked again from the default
    EXPECT_EQ(fx::run(tvnmark, {}), 0);
    // The run ends with 0, yet the refusal is still in last_error: a later success doesn't clear
    // it.
    EXPECT_NE(std::strstr(utl.last_error, "is the same file as"), nullptr) << utl.last_error;
    EXPECT_EQ(fx::slurp(drv.at("TALVOREN.DIR")), input);
    fx::db d;
    EXPECT_TRUE(fx::parse(fx::slurp(drv.at("ID-ADDED.DIR")), &d));
}

TEST(Tvnmark, RefusedInputs) {
    std::string release1 = fx::bytes(plain(DB_STANDARD));
    // Four characters for four, so the counts behind the version stay in place.
    release1.replace(9, 4, "1.00");
    std::string good = fx::bytes(plain(DB_STANDARD));
    struct row { std::string bytes; const char* error; };
    const row rows[] = {
        {release1, "Bad version"},
        {"TALVOREN", "Not a TALVOREN database!"},
        {good.substr(0, good.size() - 1), "Error reading input file"},
    };
    for (const row& t : rows) {
        fx::drive drv;
        fx::put(drv.at("TALVOREN.DIR"), t.bytes);
        // Input name, output name and error notice; the first two rows fail at the header and need
        // only two of the keys.
        vcon_keys({K_ENTER, K_ENTER, K_ENTER});
        EXPECT_EQ(fx::run(tvnmark, {}), 1) << t.error;
        EXPECT_STREQ(utl.last_error, t.error);
    }
    fx::drive drv;  // a missing input is asked for again; Esc ends
    // The error is printed with wait 0, so it takes no key and Esc goes to the second prompt.
    vcon_keys({K_ENTER, K_ESC});
    EXPECT_EQ(fx::run(tvnmark, {}), 1);
    EXPECT_STREQ(utl.last_error, "Can't open file C:\\TALVOREN.DIR\n");
}
