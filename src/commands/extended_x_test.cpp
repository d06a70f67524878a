// The statistics, selection totals and duplicate purge of an extended
// catalogue whose counts pass 65535.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "catalogue/catalogue.h"
#include "commands/commands.h"
#include "commands/maint.h"
#include "config/settings.h"
#include "platform/vconsole.h"
#include "selection/select.h"
#include "ui/prompt.h"
#include "ui/screen.h"

namespace {

const uint32_t N = 70000;

struct BigCommands : ::testing::Test {
    void SetUp() override {
        settings_defaults(false);
        vcon_attach(25, 80);
        scr = screen_state{};
        prm = prompt_state{};
        int16_t m = METHOD_VGA;
        display_setup(&m);
        scr_clear(1);
        ASSERT_EQ(cat_allocate(100, 10, 10), 0);
        cfg.num[N_THOUSANDS] = 1;
    }
    void TearDown() override {
        cat_release();
        vcon_detach();
    }
    static void disk(const char* name) {
        ASSERT_EQ(disk_limit(), 0);
        vol_rec& v = cat.vol[cat.nv++];
        v = vol_rec{};
        pad_label(v.label, name);
    }
    static void file(rec_index disk, uint32_t size) {
        ASSERT_TRUE(file_room());
        file_rec& f = cat.file[cat.nf];
        f = file_rec{};
        std::strcpy(f.name, "F");
        f.volume = disk;
        f.size = size;
        ASSERT_EQ(add_file(), 0);
    }
};

TEST_F(BigCommands, StatisticsAndTotalsPast65535) {
    disk("BIG");
    for (uint32_t i = 0; i < N; ++i) file(0, 2048);
    std::strcpy(prog.database_name, "C:\\TALVOREN.DIR");
    show_statistics();
    std::string room = std::to_string(cat.max_files);
    EXPECT_GE(vcon_find(("       70,000  files          (room for " + room + ", grows as filled)").c_str()), 0)
        << vcon_screen();
    EXPECT_GE(vcon_find("            1  subdirectories (room for 10, grows as filled)"), 0);
    EXPECT_GE(vcon_find("            1  disks          (room for 10, grows as filled)"), 0);

    for (uint32_t i = 0; i < N; ++i) cat.sel_list[i] = sel_entry(i);
    cat.sel_list[N - 1] |= SEL_PAGE_BIT;  // a listing's paging flag is no part of the index
    sel.count = N;
    cat.sel_valid = 1;
    scr_clear(1);
    selection_totals();
    EXPECT_GE(vcon_find("70,000 files totaling 140,000 KBytes selected"), 0) << vcon_screen();
}

TEST_F(BigCommands, PurgeFindsDuplicatesPast65535) {
    for (uint32_t d = 0; d < N; ++d) disk(("D" + std::to_string(d)).c_str());
    disk("D5");
    disk("D69999");
    for (uint32_t d = 0; d < cat.nv; ++d) file(d, 1);
    cat.vol[N].file_count = 1;  // the later D5 has more files: it is the one kept
    purge_dups();
    EXPECT_GE(vcon_find("2 duplicates removed"), 0) << vcon_screen();
    ASSERT_EQ(cat.nv, N);
    EXPECT_STREQ(cat.vol[N - 1].label, "D5         ");
    EXPECT_EQ(disk_of(cat.file[cat.nf - 1]), N - 1);
    EXPECT_EQ(cat.nf, N);
}

// The size limits are the first room only: changing them with a catalogue
// in memory keeps it (no question) and gives it at least the new room.
TEST_F(BigCommands, NewInitialRoomKeepsTheCatalogue) {
    disk("KEPT");
    for (uint32_t i = 0; i < 500; ++i) file(0, 1);
    cfg.num[N_MAX_FILES] = 40000;
    cfg.num[N_MAX_DISKS] = 5;  // less than the room it has: nothing shrinks
    EXPECT_EQ(alloc_catalogue(ALLOC_LIMITS), 0);
    EXPECT_LT(vcon_find("Size limits cannot be changed"), 0);
    EXPECT_EQ(cat.nv, 1u);
    EXPECT_EQ(cat.nf, 500u);
    EXPECT_GE(cat.max_files, 40000u);
    EXPECT_EQ(cat.max_disks, 10u);
    EXPECT_EQ(cat.asked_files, 40000u);
    EXPECT_EQ(cfg.num[N_MAX_FILES], 40000);
    EXPECT_EQ(vcon_pending(), 0);
}

}  // namespace
