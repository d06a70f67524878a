// TVNMERGE: renumbering, widths, common categories, duplicate names,
// damaged inputs and the whole program on the virtual console.
#include "utilities/merge/merge.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ui/keys.h"
#include "utilities/companion/test/db_fixture.h"

using fx::c;
using fx::f;
using fx::vol;

namespace {

// 3 disks, 5 subdirectory entries, 40 files.
fx::db first(int width) {
    fx::db d;
    d.width = width;
    d.vols = {vol("ONE"), vol("TWO"), vol("SHARED")};
    d.subs = {{0, "Root"}, {0, "\\A"}, {1, "\\B"}, {2, "\\C"}, {2, "\\D"}};
    // Disk numbers are i / 14: files 0 to 13 are on disk 0, 14 to 27 on disk 1 and 28 to 39 on
    // disk 2. All of them lie in "Root".
    for (int i = 0; i < 40; ++i) d.files.push_back(f(("F" + std::to_string(i)).c_str(), "TXT", uint32_t(i / 14), 0));
    d.files[0].category = c("kept");
    return d;
}

// 2 disks, 3 subdirectory entries, 9 files. Behind first() the shifts are 3 for disks, 4 for
// subdirectories and 40 for records. MEM's parent 7 is the record number of ARC, not a directory,
// and the disk SHARED exists in both inputs.
fx::db second(int width) {
    fx::db d;
    d.width = width;
    d.vols = {vol("SHARED"), vol("OTHER")};
    d.subs = {{0, "Root"}, {0, "\\X"}, {1, "\\Y"}};
    d.files = {f("R0", "", 0, 0), f("R1", "", 0, 1), f("R2", "", 0, 0), f("R3", "", 0, 0),
               f("R4", "", 1, 0), f("R5", "", 1, 0), f("R6", "", 1, 0), f("ARC", "ZIP", 1, 2),
               f("MEM", "C", 1, 7, 1)};
    d.files[1].comment = c("a comment");
    d.files[2].category = c("own category");
    return d;
}

// Keeps the bytes and the feeder beside the stream that reads from them, so that they live as long
// as it does.
struct image {
    std::string bytes;
    db_in in;
    uint32_t n[3];
    int width;
    fx::trickle feed;
};

// With feed the input is fed that many bytes at a time (1: no record
// copied as bytes); else it is all in memory.
void open_image(image* m, const std::string& bytes, size_t feed = 0) {
    // The stream is opened on the image's own copy, not on the parameter, which may be a temporary
    // of the caller.
    m->bytes = bytes;
    fx::open_in(&m->in, m->bytes, feed ? &m->feed : nullptr, feed);
    db_header h;
    db_get_header(&m->in, &h);  // damage shows in the merge
    m->width = h.width;
    m->n[0] = h.nv;
    m->n[1] = h.ns;
    m->n[2] = h.nf;
}

// The two sections of the merge over memory images.
int merge_bytes(const std::string& x, const std::string& y, const char* cat_a, const char* cat_b, std::string* out,
                int* width = nullptr, std::vector<std::string>* dups = nullptr, size_t feed = 0) {
    // Follows the order of the real program: widths, volumes, duplicates, records, each step only
    // if the one before it succeeded. Without dups the duplicate check is left out.
    image p, q;
    open_image(&p, x, feed);
    open_image(&q, y, feed);
    merge_input a{&p.in, p.width, p.n[0], p.n[1], p.n[2], cat_a};
    merge_input b{&q.in, q.width, q.n[0], q.n[1], q.n[2], cat_b};
    int w = merge_width(a, b);
    if (width) *width = w;
    out->clear();
    db_out o;
    db_out_init(&o, fx::to_string_flush, out);
    std::vector<char> labels((a.nv + b.nv) * MERGE_LABEL_SIZE);
    int r = merge_volumes(&a, &b, &o, w, labels.data());
    if (r == MERGE_OK && dups)
        merge_duplicates(labels.data(), a.nv + b.nv,
                         [](const char* l, void* ctx) { static_cast<std::vector<std::string>*>(ctx)->push_back(l); },
                         dups);
    if (r == MERGE_OK) r = merge_records(&a, &b, &o, w);
    // Flushed after a failure too, so out then holds whatever was written up to that point; the
    // result is still the merge's own.
    db_out_flush(&o);
    return r;
}

}  // namespace

