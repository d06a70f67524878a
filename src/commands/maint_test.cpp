// Maintenance commands driven through the virtual console on small
// catalogues: rename, remove, clear, purge, statistics and selection totals.
#include "commands/commands.h"
#include "commands/maint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/database.h"
#include "config/settings.h"
#include "platform/dos.h"
#include "platform/vconsole.h"
#include "selection/select.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

namespace {

// Packs a date as DOS does: years since 1980 from bit 9, the month from bit 5, the day in the low
// bits. 3 May 1995 gives 15 << 9 | 5 << 5 | 3 = 7843. A later date is the larger number, which the
// purge order relies on.
uint16_t dos_date(int y, int m, int d) { return uint16_t(((y - 1980) << 9) | (m << 5) | d); }

struct disk {
    const char* name;
    uint16_t date;
    int files;  // plain files in the root, each of 100 bytes
};

// A fresh catalogue of the given disks; every disk also has one
// subdirectory holding one more file, so renumbering shows.
struct MaintTest : ::testing::Test {
    void SetUp() override {
        screen_reset();
        settings_defaults(false);
        vcon_attach(25, 80);  // stays attached: the binary's other tests use it too
        keys_reset();  // keys typed ahead by an earlier test would answer this one's prompts
        prompt_reset();
        int16_t m = METHOD_VGA;
        display_setup(&m);
        scr_clear(1);
        // Room for 200 files, 50 subdirectories and 20 disks; a test that needs more allocates
        // again.
        ASSERT_EQ(cat_allocate(200, 50, 20), 0);
        cat.unsaved = 0;
        cat.sel_valid = 0;
    }
    void TearDown() override {
        cat_release();
        // Drive A: may still be mapped by the label test, so the mapping is dropped for the next
        // one.
        dos_map_drive(0, nullptr);
    }

    // Appends to the catalogue as it stands, so a test that loops over cases calls cat_allocate
    // first to start empty.
    void build(const std::vector<disk>& disks) {
        for (const disk& d : disks) {
            uint16_t v = cat.nv++;
            vol_rec& r = cat.vol[v];
            r = vol_rec{};
            pad_label(r.label, d.name);
            r.date_indexed = d.date;
            r.file_count = uint16_t(d.files + 1);
            r.subdir_count = 1;
            for (int i = 0; i < d.files; ++i) add(v, 0, "F");
            int ok = 1;
            cat.subdir_name[cat.ns] = cat_strdup("\\SUB\\", &ok);
            cat.subdir_volume[cat.ns] = v;
            // Saved before add_subdir advances cat.ns, since the file below needs this
            // subdirectory's number as its parent.
            uint16_t s = cat.ns;
            ASSERT_EQ(add_subdir(), 0);
            add(v, s, d.name);  // the file in the subdirectory is named after its disk
        }
    }
    // Fills the record at cat.nf in place and lets add_file commit it. A parent of 0 is the root.
    void add(uint16_t v, uint16_t parent, const char* name, uint32_t size = 100) {
        file_rec& f = cat.file[cat.nf];
        f = file_rec{};
        // Cut to 8 characters, so TVN_DISK01 is stored as TVN_DISK.
        std::snprintf(f.name, sizeof f.name, "%.8s", name);
        f.volume = v;
        f.parent = parent;
        f.size = size;
        ASSERT_EQ(add_file(), 0);
    }
    // Labels in disk order, each ended by a bar so that the padding shows: DISK1 comes out with
    // six blanks before its bar.
    std::string labels() const {
        std::string s;
        for (uint32_t i = 0; i < cat.nv; ++i) s += std::string(cat.vol[i].label) + "|";
        return s;
    }
    // Every file's disk and subdirectory still agree with its name.
    void expect_consistent() const {
        for (uint32_t i = 0; i < cat.nf; ++i) {
            const file_rec& f = cat.file[i];
            ASSERT_LT(disk_of(f), cat.nv);
            // Files in the root have parent 0 and a name that tells nothing about their disk, so
            // just the subdirectory files are checked against a label.
            if (f.parent) {
                ASSERT_LT(f.parent, cat.ns);
                EXPECT_EQ(cat.subdir_volume[f.parent], disk_of(f));
                // Compares over the length of the file name, because that may be the disk's name
                // cut to 8 characters, while the label is padded.
                EXPECT_EQ(std::strncmp(cat.vol[disk_of(f)].label, f.name, std::strlen(f.name)), 0);
            }
        }
    }
};

}  // namespace

