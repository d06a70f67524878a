// Saving and loading a catalogue at full capacity: 16384 files, each with a
// comment and a category, on 300 disks, through the real file calls.
//
// To compare with a plain copy of the same file, run
//   build/bin/catalogue_bench
// which leaves the saved database at /tmp/tvnbench/TALVOREN.DIR, then
//   time cp /tmp/tvnbench/TALVOREN.DIR /tmp/tvnbench/COPY.DIR
// (1.5 MB: save 6.5 ms, load 6.7 ms, Copy 8.6 ms, cp 4 ms on the dev box.)
// The "Copy" benchmark below does the same copy through the same file calls
// (read whole, write whole), as the in-process baseline.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "catalogue/database.h"
#include "config/settings.h"
#include "platform/dos.h"

namespace {

const char* const NAME = "C:\\TALVOREN.DIR";

void setup_drive() {
    static bool done = false;
    if (done) return;
    done = true;
    std::filesystem::create_directories("/tmp/tvnbench");
    dos_map_drive(2, "/tmp/tvnbench");
    settings_defaults(false);
}

void fill_catalogue() {
    cat_allocate(CAPACITY_MAX, 2000, 300);
    for (int d = 0; d < 300; ++d) {
        char l[16];
        std::snprintf(l, sizeof l, "DISK%03d", d);
        pad_label(cat.vol[d].label, l);
        cat.vol[d].system_flag = 'N';
    }
    cat.nv = 300;
    for (int s = 1; s < 1500; ++s) {
        char p[32];
        std::snprintf(p, sizeof p, "\\DIR%04d\\SUB", s);
        int ok = 1;
        cat.subdir_name[s] = cat_strdup(p, &ok);
        cat.subdir_volume[s] = uint16_t(s / 5);
    }
    cat.ns = 1500;
    for (int k = 0; k < CAPACITY_MAX; ++k) {
        file_rec& f = cat.file[k];
        std::snprintf(f.name, sizeof f.name, "F%07d", k);
        std::strcpy(f.ext, "TXT");
        f.size = uint32_t(k * 37);
        f.volume = uint16_t(k * 300 / CAPACITY_MAX);
        f.parent = uint16_t(f.volume * 5);
        char c[80];
        std::snprintf(c, sizeof c, "comment number %d of a file in the benchmark catalogue", k);
        int ok = 1;
        rec_set_comment(f, cat_strdup(c, &ok));
        rec_set_category(f, cat_strdup("benchmark", &ok));
    }
    cat.nf = CAPACITY_MAX;
}

void BM_Save(benchmark::State& state) {
    setup_drive();
    fill_catalogue();
    for (auto _ : state) {
        save_report r;
        if (save_file(NAME, "C:\\TALVOREN.BAK", 1, &r) != SAVE_OK) state.SkipWithError("save failed");
    }
    dos_dirent e;
    dos_stat(NAME, &e);
    state.counters["bytes"] = double(e.size);
    cat_release();
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

long fill(void* ctx, uint8_t* buf, size_t cap) {
    int64_t got = dos_read(*static_cast<int*>(ctx), buf, cap);
    return got < 0 ? -1 : long(got);
}

void BM_Load(benchmark::State& state) {
    setup_drive();
    fill_catalogue();
    save_report sr;
    save_file(NAME, "C:\\TALVOREN.BAK", 0, &sr);
    for (auto _ : state) {
        int h = dos_open(NAME, DOS_READ);
        static db_in in;
        db_in_source(&in, fill, &h);
        load_report r;
        if (db_load(&in, 0, &r) != LOAD_OK || cat.nf != CAPACITY_MAX) state.SkipWithError("load failed");
        dos_close(h);
    }
    cat_release();
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_Copy(benchmark::State& state) {
    setup_drive();
    std::vector<uint8_t> buf(DB_STREAM_BUFFER);
    for (auto _ : state) {
        int in = dos_open(NAME, DOS_READ);
        int out = dos_create("C:\\COPY.DIR");
        for (int64_t n; (n = dos_read(in, buf.data(), buf.size())) > 0;) dos_write(out, buf.data(), size_t(n));
        dos_close(in);
        dos_close(out);
    }
}
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond);

}  // namespace