// Records copied as bytes (the second input's renumbered in place, a
// common category added, plain ones in bulk) give what reading them field
// by field gives, also with records cut at the window's ends.
TEST(MergeWrite, BytesCopiedAsTheFieldsWouldBeWritten) {
    // The mixed widths matter because a record is copied as bytes only if its input has the
    // output's width. The three categories take different ways: null leaves blank markers alone,
    // "" adds the 2 bytes "C\n" and "common" adds 8.
    for (int wa : {DB_STANDARD, DB_EXTENDED})
        for (int wb : {DB_STANDARD, DB_EXTENDED})
            for (int many : {0, 1})
                for (const char* common : {static_cast<const char*>(nullptr), "", "common"}) {
                    std::string a = many ? fx::many_records(wa, 1) : fx::odd_records(wa);
                    std::string b = many ? fx::many_records(wb, 2) : fx::odd_records(wb);
                    std::string by_field;
                    // Feeding single bytes forces the field-by-field way, whose output is the
                    // reference for the faster ones.
                    EXPECT_EQ(merge_bytes(a, b, common, common, &by_field, nullptr, nullptr, 1), MERGE_OK);
                    for (size_t feed : {size_t(0), size_t(1000), size_t(4093)}) {
                        std::string by_record;
                        EXPECT_EQ(merge_bytes(a, b, common, common, &by_record, nullptr, nullptr, feed), MERGE_OK);
                        EXPECT_EQ(fx::difference(by_record, by_field), "")
                            << wa << wb << many << (common ? common : "(none)") << " feed " << feed;
                    }
                }
}

TEST(MergeWrite, SecondInputFollowsTheFirst) {
    for (int wa : {DB_STANDARD, DB_EXTENDED}) {
        for (int wb : {DB_STANDARD, DB_EXTENDED}) {
            std::string out;
            int width;
            ASSERT_EQ(merge_bytes(fx::bytes(first(wa)), fx::bytes(second(wb)), nullptr, nullptr, &out, &width), MERGE_OK);
            EXPECT_EQ(width, DB_STANDARD);  // small counts: standard, whatever the inputs were
            fx::db d;
            ASSERT_TRUE(fx::parse(out, &d));
            // 3 + 2 disks, 5 + 3 - 1 subdirectory entries and 40 + 9 files.
            ASSERT_EQ(d.vols.size(), 5u);
            ASSERT_EQ(d.subs.size(), 7u);  // one "Root"
            ASSERT_EQ(d.files.size(), 49u);
            // Entries 0 to 4 are the first input's, so the second's entry 1 comes at 5. Its disk 0
            // becomes 3, and disk 1 of the next entry becomes 4.
            EXPECT_EQ(d.subs[5].path, "\\X");
            EXPECT_EQ(d.subs[5].volume, 3u);
            EXPECT_EQ(d.subs[6].volume, 4u);
            // R1 is record 1 of the second input, so it stands at 40 + 1.
            const fx::file& r1 = d.files[41];
            EXPECT_EQ(r1.parent, 5u);  // subdirectory 1 + ns1 - 1
            const fx::file& arc = d.files[47];
            EXPECT_EQ(arc.volume, 4u);  // volume 1 + nv1
            EXPECT_EQ(arc.parent, 6u);  // subdirectory 2 becomes 6
            const fx::file& mem = d.files[48];
            EXPECT_TRUE(mem.member);
            EXPECT_EQ(mem.parent, 47u);  // member of record 7 becomes 47
            EXPECT_EQ(mem.volume, 4u);
            EXPECT_EQ(r1.comment.line, "a comment");
            EXPECT_EQ(d.files[42].category.line, "own category");
            EXPECT_EQ(d.files[0].category.line, "kept");
            // Without a common category a blank marker must stay blank and not turn into an empty
            // line.
            EXPECT_EQ(d.files[1].category.marker, ' ');
        }
    }
}

