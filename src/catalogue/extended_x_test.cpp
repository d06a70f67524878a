// The extended catalogue: 32-bit counts and indices, arrays that grow as
// they are filled, and the database file in both widths.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue/database.h"
#include "catalogue/roundtrip_fixture.h"
#include "config/settings.h"

namespace {

static_assert(CAT_EXTENDED && sizeof(rec_index) == 4 && sizeof(rec_count) == 4 && sizeof(sel_entry) == 4);
static_assert(MEMBER_BIT == 0x80000000u);

// Small first room: everything past it has to grow.
struct fresh {
    fresh() {
        settings_defaults(false);
        EXPECT_EQ(cat_allocate(16, 2, 1), 0);
    }
    ~fresh() { cat_release(); }
};

void add_disk(const char* label) {
    ASSERT_EQ(disk_limit(), 0);
    vol_rec& v = cat.vol[cat.nv];
    v = vol_rec{};
    pad_label(v.label, label);
    v.total_bytes = 1440000;
    v.free_bytes = cat.nv;
    v.date_indexed = 0x5A21;
    v.system_flag = 'N';
    cat.nv++;
}

void add_dir(rec_index disk, const std::string& path) {
    ASSERT_TRUE(subdir_room() || cat.ns + 1 == cat.max_subdirs);
    int ok = 1;
    cat.subdir_name[cat.ns] = cat_strdup(path.c_str(), &ok);
    cat.subdir_volume[cat.ns] = disk;
    ASSERT_EQ(add_subdir(), 0);
}

// A plain file, or a member of the archive at index `archive`.
void add_rec(rec_index disk, rec_index parent, bool member, uint32_t n) {
    ASSERT_LT(cat.nf, cat.max_files);
    file_rec& f = cat.file[cat.nf];
    f = file_rec{};
    std::snprintf(f.name, sizeof f.name, "F%07u", n % 10000000u);
    std::snprintf(f.ext, sizeof f.ext, "%s", member ? "DOC" : n % 10 == 0 ? "ZIP" : "TXT");
    f.date = uint16_t(0x5A21 + n % 30);
    f.time = uint16_t(n);
    f.size = n * 7u;
    f.volume = rec_index(disk | (member ? MEMBER_BIT : 0));
    f.parent = parent;
    int ok = 1;
    if (n % 1000 == 0) rec_set_comment(f, cat_strdup(("comment " + std::to_string(n)).c_str(), &ok));
    if (n % 1500 == 0) rec_set_category(f, cat_strdup("cat", &ok));
    ASSERT_EQ(add_file(), 0);
}

struct shape {
    const char* what;
    uint32_t disks, subdirs_per_disk, files_per_disk;
};

// Every disk gets its subdirectories, then its files spread over them;
// every tenth file is an archive followed by one member.
void generate(const shape& s) {
    for (uint32_t d = 0; d < s.disks; ++d) {
        char label[16];
        std::snprintf(label, sizeof label, "D%u", d);
        add_disk(label);
        rec_count first_dir = cat.ns;
        for (uint32_t j = 0; j < s.subdirs_per_disk; ++j) add_dir(d, "\\S" + std::to_string(j));
        rec_count first_file = cat.nf;
        for (uint32_t k = 0; k < s.files_per_disk; ++k) {
            rec_index dir = s.subdirs_per_disk ? rec_index(first_dir + k % s.subdirs_per_disk) : 0;
            rec_count n = cat.nf;
            add_rec(d, dir, false, n);
            if (n % 10 == 0 && k + 1 < s.files_per_disk) {
                add_rec(d, n, true, n + 1);
                ++k;
            }
        }
        cat.vol[d].file_count = cat.nf - first_file;
        cat.vol[d].subdir_count = subdir_count_of(cat.ns - first_dir);
    }
}

class BigCatalogue : public ::testing::TestWithParam<shape> {};

// Past every 16-bit limit: the arrays grow, the file holds 32-bit values,
// and the catalogue read back is the one saved, record by record; its save
// is the same bytes again.
TEST_P(BigCatalogue, SavedAndLoadedBackUnchanged) {
    fresh f;
    generate(GetParam());
    EXPECT_EQ(cat.index_stopped, 0);
    EXPECT_LT(cat.nf, cat.max_files);  // a free slot for the next record
    roundtrip::snapshot before = roundtrip::take();
    std::string saved = roundtrip::save();
    db_header h = roundtrip::header_of(saved);
    EXPECT_EQ(h.magic, DB_MAGIC_EXTENDED);
    EXPECT_EQ(h.nv, cat.nv);
    EXPECT_EQ(h.ns, cat.ns);
    EXPECT_EQ(h.nf, cat.nf);

    ASSERT_EQ(cat_allocate(16, 2, 1), 0);
    ASSERT_EQ(roundtrip::load(saved), LOAD_OK);
    roundtrip::expect_same(before, roundtrip::take());
    EXPECT_EQ(roundtrip::save(), saved);
}

INSTANTIATE_TEST_SUITE_P(Shapes, BigCatalogue,
                         ::testing::Values(shape{"files", 1, 0, 70000}, shape{"subdirs", 1, 70000, 70000},
                                           shape{"disks", 70000, 0, 1}, shape{"mixed", 3, 30000, 25000}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(BigCatalogue, SubdirCountSaturatesAndListingsCountTheTable) {
    fresh f;
    generate({"", 2, 0, 0});
    for (uint32_t j = 0; j < 70000; ++j) add_dir(1, "\\S" + std::to_string(j));
    cat.vol[1].subdir_count = subdir_count_of(70000);
    EXPECT_EQ(cat.vol[1].subdir_count, 65535);
    EXPECT_EQ(vol_subdirs(cat.vol[1]), 70000u);
    EXPECT_EQ(vol_subdirs(cat.vol[0]), 0u);
    vol_rec copy = cat.vol[1];  // not a disk of the catalogue: the stored count
    EXPECT_EQ(vol_subdirs(copy), 65535u);
}

// ---- Standard and release-1 files ---------------------------------------

struct std_file {
    std::string bytes;
    std::vector<db_volume> vols;
    std::vector<std::pair<uint32_t, std::string>> dirs;
    std::vector<db_file> files;
    std::vector<std::pair<std::string, std::string>> texts;
};

db_file file_value(const char* name, uint32_t volume, bool member, uint32_t parent, uint32_t size) {
    db_file f{};
    std::snprintf(f.name, sizeof f.name, "%s", name);
    std::snprintf(f.ext, sizeof f.ext, "EXE");
    f.date = 0x2A21;
    f.time = 0x6000;
    f.size = size;
    f.volume = volume;
    f.member = member;
    f.parent = parent;
    return f;
}

// Written with the codec in the standard width, largest values included.
std_file standard_file(const char* version) {
    std_file s;
    for (int i = 0; i < 3; ++i) {
        db_volume v{};
        pad_label(v.label, i == 0 ? "FIRST" : i == 1 ? "SECOND" : "THIRD");
        v.total_bytes = 0xFFFFFFFFu - uint32_t(i);
        v.free_bytes = 1000u * uint32_t(i);
        v.file_count = i == 1 ? 3 : 1;
        v.subdir_count = i == 1 ? 2 : 0;
        v.date_indexed = uint16_t(0x2A21 + i);
        v.system_flag = "YN?"[i];
        s.vols.push_back(v);
    }
    s.dirs = {{0, "Root"}, {1, "\\DOS"}, {1, "\\DOS\\BIN"}};
    s.files = {file_value("COMMAND", 0, false, 0, 47845), file_value("PKZ", 1, false, 2, 0xFFFFFFFFu),
               file_value("INSIDE", 1, true, 1, 12), file_value("", 1, false, 1, 0),
               file_value("LAST", 2, false, 0, 1)};
    s.texts = {{"the shell", ""}, {"", "archives"}, {"member note", "docs"}, {"", ""}, {"x", "y"}};
    const bool release1 = version[0] == '1';
    db_out out;
    db_out_init(&out, roundtrip::append, &s.bytes);
    db_put_header(&out, DB_STANDARD, version, 3, 3, 5);
    for (const db_volume& v : s.vols) db_put_volume(&out, DB_STANDARD, v);
    for (auto& [vol, path] : s.dirs) db_put_subdir(&out, DB_STANDARD, vol, path.c_str());
    for (size_t k = 0; k < s.files.size(); ++k) {
        db_put_file(&out, DB_STANDARD, s.files[k]);
        db_put_text(&out, s.texts[k].first.c_str(), DB_COMMENT_BOUND);
        if (!release1) db_put_text(&out, s.texts[k].second.c_str(), DB_CATEGORY_BOUND);
        else s.texts[k].second.clear();
    }
    EXPECT_EQ(db_out_flush(&out), 0);
    return s;
}

class StandardFile : public ::testing::TestWithParam<const char*> {};

// Loaded in the extended edition and saved: the extended file holds every
// value of the standard one, the member bit moved from bit 15 to bit 31.
TEST_P(StandardFile, ConvertsValueByValue) {
    fresh f;
    std_file s = standard_file(GetParam());
    ASSERT_EQ(roundtrip::load(s.bytes), LOAD_OK);
    ASSERT_EQ(cat.nf, 5u);
    EXPECT_EQ(cat.file[2].volume, 1u | 0x80000000u);
    EXPECT_TRUE(is_member(cat.file[2]));
    EXPECT_EQ(disk_of(cat.file[2]), 1u);

    std::string saved = roundtrip::save();
    db_in in;
    db_in_memory(&in, reinterpret_cast<const uint8_t*>(saved.data()), saved.size());
    db_header h;
    ASSERT_EQ(db_get_header(&in, &h), DB_HEADER_OK);
    EXPECT_EQ(h.magic, DB_MAGIC_EXTENDED);
    EXPECT_STREQ(h.version, DB_VERSION);
    ASSERT_EQ(h.nv, 3u);
    ASSERT_EQ(h.ns, 3u);
    ASSERT_EQ(h.nf, 5u);
    for (const db_volume& want : s.vols) {
        db_volume got;
        ASSERT_EQ(db_get_volume(&in, DB_EXTENDED, &got), 0);
        EXPECT_STREQ(got.label, want.label);
        EXPECT_EQ(got.total_bytes, want.total_bytes);
        EXPECT_EQ(got.free_bytes, want.free_bytes);
        EXPECT_EQ(got.file_count, want.file_count);
        EXPECT_EQ(got.subdir_count, want.subdir_count);
        EXPECT_EQ(got.date_indexed, want.date_indexed);
        EXPECT_EQ(got.system_flag, want.system_flag);
    }
    for (auto& [vol, path] : s.dirs) {
        uint32_t got_vol;
        char got_path[DB_PATH_BOUND];
        ASSERT_EQ(db_get_subdir(&in, DB_EXTENDED, &got_vol, got_path), 0);
        EXPECT_EQ(got_vol, vol);
        EXPECT_EQ(got_path, path);
    }
    char text[DB_COMMENT_BOUND];
    for (size_t k = 0; k < s.files.size(); ++k) {
        const db_file& want = s.files[k];
        db_file got;
        ASSERT_EQ(db_get_file(&in, DB_EXTENDED, &got), 0);
        EXPECT_STREQ(got.name, want.name);
        EXPECT_STREQ(got.ext, want.ext);
        EXPECT_EQ(got.date, want.date);
        EXPECT_EQ(got.time, want.time);
        EXPECT_EQ(got.size, want.size);
        EXPECT_EQ(got.volume, want.volume);
        EXPECT_EQ(got.member, want.member);
        EXPECT_EQ(got.parent, want.parent);
        ASSERT_EQ(db_get_text(&in, text, DB_COMMENT_BOUND), 0);
        EXPECT_EQ(text, s.texts[k].first);
        ASSERT_EQ(db_get_text(&in, text, DB_CATEGORY_BOUND), 0);
        EXPECT_EQ(text, s.texts[k].second);
    }
    uint8_t more;
    EXPECT_EQ(db_read(&in, &more, 1), 0u);
}

INSTANTIATE_TEST_SUITE_P(Versions, StandardFile, ::testing::Values("5.31", "1.00"),
                         [](const auto& info) { return std::string(info.param[0] == '1' ? "Release1" : "Current"); });

// Merged behind 70,000 disks, a standard file's disk, subdirectory and
// member links are renumbered past 65535 without wrapping.
TEST(StandardFile, MergedBehindSeventyThousandDisks) {
    fresh f;
    generate({"", 70000, 0, 1});
    const uint32_t E = cat.nv, F = cat.ns, D = cat.nf;
    std_file s = standard_file("5.31");
    ASSERT_EQ(roundtrip::load(s.bytes, 1), LOAD_OK);
    ASSERT_EQ(cat.nv, E + 3);
    ASSERT_EQ(cat.ns, F + 2);
    ASSERT_EQ(cat.nf, D + 5);
    EXPECT_EQ(cat.subdir_volume[F], E + 1);
    const file_rec& member = cat.file[D + 2];
    EXPECT_TRUE(is_member(member));
    EXPECT_EQ(disk_of(member), E + 1);
    EXPECT_EQ(member.parent, D + 1);
    EXPECT_EQ(cat.file[D + 1].parent, F + 1);  // subdirectory 2 of the file
    EXPECT_EQ(cat.file[D + 4].volume, E + 2);
}

// ---- Damaged counts -------------------------------------------------------

std::string extended_header(uint32_t nv, uint32_t ns, uint32_t nf) {
    std::string b;
    db_out out;
    db_out_init(&out, roundtrip::append, &b);
    db_put_header(&out, DB_EXTENDED, DB_VERSION, nv, ns, nf);
    db_out_flush(&out);
    return b;
}

// A count the file's bytes cannot back is found out while reading, with no
// allocation beyond what the records read need; one past what a catalogue
// can index is refused before reading.
TEST(ExtendedLoad, HugeCountsCostNoMemory) {
    fresh f;
    struct { uint32_t nv, ns, nf; int result; } cases[] = {
        {1, 1, 0x7FFFFFF0u, LOAD_READ_ERROR},
        {0x7FFFFFF0u, 1, 0, LOAD_READ_ERROR},
        {0, 0x7FFFFFF0u, 0, LOAD_READ_ERROR},
        {1, 1, 0xFFFFFFFFu, LOAD_TOO_LARGE},
        {0x80000000u, 1, 0, LOAD_TOO_LARGE},
    };
    for (const auto& c : cases) {
        std::string b = extended_header(c.nv, c.ns, c.nf);
        db_volume v{};
        pad_label(v.label, "ONE");
        db_out out;
        db_out_init(&out, roundtrip::append, &b);
        db_put_volume(&out, DB_EXTENDED, v);
        db_put_subdir(&out, DB_EXTENDED, 0, "Root");
        db_out_flush(&out);
        EXPECT_EQ(roundtrip::load(b), c.result) << c.nv << " " << c.ns << " " << c.nf;
        EXPECT_EQ(cat.nv, 0u);
        EXPECT_EQ(cat.nf, 0u);
        EXPECT_EQ(cat.ns, 1u);
        EXPECT_LT(cat.max_files, 1024u);
        EXPECT_LT(cat.max_disks, 1024u);
        EXPECT_LT(cat.max_subdirs, 1024u);
    }
}

// A file that ends just where the arrays would have to grow for the next
// record: the load is a read error and takes back only what it stored,
// never touching a slot past the arrays.
TEST(ExtendedLoad, EndAtTheEdgeOfTheArraysIsTakenBack) {
    fresh f;
    for (uint32_t stored : {cat.max_files - 1, cat.max_files, cat.max_files + 1}) {
        std::string b = extended_header(1, 1, 0x7FFFFFF0u);
        db_volume v{};
        pad_label(v.label, "ONE");
        db_out out;
        db_out_init(&out, roundtrip::append, &b);
        db_put_volume(&out, DB_EXTENDED, v);
        db_put_subdir(&out, DB_EXTENDED, 0, "Root");
        db_file rec{};
        std::strcpy(rec.name, "F");
        for (uint32_t k = 0; k < stored; ++k) db_put_record(&out, DB_EXTENDED, rec, "a comment", nullptr);
        db_out_flush(&out);
        EXPECT_EQ(roundtrip::load(b), LOAD_READ_ERROR) << stored;
        EXPECT_EQ(cat.nv, 0u);
        EXPECT_EQ(cat.nf, 0u);
        EXPECT_EQ(cat.ns, 1u);
    }
}

}  // namespace

// Records of 32-bit fields read from the window as piece by piece: odd
// names, members whose links need repair, folders of another disk, a disk
// that does not exist, texts between them; alone and merged.
TEST(ExtendedLoad, RecordsInTheWindowAsReadPieceByPiece) {
    std::string file;
    {
        fresh f;
        add_disk("A");
        add_disk("B");
        add_dir(0, "\\A1");
        add_dir(1, "\\B1");
        struct odd { const char* name; uint32_t volume, parent; bool texts; };
        const odd rows[] = {
            {"ABCDEFGHI", 0, 1, false}, {"ARC", 1, 2, false}, {"M1", 1 | MEMBER_BIT, 1, false},
            {"M2", 0 | MEMBER_BIT, 1, false}, {"M3", 1 | MEMBER_BIT, 9, false}, {"M4", 1 | MEMBER_BIT, 2, true},
            {"WRONG", 1, 1, false}, {"BEYOND", 1, 70000, false}, {"NODISK", 70000, 0, false},
            {"M5", 1 | MEMBER_BIT, 8, false}, {"TEXTS", 0, 0, true}, {"M6", 0 | MEMBER_BIT, 10, false},
            {"LAST", 1, 2, false},
        };
        for (const odd& o : rows) {
            file_rec& r = cat.file[cat.nf];
            r = file_rec{};
            std::memcpy(r.name, o.name, std::min(std::strlen(o.name), sizeof r.name));
            std::memcpy(r.ext, "TXTX", 4);
            r.size = 0xFFFFFFFFu;
            r.volume = o.volume;
            r.parent = o.parent;
            int ok = 1;
            if (o.texts) rec_set_comment(r, cat_strdup("a comment", &ok));
            if (o.texts) rec_set_category(r, cat_strdup("a category", &ok));
            ASSERT_EQ(add_file(), 0);
        }
        file = roundtrip::save();
    }
    for (int merge : {0, 1}) {
        std::string shown[2];
        for (size_t step : {size_t(0), size_t(1)}) {
            fresh f;
            if (merge) ASSERT_EQ(roundtrip::load(file), LOAD_OK);
            shown[step] = roundtrip::load_and_show(file, merge, step);
        }
        EXPECT_NE(shown[0].find("result 0\n"), std::string::npos) << shown[0];
        EXPECT_EQ(shown[0], shown[1]) << "merge " << merge;
    }
}
