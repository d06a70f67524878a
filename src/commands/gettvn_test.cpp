// The load command on real files: its messages and what it leaves in the
// catalogue, through the virtual console.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "catalogue/database.h"
#include "commands/commands.h"
#include "config/settings.h"
#include "platform/dos.h"
#include "platform/vconsole.h"
#include "selection/select.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace fs = std::filesystem;

namespace {

// Builds a database image by hand: two text lines, three little-endian 16-bit counts (1 disk, 1
// subdirectory, 2 files), then the disk, the root and the two files. The tests below cut it at
// chosen byte positions, so a changed length here moves the point where their reads fail.
std::string sample_file() {
    std::string s = "TALVOREN\n5.31\n";
    // The explicit length keeps the zero bytes; built from a bare literal, the string would end at
    // the first of them.
    s += std::string("\x01\x00\x01\x00\x02\x00", 6);
    s += "DISK1      " + std::string(15, '\0');
    s += std::string("\x00\x00", 2) + "Root\n";
    s += std::string("A\0\0\0\0\0\0\0\0TXT\0", 13) + std::string(12, '\0') + "Ca comment\n ";
    // The two trailing blanks belong to the data: a copy short of just the last one counts as
    // unfinished in MissingFileNamesWhereTheDataIs.
    s += std::string("B\0\0\0\0\0\0\0\0TXT\0", 13) + std::string(12, '\0') + "  ";
    return s;
}

// Gives a test its own scratch directory as drive C, a virtual console and an empty catalogue with
// room for 100 files, 10 subdirectories and 10 disks. The random suffix keeps parallel runs apart,
// and the destructor undoes the set-up even when an ASSERT leaves the test early.
struct load_env {
    fs::path dir;
    load_env() {
        const auto* t = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / (std::string("tvnload_") + t->name() + "_" + std::to_string(std::random_device{}()));
        fs::remove_all(dir);
        fs::create_directory(dir);
        dos_map_drive(2, dir.c_str());
        vcon_attach(25, 80);
        int16_t method = -1;
        display_setup(&method);
        settings_defaults(false);
        // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used
        // in a constructor.
        EXPECT_EQ(cat_allocate(100, 10, 10), 0);
        std::strcpy(prog.database_name, "C:\\TALVOREN.DIR");
    }
    ~load_env() {
        cat_release();
        vcon_detach();
        dos_map_drive(2, nullptr);
        fs::remove_all(dir);
    }
    void put(const std::string& bytes) {
        std::ofstream f(dir / "TALVOREN.DIR", std::ios::binary);
        f << bytes;
    }
    void load() {
        // Set again before each load: the tests queue no keys for a file-name prompt, and a
        // configuration load leaves the flag at 0.
        prog.db_name_given = 1;
        gettvn(0);
    }
};

}  // namespace

TEST(Gettvn, MessagesOfEachOutcome) {
    std::string good = sample_file();
    std::string ext = good;
    // The replacement is also 8 characters long, so only the signature differs and the rest keeps
    // its place.
    ext.replace(0, 8, "TVNEXTND");
    struct row { std::string bytes; const char* text; int nf; };
    // The numbers in the read errors are the indexes reached, from 0, with -1 for a kind not yet
    // begun. Cutting 3 bytes breaks the second file, hence 0, 0, 1. The first 30 bytes hold the
    // 20-byte header and 10 bytes of the disk record, hence 0, -1, -1.
    const row rows[] = {
        {good, "Database load completed", 2},
        {good.substr(0, good.size() - 3), "Error reading database, nv, ns, nf = 0, 0, 1.", 0},
        {good.substr(0, 30), "Error reading database, nv, ns, nf = 0, -1, -1.", 0},
        {ext, "This database requires TALVOREN/Extended", 0},
        {"GARBAGE\n", "C:\\TALVOREN.DIR is not a TALVOREN database!", 0},
    };
    for (const row& t : rows) {
        load_env e;
        e.put(t.bytes);
        e.load();
        EXPECT_GE(vcon_find(t.text), 0) << t.text << "\n" << vcon_screen();
        EXPECT_EQ(cat.nf, t.nf) << t.text;
        // Even after a failed load one subdirectory entry remains, so an empty catalogue has ns 1,
        // not 0.
        EXPECT_GE(cat.ns, 1) << t.text;
        EXPECT_EQ(cat.merge, 0);
    }
}

