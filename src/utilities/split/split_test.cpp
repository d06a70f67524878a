// TVNSPLIT: renumbering of both outputs, damaged inputs, the grid and the
// whole program on the virtual console.
#include "utilities/split/split.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ui/keys.h"
#include "ui/screen.h"
#include "utilities/companion/test/db_fixture.h"

using fx::c;
using fx::f;
using fx::vol;

namespace {

// Four disks; the third has no files and no subdirectories. Each of the
// others holds an archive with a member.
fx::db sample(int width) {
    fx::db d;
    d.width = width;
    d.vols = {vol("DISK1", 500), vol("DISK2", 900), vol("EMPTY", 100), vol("DISK4", 700)};
    d.subs = {{0, "Root"}, {0, "\\SUB1"}, {1, "\\SUB2"}, {1, "\\SUB3"}, {3, "\\SUB4"}};
    d.files = {f("F0", "TXT", 0, 0),   f("ARC", "ZIP", 0, 1), f("M1", "C", 0, 1, 1),
               f("G", "", 1, 2),       f("ARJ", "ARJ", 1, 3), f("M2", "H", 1, 4, 1),
               f("H", "DOC", 3, 4),    f("ARC2", "ZIP", 3, 0), f("M3", "", 3, 7, 1)};
    d.files[0].comment = c("first comment");
    d.files[2].category = c("members keep this");
    d.files[6].comment = c("");  // an empty text stays an empty text
    return d;
}

void patch(std::string* s, int width, const split_counts& n) {
    uint8_t* p = reinterpret_cast<uint8_t*>(s->data()) + db_counts_pos(DB_VERSION);
    uint32_t v[3] = {n.nv, n.ns, n.nf};
    db_encode_counts(p, width, v, 3);
}

// Runs the writer over an input image; the outputs get their final counts.
// With feed the input is fed that many bytes at a time (1: no record
// copied as bytes); else it is all in memory.
int split_bytes(const std::string& input, const std::vector<uint8_t>& assign, std::string out[2],
                size_t feed = 0) {
    db_in in;
    fx::trickle t;
    fx::open_in(&in, input, feed ? &t : nullptr, feed);
    db_header h;
    EXPECT_EQ(db_get_header(&in, &h), DB_HEADER_OK);
    int width = h.width;
    const uint32_t n[3] = {h.nv, h.ns, h.nf};
    std::vector<db_volume> vols(n[0]);
    for (auto& v : vols) EXPECT_EQ(db_get_volume(&in, width, &v), 0);
    db_out o[2];
    db_out* outs[2] = {&o[0], &o[1]};
    for (int i = 0; i < 2; ++i) {
        out[i].clear();
        db_out_init(&o[i], fx::to_string_flush, &out[i]);
    }
    split_counts res[2];
    int r = split_write(&in, width, vols.data(), n[0], n[1], n[2], assign.data(), outs, res);
    for (int i = 0; i < 2; ++i) {
        db_out_flush(&o[i]);
        if (r == SPLIT_OK) patch(&out[i], width, res[i]);
    }
    return r;
}

std::string labels(const fx::db& d) {
    std::string s;
    for (auto& v : d.vols) s += std::string(v.label, strnlen(v.label, 11)) + "|";
    return s;
}
std::string subdirs(const fx::db& d) {
    std::string s;
    for (auto& x : d.subs) s += std::to_string(x.volume) + x.path + " ";
    return s;
}
// name:volume:parent, with "m" for members.
std::string files(const fx::db& d) {
    std::string s;
    for (auto& x : d.files)
        s += x.name + ":" + std::to_string(x.volume) + (x.member ? "m" : ":") + std::to_string(x.parent) + " ";
    return s;
}

}  // namespace

// Records copied as bytes (renumbered in place, plain ones in bulk) give
// what reading them field by field gives, whichever disks go where, also
// with records cut at the window's ends.
TEST(SplitWrite, BytesCopiedAsTheFieldsWouldBeWritten) {
    for (int width : {DB_STANDARD, DB_EXTENDED}) {
        for (const std::string& input : {fx::odd_records(width), fx::many_records(width)}) {
            uint8_t disks = uint8_t(input == fx::odd_records(width) ? 3 : 7);
            std::vector<std::vector<uint8_t>> assigns = {std::vector<uint8_t>(disks, 0), std::vector<uint8_t>(disks, 1)};
            for (uint8_t v = 0; v < disks; ++v) {
                assigns.push_back(std::vector<uint8_t>(disks, 0));
                assigns.back()[v] = 1;
                assigns.push_back(std::vector<uint8_t>(disks, 1));
                assigns.back()[v] = 0;
            }
            assigns.push_back({1, 0, 1, 0, 1, 0, 1});
            assigns.back().resize(disks);
            for (const std::vector<uint8_t>& assign : assigns) {
                std::string by_field[2];
                EXPECT_EQ(split_bytes(input, assign, by_field, 1), SPLIT_OK);
                for (size_t feed : {size_t(0), size_t(1000), size_t(4093)}) {
                    std::string by_record[2];
                    EXPECT_EQ(split_bytes(input, assign, by_record, feed), SPLIT_OK);
                    for (int o = 0; o < 2; ++o)
                        EXPECT_EQ(fx::difference(by_record[o], by_field[o]), "") << width << " feed " << feed << " output " << o;
                }
            }
        }
    }
}

