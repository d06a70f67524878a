// Indexing disks past every 16-bit count in the extended edition: a host
// folder of 70,000 files and one of 70,000 subdirectories, indexed, saved
// and loaded back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "catalogue/roundtrip_fixture.h"
#include "config/settings.h"
#include "indexing/indexing.h"
#include "platform/dos.h"
#include "platform/vconsole.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace fs = std::filesystem;

namespace {

const uint32_t N = 70000;

struct host_tree {
    fs::path root;
    host_tree() {
        // Memory-backed when the host has it: 140,000 entries are made.
        std::string tmpl = fs::is_directory("/dev/shm") ? "/dev/shm/tvnbigXXXXXX" : "/tmp/tvnbigXXXXXX";
        root = mkdtemp(tmpl.data());
    }
    ~host_tree() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// Indexes drive A under the typed name, from the settings' small first room.
void index_disk(const host_tree& t, const char* name) {
    settings_defaults(false);
    ASSERT_EQ(cat_allocate(cfg.num[N_MAX_FILES], cfg.num[N_MAX_SUBDIRS], cfg.num[N_MAX_DISKS]), 0);
    prog.today = 0x5A21;
    vcon_attach(25, 80);
    int16_t m = 1;
    display_setup(&m);
    dos_map_drive(0, t.root.c_str());
    stop_flag = 0;
    user_break = 0;
    vcon_keys({' ', 'E'});
    vcon_type(name);
    vcon_keys({K_ENTER, 'x'});
    diskadd(MODE_INDEX);
    dos_map_drive(0, nullptr);
    vcon_detach();
}

// Saved and loaded back from the settings' first room: every record the same.
void expect_round_trip() {
    roundtrip::snapshot before = roundtrip::take();
    std::string saved = roundtrip::save();
    EXPECT_EQ(roundtrip::header_of(saved).magic, DB_MAGIC_EXTENDED);
    ASSERT_EQ(cat_allocate(cfg.num[N_MAX_FILES], cfg.num[N_MAX_SUBDIRS], cfg.num[N_MAX_DISKS]), 0);
    ASSERT_EQ(roundtrip::load(saved), LOAD_OK);
    roundtrip::expect_same(before, roundtrip::take());
}

TEST(BigDisk, SeventyThousandFiles) {
    host_tree t;
    // 70 folders of 1,000 files, sizes that tell the files apart.
    for (uint32_t d = 0; d < 70; ++d) {
        fs::path dir = t.root / ("D" + std::to_string(d));
        fs::create_directory(dir);
        for (uint32_t k = 0; k < N / 70; ++k) std::ofstream(dir / ("F" + std::to_string(k) + ".TXT")) << std::string(k % 7, 'x');
    }
    index_disk(t, "BIGFILES");
    ASSERT_EQ(cat.nv, 1u);
    EXPECT_EQ(cat.index_stopped, 0);
    EXPECT_EQ(cat.vol[0].file_count, N);
    EXPECT_EQ(cat.vol[0].subdir_count, 70);
    EXPECT_EQ(cat.ns, 71u);
    EXPECT_EQ(cat.nf, N + 1 + 70);  // the disk's and every folder's .ID entry
    EXPECT_GT(cat.max_files, uint32_t(cfg.num[N_MAX_FILES]));
    // The last folder's files come last, in their own subdirectory.
    const file_rec& last = cat.file[cat.nf - 1];
    EXPECT_EQ(last.parent, 70u);
    EXPECT_EQ(std::string(cat.subdir_name[last.parent]).rfind("\\D", 0), 0u);
    expect_round_trip();
    cat_release();
}

TEST(BigDisk, SeventyThousandSubdirectories) {
    host_tree t;
    // A file in each (an empty directory would stop at every screenful
    // for its "No files match" line).
    for (uint32_t d = 0; d < N; ++d) {
        fs::path dir = t.root / ("S" + std::to_string(d));
        fs::create_directory(dir);
        std::ofstream(dir / (d == N - 1 ? "LAST.TXT" : "A.TXT"));
    }
    index_disk(t, "BIGDIRS");
    ASSERT_EQ(cat.nv, 1u);
    EXPECT_EQ(cat.index_stopped, 0);
    EXPECT_EQ(cat.ns, N + 1);
    // The stored count stops at 65535; the listings count the table.
    EXPECT_EQ(cat.vol[0].subdir_count, 65535);
    EXPECT_EQ(vol_subdirs(cat.vol[0]), N);
    EXPECT_EQ(cat.vol[0].file_count, N);
    EXPECT_EQ(cat.nf, 2 * N + 1);  // with the .ID entries
    long last = -1;
    for (uint32_t k = 0; k < cat.nf; ++k)
        if (std::string(cat.file[k].name) == "LAST") last = long(k);
    ASSERT_GE(last, 0);
    EXPECT_STREQ(cat.subdir_name[cat.file[last].parent], "\\S69999");
    uint32_t past = 0;  // records whose subdirectory number needs more than 16 bits
    for (uint32_t k = 0; k < cat.nf; ++k) past += cat.file[k].parent > 65535;
    EXPECT_EQ(past, 2 * (N - 65535));
    expect_round_trip();
    cat_release();
}

}  // namespace