TEST_F(MaintTest, Rename) {
    struct row {
        const char* what;
        int upper;
        const char* keys;  // old name, Enter, new name, Enter
        const char* want;  // labels afterwards
        const char* shown;
        int unsaved;
    };
    const row rows[] = {
        {"upper", 1, "disk1\rdisk2\r", "DISK2      |OTHER      |", "Name changed to DISK2       in database.", 1},
        {"mixed case", 0, "DISK1\rdisk2\r", "disk2      |OTHER      |", "Name changed to disk2", 1},
        {"own name", 1, "DISK1\rDISK1\r", "DISK1      |OTHER      |", "That name already exists in the database", 0},
        {"another's", 1, "DISK1\rOTHER\r", "DISK1      |OTHER      |", "That name already exists in the database", 0},
        {"unknown", 1, "NOPE\r", "DISK1      |OTHER      |", "Not found in database", 0},
        {"mixed case is exact", 0, "disk1\r", "DISK1      |OTHER      |", "Not found in database", 0},
        {"empty new name", 1, "DISK1\r\r", "DISK1      |OTHER      |", "Enter new disk name:", 0},
    };
    for (const row& t : rows) {
        SCOPED_TRACE(t.what);
        cat_allocate(200, 50, 20);
        build({{"DISK1", 0, 1}, {"OTHER", 0, 1}});
        cat.unsaved = 0;
        scr_clear(1);
        vcon_type(t.keys);
        rename_disk(t.upper);
        EXPECT_EQ(labels(), t.want);
        EXPECT_GE(vcon_find(t.shown), 0) << vcon_screen();
        EXPECT_EQ(cat.unsaved, t.unsaved);
        // No key may be left: a refusal has to come after the last answer of its row, not before
        // it.
        EXPECT_EQ(vcon_pending(), 0);
    }
}

TEST_F(MaintTest, RemoveByTypedNames) {
    build({{"ALPHA", 0, 2}, {"beta", 0, 1}, {"GAMMA", 0, 3}});
    // Set so that the check below can see a removal invalidate the selection.
    cat.sel_valid = 1;
    // E upper-cases "alpha"; ^E keeps "beta"; "zeta" is not there; Enter ends.
    vcon_key('e');
    vcon_type("alpha\r");
    // 5 is Ctrl-E, so beta keeps its lower case and matches the stored label.
    vcon_key(5);
    vcon_type("beta\r");
    vcon_key('e');
    vcon_type("zeta\r");
    vcon_key(K_ENTER);
    remove_disks();
    EXPECT_EQ(labels(), "GAMMA      |");
    // GAMMA alone remains, with three root files and one in its subdirectory. The root entry and
    // that subdirectory make the two counted next.
    EXPECT_EQ(cat.nf, 4);
    EXPECT_EQ(cat.ns, 2);
    expect_consistent();
    EXPECT_EQ(cat.unsaved, 1);
    EXPECT_EQ(cat.sel_valid, 0);
    EXPECT_GE(vcon_find("Volume ALPHA       deleted"), 0) << vcon_screen();
    EXPECT_GE(vcon_find("Volume ZETA       not found in database"), 0) << vcon_screen();
    EXPECT_GE(vcon_find("to enter by"), 0);
    EXPECT_EQ(vcon_pending(), 0);
}

TEST_F(MaintTest, RemoveEndsOnAnEmptyNameOrAnyOtherKey) {
    // After E an empty name returns straight away, so those cases need no further Enter; X or Esc
    // at the first prompt ends the command too.
    const std::vector<std::vector<uint16_t>> cases = {{'E', K_ENTER}, {'E', K_ESC}, {'X'}, {K_ESC}};
    for (const auto& keys : cases) {
        cat_allocate(200, 50, 20);
        build({{"ALPHA", 0, 1}});
        for (uint16_t k : keys) vcon_key(k);
        remove_disks();
        EXPECT_EQ(cat.nv, 1);
        EXPECT_EQ(vcon_pending(), 0);
    }
}

TEST_F(MaintTest, RemoveByTheLabelOfTheDisk) {
    // A: is a FAT image labelled TVN_DISK01, then a host folder without a label.
    build({{"KEEP", 0, 1}, {"TVN_DISK01", 0, 2}});
    std::string img = std::string(TVN_SOURCE_DIR) + "/src/drives/testdata/floppy360.img";
    dos_map_drive(0, img.c_str());
    vcon_keys({' ', K_ENTER});
    remove_disks();
    EXPECT_EQ(labels(), "KEEP       |");
    EXPECT_GE(vcon_find("Volume TVN_DISK01  deleted"), 0) << vcon_screen();
    expect_consistent();

    // Clears the first half's messages so that the search below can match new output only.
    scr_clear(1);
    dos_map_drive(0, TVN_SOURCE_DIR);
    vcon_keys({' ', K_ENTER});
    remove_disks();
    EXPECT_EQ(cat.nv, 1);
    EXPECT_GE(vcon_find("No volume name found"), 0) << vcon_screen();
}