// Checks that an empty common category differs from none, and that neither kind replaces a
// category a file already has.
TEST(MergeWrite, CommonCategories) {
    std::string out;
    // First input: "-" on the command line, an empty category; second: a text.
    ASSERT_EQ(merge_bytes(fx::bytes(first(DB_STANDARD)), fx::bytes(second(DB_STANDARD)), "", "SET", &out), MERGE_OK);
    fx::db d;
    ASSERT_TRUE(fx::parse(out, &d));
    EXPECT_EQ(d.files[0].category.line, "kept");  // existing categories stay
    // The marker shows that a category line was written, although its text is empty.
    EXPECT_EQ(d.files[1].category.marker, 'C');
    EXPECT_EQ(d.files[1].category.line, "");
    // Record 40 is R0, the second input's first file, which has no category of its own; record 42
    // is R2, which has one.
    EXPECT_EQ(d.files[40].category.line, "SET");
    EXPECT_EQ(d.files[42].category.line, "own category");
}

TEST(MergeWrite, LargeCountsNeedTheExtendedLayout) {
    fx::db a = first(DB_STANDARD), b = second(DB_STANDARD);
    // Gives 9040 and 9009 files: each input is below the limit of 16383, but their sum of 18049 is
    // above it. Both inputs are standard, so every record has to be converted to the wider layout.
    for (int i = 0; i < 9000; ++i) {
        a.files.push_back(f("A", "", 2, 0));
        b.files.push_back(f("B", "", 1, 0));
    }
    std::string out;
    int width;
    ASSERT_EQ(merge_bytes(fx::bytes(a), fx::bytes(b), nullptr, nullptr, &out, &width), MERGE_OK);
    EXPECT_EQ(width, DB_EXTENDED);
    fx::db d;
    ASSERT_TRUE(fx::parse(out, &d));
    EXPECT_EQ(d.width, DB_EXTENDED);
    EXPECT_EQ(d.files.size(), 18049u);
    const fx::file& mem = d.files[9040 + 8];  // the member bit moved to bit 31
    EXPECT_TRUE(mem.member);
    // MEM pointed at record 7 of its input, and the first input now has 9040 records before it.
    EXPECT_EQ(mem.parent, 9040u + 7);
}

// The merged disks are ONE three SHARED and others, with ONE twice; each repeated name must be
// reported a single time, however often it occurs.
TEST(MergeWrite, DuplicateNamesReportedOnce) {
    fx::db a = first(DB_STANDARD), b = second(DB_STANDARD);
    b.vols.push_back(vol("SHARED"));  // three times in all
    b.vols.push_back(vol("ONE"));
    std::string out;
    std::vector<std::string> dups;
    ASSERT_EQ(merge_bytes(fx::bytes(a), fx::bytes(b), nullptr, nullptr, &out, nullptr, &dups), MERGE_OK);
    ASSERT_EQ(dups.size(), 2u);
    // ONE comes first because the reports follow the sorted table, not the disk numbers. Labels
    // are padded with blanks to 11 characters.
    EXPECT_EQ(dups[0].substr(0, 11), "ONE        ");
    EXPECT_EQ(dups[1].substr(0, 11), "SHARED     ");
    fx::db d;
    ASSERT_TRUE(fx::parse(out, &d));
    EXPECT_EQ(d.vols.size(), 7u);  // both disks are kept
}