TEST(SplitWrite, RenumbersEachOutput) {
    struct row {
        std::vector<uint8_t> assign;
        const char* labels[2];
        const char* subs[2];
        const char* files[2];
    };
    const row rows[] = {
        // Nothing marked: the second output holds only "Root".
        {{0, 0, 0, 0},
         {"DISK1      |DISK2      |EMPTY      |DISK4      |", ""},
         {"0Root 0\\SUB1 1\\SUB2 1\\SUB3 3\\SUB4 ", "0Root "},
         {"F0:0:0 ARC:0:1 M1:0m1 G:1:2 ARJ:1:3 M2:1m4 H:3:4 ARC2:3:0 M3:3m7 ", ""}},
        // The first disk alone: every later number drops by its share.
        {{1, 0, 0, 0},
         {"DISK2      |EMPTY      |DISK4      |", "DISK1      |"},
         {"0Root 0\\SUB2 0\\SUB3 2\\SUB4 ", "0Root 0\\SUB1 "},
         {"G:0:1 ARJ:0:2 M2:0m1 H:2:3 ARC2:2:0 M3:2m4 ", "F0:0:0 ARC:0:1 M1:0m1 "}},
        // A disk without files still lowers the numbers of later disks.
        {{0, 0, 1, 0},
         {"DISK1      |DISK2      |DISK4      |", "EMPTY      |"},
         {"0Root 0\\SUB1 1\\SUB2 1\\SUB3 2\\SUB4 ", "0Root "},
         {"F0:0:0 ARC:0:1 M1:0m1 G:1:2 ARJ:1:3 M2:1m4 H:2:4 ARC2:2:0 M3:2m7 ", ""}},
        // Alternate disks: members follow their archives in both outputs.
        {{0, 1, 0, 1},
         {"DISK1      |EMPTY      |", "DISK2      |DISK4      |"},
         {"0Root 0\\SUB1 ", "0Root 0\\SUB2 0\\SUB3 1\\SUB4 "},
         {"F0:0:0 ARC:0:1 M1:0m1 ", "G:0:1 ARJ:0:2 M2:0m1 H:1:3 ARC2:1:0 M3:1m4 "}},
    };
    for (int width : {DB_STANDARD, DB_EXTENDED}) {
        std::string input = fx::bytes(sample(width));
        for (const row& t : rows) {
            std::string out[2];
            ASSERT_EQ(split_bytes(input, t.assign, out), SPLIT_OK);
            for (int o = 0; o < 2; ++o) {
                fx::db d;
                ASSERT_TRUE(fx::parse(out[o], &d)) << o;
                EXPECT_EQ(d.width, width);
                EXPECT_EQ(d.version, "5.31");
                EXPECT_EQ(labels(d), t.labels[o]);
                EXPECT_EQ(subdirs(d), t.subs[o]);
                EXPECT_EQ(files(d), t.files[o]) << "width " << width << " output " << o;
            }
        }
    }
}

TEST(SplitWrite, NothingMarkedCopiesTheInput) {
    for (int width : {DB_STANDARD, DB_EXTENDED}) {
        std::string input = fx::bytes(sample(width));
        std::string out[2];
        ASSERT_EQ(split_bytes(input, {0, 0, 0, 0}, out), SPLIT_OK);
        EXPECT_EQ(out[0], input);  // texts, markers and every field byte for byte
    }
}

