// Indexing runs over host folders mapped as drives, driven through the
// virtual console.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "indexing/indexing.h"
#include "platform/dos.h"
#include "platform/vconsole.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace fs = std::filesystem;

namespace {

struct host_tree {
    fs::path root;
    host_tree() {
        char tmpl[] = "/tmp/tvnidxXXXXXX";
        root = mkdtemp(tmpl);
    }
    ~host_tree() {
        std::error_code ec;
        fs::permissions(root / "LOCKED", fs::perms::owner_all, ec);
        fs::remove_all(root, ec);
    }
    void file(const std::string& rel, const std::string& body) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel, std::ios::binary) << body;
    }
    void dir(const std::string& rel) { fs::create_directories(root / rel); }
};

struct session {
    explicit session(const host_tree& t, uint32_t files = 200) {
        settings_defaults(false);
        EXPECT_EQ(cat_allocate(files, 50, 10), 0);
        prog.today = 0x5A21;
        vcon_attach(25, 80);
        int16_t m = 1;
        display_setup(&m);
        dos_map_drive(0, t.root.c_str());
        stop_flag = 0;
        user_break = 0;
        cat.unsaved = 0;
    }
    ~session() {
        dos_map_drive(0, nullptr);
        vcon_detach();
        cat_release();
    }
};

std::string rec_name(const file_rec& f) { return std::string(f.name) + "." + f.ext; }

long find_rec(const char* name, const char* ext) {
    for (uint32_t i = 0; i < cat.nf; i++)
        if (!std::strcmp(cat.file[i].name, name) && !std::strcmp(cat.file[i].ext, ext)) return long(i);
    return -1;
}

long find_subdir(const char* path) {
    for (uint32_t i = 0; i < cat.ns; i++)
        if (cat.subdir_name[i] && !std::strcmp(cat.subdir_name[i], path)) return long(i);
    return -1;
}

// A small disk: root files (one hidden, one empty), COMMAND.COM in a
// subdirectory, an empty directory and a description file.
void small_disk(host_tree& t) {
    t.file("README.TXT", "hello");
    t.file("EMPTY.DAT", "");
    t.file(".hidden", "secret");
    t.file("SUB/COMMAND.COM", "MZ");
    t.file("SUB/DEEP/NOTE.TXT", "x");
    t.dir("EMPTY");
    t.file("DESCRIPT.ION", "readme.txt   two blanks\r\nSUB Program sources\nMISSING.TXT nothing\n");
}

// Index one unlabeled disk under the typed name.
void index_as(const char* name, int mode = MODE_INDEX) {
    vcon_keys({' ', 'E'});
    vcon_type(name);
    vcon_keys({K_ENTER, 'x'});
    diskadd(mode);
}

}  // namespace