TEST(MergeWrite, DamagedInputs) {
    // Each row spoils one thing in an otherwise good second input. The numbers sit right at the
    // edge where they can: disks are 0 and 1, so 2 is the first missing one; directories end at 2,
    // so 3 is refused; and record 8 naming 8 as its parent would be a member of itself.
    struct row { const char* what; void (*spoil)(fx::db*); };
    const row rows[] = {
        {"file on a missing disk", [](fx::db* d) { d->files[3].volume = 2; }},
        {"member of a later record", [](fx::db* d) { d->files[8].parent = 8; }},
        {"directory beyond the table", [](fx::db* d) { d->files[3].parent = 3; }},
        {"subdirectory on a missing disk", [](fx::db* d) { d->subs[2].volume = 7; }},
        {"category longer than its bound", [](fx::db* d) { d->files[4].category = c(std::string(300, 'k')); }},
        {"no Root entry", [](fx::db* d) { d->subs.clear(); for (auto& x : d->files) x.parent = x.member ? x.parent : 0; }},
    };
    // The first input stays intact, so MERGE_READ_2 also proves that the right file is blamed.
    std::string a = fx::bytes(first(DB_STANDARD));
    for (const row& t : rows) {
        fx::db b = second(DB_STANDARD);
        t.spoil(&b);
        std::string out;
        EXPECT_EQ(merge_bytes(a, fx::bytes(b), nullptr, nullptr, &out), MERGE_READ_2) << t.what;
    }
    std::string b = fx::bytes(second(DB_EXTENDED));
    // Cuts start behind the counts, because open_image reads the header itself and ignores its
    // result.
    size_t after_counts = db_header_size(DB_EXTENDED, DB_VERSION);
    // Tries every length short of the whole file, so the data ends once at each byte of each
    // section. Swapping the two inputs must move the blame from the second to the first.
    for (size_t len = after_counts; len < b.size(); ++len) {
        std::string out;
        EXPECT_EQ(merge_bytes(a, b.substr(0, len), nullptr, nullptr, &out), MERGE_READ_2) << len;
        EXPECT_EQ(merge_bytes(b.substr(0, len), a, nullptr, nullptr, &out), MERGE_READ_1) << len;
    }
}

TEST(Tvnmerge, NamesAndCategoriesFromTheCommandLine) {
    fx::drive drv;
    fx::put(drv.at("A.DIR"), fx::bytes(first(DB_STANDARD)));
    fx::put(drv.at("B.DIR"), fx::bytes(second(DB_EXTENDED)));
    // Keys are queued before the run, in the order in which the program will ask for them.
    vcon_keys({K_ENTER});  // the duplicate-name notice for SHARED
    // "*" keeps the default configuration name, A, B and OUT get their .DIR extension, "-" is an
    // empty category for the first input and TWO the text for the second.
    EXPECT_EQ(fx::run(tvnmerge, {"*", "A", "B", "OUT", "-", "TWO"}), 0);
    fx::db d;
    ASSERT_TRUE(fx::parse(fx::slurp(drv.at("OUT.DIR")), &d));
    // One input is extended, yet the small sums give a standard output.
    EXPECT_EQ(d.width, DB_STANDARD);
    EXPECT_EQ(d.files.size(), 49u);
    EXPECT_EQ(d.files[48].category.line, "TWO");
    // No key left over, so the program waited for the duplicate notice and for nothing else.
    EXPECT_EQ(vcon_pending(), 0);
}

TEST(Tvnmerge, AsksForEverything) {
    fx::drive drv;
    fx::put(drv.at("A.DIR"), fx::bytes(first(DB_STANDARD)));
    fx::put(drv.at("B.DIR"), fx::bytes(second(DB_STANDARD)));
    // An empty name is asked again; names are typed over the defaults.
    vcon_keys({K_DEL, K_DEL, K_DEL, K_DEL, K_DEL, K_DEL, K_DEL, K_DEL, K_ENTER, K_ENTER});
    // From here the answers follow the order of the questions: both inputs, the merged name, the
    // two categories, and last the notice, which appears only once the disks have been merged.
    vcon_type("C:\\A.DIR\r");
    vcon_type("C:\\B.DIR\r");
    vcon_type("\r");       // merged name as offered
    vcon_type("FIRST\r");
    vcon_type("\r");       // no common category for the second
    vcon_keys({K_ENTER});  // duplicate SHARED
    EXPECT_EQ(fx::run(tvnmerge, {}), 0);
    fx::db d;
    ASSERT_TRUE(fx::parse(fx::slurp(drv.at("MERGED.DIR")), &d));
    // Record 1 is checked because record 0 has a category of its own, which the common one would
    // not replace.
    EXPECT_EQ(d.files[1].category.line, "FIRST");
    EXPECT_EQ(d.files[40].category.marker, ' ');
}