TEST_F(MaintTest, ClearAsksWithTheSafeDefault) {
    struct row { int unsaved; uint16_t answer; int cleared; bool warned; const char* shown; };
    // Enter takes the default, Y when saved and N when unsaved; the last two rows answer against
    // it.
    const row rows[] = {
        {0, K_ENTER, 1, false, "Clear database in memory? Y"},  // nothing to lose
        {1, K_ENTER, 0, true, "Clear database in memory? N"},   // unsaved
        {1, 'Y', 1, true, "Clear database in memory? Y"},
        {0, 'N', 0, false, "Clear database in memory? N"},
    };
    for (const row& t : rows) {
        cat_allocate(200, 50, 20);
        build({{"ALPHA", 0, 1}, {"BETA", 0, 1}});
        cat.unsaved = t.unsaved;
        scr_clear(1);
        vcon_key(t.answer);
        clear_catalogue();
        EXPECT_EQ(cat.nv, t.cleared ? 0 : 2);
        EXPECT_EQ(cat.nf, t.cleared ? 0 : 4);
        // Each disk brings two files and one subdirectory, so two disks make 4 files and, with the
        // root, 3 subdirectories. The root is there again after clearing.
        EXPECT_EQ(cat.ns, t.cleared ? 1 : 3);
        EXPECT_STREQ(cat.subdir_name[0], "Root");
        // Clearing leaves the unsaved flag as it was, whichever answer is given.
        EXPECT_EQ(cat.unsaved, t.unsaved);
        EXPECT_EQ(vcon_find("Warning: in-memory data has not been saved") >= 0, t.warned);
        EXPECT_GE(vcon_find(t.shown), 0) << vcon_screen();
    }
}

TEST_F(MaintTest, GuardsWithoutDisks) {
    // rename_disk takes an argument and cannot join this table, so it is run on its own
    // afterwards.
    void (*const commands[])() = {remove_disks, clear_catalogue, purge_dups};
    for (auto* c : commands) {
        scr_clear(1);
        vcon_key(K_ENTER);  // answers the notice
        c();
        EXPECT_GE(vcon_find("No disks in database"), 0);
        EXPECT_EQ(vcon_pending(), 0);
    }
    scr_clear(1);
    vcon_key(K_ENTER);
    rename_disk(1);
    EXPECT_GE(vcon_find("No disks in database"), 0);
}

TEST_F(MaintTest, PurgeKeepsTheNewestAndLargest) {
    // Two BACKUP disks share the latest date, 3 May, so the file count decides: 5 beats 2 and disk
    // 3 survives. With disks 0 and 1 gone it ends up as disk 1, behind OTHER.
    build({{"BACKUP", dos_date(1995, 5, 1), 1},
           {"BACKUP", dos_date(1995, 5, 3), 1},
           {"OTHER", dos_date(1995, 5, 2), 1},
           {"BACKUP", dos_date(1995, 5, 3), 4}});
    purge_dups();
    EXPECT_EQ(labels(), "OTHER      |BACKUP     |");
    EXPECT_EQ(cat.vol[1].file_count, 5);
    EXPECT_EQ(cat.nf, 7);
    expect_consistent();
    EXPECT_GE(vcon_find("2 duplicates removed"), 0) << vcon_screen();
    EXPECT_GE(vcon_find("Volume BACKUP      - duplicate deleted"), 0);
    EXPECT_EQ(cat.unsaved, 1);
}

// A removed duplicate's slot is taken by the next disk, which may carry
// another label: every later duplicate of the group must still go.
TEST_F(MaintTest, PurgeAcrossInterleavedDisks) {
    // Sorted, the disk numbers are 4 for A, then 2, 0, 3 for B, then 5, 1 for X. Removing 0 turns
    // the other B duplicate from 3 into 2; once that is gone too, the surviving X is 3 and its
    // duplicate 0. The survivors keep their catalogue order: B, A, X.
    build({{"B", dos_date(1995, 5, 2), 1},
           {"X", dos_date(1995, 5, 1), 1},
           {"B", dos_date(1995, 5, 3), 1},
           {"B", dos_date(1995, 5, 1), 1},
           {"A", dos_date(1995, 5, 1), 1},
           {"X", dos_date(1995, 5, 9), 1}});
    purge_dups();
    EXPECT_EQ(labels(), "B          |A          |X          |");
    EXPECT_EQ(cat.vol[0].date_indexed, dos_date(1995, 5, 3));
    EXPECT_EQ(cat.vol[2].date_indexed, dos_date(1995, 5, 9));
    expect_consistent();
    EXPECT_GE(vcon_find("3 duplicates removed"), 0) << vcon_screen();
}

