// Database file: byte layout, round trip, load and merge with every
// failure path, fed from byte buffers.
#include "catalogue/database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/roundtrip_fixture.h"
#include "config/settings.h"

namespace {

using bytes = std::string;

// Builds the bytes of a database file by hand, field by field.
struct builder {
    // Collects the finished bytes. The methods append to it and return the builder itself, so a
    // test can chain the parts in file order.
    bytes b;
    builder& raw(const bytes& s) { b += s; return *this; }
    builder& line(const bytes& s) { b += s; b += '\n'; return *this; }
    // Low byte first, and bits above the sixteenth are dropped. 0x2A21 goes out as 21 2A.
    builder& u16(uint32_t v) { b += char(v & 0xFF); b += char((v >> 8) & 0xFF); return *this; }
    builder& u32(uint32_t v) { u16(v & 0xFFFF); return u16(v >> 16); }
    // The counts are written as given and not compared with the records appended later, so a test
    // can announce more than it supplies. With the version "5.31" the header takes 9 + 5 + 6 = 20
    // bytes.
    builder& header(uint32_t nv, uint32_t ns, uint32_t nf, const char* ver = "5.31") {
        return line("TALVOREN").line(ver).u16(nv).u16(ns).u16(nf);
    }
    // Makes a 26-byte record: an 11-byte label without its terminator, two 32-bit sizes, three
    // 16-bit fields and the flag. The file count 3 and subdirectory count 1 are the same for each
    // disk, whatever records the test adds.
    builder& vol(const char* label) {
        char l[12];
        pad_label(l, label);
        return raw(bytes(l, 11)).u32(1440000).u32(1000).u16(3).u16(1).u16(0x2A21).raw("Y");
    }
    builder& sub(uint32_t vol, const char* path) { return u16(vol).line(path); }
    // Appends 25 fixed bytes and then the text markers. A null text gives a single blank, while an
    // empty string gives "C" and a line feed, which are different bytes. For a member, vol carries
    // MEMBER_BIT and parent is the record number of its archive; otherwise parent is a
    // subdirectory index.
    builder& file(const char* name, uint32_t vol, uint32_t parent, const char* comment = nullptr,
                  const char* category = nullptr, bool release1 = false) {
        // Zeroed first, because the whole nine and four bytes go into the file, including those
        // behind the terminator. snprintf keeps at most eight characters of the name.
        char n[9] = {}, e[4] = {};
        std::snprintf(n, sizeof n, "%s", name);
        std::snprintf(e, sizeof e, "TXT");
        raw(bytes(n, 9)).raw(bytes(e, 4)).u16(0x2A21).u16(0x6000).u32(1234).u16(vol).u16(parent);
        if (comment) raw("C").line(comment); else raw(" ");
        // A release 1 record ends after the comment, without even a blank marker for the category.
        if (release1) return *this;
        if (category) raw("C").line(category); else raw(" ");
        return *this;
    }
};

int write_mem(void* ctx, const uint8_t* data, size_t len) {
    static_cast<bytes*>(ctx)->append(reinterpret_cast<const char*>(data), len);
    return 0;
}

// Saves the catalogue held in the global cat. The stream is static and so shared by all calls,
// which is why db_out_init must start it anew each time. The check is an EXPECT because ASSERT
// needs a function returning void.
bytes save_bytes() {
    bytes out;
    static db_out o;
    db_out_init(&o, write_mem, &out);
    EXPECT_EQ(db_write_catalogue(&o), 0);
    return out;
}

// With merge 0 the file replaces the catalogue in memory, with 1 it is added to it. The stream
// reads from the caller's bytes, which outlive the load because it finishes before this returns.
int load_bytes(const bytes& data, int merge, load_report* r) {
    db_in in;
    db_in_memory(&in, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    return db_load(&in, merge, r);
}

// Gives a test its own catalogue and frees it at the end of the scope. The limits come in the
// order files, subdirectories, disks. Since cat is global, two of these must not be alive at the
// same time.
struct fresh {
    fresh(uint32_t f = 200, uint32_t s = 40, uint32_t d = 20) {
        settings_defaults(false);
        EXPECT_EQ(cat_allocate(f, s, d), 0);
    }
    ~fresh() { cat_release(); }
};

// A small well-formed file: two disks, two subdirectories, an archive with
// a member, comments and categories in every combination.
bytes sample() {
    builder b;
    b.header(2, 3, 5).vol("DISK1").vol("DISK2").sub(0, "Root").sub(0, "\\DOS").sub(1, "\\UTIL");
    b.file("COMMAND", 0, 0, "the shell").file("EDIT", 0, 1, nullptr, "tools");
    // PAK is record 2 and lies in subdirectory 2, "\UTIL". INNER's parent is also 2, but its
    // member bit makes that the record number of PAK. The entry with the empty name is the one
    // is_id_entry recognises.
    b.file("PAK", 1, 2, "an archive", "arc").file("INNER", 1 | MEMBER_BIT, 2).file("", 1, 0, "disk 2");
    return b.b;
}

}  // namespace

TEST(DbFormat, OneEmptyDiskIsByteExact) {
    fresh c;
    vol_rec& v = cat.vol[cat.nv++];
    pad_label(v.label, "EMPTY");
    // Four different bytes in each size, so a swapped order would show: 0x01020304 must be stored
    // as 04 03 02 01.
    v.total_bytes = 0x01020304;
    v.free_bytes = 0x0A0B0C0D;
    v.file_count = 0;
    v.subdir_count = 0;
    v.date_indexed = 0x2A21;
    v.system_flag = '?';
    // Lengths are given explicitly because the zero bytes would otherwise end the literals. The
    // counts are 1, 1 and 0: the test adds no subdirectory, yet one is saved, since a newly
    // allocated catalogue already holds "Root".
    bytes want = bytes("TALVOREN\n5.31\n") + bytes("\x01\x00\x01\x00\x00\x00", 6) +
                 "EMPTY      " + bytes("\x04\x03\x02\x01\x0D\x0C\x0B\x0A\x00\x00\x00\x00\x21\x2A?", 15) +
                 bytes("\x00\x00", 2) + "Root\n";
    EXPECT_EQ(save_bytes(), want);
}

TEST(DbFormat, TextMarkers) {
    fresh c;
    load_report r;
    ASSERT_EQ(load_bytes(sample(), 0, &r), LOAD_OK);
    bytes out = save_bytes();
    EXPECT_EQ(out, sample());
    // EDIT has only a category: blank marker, then "C", the text and a line feed.
    bytes edit_tail = bytes(" Ctools\n");
    EXPECT_NE(out.find(edit_tail), bytes::npos);
    // INNER has neither: it ends in two blanks.
    size_t inner = out.find("INNER");
    ASSERT_NE(inner, bytes::npos);
    // The name starts the record and the fixed part is 25 bytes, so the two markers are at offsets
    // 25 and 26.
    EXPECT_EQ(out.substr(inner + 25, 2), "  ");
}

TEST(DbFormat, RoundTripKeepsEveryField) {
    fresh c;
    load_report r;
    ASSERT_EQ(load_bytes(sample(), 0, &r), LOAD_OK);
    EXPECT_TRUE(r.events.empty());
    EXPECT_EQ(cat.nv, 2);
    EXPECT_EQ(cat.ns, 3);
    EXPECT_EQ(cat.nf, 5);
    // A plain load leaves nothing to save, unlike a merge, which sets this flag.
    EXPECT_EQ(cat.unsaved, 0);
    EXPECT_STREQ(cat.vol[1].label, "DISK2      ");
    EXPECT_EQ(cat.vol[1].total_bytes, 1440000u);
    EXPECT_EQ(cat.vol[1].system_flag, 'Y');
    EXPECT_STREQ(cat.subdir_name[2], "\\UTIL");
    EXPECT_EQ(cat.subdir_volume[2], 1);
    EXPECT_STREQ(rec_comment(cat.file[0]), "the shell");
    // A blank marker loads as a null pointer, not as an empty string.
    EXPECT_EQ(rec_category(cat.file[0]), nullptr);
    EXPECT_STREQ(rec_category(cat.file[1]), "tools");
    EXPECT_EQ(cat.file[3].volume, 1 | MEMBER_BIT);
    EXPECT_EQ(cat.file[3].parent, 2);
    EXPECT_EQ(cat.file[3].size, 1234u);
    EXPECT_TRUE(is_id_entry(cat.file[4]));
    // Saves what was loaded, loads that over the same catalogue and saves again. Equal bytes show
    // that a plain load replaces the old records instead of adding to them.
    bytes once = save_bytes();
    ASSERT_EQ(load_bytes(once, 0, &r), LOAD_OK);
    EXPECT_EQ(save_bytes(), once);
}

TEST(DbFormat, NameFieldBytesAfterTheTerminatorSurvive) {
    fresh c;
    builder b;
    b.header(1, 1, 1).vol("D").sub(0, "Root");
    // Names and extensions are stored as whole fields of nine and four bytes. The leftovers behind
    // the terminator must come back unchanged, although as a string the name is only "AB".
    b.raw(bytes("AB\0XYZQQ\0", 9)).raw(bytes("C\0Z\0", 4)).u16(1).u16(2).u32(3).u16(0).u16(0).raw("  ");
    load_report r;
    ASSERT_EQ(load_bytes(b.b, 0, &r), LOAD_OK);
    EXPECT_STREQ(cat.file[0].name, "AB");
    EXPECT_EQ(save_bytes(), b.b);
}

TEST(DbFormat, WriterCutsTextsToWhatReadersAccept) {
    fresh c;
    vol_rec& v = cat.vol[cat.nv++];
    pad_label(v.label, "D");
    file_rec& f = cat.file[cat.nf++];
    std::strcpy(f.name, "X");
    int ok = 1;
    // A reader refuses a category line that is too long, so the writer has to shorten it first: of
    // the 300 characters 254 remain.
    bytes long_cat(300, 'k');
    rec_set_category(f, cat_strdup(long_cat.c_str(), &ok));
    // A line feed ends a text in the file. If it were written as part of the comment, the reader
    // would take "lines" for the bytes that follow, so the writer stops at "two".
    rec_set_comment(f, cat_strdup("two\nlines", &ok));
    bytes out = save_bytes();
    load_report r;
    ASSERT_EQ(load_bytes(out, 0, &r), LOAD_OK);
    EXPECT_STREQ(rec_comment(cat.file[0]), "two");
    EXPECT_EQ(std::strlen(rec_category(cat.file[0])), 254u);
}

TEST(DbLineReader, Bounds) {
    // want is the length of the text without its line feed, or one of the negative codes. text is
    // what the buffer must hold in either case, always terminated.
    struct row { bytes in; size_t bound; long want; const char* text; };
    const row rows[] = {
        {"abc\nrest", 9, 3, "abc"},
        {"\n", 9, 0, ""},
        {"", 9, DB_LINE_EOF, ""},
        {"abc", 9, DB_LINE_CUT, "abc"},
        {"12345678\n", 9, 8, "12345678"},   // the bound counts the line feed
        {"123456789\n", 9, DB_LINE_LONG, "12345678"},
    };
    // From one window, and byte by byte through a fill callback: the same
    // result, text and position after the line.
    struct src { const bytes* data; size_t pos; };
    // Hands out a single byte whatever the capacity, and 0 at the end of the data. A line
    // therefore never lies whole in the window, and the reader must join it across fills.
    auto one_byte = [](void* ctx, uint8_t* buf, size_t) -> long {
        auto* p = static_cast<src*>(ctx);
        if (p->pos >= p->data->size()) return 0;
        buf[0] = uint8_t((*p->data)[p->pos++]);
        return 1;
    };
    for (const row& t : rows) {
        for (int streamed = 0; streamed < 2; ++streamed) {
            static db_in in;
            src s{&t.in, 0};
            if (streamed) db_in_source(&in, one_byte, &s);
            else db_in_memory(&in, reinterpret_cast<const uint8_t*>(t.in.data()), t.in.size());
            char out[16];
            EXPECT_EQ(db_read_line(&in, out, t.bound), t.want) << t.in << streamed;
            EXPECT_STREQ(out, t.text) << t.in << streamed;
            char rest[16];
            size_t n = db_read(&in, rest, sizeof rest);
            // Bytes the reader must have consumed. A good line takes its text and the line feed.
            // An overlong one stops after bound bytes: "123456789\n" with bound 9 uses nine,
            // stores eight and leaves only the line feed. In the remaining cases the input is used
            // up.
            size_t used = t.want >= 0 ? size_t(t.want) + 1 : (t.want == DB_LINE_LONG ? t.bound : t.in.size());
            EXPECT_EQ(bytes(rest, n), t.in.substr(used)) << t.in << streamed;
        }
    }
}

// Reading through a small fill callback gives the same catalogue as one buffer.
TEST(DbLineReader, StreamedInput) {
    struct src { bytes data; size_t pos; };
    src s{sample(), 0};
    auto fill = [](void* ctx, uint8_t* buf, size_t cap) -> long {
        auto* p = static_cast<src*>(ctx);
        // At most seven bytes a time, less than the fixed part of a volume or file record, so
        // those records span several fills. At the end of the data the minimum is 0, which the
        // stream takes as the end.
        size_t n = std::min<size_t>(cap < 7 ? cap : 7, p->data.size() - p->pos);
        std::memcpy(buf, p->data.data() + p->pos, n);
        p->pos += n;
        return long(n);
    };
    fresh c;
    static db_in in;
    db_in_source(&in, fill, &s);
    load_report r;
    ASSERT_EQ(db_load(&in, 0, &r), LOAD_OK);
    EXPECT_EQ(save_bytes(), sample());
}

TEST(DbExtended, LayoutSizesAreTheStoredOnes) {
    EXPECT_EQ(db_counts_pos("5.31"), 14u);
    EXPECT_EQ(db_header_size(DB_STANDARD, "5.31"), 20u);
    EXPECT_EQ(db_header_size(DB_EXTENDED, "5.31"), 26u);
    EXPECT_EQ(db_volume_size(DB_STANDARD), 26u);
    // The extended volume is two bytes longer because its file count is 32 bits wide. The extended
    // file record gains four, two each for the volume and the parent.
    EXPECT_EQ(db_volume_size(DB_EXTENDED), 28u);
    EXPECT_EQ(db_file_fixed_size(DB_STANDARD), 25u);
    EXPECT_EQ(db_file_fixed_size(DB_EXTENDED), 29u);
    // The smallest release 1 record: 25 fixed bytes and one comment marker. The smallest extended
    // subdirectory is a four-byte volume and a line feed.
    EXPECT_EQ(db_file_least_size(DB_STANDARD, 1), 26u);
    EXPECT_EQ(db_subdir_least_size(DB_EXTENDED), 5u);
    uint8_t b[12];
    const uint32_t n[3] = {0x10203, 2, 0x70000};
    // The standard width keeps the low 16 bits of each count: 0x10203 becomes 03 02, and 0x70000
    // becomes zero. The encoder does not refuse such values, so limits have to be checked before
    // it is called.
    ASSERT_EQ(db_encode_counts(b, DB_STANDARD, n, 3), 6u);
    EXPECT_EQ(bytes(reinterpret_cast<char*>(b), 6), bytes("\x03\x02\x02\x00\x00\x00", 6));
    ASSERT_EQ(db_encode_counts(b, DB_EXTENDED, n + 2, 1), 4u);
    EXPECT_EQ(bytes(reinterpret_cast<char*>(b), 4), bytes("\x00\x00\x07\x00", 4));
}

// Whether a file is one whole database, as the start-up checks a
// temporary file left by a save.
TEST(DbFormat, ScanTakesOnlyAWholeDatabase) {
    const bytes good = sample();
    bytes ext = good;
    ext.replace(0, 8, "TVNEXTND");  // the same bytes read with 32-bit counts are damage
    struct row { bytes data; int want; };
    // The refused inputs have one byte too many, one too few, only the 20-byte header that
    // announces more, another magic line, and nothing at all. A scan must therefore end exactly at
    // the last byte.
    const row rows[] = {
        {good, 0}, {good + " ", -1}, {good.substr(0, good.size() - 1), -1}, {good.substr(0, 20), -1},
        {ext, -1}, {"", -1},
    };
    for (const row& t : rows) {
        db_in in;
        db_in_memory(&in, reinterpret_cast<const uint8_t*>(t.data.data()), t.data.size());
        EXPECT_EQ(db_scan(&in), t.want) << t.data.size();
    }
}

TEST(DbExtended, RecordsRoundTripInBothWidths) {
    for (int width : {DB_STANDARD, DB_EXTENDED}) {
        bytes out;
        static db_out o;
        db_out_init(&o, write_mem, &out);
        // 70000 does not fit in 16 bits, so the standard header stores 70000 - 65536 = 4464, and
        // the check on n[0] below expects that.
        db_put_header(&o, width, "5.31", 70000, 2, 3);
        db_volume v{};
        pad_label(v.label, "BIG");
        v.file_count = width == DB_EXTENDED ? 100000 : 1000;
        v.system_flag = 'N';
        db_put_volume(&o, width, v);
        db_put_subdir(&o, width, width == DB_EXTENDED ? 70000 : 7, "\\X");
        db_file f{};
        std::strcpy(f.name, "F");
        f.volume = width == DB_EXTENDED ? 69999 : 5;
        // The member flag is separate in memory but has no byte of its own in the file: the fixed
        // sizes 25 and 29 are used up by the other fields, and it shares the volume field.
        f.member = 1;
        f.parent = width == DB_EXTENDED ? 123456 : 12;
        db_put_file(&o, width, f);
        db_put_text(&o, "c", DB_COMMENT_BOUND);
        db_put_text(&o, nullptr, DB_CATEGORY_BOUND);
        ASSERT_EQ(db_out_flush(&o), 0);
        // The terms follow the order of writing: magic, version, counts, volume, subdirectory
        // number and path, file, "Cc" with its line feed, and the blank for no category. That
        // makes 94 bytes extended and 79 standard.
        EXPECT_EQ(out.size(), width == DB_EXTENDED ? 9 + 5 + 12 + 28 + 4 + 3 + 29 + 3 + 1
                                                   : 9 + 5 + 6 + 26 + 2 + 3 + 25 + 3 + 1);

        db_in in;
        db_in_memory(&in, reinterpret_cast<const uint8_t*>(out.data()), out.size());
        // The getters must be called in the order the parts were written, each starting where the
        // one before stopped.
        EXPECT_EQ(db_get_magic(&in), width == DB_EXTENDED ? DB_MAGIC_EXTENDED : DB_MAGIC_STANDARD);
        char ver[8];
        ASSERT_EQ(db_get_version(&in, ver), 0);
        uint32_t n[3];
        ASSERT_EQ(db_get_counts(&in, width, n), 0);
        EXPECT_EQ(n[0], width == DB_EXTENDED ? 70000u : (70000u & 0xFFFF));
        db_volume v2;
        ASSERT_EQ(db_get_volume(&in, width, &v2), 0);
        EXPECT_EQ(v2.file_count, v.file_count);
        EXPECT_EQ(v2.system_flag, 'N');
        uint32_t sv;
        char path[DB_PATH_BOUND];
        ASSERT_EQ(db_get_subdir(&in, width, &sv, path), 0);
        EXPECT_STREQ(path, "\\X");
        db_file f2;
        ASSERT_EQ(db_get_file(&in, width, &f2), 0);
        EXPECT_EQ(f2.volume, f.volume);
        EXPECT_EQ(f2.member, 1);
        EXPECT_EQ(f2.parent, f.parent);
        char text[DB_COMMENT_BOUND];
        ASSERT_EQ(db_get_text(&in, text, sizeof text), 0);
        EXPECT_STREQ(text, "c");
        ASSERT_EQ(db_get_text(&in, text, DB_CATEGORY_BOUND), 0);
        // At this level a missing text reads as an empty string. The null pointer for it is made
        // later, by the loader.
        EXPECT_STREQ(text, "");
    }
}

namespace {

// The writes a stream made: every flush, in order.
struct flushes {
    std::vector<bytes> calls;
};
// Keeps each write as an entry of its own, so that comparing two lists checks where the writes
// were split as well as their bytes.
int record_flush(void* ctx, const uint8_t* data, size_t len) {
    static_cast<flushes*>(ctx)->calls.emplace_back(reinterpret_cast<const char*>(data), len);
    return 0;
}

}  // namespace

// The record writer encodes in place when the record fits the buffer and
// field by field across its end: both give the bytes of the field writers,
// and every write call but the last is a whole buffer.
TEST(DbFormat, RecordWriterAtEveryBufferPosition) {
    // Texts that must be cut: one starts with a line feed, so nothing of it is left, and two are
    // longer than their bounds.
    bytes lf_first = "\nafter", long_comment(1100, 'c'), long_category(300, 'k');
    struct row { const char* comment; const char* category; };
    const row rows[] = {
        {nullptr, nullptr}, {"", ""}, {"a comment", nullptr}, {nullptr, "CAT"},
        {"two\nlines", "k"}, {lf_first.c_str(), lf_first.c_str()},
        {long_comment.c_str(), long_category.c_str()},
    };
    static db_out by_record, by_field;
    for (int width : {DB_STANDARD, DB_EXTENDED})
        for (const row& r : rows)
            for (size_t left = 0; left <= 1400; left += left < 40 ? 1 : 97) {
                db_file f{};
                // The nine bytes include some behind the terminator, which both writers must copy
                // as they are.
                std::memcpy(f.name, "NAME\0XYZ", 9);
                std::memcpy(f.ext, "EXT", 4);
                f.date = 0x2A21;
                f.time = 0x6000;
                f.size = 0x01020304;
                f.volume = 5;
                f.member = 1;
                f.parent = 0x1234;
                flushes a, b;
                // Leaves exactly left bytes free in the buffer. The loop takes 0 to 40 one at a
                // time, so each split of the 25 or 29 fixed bytes occurs, and then goes on in
                // steps of 97 to reach splits inside the texts.
                bytes fill(DB_STREAM_BUFFER - left, 'x');
                db_out_init(&by_record, record_flush, &a);
                db_out_init(&by_field, record_flush, &b);
                db_write(&by_record, fill.data(), fill.size());
                db_write(&by_field, fill.data(), fill.size());
                ASSERT_EQ(db_put_record(&by_record, width, f, r.comment, r.category), 0);
                db_put_file(&by_field, width, f);
                db_put_text(&by_field, r.comment, DB_COMMENT_BOUND);
                db_put_text(&by_field, r.category, DB_CATEGORY_BOUND);
                db_put_record(&by_record, width, f, r.comment, r.category);  // and one after it
                db_put_file(&by_field, width, f);
                db_put_text(&by_field, r.comment, DB_COMMENT_BOUND);
                db_put_text(&by_field, r.category, DB_CATEGORY_BOUND);
                ASSERT_EQ(db_out_flush(&by_record), 0);
                ASSERT_EQ(db_out_flush(&by_field), 0);
                ASSERT_EQ(a.calls, b.calls) << "width " << width << ", " << left << " bytes left";
                // Written as i + 1 < size, because size - 1 would wrap to a huge number if the
                // list were empty.
                for (size_t i = 0; i + 1 < a.calls.size(); ++i) EXPECT_EQ(a.calls[i].size(), size_t(DB_STREAM_BUFFER));
            }
}

TEST(DbFormat, RecordWriterStopsAtAWriteError) {
    static db_out o;
    int calls = 0;
    db_out_init(&o, [](void* ctx, const uint8_t*, size_t) { ++*static_cast<int*>(ctx); return -1; }, &calls);
    // Only three bytes are free, so the record cannot fit and the first call has to write out the
    // buffer, which fails.
    bytes fill(DB_STREAM_BUFFER - 3, 'x');
    db_write(&o, fill.data(), fill.size());
    db_file f{};
    EXPECT_EQ(db_put_record(&o, DB_EXTENDED, f, "a comment", nullptr), -1);
    // The error stays with the stream: the second record is refused as well, and the count of one
    // below shows that the callback is not tried again.
    EXPECT_EQ(db_put_record(&o, DB_EXTENDED, f, nullptr, nullptr), -1);
    EXPECT_EQ(calls, 1);
}

// ---- Load failures -------------------------------------------------------

namespace {

// A catalogue already in memory, for merges: one disk, one subdir, two files.
void preload() {
    builder b;
    b.header(1, 2, 2).vol("OLD").sub(0, "Root").sub(0, "\\KEEP").file("A", 0, 1, "old").file("B", 0, 0);
    load_report r;
    ASSERT_EQ(load_bytes(b.b, 0, &r), LOAD_OK);
    cat.unsaved = 0;
}

}  // namespace

TEST(DbLoad, TruncatedAtEveryLength) {
    fresh c;
    bytes good = sample();
    for (int merge : {0, 1}) {
        for (size_t len = 0; len < good.size(); ++len) {
            preload();
            bytes before = save_bytes();
            load_report r;
            int got = load_bytes(good.substr(0, len), merge, &r);
            // The magic line is nine bytes. One to eight of them cannot be recognised and count as
            // a foreign file, while an empty file, and one cut anywhere after that line, is a read
            // error.
            if (len >= 1 && len < 9)
                EXPECT_EQ(got, LOAD_FOREIGN) << len;
            else
                EXPECT_EQ(got, LOAD_READ_ERROR) << len;
            if (merge) {
                EXPECT_EQ(save_bytes(), before) << len;  // exactly as before
            } else {
                // A failed plain load does not bring the old catalogue back. It leaves an empty
                // one that is still usable, with "Root" as its only subdirectory.
                EXPECT_EQ(cat.nv, 0) << len;
                EXPECT_EQ(cat.nf, 0) << len;
                ASSERT_EQ(cat.ns, 1) << len;
                EXPECT_STREQ(cat.subdir_name[0], "Root");
            }
        }
    }
}

TEST(DbLoad, ProgressIndicesOfTheReadError) {
    // A value of -1 means that the part was not reached. prog_v and prog_f name the record being
    // read: byte 60 is in the second volume, which gives 1. prog_s names the last subdirectory
    // read whole: byte 90 is in the third, which starts at 86, and still gives 1.
    struct row { size_t len; int32_t v, s, f; };
    bytes good = sample();
    // Header 20 bytes, volumes 26 each to 72, subdirectories 7, 7 and 8 bytes to 94.
    const row rows[] = {
        {18, -1, -1, -1},              // inside the counts
        {60, 1, -1, -1},               // inside the second volume
        {90, 1, 1, -1},                // inside the third subdirectory
        {good.size() - 1, 1, 2, 4},    // the last category marker
    };
    for (const row& t : rows) {
        fresh c;
        load_report r;
        ASSERT_EQ(load_bytes(good.substr(0, t.len), 0, &r), LOAD_READ_ERROR);
        EXPECT_EQ(r.prog_v, t.v) << t.len;
        EXPECT_EQ(r.prog_s, t.s) << t.len;
        EXPECT_EQ(r.prog_f, t.f) << t.len;
    }
}

TEST(DbLoad, RefusedFiles) {
    struct row { bytes data; int want; };
    bytes ext = sample();
    // Both magic words have eight letters, so the rest of the file stays in place. The extended
    // file is recognised and refused with its own result, not reported as foreign.
    ext.replace(0, 8, "TVNEXTND");
    bytes lower = sample();
    lower[0] = 't';
    bytes no_lf = sample();
    no_lf[8] = 'X';  // "TALVORENX...": not the magic line
    const row rows[] = {
        {ext, LOAD_EXTENDED}, {lower, LOAD_FOREIGN}, {no_lf, LOAD_FOREIGN}, {"PK\3\4", LOAD_FOREIGN},
    };
    for (const row& t : rows) {
        fresh c;
        // preload runs before each load, so a merge has something that must survive and a plain
        // load something that must go.
        for (int merge : {0, 1}) {
            preload();
            bytes before = save_bytes();
            load_report r;
            EXPECT_EQ(load_bytes(t.data, merge, &r), t.want);
            if (merge)
                EXPECT_EQ(save_bytes(), before);
            else
                EXPECT_EQ(cat.nv + cat.nf + cat.ns, 1);  // only "Root" is left
        }
    }
}

TEST(DbLoad, CapacityCheck) {
    fresh c(5, 3, 2);  // files, subdirs, disks
    builder exact;
    exact.header(2, 3, 5).vol("A").vol("B").sub(0, "Root").sub(0, "\\X").sub(1, "\\Y");
    for (int i = 0; i < 5; ++i) exact.file("F", 1, 0);
    load_report r;
    EXPECT_EQ(load_bytes(exact.b, 0, &r), LOAD_OK);
    EXPECT_EQ(cat.nf, 5);  // loaded at exactly max_files

    builder more;
    // Just a header, with no records after it. The result must come from the counts alone, since
    // reading on would end in a read error.
    more.header(2, 3, 6);
    EXPECT_EQ(load_bytes(more.b, 0, &r), LOAD_TOO_LARGE);
    // The needed sizes are reported in full, including the subdirectories and disks that would
    // have fitted. In a merge they include what is already in memory.
    EXPECT_EQ(r.need_files, 6u);
    EXPECT_EQ(r.need_subdirs, 3u);
    EXPECT_EQ(r.need_disks, 2u);
    EXPECT_EQ(cat.ns, 1);
}

TEST(DbLoad, HugeCountsDoNotWrapInAMerge) {
    fresh c;
    preload();
    bytes before = save_bytes();
    builder b;
    b.header(0xFFFF, 2, 0xFFFF);  // 1 + 65535 disks would wrap to 0 in 16 bits
    load_report r;
    EXPECT_EQ(load_bytes(b.b, 1, &r), LOAD_TOO_LARGE);
    EXPECT_EQ(r.need_disks, 65536u);
    EXPECT_EQ(save_bytes(), before);
}

TEST(DbLoad, NoRootEntryIsAReadError) {
    fresh c;
    builder b;
    // The file is complete for the counts it states. It is refused because the subdirectory table
    // has to hold at least the "Root" entry.
    b.header(1, 0, 0).vol("A");
    load_report r;
    EXPECT_EQ(load_bytes(b.b, 0, &r), LOAD_READ_ERROR);
    EXPECT_EQ(cat.ns, 1);
}

TEST(DbLoad, OverlongLineIsAReadError) {
    fresh c;
    builder b;
    // Unlike an overlong comment, which is shortened, a category or path beyond its bound fails
    // the load. The temporary string lives until the end of the whole statement, and the builder
    // has copied it by then.
    b.header(1, 1, 1).vol("A").sub(0, "Root").file("F", 0, 0, nullptr, bytes(300, 'x').c_str());
    load_report r;
    EXPECT_EQ(load_bytes(b.b, 0, &r), LOAD_READ_ERROR);
    builder p;
    p.header(1, 2, 0).vol("A").sub(0, "Root").sub(0, ("\\" + bytes(260, 'P')).c_str());
    EXPECT_EQ(load_bytes(p.b, 0, &r), LOAD_READ_ERROR);
}

TEST(DbLoad, LongCommentIsCut) {
    fresh c;
    // The first 64 characters are kept, 60 letters and four blanks, and then the blanks at the end
    // are dropped, which leaves 60.
    bytes comment = bytes(60, 'a') + "    " + bytes(6, 'b');  // 70 characters, blanks at 61-64
    builder b;
    b.header(1, 1, 2).vol("A").sub(0, "Root").file("F", 0, 0, comment.c_str()).file("G", 0, 0, "short");
    load_report r;
    ASSERT_EQ(load_bytes(b.b, 0, &r), LOAD_OK);
    EXPECT_EQ(r.truncated, 1);
    EXPECT_EQ(bytes(rec_comment(cat.file[0])), bytes(60, 'a'));
    EXPECT_STREQ(rec_comment(cat.file[1]), "short");

    bytes blanks(70, ' ');  // cut to nothing: no text stored
    builder e;
    e.header(1, 1, 1).vol("A").sub(0, "Root").file("F", 0, 0, blanks.c_str());
    ASSERT_EQ(load_bytes(e.b, 0, &r), LOAD_OK);
    EXPECT_EQ(rec_comment(cat.file[0]), nullptr);
}

// Texts are taken from the stream's window where a whole line is there
// and read piece by piece where it is not: both give the same catalogue,
// for texts cut at a NUL byte, cut to the kept length, and empty ones.
TEST(DbLoad, TextsFromTheWindowAndAcrossFills) {
    // The lengths 12 and 7 count the NUL bytes inside, which a plain literal would stop at.
    bytes nul_comment("before\0after", 12), nul_category("\0hidden", 7);
    bytes long_comment = bytes(60, 'a') + "    " + bytes(10, 'b');  // kept: 64, blanks at 61-64
    builder b;
    b.header(1, 1, 5).vol("A").sub(0, "Root");
    // The texts by hand: the builder's stop at a NUL byte.
    auto record = [&](const char* name, const bytes* comment, const bytes* category) {
        // With release1 set the record ends at the blank comment marker. That byte is removed, and
        // both texts are then added as raw bytes.
        b.file(name, 0, 0, nullptr, nullptr, true);
        b.b.pop_back();  // the blank comment marker
        b.b += comment ? "C" + *comment + "\n" : " ";
        b.b += category ? "C" + *category + "\n" : " ";
    };
    bytes empty, word = "tools";
    record("F1", &nul_comment, &nul_category);
    record("F2", &long_comment, &word);
    record("F3", &empty, &empty);
    record("F4", nullptr, &word);
    record("F5", &word, nullptr);
    struct src { bytes data; size_t pos, piece; };
    // Piece 0 means one memory buffer, where whole lines can be taken from the window. The others
    // are fill sizes below the 25 fixed bytes of a record.
    for (size_t piece : {size_t(0), size_t(1), size_t(5), size_t(13)}) {
        fresh c;
        load_report r;
        src in_pieces{b.b, 0, piece};
        static db_in in;
        if (piece == 0) {
            db_in_memory(&in, reinterpret_cast<const uint8_t*>(b.b.data()), b.b.size());
        } else {
            db_in_source(&in, [](void* ctx, uint8_t* buf, size_t cap) -> long {
                auto* p = static_cast<src*>(ctx);
                size_t n = std::min({cap, p->piece, p->data.size() - p->pos});
                std::memcpy(buf, p->data.data() + p->pos, n);
                p->pos += n;
                return long(n);
            }, &in_pieces);
        }
        ASSERT_EQ(db_load(&in, 0, &r), LOAD_OK) << "pieces of " << piece;
        EXPECT_STREQ(rec_comment(cat.file[0]), "before");
        // The category begins with a NUL byte, so nothing is left of it and none is stored. F3,
        // with empty texts, ends up the same way as a record with blank markers.
        EXPECT_EQ(rec_category(cat.file[0]), nullptr);
        EXPECT_EQ(bytes(rec_comment(cat.file[1])), bytes(60, 'a'));
        // Only the comment over 64 characters counts as truncated, not the one that ended at a NUL
        // byte.
        EXPECT_EQ(r.truncated, 1);
        EXPECT_STREQ(rec_category(cat.file[1]), "tools");
        EXPECT_EQ(rec_comment(cat.file[2]), nullptr);
        EXPECT_EQ(rec_category(cat.file[2]), nullptr);
        EXPECT_EQ(rec_comment(cat.file[3]), nullptr);
        EXPECT_STREQ(rec_category(cat.file[3]), "tools");
        EXPECT_STREQ(rec_comment(cat.file[4]), "tools");
        EXPECT_EQ(rec_category(cat.file[4]), nullptr);
    }
}

TEST(DbLoad, ReleaseOneHasNoCategories) {
    fresh c;
    builder b;
    // The version line decides the record layout. For "1.0" the reader must not look for a
    // category marker, or it would take the first byte of the next name for one.
    b.header(1, 1, 2, "1.0").vol("A").sub(0, "Root");
    b.file("F", 0, 0, "c1", nullptr, true).file("G", 0, 0, nullptr, nullptr, true);
    load_report r;
    ASSERT_EQ(load_bytes(b.b, 0, &r), LOAD_OK);
    EXPECT_EQ(r.release1, 1);
    EXPECT_STREQ(rec_comment(cat.file[0]), "c1");
    EXPECT_EQ(cat.nf, 2);
    bytes out = save_bytes();
    EXPECT_EQ(out.substr(0, 14), "TALVOREN\n5.31\n");  // saved in the current layout
    ASSERT_EQ(load_bytes(out, 0, &r), LOAD_OK);
    // The same report is used again, so this also shows that a load resets the flag.
    EXPECT_EQ(r.release1, 0);
}

TEST(DbMerge, RenumbersAsTheWorkedExample) {
    fresh c;
    // In memory: 5 disks, 10 subdirectory entries, 100 files.
    builder m;
    m.header(5, 10, 100);
    for (int i = 0; i < 5; ++i) m.vol(("M" + std::to_string(i)).c_str());
    m.sub(0, "Root");
    for (int j = 1; j < 10; ++j) m.sub(uint32_t(j % 5), ("\\S" + std::to_string(j)).c_str());
    for (int k = 0; k < 100; ++k) m.file("F", uint32_t(k / 20), 0);
    load_report r;
    ASSERT_EQ(load_bytes(m.b, 0, &r), LOAD_OK);

    // The file: 2 disks, "Root" and two paths, 9 files.
    builder f;
    f.header(2, 3, 9).vol("N0").vol("N1").sub(0, "Root").sub(0, "\\P1").sub(1, "\\P2");
    for (int k = 0; k < 7; ++k) f.file("X", 0, 0);
    // ARC is record 7 of the file and MEM points to it by that number. After the merge both the
    // record and the link move up by 100.
    f.file("ARC", 1, 2).file("MEM", 1 | MEMBER_BIT, 7);
    ASSERT_EQ(load_bytes(f.b, 1, &r), LOAD_OK);
    EXPECT_TRUE(r.events.empty());
    EXPECT_EQ(cat.nv, 7);
    // 10 + 3 - 1, because the file's "Root" falls together with the one in memory. Its entries 1
    // and 2 therefore become 10 and 11, moved by 9, while disks move by 5 and files by 100.
    EXPECT_EQ(cat.ns, 12);
    EXPECT_EQ(cat.nf, 109);
    EXPECT_STREQ(cat.vol[5].label, "N0         ");
    EXPECT_STREQ(cat.vol[6].label, "N1         ");
    EXPECT_STREQ(cat.subdir_name[10], "\\P1");
    EXPECT_STREQ(cat.subdir_name[11], "\\P2");
    EXPECT_EQ(cat.subdir_volume[11], 6);
    EXPECT_EQ(cat.file[100].volume, 5);
    EXPECT_EQ(cat.file[100].parent, 0);  // the shared "Root"
    EXPECT_EQ(cat.file[107].parent, 11);
    EXPECT_EQ(cat.file[107].volume, 6);
    EXPECT_EQ(cat.file[108].parent, 107);
    EXPECT_EQ(cat.file[108].volume, 6 | MEMBER_BIT);
    // The merge changed the catalogue, so it has to be saved, and a selection made before is no
    // longer valid.
    EXPECT_EQ(cat.unsaved, 1);
    EXPECT_EQ(cat.sel_valid, 0);
}

TEST(DbMerge, WithItselfDoublesEveryDisk) {
    fresh c;
    load_report r;
    ASSERT_EQ(load_bytes(sample(), 0, &r), LOAD_OK);
    ASSERT_EQ(load_bytes(sample(), 1, &r), LOAD_OK);
    // Disks are not matched by label, so equal ones stand side by side.
    EXPECT_EQ(cat.nv, 4);
    EXPECT_EQ(cat.ns, 5);
    EXPECT_EQ(cat.nf, 10);
    EXPECT_STREQ(cat.vol[2].label, cat.vol[0].label);
    // Record 3 becomes 8 and its link 2 becomes 7, both moved by the five files. A subdirectory
    // moves by 3 - 1 = 2 instead, so EDIT's entry 1 becomes 3.
    EXPECT_EQ(cat.file[8].parent, 7);  // the member follows its archive's copy
    EXPECT_EQ(cat.file[6].parent, 3);  // \DOS copy is entry 3
}

TEST(DbRepair, SubdirectoryCheckReportsOnceAndKeepsRecords) {
    fresh c;
    builder b;
    b.header(2, 3, 3).vol("A").vol("B").sub(0, "Root").sub(0, "\\A1").sub(1, "\\B1");
    // WRONG is on disk B but names a subdirectory of disk A, and BEYOND names entry 9 of a table
    // of three. Both concern disk B, hence a single event.
    b.file("WRONG", 1, 1).file("BEYOND", 1, 9).file("OK", 1, 2);
    load_report r;
    ASSERT_EQ(load_bytes(b.b, 0, &r), LOAD_OK);
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0].kind, EV_INCONSISTENT_SUBDIR);
    EXPECT_STREQ(r.events[0].label, "B          ");
    EXPECT_EQ(cat.file[0].parent, 1);  // unchanged
    EXPECT_EQ(cat.file[1].parent, 9);
    // The stored parent stays 9, so code that needs an index into the table must go through
    // file_subdir.
    EXPECT_EQ(file_subdir(cat.file[1]), 0);  // shown as the root directory
}