TEST(Tvnmerge, RefusalsCreateNoOutput) {
    fx::db big = first(DB_STANDARD);
    // Makes 16440 files, which together with the 40 of the first input exceed the standard limit
    // although both inputs are standard. That is the case in which the program asks before going
    // on.
    for (int i = 0; i < 16400; ++i) big.files.push_back(f("A", "", 2, 0));
    std::string release1 = fx::bytes(second(DB_STANDARD));
    // The new version text is as long as the old one, so everything behind it keeps its place.
    release1.replace(9, 4, "1.00");
    // One refused run: contents of the second input, command line, queued keys and the expected
    // outcome.
    struct row {
        std::string b;
        std::vector<std::string> args;
        std::vector<uint16_t> keys;
        const char* error;
        bool done;  // "** Done **" at the end
    };
    const row rows[] = {
        {release1, {"*", "A", "B", "OUT", "-", "-"}, {}, "Bad version", true},
        {fx::bytes(big), {"*", "A", "B", "OUT", "-", "-"}, {'N'}, "", true},     // extended refused
        {"not a database\n", {"*", "A", "B", "OUT"}, {}, "C:\\B.DIR is not a TALVOREN database!", true},
        {fx::bytes(second(DB_STANDARD)), {"*", "A", "B", "A"}, {K_ENTER, 'Y'}, "is the same file as", false},
        {fx::bytes(second(DB_STANDARD)), {"*", "A", "B", "B"}, {K_ENTER, 'Y'}, "is the same file as", false},
    };
    // Every row gets a fresh drive, so an output left behind by one run could not hide in the
    // next.
    for (const row& t : rows) {
        fx::drive drv;
        std::string a = fx::bytes(first(DB_STANDARD));
        fx::put(drv.at("A.DIR"), a);
        fx::put(drv.at("B.DIR"), t.b);
        for (uint16_t k : t.keys) vcon_key(k);
        // The closing "** Done **" goes to standard output, so it has to be captured around the
        // run.
        testing::internal::CaptureStdout();
        EXPECT_EQ(fx::run(tvnmerge, t.args), 1) << t.error;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("** Done **") != std::string::npos, t.done) << t.error;
        // An empty expected text matches whatever is there; refusing the extended layout raises no
        // error message to compare.
        EXPECT_NE(std::strstr(utl.last_error, t.error), nullptr) << utl.last_error;
        EXPECT_FALSE(fx::fs::exists(drv.at("OUT.DIR")));
        // Important for the row that names A as the output: the refusal must come before the file
        // is opened for writing.
        EXPECT_EQ(fx::slurp(drv.at("A.DIR")), a);
    }
}

TEST(Tvnmerge, ReadErrorNamesTheInput) {
    fx::drive drv;
    std::string b = fx::bytes(second(DB_STANDARD));
    fx::put(drv.at("A.DIR"), fx::bytes(first(DB_STANDARD)));
    // The cut falls in the last file record, so the header, the disks and the subdirectories are
    // still read and the failure comes late in the merge.
    fx::put(drv.at("B.DIR"), b.substr(0, b.size() - 2));
    // One Enter is for the duplicate SHARED, which is reported before any file record is read, the
    // other for the read error.
    vcon_keys({K_ENTER, K_ENTER});
    EXPECT_EQ(fx::run(tvnmerge, {"*", "A", "B", "OUT", "-", "-"}), 1);
    EXPECT_STREQ(utl.last_error, "Error reading input file C:\\B.DIR");
}