TEST(SplitWrite, DamagedInputIsAReadError) {
    struct row { const char* what; void (*spoil)(fx::db*); };
    const row rows[] = {
        {"subdirectory on a missing disk", [](fx::db* d) { d->subs[4].volume = 9; }},
        {"file on a missing disk", [](fx::db* d) { d->files[6].volume = 4; }},
        {"member of a later record", [](fx::db* d) { d->files[5].parent = 8; }},
        {"member of another disk", [](fx::db* d) { d->files[5].parent = 1; }},
        {"directory beyond the table", [](fx::db* d) { d->files[3].parent = 5; }},
        {"disks out of order", [](fx::db* d) { d->files[7].volume = 1; d->files[8].volume = 1; d->files[6].volume = 0; }},
        {"category longer than any line", [](fx::db* d) { d->files[1].category = c(std::string(1100, 'x')); }},
    };
    for (const row& t : rows) {
        fx::db d = sample(DB_STANDARD);
        t.spoil(&d);
        std::string out[2];
        EXPECT_EQ(split_bytes(fx::bytes(d), {0, 1, 0, 1}, out), SPLIT_READ_ERROR) << t.what;
    }
}

TEST(SplitWrite, TruncatedAnywhereIsAReadError) {
    std::string input = fx::bytes(sample(DB_EXTENDED));
    size_t body = db_header_size(DB_EXTENDED, DB_VERSION) + 4 * db_volume_size(DB_EXTENDED);  // after the volumes
    for (size_t len = body; len < input.size(); ++len) {
        std::string out[2];
        EXPECT_EQ(split_bytes(input.substr(0, len), {1, 0, 1, 0}, out), SPLIT_READ_ERROR) << len;
    }
}

TEST(SplitSort, Options) {
    std::vector<db_volume> v = {vol("DISK 10", 5, 3), vol("DISK 9", 7, 9), vol("ALPHA", 7, 1), vol("DISK 010", 1, 9)};
    struct row { int option; std::vector<uint32_t> want; };
    const row rows[] = {
        {0, {2, 3, 0, 1}},  // byte order of the labels
        {1, {2, 1, 0, 3}},  // free space, larger first, ties by label
        {2, {3, 1, 0, 2}},  // later date first, ties by label
        {3, {2, 1, 3, 0}},  // number in the label; no digits counts as 0
    };
    for (const row& t : rows) {
        std::vector<uint32_t> order(v.size());
        split_sort(order.data(), v.data(), uint32_t(v.size()), t.option);
        EXPECT_EQ(order, t.want) << t.option;
    }
}

TEST(SplitGrid, KeysMoveAndMark) {
    fx::drive drv;
    // 30 labels: column 0 holds 24 rows, column 1 the last 6.
    std::vector<db_volume> v;
    for (int i = 0; i < 30; ++i) {
        char name[12];
        std::snprintf(name, sizeof name, "V%02d", i);
        v.push_back(vol(name));
    }
    std::vector<uint32_t> order(v.size());
    std::vector<uint8_t> assign(v.size());
    // Each step moves the cursor and Space marks where it landed.
    vcon_keys({K_SPACE, K_SPACE, K_UP, K_UP, K_SPACE,            // 0 and 1, then 0 again: {1}
               K_HOME, K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_DOWN,   // row 5
               K_RIGHT, K_SPACE,                                 // into column 1: 29
               K_HOME, K_RIGHT, K_RIGHT, K_SPACE,                // no label at 48: back to 0
               K_HOME, K_LEFT, K_END, K_SPACE,                   // 24, then the column's last: 29 again
               K_CTRL_END, K_PGUP, K_PGDN, K_UP, K_SPACE,        // no next page: the last label, then 28
               K_HOME, K_UP, K_SPACE,                            // from row 0 to the column's last row: 23
               'w'});
    EXPECT_EQ(split_marking(v.data(), order.data(), assign.data(), 30), 'W');
    std::string marked;
    for (int i = 0; i < 30; ++i)
        if (assign[i]) marked += std::to_string(i) + " ";
    EXPECT_EQ(marked, "0 1 23 28 ");
    // Marked labels are shown in the highlight colour.
    EXPECT_EQ(vcon_attr(0, 1), vcon_attr(0, 0));
    EXPECT_NE(vcon_attr(0, 1), vcon_attr(0, 2));
    EXPECT_NE(vcon_find("space - toggle mark, arrows or PgUp/PgDn - move, S - sort, W - write, A - abort"), -1);
}