TEST(DbRepair, MemberLinks) {
    fresh c;
    builder b;
    b.header(2, 1, 7).vol("A").vol("B").sub(0, "Root");
    b.file("ARC", 0, 0);                    // 0
    b.file("M1", 0 | MEMBER_BIT, 0);        // 1 good
    // M2 and M5 both point to ARC on disk 0 but end differently. M2 follows records of disk 0, so
    // it is moved there and its link then fits. M5 follows ARC2 on disk 1 and already has that
    // volume, so the link does not fit and it becomes a plain file of disk 1.
    b.file("M2", 1 | MEMBER_BIT, 0);        // 2 wrong volume, link then good
    b.file("M3", 0 | MEMBER_BIT, 5);        // 3 archive after it
    b.file("M4", 0 | MEMBER_BIT, 1);        // 4 archive is a member
    b.file("ARC2", 1, 0);                   // 5
    b.file("M5", 1 | MEMBER_BIT, 0);        // 6 right volume, archive on disk 0
    load_report r;
    ASSERT_EQ(load_bytes(b.b, 0, &r), LOAD_OK);
    EXPECT_EQ(cat.file[1].volume, MEMBER_BIT);
    EXPECT_EQ(cat.file[2].volume, MEMBER_BIT);  // moved to disk U = 0
    EXPECT_EQ(cat.file[2].parent, 0);
    // An archive must come before its members and must not be a member itself. M3 and M4 each
    // break one of these rules, so they lose the member bit and go to the root of their disk.
    EXPECT_EQ(cat.file[3].volume, 0);           // plain root file of disk 0
    EXPECT_EQ(cat.file[3].parent, 0);
    EXPECT_EQ(cat.file[4].volume, 0);
    EXPECT_EQ(cat.file[6].volume, 1);           // checked although its volume was right
    EXPECT_EQ(cat.file[6].parent, 0);
    ASSERT_EQ(r.events.size(), 3u);
    EXPECT_EQ(r.events[0].kind, EV_MEMBER_WARNING);
    EXPECT_EQ(r.events[1].kind, EV_REINDEX);    // disk A once for two repairs
    EXPECT_STREQ(r.events[1].label, "A          ");
    EXPECT_EQ(r.events[2].kind, EV_REINDEX);
    EXPECT_STREQ(r.events[2].label, "B          ");
}

