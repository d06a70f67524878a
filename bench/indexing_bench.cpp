// Indexing a host folder of 16,000 files in 1,000 directories, the whole
// run as the menu starts it: next-disk prompt, typed name, walk, totals.
// The tree (40 directories of 24 subdirectories each, 16 files in every
// directory, one file in four with a long lower-case name that needs an
// alias) is made at run time in a temporary folder and removed at exit.
// TVN_BENCH_TREE names an existing tree instead: bench/index_vs_find.sh
// makes one and times find over the same folder beside this program.
// Measured on the (shared, busy) development machine: first version about
// 1,260 ms, every directory listed again for each ancestor, each lookup and
// each file search; then about 200 ms against 90-110 ms for find -printf:
// each directory is read once, names and aliases of the directories the
// walk is inside are kept while unchanged, and only the entries a search
// can return are read. Now about 105-115 ms against 85-100 ms for find:
// each directory is opened once, subdirectory identities come from the
// listing (no lookups for the loop check), the keyboard is polled every
// 64 entries or 20 ms, and local times are converted once per minute.
// indexing_xbench (250,000 files in 12,500 directories, extended edition):
// about 960 ms against 960-980 ms for find, 0.99 x in CPU time
// (bench/index_vs_find.sh build large). Long names then cost 1.34 x the
// instructions (callgrind, one run): the environment read for every file
// (the classic switch, TZ), each extension compared with 15 archive
// extensions, names compared for case through the locale; with those
// checks cheap again, the folders of 500 names searched through an index
// and the reader rows filtered by first letter, 1.01 x the instructions
// of before long names with their 62,500 comments, 0.85 x on a tree of
// 8.3 names only; the same system calls.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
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

#ifdef TVN_BENCH_LARGE_TREE
// indexing_xbench: 250,000 files in 12,500 directories, past the standard
// edition's limit, indexed by the extended edition.
enum { TOP_DIRS = 500, SUB_DIRS = 24, FILES_PER_DIR = 20 };
#else
enum { TOP_DIRS = 40, SUB_DIRS = 24, FILES_PER_DIR = 16 };
#endif
constexpr int DIRS = TOP_DIRS * (SUB_DIRS + 1);
constexpr int FILES = DIRS * FILES_PER_DIR;

void fill_dir(const fs::path& d, int seed) {
    fs::create_directories(d);
    for (int i = 0; i < FILES_PER_DIR; i++) {
        char name[48];
        if (i % 4 == 3) std::snprintf(name, sizeof name, "a rather long name %d-%d.text", seed, i);
        else std::snprintf(name, sizeof name, "F%05d%02d.DAT", seed % 100000, i);
        std::ofstream(d / name) << name;
    }
}

struct bench_tree {
    fs::path dir;
    bool made = false;
    bench_tree() {
        if (const char* given = std::getenv("TVN_BENCH_TREE")) {
            dir = given;
            return;
        }
        dir = fs::temp_directory_path() / ("idxbench" + std::to_string(std::random_device{}()));
        made = true;
        int seed = 0;
        for (int t = 0; t < TOP_DIRS; t++) {
            fs::path top = dir / ("TOP" + std::to_string(t));
            fill_dir(top, seed++);
            for (int s = 0; s < SUB_DIRS; s++) fill_dir(top / ("sub" + std::to_string(s)), seed++);
        }
    }
    ~bench_tree() {
        if (made) fs::remove_all(dir);
    }
};

void index_tree(benchmark::State& state) {
    static bench_tree tree;
    vcon_attach(25, 80);
    int16_t m = 1;
    display_setup(&m);
    dos_map_drive(0, tree.dir.c_str());
    for (auto _ : state) {
        settings_defaults(false);
        // 16,000 files and 1,001 .ID entries would pass the 16,384-record
        // limit: the entries are off, so every file of the tree fits (and
        // the large tree lists the same entries as find).
        cfg.flag[F_MAKE_ID] = 0;
        if (cat_allocate(SETTING_CAPACITY_MAX, DIRS + 10, 4) != 0) {
            state.SkipWithError("no memory for the catalogue");
            break;
        }
        stop_flag = 0;
        user_break = 0;
        vcon_keys({' ', 'E'});
        vcon_type("BENCH");
        vcon_keys({K_ENTER, 'x'});
        diskadd(MODE_INDEX);
        bool ok = cat.nv == 1 && cat.vol[0].file_count == FILES && cat.vol[0].subdir_count == DIRS;
        if (!ok) {
            std::fprintf(stderr, "disks %u, files %u, subdirectories %u\n%s", unsigned(cat.nv),
                         cat.nv ? unsigned(cat.vol[0].file_count) : 0u,
                         cat.nv ? unsigned(cat.vol[0].subdir_count) : 0u, vcon_screen().c_str());
            state.SkipWithError("the tree was not indexed whole");
        }
        cat_release();
        if (!ok) break;
    }
    state.counters["files"] = FILES;
    state.counters["dirs"] = DIRS;
    dos_map_drive(0, nullptr);
    vcon_detach();
}
BENCHMARK(index_tree)->Unit(benchmark::kMillisecond);

}  // namespace