TEST(Tvnsplit, MarksAndWritesBothFiles) {
    for (int width : {DB_STANDARD, DB_EXTENDED}) {
        fx::drive drv;
        std::string input = fx::bytes(sample(width));
        fx::put(drv.at("TALVOREN.DIR"), input);
        // Input, both output names as offered; on the grid (sorted by label:
        // DISK1 DISK2 DISK4 EMPTY) mark DISK2, then write.
        vcon_keys({K_ENTER, K_ENTER, K_ENTER, K_DOWN, K_SPACE, 'W'});
        EXPECT_EQ(fx::run(tvnsplit, {}), 0);
        EXPECT_EQ(fx::slurp(drv.at("TALVOREN.DIR")), input);
        fx::db one, two;
        ASSERT_TRUE(fx::parse(fx::slurp(drv.at("1ST_HALF.DIR")), &one));
        ASSERT_TRUE(fx::parse(fx::slurp(drv.at("2ND_HALF.DIR")), &two));
        EXPECT_EQ(one.width, width);
        EXPECT_EQ(two.width, width);
        EXPECT_EQ(labels(one), "DISK1      |EMPTY      |DISK4      |");
        EXPECT_EQ(labels(two), "DISK2      |");
        EXPECT_EQ(files(two), "G:0:1 ARJ:0:2 M2:0m1 ");
        EXPECT_EQ(files(one), "F0:0:0 ARC:0:1 M1:0m1 H:2:2 ARC2:2:0 M3:2m4 ");
    }
}

// The outputs are written as new files of their own: a link planted at the
// name an output is written under first is never written through, and an
// output that already exists keeps its contents until its new one is done.
TEST(Tvnsplit, PlantedLinksAreNeverWrittenThrough) {
    for (const char* kind : {"symlink", "hard link"}) {
        SCOPED_TRACE(kind);
        fx::drive drv;
        fx::fs::path victim = drv.dir.string() + ".victim";
        fx::put(victim, "someone else's file");
        fx::put(drv.at("TALVOREN.DIR"), fx::bytes(sample(DB_STANDARD)));
        for (const char* n : {"1ST_HALF.$$$", "2ND_HALF.$$$"}) {
            if (std::string(kind) == "symlink") fx::fs::create_symlink(victim, drv.at(n));
            else fx::fs::create_hard_link(victim, drv.at(n));
        }
        vcon_keys({K_ENTER, K_ENTER, K_ENTER, K_DOWN, K_SPACE, 'W'});
        EXPECT_EQ(fx::run(tvnsplit, {}), 0);
        EXPECT_EQ(fx::slurp(victim), "someone else's file");
        fx::db one, two;
        EXPECT_TRUE(fx::parse(fx::slurp(drv.at("1ST_HALF.DIR")), &one));
        EXPECT_TRUE(fx::parse(fx::slurp(drv.at("2ND_HALF.DIR")), &two));
        EXPECT_FALSE(fx::fs::exists(drv.at("1ST_HALF.$$0")));
        EXPECT_FALSE(fx::fs::exists(drv.at("2ND_HALF.$$0")));
        fx::fs::remove(victim);
    }
}

// A database name from TVNIDIR too long for a name is told, as one on the
// command line is, and the default is offered instead.
TEST(Tvnsplit, EnvironmentNameTooLongIsTold) {
    fx::drive drv;
    fx::put(drv.at("TALVOREN.DIR"), fx::bytes(sample(DB_STANDARD)));
    std::string long_name = "C:\\" + std::string(70, 'D') + "\\X.DIR";
    setenv("TVNIDIR", long_name.c_str(), 1);
    vcon_keys({K_ENTER, K_ESC});  // past the message; Esc at the input name
    fx::run(tvnsplit, {});
    unsetenv("TVNIDIR");
    EXPECT_GE(vcon_find("is too long, default kept"), 0) << vcon_screen();
    EXPECT_NE(std::strstr(prog.database_name, "TALVOREN.DIR"), nullptr) << prog.database_name;
}

TEST(Tvnsplit, CommandLineNames) {
    fx::drive drv;
    fx::put(drv.at("IN.DIR"), fx::bytes(sample(DB_STANDARD)));
    vcon_keys({K_ENTER, K_ENTER, K_ENTER, 'w'});
    EXPECT_EQ(fx::run(tvnsplit, {"*", "IN", "A", "B.XYZ", "EXTRA"}), 0);
    EXPECT_TRUE(fx::fs::exists(drv.at("A.DIR")));
    EXPECT_TRUE(fx::fs::exists(drv.at("B.XYZ")));
}

TEST(Tvnsplit, AbortLeavesTwoEmptyFiles) {
    fx::drive drv;
    fx::put(drv.at("TALVOREN.DIR"), fx::bytes(sample(DB_STANDARD)));
    vcon_keys({K_ENTER, K_ENTER, K_ENTER, K_SPACE, 'a'});
    EXPECT_EQ(fx::run(tvnsplit, {}), 1);
    EXPECT_EQ(fx::fs::file_size(drv.at("1ST_HALF.DIR")), 0u);
    EXPECT_EQ(fx::fs::file_size(drv.at("2ND_HALF.DIR")), 0u);
    EXPECT_STREQ(utl.last_error, "\nAborting, zero-byte output files have already been created\n");
}

