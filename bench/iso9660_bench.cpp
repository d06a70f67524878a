// Listing a CD-ROM image of 20,000 files in 1,000 folders: the ISO 9660
// reader opens the image and lists every folder, against `isoinfo -l` on
// the same image (process start and output to /dev/null included, as a
// user would run it). The image is made by genisoimage at run time in a
// temporary folder and removed at exit.
// Measured on the development machine (RelWithDebInfo, a loaded host):
// the reader about 14 ms per open-and-list of all 21,002 entries,
// isoinfo -l about 26.5 ms per run: 0.53 times isoinfo's time. Again
// with the reader wired to drives: 13.8 ms against 33.0 ms, 0.42.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "drives/iso9660.h"

namespace {

enum { FOLDERS = 1000, FILES_PER_FOLDER = 20 };

struct big_iso {
    std::filesystem::path dir, image;
    bool ok = false;
    big_iso() {
        dir = std::filesystem::temp_directory_path() / ("isobench" + std::to_string(std::random_device{}()));
        std::filesystem::path tree = dir / "tree";
        for (int d = 0; d < FOLDERS; d++) {
            char name[32];
            std::snprintf(name, sizeof name, "DIR%04d", d);
            std::filesystem::path sub = tree / (d < 500 ? "A" : "B") / name;
            std::filesystem::create_directories(sub);
            for (int f = 0; f < FILES_PER_FOLDER; f++) {
                std::snprintf(name, sizeof name, "F%06d.TXT", d * FILES_PER_FOLDER + f);
                std::ofstream(sub / name) << name;
            }
        }
        image = dir / "big.iso";
        std::string cmd = "genisoimage -quiet -o '" + image.string() + "' '" + tree.string() + "'";
        ok = std::system(cmd.c_str()) == 0;
        std::filesystem::remove_all(tree);
    }
    ~big_iso() { std::filesystem::remove_all(dir); }
};

big_iso& image() {
    static big_iso b;
    return b;
}

size_t list_tree(iso_volume& v, const std::string& path) {
    std::vector<iso_entry> list;
    if (iso_list_dir(v, path.c_str(), list) != ISO_OK) return 0;
    size_t n = 0;
    for (const iso_entry& e : list) {
        if (e.name[0] == '.') continue;
        n++;
        if (e.attr & ISO_ATTR_DIR) n += list_tree(v, path + "\\" + e.name);
    }
    return n;
}

void iso_reader_lists_the_tree(benchmark::State& state) {
    big_iso& b = image();
    if (!b.ok) {
        state.SkipWithError("genisoimage failed");
        return;
    }
    size_t entries = 0;
    for (auto _ : state) {
        iso_volume v;
        if (iso_open_path(v, b.image.c_str()) != ISO_OK) {
            state.SkipWithError("image does not open");
            return;
        }
        entries = list_tree(v, "");
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = double(entries);
}
BENCHMARK(iso_reader_lists_the_tree)->Unit(benchmark::kMillisecond)->UseRealTime();

void isoinfo_lists_the_tree(benchmark::State& state) {
    big_iso& b = image();
    if (!b.ok || std::system("command -v isoinfo >/dev/null") != 0) {
        state.SkipWithError("genisoimage or isoinfo missing");
        return;
    }
    std::string cmd = "isoinfo -l -i '" + b.image.string() + "' >/dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("isoinfo failed");
}
BENCHMARK(isoinfo_lists_the_tree)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
