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
#include "ui/prompt.h"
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
        settings_reset();
        settings_defaults(false);
        cat_reset();
        indexing_reset();
        keys_reset();
        prompt_reset();
        screen_reset();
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
    ASSERT_NE(rec_comment(cat.file[rd]), nullptr);
    EXPECT_STREQ(rec_comment(cat.file[rd]), "  two blanks");
    ASSERT_NE(rec_comment(cat.file[com - 1]), nullptr);
    EXPECT_STREQ(rec_comment(cat.file[com - 1]), "Program sources");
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
    rec_set_comment(cat.file[note], cat_arena_text("kept comment", 12));  // as a load leaves it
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
    ASSERT_NE(rec_comment(cat.file[note]), nullptr);
    EXPECT_STREQ(rec_comment(cat.file[note]), "kept comment");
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

TEST(Diskadd, DirectoriesPastTheStoredPathLengthAreLeftOut) {
    // \DIRNAM01\DIRNAM02...: 28 levels make 252 characters, 29 make 261.
    host_tree t;
    std::string rel;
    for (int i = 1; i <= 30; i++) {
        char part[16];
        std::snprintf(part, sizeof part, "DIRNAM%02d", i);
        rel += std::string(rel.empty() ? "" : "/") + part;
        t.file(rel + "/F.TXT", "x");
    }
    t.file("DIRNAM01/ZSIBLING/AFTER.TXT", "y");
    session s(t, 400);
    index_as("DEEP");
    ASSERT_EQ(cat.nv, 1);
    EXPECT_EQ(cat.vol[0].subdir_count, 28 + 1);
    for (uint32_t i = 0; i < cat.ns; i++) EXPECT_LE(std::strlen(cat.subdir_name[i]), 254u) << cat.subdir_name[i];
    EXPECT_EQ(cat.vol[0].file_count, 28 + 1);
    EXPECT_GE(find_subdir("\\DIRNAM01\\ZSIBLING"), 0);  // the walk went on after the deep branch
    EXPECT_GE(find_rec("AFTER", "TXT"), 0);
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
    fs::copy_file(fs::path(TVN_SOURCE_DIR) / "src/drives/testdata/floppy360.img", t.root / "d.img");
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

// Esc typed while the walk runs: the disk is completed with what was read
// and the run ends. The Esc waits in the queue behind 18 keys that fill the
// type-ahead buffer, so key_poll only reaches it once the "--More--" pause
// after 24 empty directories has taken one of them.
TEST(Diskadd, EscDuringTheWalkFinishesTheDisk) {
    host_tree t;
    t.file("A.TXT", "a");
    t.file("B.TXT", "b");
    char dir[16];
    for (int i = 1; i <= 24; i++) {
        std::snprintf(dir, sizeof dir, "D%02d", i);
        t.dir(dir);
    }
    t.file("D25/LOST.TXT", "never read");
    t.file("D26/LATER.TXT", "never reached");
    session s(t);
    vcon_keys({' ', 'E'});
    vcon_type("STOPPED");
    vcon_key(K_ENTER);
    for (int i = 0; i < 18; i++) vcon_key('q');
    vcon_key(K_ESC);
    diskadd(MODE_INDEX);
    kbd.count = 0;  // the keys the pause left over
    EXPECT_EQ(vcon_pending(), 0);
    ASSERT_EQ(cat.nv, 1);
    const vol_rec& v = cat.vol[0];
    EXPECT_STREQ(v.label, "STOPPED    ");
    EXPECT_EQ(v.file_count, 2);     // A.TXT and B.TXT
    // The Esc is seen at the first entry read after the pause: D24's or D25's.
    EXPECT_GE(find_subdir("\\D24"), 0);
    EXPECT_EQ(v.subdir_count, cat.ns - 1);
    EXPECT_TRUE(v.subdir_count == 24 || v.subdir_count == 25) << v.subdir_count;
    EXPECT_EQ(find_subdir("\\D26"), -1);
    EXPECT_EQ(v.system_flag, 'N');
    EXPECT_EQ(find_rec("LOST", "TXT"), -1);
    EXPECT_TRUE(cat.unsaved);
    EXPECT_TRUE(stop_flag);
    // The run ended: no prompt for a next disk after this one.
    EXPECT_EQ(vcon_find("Hit space bar to read next disk"), -1) << vcon_screen();
}

// Ctrl-C or Esc as the very key that answers the "--More--" pause: the
// walk stops there as it would at its poll, the disk keeps what was read
// and the run ends. (The pause once kept the key and left only the break
// flag, which emptied every later directory read while the walk went on.)
TEST(Diskadd, BreakKeyAtThePageMoreStopsTheWalk) {
    for (uint16_t key : {uint16_t(K_CTRL_C), uint16_t(K_ESC)}) {
        host_tree t;
        t.file("A.TXT", "a");
        char dir[16];
        for (int i = 1; i <= 30; i++) {
            std::snprintf(dir, sizeof dir, "D%02d", i);
            t.dir(dir);
        }
        t.file("D30/LATER.TXT", "never reached");
        session s(t);
        // Typed ahead, as a user who answers before the questions show:
        // the walk's poll finds nothing new, so the key reaches the pause.
        for (const char* k = " ESTOPPED\r"; *k; k++) key_push(*k);
        key_push(key);
        for (int i = 0; i < 8; i++) key_push('q');
        diskadd(MODE_INDEX);
        kbd.count = 0;  // the keys the stop left over
        ASSERT_EQ(cat.nv, 1) << key;
        const vol_rec& v = cat.vol[0];
        EXPECT_EQ(v.file_count, 1) << key;  // A.TXT
        EXPECT_LT(v.subdir_count, 30) << key;
        EXPECT_EQ(find_subdir("\\D30"), -1) << key;
        EXPECT_TRUE(stop_flag) << key;
        EXPECT_EQ(vcon_find("No files match A:\\D30"), -1) << vcon_screen();
        EXPECT_EQ(vcon_find("Hit space bar to read next disk"), -1) << vcon_screen();
    }
}

namespace {

// A copy of the 360K fixture whose \DOCS\LETTERS entry points at a cluster
// past the end of the disk.
std::string damaged_floppy(const fs::path& dir) {
    std::ifstream in(fs::path(TVN_SOURCE_DIR) / "src/drives/testdata/floppy360.img", std::ios::binary);
    std::string img((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u16 = [&](size_t at) { return unsigned(uint8_t(img[at])) | unsigned(uint8_t(img[at + 1])) << 8; };
    unsigned bps = u16(11), spc = uint8_t(img[13]), reserved = u16(14), fats = uint8_t(img[16]);
    unsigned root_entries = u16(17), spf = u16(22);
    size_t root = size_t(reserved + fats * spf) * bps;
    size_t data = root + size_t(root_entries) * 32;
    auto find_entry = [&](size_t at, size_t count, const char* name) -> size_t {
        for (size_t i = 0; i < count; i++)
            if (img.compare(at + 32 * i, 11, name) == 0) return at + 32 * i;
        return std::string::npos;
    };
    size_t docs = find_entry(root, root_entries, "DOCS       ");
    EXPECT_NE(docs, std::string::npos);
    size_t docs_dir = data + size_t(u16(docs + 26) - 2) * spc * bps;
    size_t letters = find_entry(docs_dir, spc * bps / 32, "LETTERS    ");
    EXPECT_NE(letters, std::string::npos);
    img[letters + 26] = char(0xA0);  // cluster 4000 of a 713-cluster disk
    img[letters + 27] = char(0x0F);
    fs::path out = dir / "damaged.img";
    std::ofstream(out, std::ios::binary) << img;
    return out.string();
}

}  // namespace

// A directory that cannot be read mid-walk: the disk stays as "Sick Disk  "
// with what was read, and the copy it would have replaced is kept.
TEST(Diskadd, CriticalErrorMidWalkLeavesASickDisk) {
    host_tree t;
    fs::copy_file(fs::path(TVN_SOURCE_DIR) / "src/drives/testdata/floppy360.img", t.root / "good.img");
    std::string bad = damaged_floppy(t.root);
    session s(t);
    dos_map_drive(0, (t.root / "good.img").c_str());
    vcon_keys({' ', 'x'});
    diskadd(MODE_INDEX);
    ASSERT_EQ(cat.nv, 1);
    uint32_t good_records = cat.nf;

    dos_map_drive(0, bad.c_str());
    scr_clear(1);
    vcon_keys({' ', 'x'});  // next disk; the key for the error report
    diskadd(MODE_INDEX);
    EXPECT_NE(vcon_find("Sector not found error reading disk."), -1) << vcon_screen();
    EXPECT_NE(vcon_find("volume \"Sick Disk\""), -1) << vcon_screen();
    EXPECT_EQ(vcon_find("No files match A:\\DOCS\\LETTERS\\*.*"), -1) << vcon_screen();
    ASSERT_EQ(cat.nv, 2);
    EXPECT_STREQ(cat.vol[0].label, "TVN_DISK01 ");
    const vol_rec& sick = cat.vol[1];
    EXPECT_STREQ(sick.label, "Sick Disk  ");
    // README, FRAG, PLAIN, EMPTY, LONGFI~1 were read before the damage.
    EXPECT_EQ(sick.file_count, 5);
    EXPECT_EQ(sick.subdir_count, 2);  // \DOCS and \DOCS\LETTERS
    uint32_t sick_files = 0;
    for (uint32_t i = good_records; i < cat.nf; i++) {
        EXPECT_EQ(disk_of(cat.file[i]), 1);
        if (!is_id_entry(cat.file[i])) sick_files++;
    }
    EXPECT_EQ(sick_files, 5u);
    long memo = find_rec("MEMO", "TXT");  // only on the good disk, which stays
    EXPECT_GE(memo, 0);
    EXPECT_LT(memo, long(good_records));
    EXPECT_TRUE(cat.unsaved);
}

// A file rewritten in place leaves its directory's time alone; indexing the
// disk again must still see the new size.
TEST(Diskadd, ReindexSeesAFileChangedInPlace) {
    host_tree t;
    t.file("SUB/GROWS.TXT", "short");
    session s(t);
    index_as("FIRST");
    long f = find_rec("GROWS", "TXT");
    ASSERT_GE(f, 0);
    EXPECT_EQ(cat.file[f].size, 5u);
    {
        std::fstream out(t.root / "SUB/GROWS.TXT", std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(0, std::ios::end);
        out << " and longer";
    }
    index_as("SECOND");
    ASSERT_EQ(cat.nv, 2);
    long g = -1;
    for (uint32_t i = 0; i < cat.nf; i++)
        if (disk_of(cat.file[i]) == 1 && !std::strcmp(cat.file[i].name, "GROWS")) g = long(i);
    ASSERT_GE(g, 0);
    EXPECT_EQ(cat.file[g].size, 16u);
}

// The file limit reached by an archive's members ends the disk as a limit
// reached by a file does: nothing more of the tree is read and the limit is
// reported once.
TEST(Diskadd, FileLimitInsideAnArchiveEndsTheDisk) {
    host_tree t;
    std::ifstream in(fs::path(TVN_SOURCE_DIR) / "src/readers/testdata/basic.zip", std::ios::binary);
    t.file("A.ZIP", std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    t.dir("SUB");
    session s(t, 4);  // room for the archive and two of its five members
    cfg.flag[F_MAKE_ID] = 0;
    vcon_keys({' ', 'E'});
    vcon_type("FULL");
    vcon_keys({K_ENTER, 'x', 'x'});
    diskadd(MODE_INDEX);
    int limits = 0;
    for (int r = 0; r < 25; r++) limits += vcon_row(r).find("Reached limit of 4 files") != std::string::npos;
    EXPECT_EQ(limits, 1) << vcon_screen();
    ASSERT_EQ(cat.nv, 1);
    EXPECT_EQ(cat.nf, 3u);
    EXPECT_EQ(cat.vol[0].file_count, 3);
    EXPECT_EQ(find_subdir("\\SUB"), -1);
    EXPECT_EQ(cat.vol[0].subdir_count, 0);
    EXPECT_EQ(vcon_find("No files match A:\\SUB"), -1);
    EXPECT_TRUE(stop_flag);
}

// Completed disks come from the two indexing drives in turn; a disk left at
// the naming menu (option D) is asked for again on the same drive.
TEST(Diskadd, DrivesAlternateAfterCompletedDisksOnly) {
    host_tree a, b;
    a.file("ONE.TXT", "1");
    b.file("TWO.TXT", "2");
    session s(a);
    dos_map_drive(1, b.root.c_str());
    cfg.drive[DRV_INDEX2] = 'B';
    vcon_keys({' ', 'D'});           // list drive A, then asked for A again
    vcon_keys({' ', 'E'});
    vcon_type("FIRST");
    vcon_keys({K_ENTER, ' ', 'E'});  // the next disk comes from B
    vcon_type("SECOND");
    vcon_keys({K_ENTER, 'x'});
    diskadd(MODE_INDEX);
    dos_map_drive(1, nullptr);
    EXPECT_EQ(vcon_pending(), 0);
    ASSERT_EQ(cat.nv, 2);
    EXPECT_STREQ(cat.vol[0].label, "FIRST      ");
    EXPECT_STREQ(cat.vol[1].label, "SECOND     ");
    EXPECT_EQ(disk_of(cat.file[find_rec("ONE", "TXT")]), 0);
    EXPECT_EQ(disk_of(cat.file[find_rec("TWO", "TXT")]), 1);
    // The third prompt is for drive A again.
    EXPECT_NE(vcon_find("read next disk from drive A, any other key if done: X"), -1) << vcon_screen();
}

// "IndeX ignoring labels": the name is always asked for, mixed case kept when
// chosen, and an empty name on an unlabeled disk ends the run.
TEST(Diskadd, ManualNamesAndMixedCase) {
    host_tree t;
    t.file("A.TXT", "a");
    session s(t);
    vcon_keys({'y', ' '});
    vcon_type("Mixed");
    vcon_keys({K_ENTER, ' ', K_ENTER});
    diskadd(MODE_MANUAL);
    EXPECT_EQ(vcon_pending(), 0);
    ASSERT_EQ(cat.nv, 1);
    EXPECT_STREQ(cat.vol[0].label, "Mixed      ");
    EXPECT_EQ(cat.file[0].date, 0);  // the disk's .ID entry: no label date
    EXPECT_NE(vcon_find("Disk is unlabeled, enter name to use in database: "), -1);
    EXPECT_NE(vcon_find("Name used but not written to disk"), -1);
}

namespace {

std::string fixture(const char* name) {
    std::ifstream in(fs::path(TVN_SOURCE_DIR) / "src/readers/testdata" / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct reader_case {
    const char* what;
    const char* fixture;
    const char* as;  // the name on the disk
    int row;         // reader_table row set to setting (-1 none)
    int setting;
    int sfx_row;     // sfx_reader_table row set to 1 (-1 none)
    bool members;
    bool comment;    // the archive's own record gets the archive comment
};

const reader_case reader_cases[] = {
    {"ZIP, members and comments", "basic.zip", "A.ZIP", X_ZIP, 1, -1, true, true},
    {"ZIP, archive comment only", "basic.zip", "A.ZIP", X_ZIP, 2, -1, false, true},
    {"ZIP row off", "basic.zip", "A.ZIP", X_ZIP, 0, -1, false, false},
    {"A?? takes any A extension", "basic.arj", "A.A07", X_ARJ, 1, -1, true, true},
    {"a ZIP named otherwise is not read", "basic.zip", "A.DAT", -1, 0, -1, false, false},
    {"EXE: self-extracting rows are off by default", "lha_sfx.exe", "S.EXE", -1, 0, -1, false, false},
    {"EXE: tried in order until one knows it", "lha_sfx.exe", "S.EXE", -1, 0, SFX_LZH, true, false},
    {"EXE: ARJ and ZIP rows do not know an LZH", "lha_sfx.exe", "S.EXE", -1, 0, SFX_ZIP, false, false},
    {"beyond the table: 7z", "basic.7z", "A.7Z", -1, 0, -1, true, false},
    {"beyond the table: tar with gzip", "basic.tgz", "A.TGZ", -1, 0, -1, true, false},
    {"beyond the table: a CD image", "basic.iso", "CD.ISO", -1, 0, -1, true, false},
};

}  // namespace

TEST(Diskadd, ReaderTableChoosesByExtensionAndSetting) {
    for (const reader_case& c : reader_cases) {
        SCOPED_TRACE(c.what);
        host_tree t;
        t.file(c.as, fixture(c.fixture));
        session s(t);
        cfg.flag[F_MAKE_ID] = 0;
        cfg.flag[F_EXTRACT_ARC_COMMENTS] = 1;
        cfg.flag[F_ASK_EXTRACT] = 0;
        if (c.row >= 0) cfg.ext_flag[c.row] = int16_t(c.setting);
        if (c.sfx_row >= 0) {
            cfg.sfx_flag[SFX_ARJ] = 1;  // tried first, declines an LZH
            cfg.sfx_flag[c.sfx_row] = 1;
        }
        index_as("READERS");
        ASSERT_EQ(cat.nv, 1);
        ASSERT_GE(cat.nf, 1u);
        EXPECT_EQ(cat.nf > 1, c.members) << cat.nf;
        for (uint32_t i = 1; i < cat.nf; i++) EXPECT_TRUE(is_member(cat.file[i]));
        EXPECT_EQ(rec_comment(cat.file[0]) != nullptr, c.comment);
    }
}

// A compressed single file with a long host name: the member is named
// after the archive's long name without its suffix, not after the alias.
TEST(Diskadd, SingleCompressedFileTakesTheLongName) {
    host_tree t;
    t.file("report.text.bz2", fixture("notes.bz2"));
    session s(t);
    cfg.flag[F_MAKE_ID] = 0;
    cfg.flag[F_ASK_EXTRACT] = 0;
    index_as("LONG");
    ASSERT_EQ(cat.nf, 2u);
    EXPECT_STREQ(cat.file[0].ext, "BZ2");
    EXPECT_EQ(rec_name(cat.file[1]), "REPORT.TEX");
    EXPECT_EQ(cat.file[1].size, 2000u);
    ASSERT_NE(rec_comment(cat.file[1]), nullptr);
    EXPECT_STREQ(rec_comment(cat.file[1]), "report.text");
}

// Under TVNCLASSIC=1 today's archives are single files, as they always were.
TEST(Diskadd, ClassicSwitchLeavesTodaysArchivesClosed) {
    host_tree t;
    t.file("A.7Z", fixture("basic.7z"));
    t.file("CD.ISO", fixture("basic.iso"));
    session s(t);
    cfg.flag[F_MAKE_ID] = 0;
    cfg.flag[F_ASK_EXTRACT] = 0;
    setenv("TVNCLASSIC", "1", 1);
    index_as("CLASSIC");
    unsetenv("TVNCLASSIC");
    EXPECT_EQ(cat.nf, 2u);
}

// The attribute filter on a FAT image with real DOS attributes: hidden and
// system files only when asked, files whose archive bit is clear left out
// when asked, read-only files always; the label names the disk.
TEST(Diskadd, AttributeFiltersOnAnImage) {
    struct attr_case {
        int hidden, ignore_backed_up;
        bool has_hidden, has_plain;
    };
    const attr_case cases[] = {
        {0, 0, false, true},
        {1, 0, true, true},
        {0, 1, false, false},
        {1, 1, true, false},
    };
    for (const attr_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hidden " << c.hidden << " backed up " << c.ignore_backed_up);
        host_tree t;
        session s(t);
        dos_map_drive(0, (fs::path(TVN_SOURCE_DIR) / "src/drives/testdata/floppy360.img").c_str());
        cfg.flag[F_INDEX_HIDDEN] = int16_t(c.hidden);
        cfg.flag[F_IGNORE_BACKED_UP] = int16_t(c.ignore_backed_up);
        vcon_keys({' ', 'x'});
        diskadd(MODE_INDEX);
        ASSERT_EQ(cat.nv, 1);
        EXPECT_STREQ(cat.vol[0].label, "TVN_DISK01 ");
        EXPECT_NE(cat.file[0].date, 0);  // the disk's .ID entry carries the label's date
        EXPECT_EQ(find_rec("HIDDEN", "SYS") >= 0, c.has_hidden);
        EXPECT_EQ(find_rec("PLAIN", "DAT") >= 0, c.has_plain);
        EXPECT_GE(find_rec("EMPTY", "DAT"), 0);  // read-only
        EXPECT_GE(find_rec("MEMO", "TXT"), 0);
    }
}

// Comments and categories of a replaced disk move to the new records that
// match by name, extension, directory and, for members, archive.
TEST(Diskadd, ReplacedDiskHandsOnCommentsAndCategories) {
    for (int ignore_ext = 0; ignore_ext <= 1; ignore_ext++) {
        SCOPED_TRACE(testing::Message() << "ignore archive extension " << ignore_ext);
        host_tree t;
        t.file("DOCS/README.TXT", "docs");
        t.file("OTHER/README.TXT", "other");
        t.file("README.TXT", "hello");
        t.file("OLD.ARC", "not an archive");
        t.file("X.A01", "part");
        t.file("A.ZIP", fixture("basic.zip"));
        t.file("DESCRIPT.ION", "");
        session s(t);
        cfg.flag[F_IGNORE_ARC_EXT] = int16_t(ignore_ext);
        cfg.flag[F_ASK_REPLACE] = 0;
        cfg.flag[F_DESCRIPT_ION] = 1;
        cfg.ext_flag[X_ARC] = cfg.ext_flag[X_LZH] = cfg.ext_flag[X_ARJ] = 0;
        index_as("DISK1");
        ASSERT_EQ(cat.nv, 1);
        auto note = [](long i, const char* c, const char* g) {
            ASSERT_GE(i, 0);
            rec_set_comment(cat.file[i], c ? strdup(c) : nullptr);
            rec_set_category(cat.file[i], g ? strdup(g) : nullptr);
        };
        long docs = -1;
        for (uint32_t i = 0; i < cat.nf; i++)
            if (!std::strcmp(cat.file[i].name, "README") && !is_member(cat.file[i]) &&
                !std::strcmp(cat.subdir_name[cat.file[i].parent], "\\DOCS"))
                docs = long(i);
        note(docs, "docs readme", "DOC");
        note(find_rec("OLD", "ARC"), "old archive", nullptr);
        note(find_rec("X", "A01"), "a part", nullptr);
        long member = -1;
        for (uint32_t i = 0; i < cat.nf; i++)
            if (is_member(cat.file[i]) && !std::strcmp(cat.file[i].name, "README")) member = long(i);
        note(member, "member readme", nullptr);
        long desc = find_rec("DESCRIPT", "ION");
        note(desc, "old text", "OLDCAT");

        fs::rename(t.root / "OLD.ARC", t.root / "OLD.LZH");
        fs::rename(t.root / "X.A01", t.root / "X.A02");
        index_as("DISK1");
        ASSERT_EQ(cat.nv, 1);
        auto comment_of = [](long i) { return i >= 0 && rec_comment(cat.file[i]) ? std::string(rec_comment(cat.file[i])) : ""; };
        for (uint32_t i = 0; i < cat.nf; i++) {
            const file_rec& f = cat.file[i];
            if (std::strcmp(f.name, "README") != 0) continue;
            if (is_member(f)) {
                EXPECT_EQ(comment_of(long(i)), "member readme");
                continue;
            }
            bool in_docs = !std::strcmp(cat.subdir_name[f.parent], "\\DOCS");
            EXPECT_EQ(comment_of(long(i)), in_docs ? "docs readme" : "") << cat.subdir_name[f.parent];
            EXPECT_EQ(rec_category(f) != nullptr, in_docs);
        }
        EXPECT_EQ(comment_of(find_rec("OLD", "LZH")), ignore_ext ? "old archive" : "");
        EXPECT_EQ(comment_of(find_rec("X", "A02")), "");  // A02 is no pattern of the reader table
        desc = find_rec("DESCRIPT", "ION");
        EXPECT_EQ(comment_of(desc), "old text");
        ASSERT_NE(rec_category(cat.file[desc]), nullptr);
        EXPECT_STREQ(rec_category(cat.file[desc]), "OLDCAT");
    }
}

namespace {
std::vector<uint16_t> auto_commented;
void record_auto_comment(uint16_t count) { auto_commented.assign(cat.sel_list, cat.sel_list + count); }
}  // namespace

// The auto-category goes to every new file and subdirectory entry; the
// auto-comment pass is offered the records added for the disk.
TEST(Diskadd, AutoCategoryAndAutoComment) {
    {
        host_tree t;
        t.file("A.TXT", "a");
        t.file("SUB/B.TXT", "b");
        session s(t);
        cfg.flag[F_AUTO_CATEGORY] = 1;
        std::strcpy(cfg.auto_category, "games");
        cfg.flag[F_AUTO_COMMENT] = 1;
        idx_hook.auto_comment = record_auto_comment;
        auto_commented.clear();
        index_as("CATS");
        idx_hook.auto_comment = nullptr;
        ASSERT_EQ(cat.nf, 4u);  // disk .ID, A.TXT, SUB's .ID, B.TXT
        EXPECT_EQ(rec_category(cat.file[0]), nullptr);  // the disk's own entry
        for (uint32_t i = 1; i < cat.nf; i++) {
            ASSERT_NE(rec_category(cat.file[i]), nullptr) << i;
            EXPECT_STREQ(rec_category(cat.file[i]), "games");
        }
        EXPECT_EQ(auto_commented, (std::vector<uint16_t>{0, 1, 2, 3}));
    }
    // A disk that adds nothing has nothing to comment.
    host_tree empty;
    session s2(empty);
    cfg.flag[F_MAKE_ID] = 0;
    cfg.flag[F_AUTO_COMMENT] = 1;
    idx_hook.auto_comment = record_auto_comment;
    auto_commented.clear();
    index_as("NOTHING");
    idx_hook.auto_comment = nullptr;
    EXPECT_TRUE(auto_commented.empty());
    EXPECT_NE(vcon_find("No files for auto-commenting"), -1) << vcon_screen();
}

// "^D list directory": an empty answer lists the whole tree of the first
// indexing drive page by page; a typed spec lists that one directory's
// matching files.
TEST(Diskadd, ListDirectoryCommand) {
    host_tree t;
    char n[16];
    for (int i = 0; i < 30; i++) {
        std::snprintf(n, sizeof n, "F%02d.TXT", i);
        t.file(n, "x");
    }
    t.file("SUB/X.DAT", "y");
    t.file("SUB/Y.TXT", "y");
    session s(t);
    vcon_keys({K_ENTER, ' ', 'x'});  // the answer, "--More--", the final wait
    list_directory();
    EXPECT_EQ(vcon_pending(), 0);
    EXPECT_EQ(kbd.count, 0);
    EXPECT_EQ(cat.nf, 0u);
    // The second page: the rest of the root, then the subdirectory.
    EXPECT_EQ(vcon_find("F22.TXT"), -1) << vcon_screen();
    EXPECT_NE(vcon_find("  F29.TXT"), -1);
    EXPECT_NE(vcon_find("A:\\SUB\\*.*"), -1);
    EXPECT_NE(vcon_find("  X.DAT"), -1);

    scr_clear(1);
    vcon_type("A:\\SUB\\*.TXT");
    vcon_keys({K_ENTER, 'x'});
    list_directory();
    EXPECT_EQ(vcon_pending(), 0);
    EXPECT_NE(vcon_find("  Y.TXT"), -1) << vcon_screen();
    EXPECT_EQ(vcon_find("X.DAT"), -1);
    EXPECT_EQ(vcon_find("F00.TXT"), -1);
}

// The replace question looks only at the named volume's own first record: a
// volume without records has no date to compare, even when the next disk's
// first record carries the same label date.
TEST(Diskadd, ReplaceQuestionIgnoresTheNextDisksRecords) {
    host_tree t;
    session s(t);
    const std::string img = (fs::path(TVN_SOURCE_DIR) / "src/drives/testdata/floppy360.img").string();
    cfg.flag[F_MAKE_ID] = 0;
    index_as("TVN_DISK01");  // an empty folder: a volume with no records
    ASSERT_EQ(cat.nv, 1);
    ASSERT_EQ(cat.nf, 0u);
    std::memcpy(cat.vol[0].label, "HIDDEN     ", LABEL_LEN);
    cfg.flag[F_MAKE_ID] = 1;
    dos_map_drive(0, img.c_str());
    vcon_keys({' ', 'x'});
    diskadd(MODE_INDEX);
    ASSERT_EQ(cat.nv, 2);
    ASSERT_TRUE(is_id_entry(cat.file[0]));
    ASSERT_NE(cat.file[0].date, 0);
    std::memcpy(cat.vol[0].label, "TVN_DISK01 ", LABEL_LEN);
    std::memcpy(cat.vol[1].label, "OTHER      ", LABEL_LEN);
    cfg.flag[F_ASK_REPLACE] = 1;
    scr_clear(1);
    vcon_keys({' ', 'N'});
    diskadd(MODE_INDEX);
    EXPECT_NE(vcon_find("This volume is already in the database (date not available), replace it?"), -1)
        << vcon_screen();
    EXPECT_EQ(cat.nv, 2);
}

// "Indexing sTarts from" is normalised when a run starts: trailing blanks
// go, a leading backslash is added, a trailing one dropped, all upper case.
TEST(Diskadd, StartDirectoryIsNormalised) {
    const std::pair<const char*, const char*> cases[] = {
        {"A:sub\\ ", "A:\\SUB"},
        {"A:   ", "A:"},
        {"A:\\", "A:"},
        {"a:\\sub\\deep\\", "A:\\SUB\\DEEP"},
        {"A:", "A:"},
    };
    for (const auto& [typed, stored] : cases) {
        SCOPED_TRACE(typed);
        host_tree t;
        small_disk(t);
        session s(t);
        std::strcpy(cfg.start_dir, typed);
        diskadd(MODE_LIST);
        EXPECT_EQ(vcon_pending(), 0);
        EXPECT_STREQ(cfg.start_dir, stored);
        EXPECT_EQ(vcon_find("Starting subdirectory not found"), -1);
    }
}

namespace {

std::string comment_at(long i) { return i >= 0 && rec_comment(cat.file[i]) ? rec_comment(cat.file[i]) : "-"; }

// The .ID entry right before the first file of a subdirectory.
long id_entry_of(const char* path) {
    long sub = find_subdir(path);
    for (uint32_t i = 0; i < cat.nf; i++)
        if (is_id_entry(cat.file[i]) && long(cat.file[i].parent) == sub) return long(i);
    return -1;
}

// A folder of today's names: each long name becomes its file's comment,
// a folder's goes on its .ID entry, a description or archive comment wins,
// and on re-indexing an old comment wins over a long name. TVNCLASSIC=1
// catalogues none of them.
TEST(Diskadd, LongNamesBecomeComments) {
    host_tree t;
    t.file("caf\xC3\xA9 cr\xC3\xA8me.txt", "cream");
    t.file("Annual Report 2024.pdf", "%PDF");
    t.file("My Notes.txt", "notes");
    t.file("README.md", "plain");
    t.file("Long Folder/inside file.txt", "in");
    t.file("Described Thing.txt", "d");
    t.file("Zipped Archive.zip", fixture("basic.zip"));
    t.file("names.zip", fixture("utf8names.zip"));
    t.file("back\\slash.txt", "a host name may hold one");
    t.file("DESCRIPT.ION", "DESCRI~1.TXT from the description file\r\n");
    for (int classic = 0; classic <= 1; classic++) {
        SCOPED_TRACE(classic ? "TVNCLASSIC=1" : "long names");
        session s(t);
        if (classic) setenv("TVNCLASSIC", "1", 1);
        cfg.flag[F_MAKE_ID] = 1;
        cfg.flag[F_DESCRIPT_ION] = 1;
        cfg.flag[F_EXTRACT_ARC_COMMENTS] = 1;
        index_as("DISK1");
        ASSERT_EQ(cat.nv, 1);
        auto expect = [classic](const char* name, const char* ext, const char* comment) {
            EXPECT_EQ(comment_at(find_rec(name, ext)), classic ? "-" : comment) << name << "." << ext;
        };
        expect("CAF_CR~1", "TXT", "caf\x82 cr\x8Ame.txt");
        expect("ANNUAL~1", "PDF", "Annual Report 2024.pdf");
        expect("MYNOTE~1", "TXT", "My Notes.txt");
        expect("README", "MD", "-");
        expect("INSIDE~1", "TXT", "inside file.txt");
        expect("NAMES", "ZIP", "-");
        expect("BACK_S~1", "TXT", "back\\slash.txt");
        EXPECT_EQ(comment_at(id_entry_of("\\LONGFO~1")), classic ? "-" : "Long Folder");
        EXPECT_EQ(comment_at(find_rec("DESCRI~1", "TXT")), "from the description file");
        EXPECT_EQ(comment_at(find_rec("ZIPPED~1", "ZIP")), "Archive comment  second line");
        // Members of the UTF-8 archive (its own tests say the rest).
        EXPECT_EQ(comment_at(find_rec(classic ? "CAF\xC3\xA9 CR" : "CAF\x82 CR\x8A", "TXT")),
                  classic ? "-" : "caf\x82 cr\x8Ame.txt");

        // Re-indexed: a comment the user gave wins over the long name; the
        // name the file had before does not (renamed, it keeps its alias).
        long mine = find_rec("MYNOTE~1", "TXT");
        ASSERT_GE(mine, 0);
        rec_set_comment(cat.file[mine], strdup("my own words"));
        fs::rename(t.root / "Annual Report 2024.pdf", t.root / "Annual Report 2025.pdf");
        cfg.flag[F_ASK_REPLACE] = 0;
        index_as("DISK1");
        ASSERT_EQ(cat.nv, 1);
        EXPECT_EQ(comment_at(find_rec("MYNOTE~1", "TXT")), "my own words");
        expect("ANNUAL~1", "PDF", "Annual Report 2025.pdf");
        expect("CAF_CR~1", "TXT", "caf\x82 cr\x8Ame.txt");
        fs::rename(t.root / "Annual Report 2025.pdf", t.root / "Annual Report 2024.pdf");
        unsetenv("TVNCLASSIC");
    }
}

}  // namespace