TEST(Gettvn, MissingFileKeepsTheCatalogue) {
    load_env e;
    e.put(sample_file());
    e.load();
    ASSERT_EQ(cat.nv, 1);
    std::strcpy(prog.database_name, "C:\\NONE.DIR");
    // The merge question comes up only because a disk is already loaded; the first load needed no
    // key.
    vcon_keys({'Y'});  // merge: yes
    e.load();
    EXPECT_GE(vcon_find("File C:\\NONE.DIR not found, any in-memory"), 0) << vcon_screen();
    EXPECT_EQ(cat.nv, 1);
    EXPECT_EQ(cat.nf, 2);
}

// A save cut off before its new file took the name leaves the data in the
// temporary file or the .BAK: the message says where.
TEST(Gettvn, MissingFileNamesWhereTheDataIs) {
    const std::string good = sample_file();
    struct row { const char* temp; const char* bak; bool temp_named, bak_named; };
    const row rows[] = {
        {nullptr, nullptr, false, false},
        {"whole", nullptr, true, false},
        {"cut", nullptr, false, false},     // an unfinished temporary file is no copy
        {nullptr, "any", false, true},
        {"whole", "any", true, true},
    };
    for (const row& t : rows) {
        load_env e;
        auto write = [&](const char* name, const std::string& bytes) {
            std::ofstream f(e.dir / name, std::ios::binary);
            f << bytes;
        };
        if (t.temp) write("TALVOREN.$$$", std::string(t.temp) == "whole" ? good : good.substr(0, good.size() - 1));
        // These bytes are no database, yet the backup is still named: its presence is enough,
        // while the temporary file must be complete.
        if (t.bak) write("TALVOREN.BAK", "older");
        e.load();
        std::string screen = vcon_screen();
        EXPECT_GE(vcon_find("File C:\\TALVOREN.DIR not found, any in-memory"), 0) << screen;
        EXPECT_GE(vcon_find("data preserved, default name updated"), 0) << screen;
        EXPECT_EQ(vcon_find("A complete new copy is in C:\\TALVOREN.$$$") >= 0, t.temp_named) << screen;
        EXPECT_EQ(vcon_find("The previous copy is in C:\\TALVOREN.BAK") >= 0, t.bak_named) << screen;
        EXPECT_EQ(cat.nv, 0);
    }
}

TEST(Gettvn, TooLargeNamesTheNeeds) {
    load_env e;
    // Replaces the fixture's room with space for one file, one less than the sample needs; the
    // other two limits still suffice.
    cat_allocate(1, 10, 10);
    e.put(sample_file());
    e.load();
    EXPECT_GE(vcon_find("Database too large, requires 2 files, 1 subdirectories, 1 disks"), 0)
        << vcon_screen();
    EXPECT_GE(vcon_find("Configuration info must be changed to read this database."), 0);
    EXPECT_EQ(cat.nv, 0);
    EXPECT_EQ(cat.ns, 1);
}

TEST(Gettvn, MergeAnsweredNoWithUnsavedDataAsks) {
    load_env e;
    e.put(sample_file());
    e.load();
    cat.unsaved = 1;
    vcon_keys({'N', 'N'});  // no merge; do not destroy the unsaved data
    e.load();
    EXPECT_GE(vcon_find("Database has not been saved, reading will destroy the in-memory data."), 0);
    EXPECT_EQ(cat.nv, 1);
    EXPECT_EQ(cat.unsaved, 1);
    // Merging adds the same disk a second time instead of replacing it, so nv goes from 1 to 2 and
    // the duplicate is reported.
    vcon_keys({'Y'});  // merge with itself
    e.load();
    EXPECT_EQ(cat.nv, 2);
    EXPECT_EQ(cat.unsaved, 1);
    EXPECT_GE(vcon_find("Duplicate Volume Listing"), 0) << vcon_screen();
}