TEST(Diskadd, RecordsOrderCountsAndIdEntries) {
    host_tree t;
    small_disk(t);
    session s(t);
    cfg.flag[F_DESCRIPT_ION] = 1;
    index_as("DISK1");
    ASSERT_EQ(cat.nv, 1);
    const vol_rec& v = cat.vol[0];
    EXPECT_STREQ(v.label, "DISK1      ");
    EXPECT_EQ(v.system_flag, 'Y');  // COMMAND.COM in a subdirectory counts
    EXPECT_EQ(v.date_indexed, 0x5A21);
    EXPECT_EQ(v.subdir_count, 3);   // \SUB, \SUB\DEEP, \EMPTY
    // README.TXT, EMPTY.DAT, DESCRIPT.ION, COMMAND.COM, NOTE.TXT; not the hidden file.
    EXPECT_EQ(v.file_count, 5);
    EXPECT_EQ(cat.nf, 5u + 1 + 3);
    EXPECT_EQ(find_rec("", "HIDDEN"), -1);
    // The disk's .ID entry comes first, with parent 0.
    EXPECT_TRUE(is_id_entry(cat.file[0]));
    EXPECT_EQ(cat.file[0].parent, 0);
    // Every subdirectory's .ID entry stands right before its files.
    long sub = find_subdir("\\SUB");
    ASSERT_GT(sub, 0);
    long com = find_rec("COMMAND", "COM");
    ASSERT_GT(com, 0);
    EXPECT_EQ(cat.file[com].parent, sub);
    EXPECT_TRUE(is_id_entry(cat.file[com - 1]));
    EXPECT_EQ(cat.file[com - 1].parent, sub);
    EXPECT_GE(find_subdir("\\SUB\\DEEP"), 0);
    EXPECT_GE(find_subdir("\\EMPTY"), 0);
    // Descriptions: spacing kept; the subdirectory's goes on its .ID entry.
    long rd = find_rec("README", "TXT");
    ASSERT_GE(rd, 0);
    ASSERT_NE(cat.file[rd].comment, nullptr);
    EXPECT_STREQ(cat.file[rd].comment, "  two blanks");
    ASSERT_NE(cat.file[com - 1].comment, nullptr);
    EXPECT_STREQ(cat.file[com - 1].comment, "Program sources");
    EXPECT_EQ(cat.file[find_rec("EMPTY", "DAT")].size, 0u);
    EXPECT_NE(vcon_find("No files match A:\\EMPTY\\*.*"), -1);
    EXPECT_TRUE(cat.unsaved);
}

TEST(Diskadd, HiddenFilesWhenAskedAndStartDirectory) {
    host_tree t;
    small_disk(t);
    session s(t);
    cfg.flag[F_INDEX_HIDDEN] = 1;
    std::strcpy(cfg.start_dir, "A:sub\\ ");
    index_as("DISK2");
    ASSERT_EQ(cat.nv, 1);
    EXPECT_STREQ(cfg.start_dir, "A:\\SUB");
    long sub = find_subdir("\\SUB");
    ASSERT_GT(sub, 0);
    EXPECT_GE(find_subdir("\\SUB\\DEEP"), 0);
    EXPECT_EQ(cat.file[0].parent, 0);  // the disk's .ID entry
    EXPECT_EQ(cat.file[find_rec("COMMAND", "COM")].parent, sub);
    EXPECT_EQ(find_rec("README", "TXT"), -1);
}

TEST(Diskadd, MissingStartDirectoryWithdrawsTheIdEntry) {
    host_tree t;
    small_disk(t);
    session s(t);
    std::strcpy(cfg.start_dir, "A:\\NOPE");
    index_as("DISK3");
    EXPECT_EQ(cat.nv, 0);
    EXPECT_EQ(cat.nf, 0u);
    EXPECT_NE(vcon_find("Starting subdirectory not found"), -1);
}

TEST(Diskadd, ReindexCarriesCommentsAndAsksDateQuestion) {
    host_tree t;
    small_disk(t);
    session s(t);
    index_as("DISK1");
    ASSERT_EQ(cat.nv, 1);
    long note = find_rec("NOTE", "TXT");
    ASSERT_GE(note, 0);
    cat.file[note].comment = strdup("kept comment");
    cfg.flag[F_ASK_REPLACE] = 1;
    // Same name again: no label date, so the date-not-available question.
    vcon_keys({' ', 'E'});
    vcon_type("DISK1");
    vcon_keys({K_ENTER, 'Y', 'x'});
    diskadd(MODE_INDEX);
    EXPECT_NE(vcon_find("This volume is already in the database (date not available), replace it?"), -1) << vcon_screen();
    ASSERT_EQ(cat.nv, 1);
    note = find_rec("NOTE", "TXT");
    ASSERT_GE(note, 0);
    ASSERT_NE(cat.file[note].comment, nullptr);
    EXPECT_STREQ(cat.file[note].comment, "kept comment");
    // No ends the whole run and keeps the old disk.
    vcon_keys({' ', 'E'});
    vcon_type("DISK1");
    vcon_keys({K_ENTER, 'N'});
    diskadd(MODE_INDEX);
    EXPECT_EQ(cat.nv, 1);
}