TEST(Tvnsplit, RefusesAnOutputThatIsAnotherFile) {
    struct row { std::vector<std::string> args; std::vector<uint16_t> keys; };
    // Y would allow overwriting: the refusal comes before that question.
    const row rows[] = {
        {{"*", "*", "talvoren.dir"}, {K_ENTER, K_ENTER, 'Y', K_ENTER}},  // the input, by another spelling
        {{"*", "*", "SAME.DIR", "SAME.DIR"}, {K_ENTER, K_ENTER, K_ENTER, 'Y', K_ENTER}},  // both outputs one file
    };
    for (const row& t : rows) {
        fx::drive drv;
        std::string input = fx::bytes(sample(DB_STANDARD));
        fx::put(drv.at("TALVOREN.DIR"), input);
        for (uint16_t k : t.keys) vcon_key(k);
        EXPECT_EQ(fx::run(tvnsplit, t.args), 1);
        EXPECT_EQ(fx::slurp(drv.at("TALVOREN.DIR")), input);
        EXPECT_NE(std::strstr(utl.last_error, "is the same file as"), nullptr) << utl.last_error;
    }
}

TEST(Tvnsplit, RefusedInputs) {
    std::string release1 = fx::bytes(sample(DB_STANDARD));
    release1.replace(9, 4, "1.00");
    std::string good = fx::bytes(sample(DB_STANDARD));
    std::string big = good;
    big[db_counts_pos(DB_VERSION)] = '\xff';  // more disks than the file can hold
    struct row { std::string bytes; const char* error; };
    const row rows[] = {
        {release1, "Bad version"},
        {"TALVORENX\n5.31\n", "Not a TALVOREN database!"},
        {"", "Not a TALVOREN database!"},
        {good.substr(0, 40), "Error reading input file"},
        {big, "Error reading input file"},
        {good.substr(0, good.size() - 3), "Error reading input file"},
    };
    for (const row& t : rows) {
        fx::drive drv;
        fx::put(drv.at("TALVOREN.DIR"), t.bytes);
        vcon_keys({K_ENTER, K_ENTER, K_ENTER, 'W'});
        EXPECT_EQ(fx::run(tvnsplit, {}), 1) << t.error;
        EXPECT_NE(std::strstr(utl.last_error, t.error), nullptr) << utl.last_error;
        EXPECT_EQ(fx::slurp(drv.at("TALVOREN.DIR")), t.bytes);
    }
    fx::drive drv;  // no input file at all
    vcon_keys({K_ENTER});
    EXPECT_EQ(fx::run(tvnsplit, {}), 1);
    EXPECT_STREQ(utl.last_error, "Can't open file\n");
}

TEST(SplitGrid, PagesAndSortKey) {
    fx::drive drv;
    cfg.screen_height = 5;  // 4 rows of 3 columns: 12 labels a page
    cfg.screen_width = 40;
    int16_t method = -1;
    display_setup(&method);
    std::vector<db_volume> v;
    for (int i = 0; i < 20; ++i) {
        char name[12];
        std::snprintf(name, sizeof name, "P%02d", i);
        v.push_back(vol(name, 0, uint16_t(i == 13 ? 99 : 1)));
    }
    std::vector<uint32_t> order(v.size());
    std::vector<uint8_t> assign(v.size());
    vcon_keys({K_PGDN, K_SPACE,           // first label of page 2: 12
               K_PGDN, K_SPACE,           // no next page: its last label, 19
               K_PGUP, K_SPACE,           // first of page 1: 0
               K_PGDN, K_SPACE,           // first of page 2 again: 12 unmarked
               K_PGUP, K_PGUP, K_DOWN, K_SPACE,  // PgUp on the first page stays there: 1
               'S'});
    vcon_type("-1\r4\r2\r");  // only 0 to 3 are sort options
    vcon_keys({K_SPACE, 'W'});  // the latest disk comes first now: 13
    int bells = vcon.bells;
    EXPECT_EQ(split_marking(v.data(), order.data(), assign.data(), 20), 'W');
    std::string marked;
    for (int i = 0; i < 20; ++i)
        if (assign[i]) marked += std::to_string(i) + " ";
    EXPECT_EQ(marked, "0 1 13 19 ");
    EXPECT_EQ(vcon.bells - bells, 2);
    EXPECT_EQ(order[0], 13u);
}