TEST(Gettvn, ConfigurationPathLoadsTheDatabaseNamedAfterIt) {
    load_env e;
    e.put(sample_file());
    // The load is expected to look for the configuration's name with the extension DIR, so the
    // sample must exist as MY.DIR too.
    std::filesystem::copy_file(e.dir / "TALVOREN.DIR", e.dir / "MY.DIR");
    e.load();
    ASSERT_EQ(cat.nv, 1);
    // Without this mark the question about destroying data would not appear, and the second key
    // below would answer the wrong prompt.
    cat.unsaved = 1;
    std::strcpy(prog.config_name, "C:\\MY.CNF");  // no such file: settings stay
    // Limits as allocated, so the catalogue stays in memory.
    cfg.num[N_MAX_FILES] = 100;
    cfg.num[N_MAX_SUBDIRS] = cfg.num[N_MAX_DISKS] = 10;
    // No merge; destroy the unsaved data; the configuration name; its
    // "not found" notice. The nested load asks about merging once more,
    // without the unsaved warning, and is answered with a merge.
    vcon_keys({'N', 'Y', K_ENTER, K_ENTER, 'Y'});
    gettvn(1);
    EXPECT_STREQ(prog.database_name, "C:\\MY.DIR");
    EXPECT_EQ(prog.db_name_given, 0);
    // One disk from before plus one merged: agreeing to destroy the data did not by itself empty
    // the catalogue.
    EXPECT_EQ(cat.nv, 2) << vcon_screen();
    EXPECT_EQ(cat.unsaved, 1);
    EXPECT_EQ(cat.merge, 0);
    EXPECT_GE(vcon_find("Duplicate Volume Listing"), 0) << vcon_screen();
}

TEST(Gettvn, ConfigurationPathEscapeChangesNothing) {
    load_env e;
    e.put(sample_file());
    e.load();
    std::strcpy(prog.config_name, "C:\\MY.CNF");
    // Nothing is unsaved here, so Escape directly follows the merge answer and reaches the
    // configuration name prompt. Unlike a missing configuration file, which still leads to a load,
    // it ends the command with the database name unchanged.
    vcon_keys({'N', K_ESC});
    gettvn(1);
    EXPECT_STREQ(prog.database_name, "C:\\TALVOREN.DIR");
    EXPECT_EQ(cat.nv, 1);
}

TEST(Alloc, ReallocationKeepsTheFileSpecLists) {
    load_env e;
    // The default list is freed before a known two-entry one takes its place, so that both the
    // head and its link can be checked after the reallocation.
    cfg.exceptions = spec_list_free(cfg.exceptions);
    cfg.exceptions = spec_list_one("TALVOREN", "DIR");
    cfg.exceptions->next = spec_list_one("*", "BAK");
    sel.spec_list = spec_list_one("*", "TXT");
    sel.reject_list = nullptr;
    // Set by hand so that the 0 expected below shows the reallocation dropping the selection.
    cat.sel_valid = 1;
    cfg.num[N_MAX_FILES] = 50;
    cfg.num[N_MAX_SUBDIRS] = 20000;  // allocated as 16384
    ASSERT_EQ(alloc_catalogue(ALLOC_LIMITS), 0);
    EXPECT_EQ(cat.max_files, 50);
    EXPECT_EQ(cat.max_subdirs, 16384);
    // The capped value is written back, so the setting agrees with the room actually allocated.
    EXPECT_EQ(cfg.num[N_MAX_SUBDIRS], 16384);
    EXPECT_EQ(cat.sel_valid, 0);
    ASSERT_NE(cfg.exceptions, nullptr);
    EXPECT_STREQ(cfg.exceptions->name, "TALVOREN");
    ASSERT_NE(cfg.exceptions->next, nullptr);
    EXPECT_STREQ(cfg.exceptions->next->ext, "BAK");
    ASSERT_NE(sel.spec_list, nullptr);
    EXPECT_STREQ(sel.spec_list->ext, "TXT");
    EXPECT_EQ(sel.reject_list, nullptr);
    sel.spec_list = spec_list_free(sel.spec_list);
}

TEST(Alloc, LimitsWithDisksLoadedAnsweredNo) {
    load_env e;
    e.put(sample_file());
    e.load();
    cfg.num[N_MAX_FILES] = 500;
    // Declining keeps the loaded data and undoes the edited limit: 500 returns to 100, the room
    // the catalogue has. The call still returns 0, as after a successful reallocation.
    vcon_keys({'N'});
    ASSERT_EQ(alloc_catalogue(ALLOC_LIMITS), 0);
    EXPECT_GE(vcon_find("Size limits cannot be changed with a database in memory."), 0);
    EXPECT_EQ(cfg.num[N_MAX_FILES], 100);  // back to the capacity
    EXPECT_EQ(cat.max_files, 100);
    EXPECT_EQ(cat.nf, 2);
}