TEST(DbRepair, FilesWithoutDisksStayInBounds) {
    fresh c;
    builder b;
    // With no disks at all, no volume number can be valid. The load still succeeds, and file_disk
    // gives 0 for the stored 7.
    b.header(0, 1, 2).sub(0, "Root").file("F", 7, 3).file("M", MEMBER_BIT | 3, 0);
    load_report r;
    ASSERT_EQ(load_bytes(b.b, 0, &r), LOAD_OK);
    EXPECT_EQ(file_disk(cat.file[0]), 0);
    EXPECT_EQ(cat.file[1].volume, 0);  // its link could not be right
}

// db_take_record reads what the field-by-field readers read, or nothing:
// records of every shape at every position of a small window.
TEST(DbFormat, RecordTakenInPlaceAgreesWithTheFieldReaders) {
    builder b;
    b.file("PLAIN", 0, 0).file("COMMENT", 0, 1, "a comment").file("BOTH", 0, 1, "c", "cat");
    b.file("CATONLY", 0, 0, nullptr, "category only");
    std::string long_line(DB_COMMENT_BOUND + 5, 'x');
    bytes good = b.b;
    for (int release1 : {0, 1}) {
        builder r1;
        r1.file("OLD", 0, 0, "old comment", nullptr, true).file("OLDER", 0, 0, nullptr, nullptr, true);
        const bytes& data = release1 ? r1.b : good;
        // The window is the number of bytes per fill. From 1 up to more than the whole data, it
        // ends once at each position of each record.
        for (size_t window = 1; window <= data.size() + 1; ++window) {
            struct chunks {
                const bytes* d;
                size_t at, step;
            } src{&data, 0, window};
            db_in fast, slow;
            auto fill = [](void* ctx, uint8_t* buf, size_t cap) -> long {
                auto* c = static_cast<chunks*>(ctx);
                size_t n = std::min({c->step, cap, c->d->size() - c->at});
                std::memcpy(buf, c->d->data() + c->at, n);
                c->at += n;
                return long(n);
            };
            db_in_source(&fast, fill, &src);
            db_in_memory(&slow, reinterpret_cast<const uint8_t*>(data.data()), data.size());
            for (;;) {
                db_file a{}, e{};
                // The references are a pointer and a length into the window, without a terminator,
                // so they are copied with a precision below. The pointer may be null for a missing
                // text.
                db_text_ref c, k;
                int got = db_take_record(&fast, DB_STANDARD, release1, &a, &c, &k);
                char ct[DB_COMMENT_BOUND], kt[DB_CATEGORY_BOUND];
                if (got != 0) {
                    // Not whole in the window: the fields one by one.
                    if (db_get_file(&fast, DB_STANDARD, &a) != 0) break;
                    ASSERT_EQ(db_get_text(&fast, ct, DB_COMMENT_BOUND), 0);
                    kt[0] = 0;
                    if (!release1) {
                        ASSERT_EQ(db_get_text(&fast, kt, DB_CATEGORY_BOUND), 0);
                    }
                } else {
                    std::snprintf(ct, sizeof ct, "%.*s", int(c.len), c.text ? c.text : "");
                    std::snprintf(kt, sizeof kt, "%.*s", int(k.len), k.text ? k.text : "");
                }
                ASSERT_EQ(db_get_file(&slow, DB_STANDARD, &e), 0);
                char ce[DB_COMMENT_BOUND], ke[DB_CATEGORY_BOUND] = "";
                ASSERT_EQ(db_get_text(&slow, ce, DB_COMMENT_BOUND), 0);
                if (!release1) {
                    ASSERT_EQ(db_get_text(&slow, ke, DB_CATEGORY_BOUND), 0);
                }
                EXPECT_EQ(std::memcmp(a.name, e.name, sizeof a.name), 0) << window;
                EXPECT_EQ(a.parent, e.parent);
                EXPECT_STREQ(ct, ce) << window;
                EXPECT_STREQ(kt, ke) << window;
            }
            // The loop ends when the fast side has no more records. If it had stopped early, the
            // slow side would still have bytes left.
            EXPECT_EQ(slow.pos, slow.len) << window;
        }
    }
    // A line longer than its bound is never taken in place.
    builder over;
    over.file("LONG", 0, 0, long_line.c_str());
    db_in in;
    db_in_memory(&in, reinterpret_cast<const uint8_t*>(over.b.data()), over.b.size());
    db_file f;
    db_text_ref c, k;
    EXPECT_EQ(db_take_record(&in, DB_STANDARD, 0, &f, &c, &k), -1);
    // The position has not moved, so a caller can still read the record field by field.
    EXPECT_EQ(in.pos, 0u);
}

