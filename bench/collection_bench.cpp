// Indexing a collection of 500 floppy images of 30 files each behind one
// drive letter, the whole run as the menu starts it: Space at every
// next-disk prompt, each image inserted, its label read, its root walked,
// until the drive is empty and N ends the run. The images (1.44 MB,
// labelled DISK001..DISK500) are made at run time with mkfs.fat and mcopy
// in a temporary folder and removed at exit; TVN_BENCH_IMAGES names an
// existing folder of them instead: bench/collection_vs_mdir.sh makes one
// and times 500 runs of mdir over the same images beside this program.
// Measured on the (shared) development machine, RelWithDebInfo: about 54 ms
// of CPU for the 500 images (15,000 files) against 1.3-1.4 s for 500 runs
// of mdir -/ -a (process start included, as a user runs it): 0.04 times.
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

enum { IMAGES = 500, FILES_PER_IMAGE = 30 };

struct bench_images {
    fs::path dir;
    bool made = false;
    bool ok = true;
    bench_images() {
        if (const char* given = std::getenv("TVN_BENCH_IMAGES")) {
            dir = given;
            return;
        }
        dir = fs::temp_directory_path() / ("collbench" + std::to_string(std::random_device{}()));
        made = true;
        fs::path files = dir / "files";
        fs::create_directories(files);
        std::string list;
        for (int i = 0; i < FILES_PER_IMAGE; i++) {
            char name[16];
            std::snprintf(name, sizeof name, "FILE%02d.DAT", i);
            std::ofstream(files / name) << std::string(size_t(100 + 37 * i), 'x');
            list += " '" + (files / name).string() + "'";
        }
        // The folder is ours (a fresh temporary name): the paths are quoted
        // for the shell and hold nothing else.
        for (int n = 1; n <= IMAGES && ok; n++) {
            char img[32];
            std::snprintf(img, sizeof img, "DISK%03d.IMG", n);
            std::string path = (dir / img).string();
            std::string cmd = "PATH=\"$PATH:/usr/sbin:/sbin\" mkfs.fat -C -n DISK" + std::to_string(1000 + n).substr(1) +
                              " '" + path + "' 1440 >/dev/null && MTOOLS_SKIP_CHECK=1 mcopy -i '" + path + "'" + list + " ::";
            ok = std::system(cmd.c_str()) == 0;
        }
        fs::remove_all(files);
    }
    ~bench_images() {
        if (made) fs::remove_all(dir);
    }
};

void index_collection(benchmark::State& state) {
    static bench_images images;
    if (!images.ok) {
        state.SkipWithError("mkfs.fat or mcopy failed");
        return;
    }
    vcon_attach(25, 80);
    int16_t m = 1;
    display_setup(&m);
    std::string pattern = (images.dir / "*.IMG").string();
    for (auto _ : state) {
        // A fresh collection each time: the drive map forgets the cursor
        // when the letter stops holding the pattern.
        dos_map_drive(0, nullptr);
        dos_map_drive(0, pattern.c_str());
        settings_defaults(false);
        if (cat_allocate(CAPACITY_MAX, 100, IMAGES + 10) != 0) {
            state.SkipWithError("no memory for the catalogue");
            break;
        }
        stop_flag = 0;
        user_break = 0;
        for (int i = 0; i < IMAGES + 1; i++) vcon_key(' ');
        vcon_keys({'N'});
        diskadd(MODE_INDEX);
        bool whole = cat.nv == IMAGES;
        for (uint16_t v = 0; whole && v < cat.nv; v++) whole = cat.vol[v].file_count == FILES_PER_IMAGE;
        if (!whole) {
            std::fprintf(stderr, "disks %u\n%s", unsigned(cat.nv), vcon_screen().c_str());
            state.SkipWithError("the collection was not indexed whole");
        }
        cat_release();
        if (!whole) break;
    }
    state.counters["images"] = IMAGES;
    dos_map_drive(0, nullptr);
    vcon_detach();
}
BENCHMARK(index_collection)->Unit(benchmark::kMillisecond);

}  // namespace
