// Catalogue data model: limits, root entry, disk removal renumbering.
#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/vconsole.h"
#include "ui/keys.h"

namespace {

// Notices of the limit checks and guards wait for a key: the virtual
// console answers them (an empty queue reads as Esc).
struct fresh {
    fresh(uint32_t f = 100, uint32_t s = 20, uint32_t d = 10) {
        cat_reset();
        keys_reset();
        vcon_attach(25, 80);
        EXPECT_EQ(cat_allocate(f, s, d), 0);
    }
    ~fresh() {
        cat_reset();
        vcon_detach();
    }
};

void add_disk(const char* name) {
    vol_rec& v = cat.vol[cat.nv++];
    pad_label(v.label, name);
}

void add_sub(uint16_t vol, const char* path) {
    int ok = 1;
    cat.subdir_name[cat.ns] = cat_strdup(path, &ok);
    cat.subdir_volume[cat.ns] = vol;
    ASSERT_EQ(add_subdir(), 0);
}

void add_rec(const char* name, uint16_t volume, uint16_t parent, const char* comment = nullptr) {
    file_rec& f = cat.file[cat.nf];
    f = file_rec{};
    std::snprintf(f.name, sizeof f.name, "%s", name);
    f.volume = volume;
    f.parent = parent;
    int ok = 1;
    rec_set_comment(f, cat_strdup(comment, &ok));
    ASSERT_EQ(add_file(), 0);
}

}  // namespace

TEST(Catalogue, RootAndCapacities) {
    {
        fresh c(20000, 0, 5);
        EXPECT_EQ(cat.max_files, 16384);
        EXPECT_EQ(cat.max_subdirs, 1);  // never a zero-length table
        EXPECT_EQ(cat.ns, 1);
        EXPECT_STREQ(cat.subdir_name[0], "Root");
        free_catalogue();
        EXPECT_EQ(cat.ns, 0);
        init_root();
        EXPECT_EQ(cat.ns, 1);
    }
}

TEST(Catalogue, FileLimitDropsTheLastSlot) {
    fresh c(3, 3, 2);
    cat.index_stopped = 0;
    EXPECT_EQ(add_file(), 0);
    EXPECT_EQ(add_file(), 0);
    EXPECT_EQ(add_file(), 1);  // indexing can fill max_files - 1 records
    EXPECT_EQ(cat.nf, 2);
    EXPECT_EQ(cat.index_stopped, 1);
    EXPECT_LT(vcon_find("Reached limit"), 0);  // the caller tells (tell_limit)
    // A database loaded at exactly max_files: no slot, count unchanged.
    cat.nf = 3;
    EXPECT_EQ(file_room(), 0);
    EXPECT_EQ(add_file(), 1);
    EXPECT_EQ(cat.nf, 3);
    cat.nf = 0;
}

TEST(Catalogue, SubdirAndDiskLimits) {
    fresh c(10, 2, 1);
    EXPECT_EQ(subdir_room(), 0);
    EXPECT_EQ(add_subdir(), 1);
    EXPECT_EQ(cat.ns, 1);
    EXPECT_EQ(disk_limit(), 0);
    add_disk("A");
    EXPECT_EQ(disk_limit(), 1);
}

TEST(Catalogue, PadLabel) {
    char l[12];
    pad_label(l, "disk2");
    EXPECT_STREQ(l, "disk2      ");
    pad_label(l, "ABCDEFGHIJKLMN");
    EXPECT_STREQ(l, "ABCDEFGHIJK");
}

// Disk 0 with one subdir, disk 1 (twin name) with archive + members and a
// subdir, disk 2 with files in a subdir and a member.
TEST(Catalogue, RemoveDiskRenumbers) {
    fresh c;
    add_disk("TWIN");
    add_disk("TWIN");
    add_disk("LAST");
    add_sub(0, "\\A");     // 1
    add_sub(1, "\\B");     // 2
    add_sub(2, "\\C");     // 3
    add_sub(2, "\\C\\D");  // 4
    add_rec("A0", 0, 1, "x");
    add_rec("ARC", 1, 2);                // 1
    add_rec("M1", 1 | MEMBER_BIT, 1);    // 2
    add_rec("F2", 2, 4);                 // 3
    add_rec("ARC2", 2, 0);               // 4
    add_rec("M2", 2 | MEMBER_BIT, 4);    // 5
    cat.unsaved = 0;
    cat.sel_valid = 1;

    char twin[12];
    pad_label(twin, "TWIN");
    ASSERT_EQ(remove_disk(twin, 0), 0);  // the lower-numbered one only
    EXPECT_LT(vcon_find("Volume"), 0);   // silent: the caller tells
    EXPECT_EQ(cat.nv, 2);
    EXPECT_STREQ(cat.vol[0].label, twin);
    EXPECT_EQ(cat.nf, 5);
    EXPECT_STREQ(cat.file[0].name, "ARC");
    EXPECT_EQ(cat.file[0].volume, 0);
    EXPECT_EQ(cat.file[0].parent, 1);  // \B is now entry 1
    EXPECT_EQ(cat.file[1].volume, 0 | MEMBER_BIT);
    EXPECT_EQ(cat.file[1].parent, 0);  // its archive moved down by one
    EXPECT_EQ(cat.file[4].parent, 3);
    EXPECT_EQ(cat.file[2].parent, 3);  // \C\D was 4
    EXPECT_EQ(cat.ns, 4);
    EXPECT_STREQ(cat.subdir_name[3], "\\C\\D");
    EXPECT_EQ(cat.subdir_volume[3], 1);
    EXPECT_EQ(cat.unsaved, 1);
    EXPECT_EQ(cat.sel_valid, 0);

    char none[12];
    pad_label(none, "NONE");
    EXPECT_EQ(remove_disk(none, 0), 1);
    // Starting past the only match finds nothing.
    EXPECT_EQ(remove_disk(twin, 1), 1);
}

TEST(Catalogue, CheckedLookups) {
    fresh c;
    add_disk("ONE");
    file_rec f{};
    f.volume = 7;
    f.parent = 300;
    EXPECT_EQ(file_disk(f), 0);
    EXPECT_EQ(file_subdir(f), 0);
    f.volume = MEMBER_BIT;
    f.parent = 0;
    EXPECT_EQ(file_subdir(f), 0);
}