// The loop for records wholly in the window and the reader for the rest
// give the same catalogue, events and saved file: a file of odd records
// loaded from one buffer and a byte at a time, alone and merged.
TEST(DbLoad, RecordsInTheWindowAsReadPieceByPiece) {
    builder b;
    // Unlike the builder's file method, this takes the name and extension as raw fields. The
    // caller must pass exactly nine and four bytes, or everything after them shifts.
    auto odd = [&b](const bytes& name, const bytes& ext, uint32_t vol, uint32_t parent, const bytes& texts = "  ") {
        b.raw(name).raw(ext).u16(0x2A21).u16(0x6000).u32(77).u16(vol).u16(parent).raw(texts);
    };
    // The 18 must match the records below, and the member links are record numbers counted from
    // COMMAND as 0: ARC is 3, NODISK 10 and TEXTS 12. Adding a record in the middle means changing
    // them.
    b.header(2, 3, 18).vol("A").vol("B").sub(0, "Root").sub(0, "\\A1").sub(1, "\\B1");
    b.file("COMMAND", 0, 0);
    odd("ABCDEFGHI", "TXTX", 0, 1);                      // fields without a terminator
    odd(bytes("AB\0garbag", 9), bytes("T\0Z\0", 4), 0, 1);  // bytes after the terminator
    b.file("ARC", 1, 2).file("M1", 1 | MEMBER_BIT, 3);   // a good member
    b.file("M2", 0 | MEMBER_BIT, 3);                     // on the wrong disk
    b.file("M3", 1 | MEMBER_BIT, 9).file("M4", 1 | MEMBER_BIT, 4);  // archive later; a member
    b.file("WRONG", 1, 1).file("BEYOND", 1, 7);          // folders of another disk, past the table
    b.file("NODISK", 5, 0).file("M5", 1 | MEMBER_BIT, 10);  // no such disk; its member
    b.file("TEXTS", 0, 0, "a comment", "a category").file("M6", 0 | MEMBER_BIT, 12);
    odd(bytes("NUL\0\0\0\0\0\0", 9), bytes("TXT", 4), 0, 0, bytes("Cx\0y\n ", 6));  // a NUL in a comment
    b.file("CATONLY", 1, 2, nullptr, "c").file("LAST", 1, 2);
    b.file("LONG", 1, 2, (std::string(60, 'x') + "      yy").c_str(), "k");  // cut, blanks dropped
    for (int merge : {0, 1}) {
        std::string shown[2];
        // The step is also the index into shown, so it has to stay 0 and 1: one buffer, and one
        // byte per fill.
        for (size_t step : {size_t(0), size_t(1)}) {
            fresh c;
            load_report first;
            if (merge) ASSERT_EQ(load_bytes(sample(), 0, &first), LOAD_OK);
            shown[step] = roundtrip::load_and_show(b.b, merge, step);
        }
        // Without this check, two loads that failed in the same way would pass the comparison
        // below.
        EXPECT_NE(shown[0].find("result 0\n"), std::string::npos) << shown[0];
        EXPECT_EQ(shown[0], shown[1]) << "merge " << merge;
    }
}