TEST(Diskadd, ListModeRecordsNothing) {
    host_tree t;
    small_disk(t);
    session s(t);
    std::strcpy(cfg.start_dir, "A:\\SUB");
    diskadd(MODE_LIST);
    EXPECT_EQ(cat.nv, 0);
    EXPECT_EQ(cat.nf, 0u);
    EXPECT_EQ(cat.ns, 1);
    EXPECT_FALSE(cat.unsaved);
}

TEST(Diskadd, HostileTreeIsIndexedToTheEnd) {
    host_tree t;
    t.file("A very long file name.text", "1");
    t.file("gr\xC3\xBC\xC3\x9F" "e.txt", "2");
    t.dir("LOOP");
    fs::create_directory_symlink("..", t.root / "LOOP" / "BACK");
    ASSERT_EQ(mkfifo((t.root / "PIPE").c_str(), 0600), 0);
    t.file("LOCKED/INNER.TXT", "3");
    fs::permissions(t.root / "LOCKED", fs::perms::none);
    t.file("LAST.TXT", "4");
    session s(t);
    index_as("HOSTILE");
    ASSERT_EQ(cat.nv, 1);
    EXPECT_GE(find_rec("LAST", "TXT"), 0);
    EXPECT_GE(cat.vol[0].file_count, 3);
}

TEST(Diskadd, DummyModeNeedsIdEntries) {
    host_tree t;
    small_disk(t);
    session s(t);
    cfg.flag[F_MAKE_ID] = 0;
    diskadd(MODE_DUMMY);
    EXPECT_EQ(cat.nv, 0);
    cfg.flag[F_MAKE_ID] = 1;
    cfg.flag[F_DUMMY_TREE] = 1;
    index_as("DUMMY", MODE_DUMMY);
    ASSERT_EQ(cat.nv, 1);
    EXPECT_EQ(cat.vol[0].system_flag, '?');
    EXPECT_EQ(cat.vol[0].file_count, 1);
    EXPECT_EQ(cat.vol[0].subdir_count, 3);
    for (uint32_t i = 0; i < cat.nf; i++) EXPECT_TRUE(is_id_entry(cat.file[i])) << rec_name(cat.file[i]);
}

TEST(Diskadd, LabelDateTellsReindexFromAnotherDisk) {
    host_tree t;
    fs::copy_file(fs::path(TVN_SOURCE_DIR) / "src/platform/testdata/floppy360.img", t.root / "d.img");
    session s(t);
    dos_map_drive(0, (t.root / "d.img").c_str());
    vcon_keys({' ', 'x'});
    diskadd(MODE_INDEX);
    ASSERT_EQ(cat.nv, 1);
    EXPECT_STREQ(cat.vol[0].label, "TVN_DISK01 ");
    ASSERT_TRUE(is_id_entry(cat.file[0]));
    EXPECT_NE(cat.file[0].date, 0);  // the label entry's date is the identity stamp
    EXPECT_EQ(find_rec("HIDDEN", "SYS"), -1);  // a hidden entry of the image, not indexed by default
    cfg.flag[F_ASK_REPLACE] = 1;
    vcon_keys({' ', 'Y', 'x'});
    diskadd(MODE_INDEX);
    EXPECT_NE(vcon_find("This looks like a previously cataloged disk, re-index?"), -1) << vcon_screen();
    EXPECT_EQ(cat.nv, 1);
    // A different stamp under the same name gets the volume-date question.
    cat.file[0].date ^= 1;
    vcon_keys({' ', 'N'});
    diskadd(MODE_INDEX);
    EXPECT_NE(vcon_find("volume date, this appears to be a different disk, index anyway?"), -1) << vcon_screen();
    EXPECT_EQ(cat.nv, 1);
}