// Disks whose records hold loaded texts (in the text arena) and typed ones.
TEST_F(MaintTest, PurgeAndRemoveDropLoadedTexts) {
    build({{"BACKUP", dos_date(1995, 5, 1), 2}, {"OTHER", dos_date(1995, 5, 2), 1}, {"BACKUP", dos_date(1995, 5, 3), 1}});
    for (uint32_t i = 0; i < cat.nf; ++i) {
        std::string t = std::to_string(cat.vol[disk_of(cat.file[i])].date_indexed);
        int ok = 1;
        // Each comment is the date of the file's own disk, so a text that ends up on the wrong
        // record shows in the last check. Odd files take theirs from the arena, even ones from
        // cat_strdup, and the surviving disk holds one of each.
        rec_set_comment(cat.file[i], i % 2 ? cat_arena_text(t.c_str(), t.size()) : cat_strdup(t.c_str(), &ok));
    }
    purge_dups();
    ASSERT_EQ(labels(), "OTHER      |BACKUP     |");
    vcon_key('e');
    vcon_type("other\r");
    vcon_key(K_ENTER);
    remove_disks();
    ASSERT_EQ(labels(), "BACKUP     |");
    ASSERT_EQ(cat.nf, 2);
    for (uint32_t i = 0; i < cat.nf; ++i) EXPECT_EQ(std::string(rec_comment(cat.file[i])), std::to_string(dos_date(1995, 5, 3)));
}

TEST_F(MaintTest, PurgeWithoutDuplicates) {
    build({{"ONE", 0, 1}, {"TWO", 0, 1}});
    purge_dups();
    EXPECT_EQ(cat.nv, 2);
    // A purge that removes nothing must not mark the catalogue as changed.
    EXPECT_EQ(cat.unsaved, 0);
    EXPECT_GE(vcon_find("0 duplicates removed"), 0) << vcon_screen();
}

TEST_F(MaintTest, SelectionTotals) {
    selection_totals();
    EXPECT_GE(vcon_find("No files selected"), 0);
    // The notice is shown without an alarm, so no bell may ring.
    EXPECT_EQ(vcon.bells, 0);

    // No plain root files, but the one in the subdirectory still takes number 0, so A to E become
    // files 1 to 5.
    build({{"ONE", 0, 0}});
    add(0, 0, "A", 1);           // 1 KiB
    add(0, 0, "B", 1024);        // 1 KiB
    add(0, 0, "C", 1025);        // 2 KiB
    add(0, 0, "D", 0xFFFFFFFF);  // a capped size: 4,194,304 KiB, not 0
    add(0, 0, "E", 0xFFFFFFFF);
    for (uint16_t i = 0; i < 5; ++i) cat.sel_list[i] = uint16_t(i + 1);
    cat.sel_list[0] |= 0x8000;  // a listing's paging flag
    sel.count = 5;
    cat.sel_valid = 1;
    struct row { uint16_t sep; const char* want; };
    // The sum is 1 + 1 + 2 + 2 * 4194304 = 8388612 KiB. Settings 0, 1 and 3 stand for no
    // separator, comma and space.
    const row rows[] = {
        {0, "5 files totaling 8388612 KBytes selected"},
        {1, "5 files totaling 8,388,612 KBytes selected"},
        {3, "5 files totaling 8 388 612 KBytes selected"},
    };
    for (const row& t : rows) {
        cfg.num[N_THOUSANDS] = t.sep;
        scr_clear(1);
        selection_totals();
        EXPECT_GE(vcon_find(t.want), 0) << vcon_screen();
    }
    // 16384 files of the capped size overflow 32 bits of KiB.
    char big[40];
    cfg.num[N_THOUSANDS] = 1;
    // The product is 2 to the power 36; the cast makes the multiplication itself 64 bits wide,
    // before format_wide sees the value.
    format_wide(big, sizeof big, uint64_t(16384) * 4194304, 0);
    EXPECT_STREQ(big, "68,719,476,736");
}

TEST_F(MaintTest, Statistics) {
    // The fixture's 200 files are too few for this test, and the three limits also appear in the
    // expected output.
    cat_allocate(16384, 2000, 1200);
    build({{"ONE", 0, 1}});
    // With the two files of ONE this makes 1236, enough to need a separator.
    for (int i = 0; i < 1234; ++i) add(0, 0, "X", 1);
    cfg.num[N_THOUSANDS] = 1;
    std::strcpy(prog.database_name, "C:\\TALVOREN.DIR");
    show_statistics();
    EXPECT_GE(vcon_find("     1,236  files          (16384 max)"), 0) << vcon_screen();
    EXPECT_GE(vcon_find("         2  subdirectories (2000 max)"), 0);
    EXPECT_GE(vcon_find("         1  disks          (1200 max)"), 0);
    EXPECT_GE(vcon_find("bytes of (contiguous) memory remaining."), 0);
    EXPECT_GE(vcon_find("Current database name: C:\\TALVOREN.DIR"), 0);
}
