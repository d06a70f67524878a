// Selection, a three-key sort and the duplicate scan over a full catalogue
// of 16384 files (the largest the program allows).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "selection/analysis.h"
#include "selection/select.h"
#include "selection/sort.h"

namespace {

// 64 disks of 255 files each in 8 directories, one in eight an archive
// followed by three members; names repeat across disks so the duplicate scan
// has groups to find.
void build_catalogue() {
    static bool built = false;
    // The benchmark library may call a function several times while it settles the iteration
    // count, so the catalogue is built on the first call and shared afterwards.
    if (built) return;
    built = true;
    settings_defaults(false);
    cat_allocate(CAPACITY_MAX, 1024, 64);
    uint32_t seed = 12345;
    // A fixed seed and arithmetic that wraps at 32 bits give the same names, sizes and dates on
    // every run.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (uint16_t d = 0; d < 64; ++d) {
        char label[16];
        std::snprintf(label, sizeof label, "DISK%02u", unsigned(d));
        pad_label(cat.vol[d].label, label);
        cat.vol[d].total_bytes = 1457664;
        for (int s = 0; s < 8 && cat.ns < cat.max_subdirs - 1; ++s) {
            char path[16];
            std::snprintf(path, sizeof path, "\\DIR%d", s);
            int ok = 1;
            cat.subdir_name[cat.ns] = cat_strdup(path, &ok);
            cat.subdir_volume[cat.ns] = d;
            ++cat.ns;
        }
        cat.nv = uint16_t(d + 1);
        // Right only when all eight directories were added: with Root at 0, 64 disks need 513 of
        // the 1024 entries, so disk 0 starts at 1 and disk 1 at 9.
        uint16_t first_sub = uint16_t(cat.ns - 8);
        uint16_t archive = 0;
        for (int i = 0; i < 255 && cat.nf < CAPACITY_MAX - 1; ++i) {
            file_rec& f = cat.file[cat.nf];
            std::memset(&f, 0, sizeof f);
            // The i > 8 test leaves 5 to 7 as plain files; the first members are 13 to 15, under
            // the archive at 12.
            bool member = (i % 8) >= 5 && i > 8;
            std::snprintf(f.name, sizeof f.name, "F%05u", unsigned(next() % 3000));
            std::snprintf(f.ext, sizeof f.ext, "%s", (i % 8) == 4 ? "ZIP" : (i % 3 ? "TXT" : "EXE"));
            f.size = next() % 100000;
            // The year field counts from 1980, so 10 to 29 gives 1 January of 1990 to 2009.
            f.date = uint16_t(((10 + next() % 20) << 9) | (1 << 5) | 1);
            f.volume = uint16_t(d | (member ? MEMBER_BIT : 0));
            f.parent = member ? archive : uint16_t(first_sub + i % 8);
            // Taken before nf moves on, since a member's parent is the file index of its archive,
            // not a subdirectory.
            if ((i % 8) == 4) archive = cat.nf;
            ++cat.nf;
        }
    }
}

void BM_select(benchmark::State& state) {
    build_catalogue();
    sel.option[0] = 14;  // exclude archive members
    sel.option[1] = 12;
    sel.option_count = 2;
    sel.p.size_low = 0;
    sel.p.size_high = 90000;
    for (auto _ : state) benchmark::DoNotOptimize(run_selection());
}
BENCHMARK(BM_select)->Unit(benchmark::kMillisecond);

void BM_sort_three_keys(benchmark::State& state) {
    build_catalogue();
    char msg[128];
    set_sort_keys("3,1,-7", 0, msg);
    for (auto _ : state) {
        sel.count = cat.nf;
        // 7919 shares no factor with the 16320 files, so each index appears once, in the same
        // scrambled order every iteration; without the refill, later sorts would start from sorted
        // input.
        for (uint16_t i = 0; i < cat.nf; ++i) cat.sel_list[i] = uint16_t((i * 7919u) % cat.nf);
        sort_selection();
    }
}
BENCHMARK(BM_sort_three_keys)->Unit(benchmark::kMillisecond);

void BM_select_and_sort(benchmark::State& state) {
    build_catalogue();
    char msg[128];
    for (auto _ : state) {
        sel.option[0] = 0;
        sel.option_count = 1;
        // Selecting again inside the loop keeps the sort from starting on its own last result.
        run_selection();
        set_sort_keys("2,1,6", 0, msg);
        sort_selection();
    }
}
BENCHMARK(BM_select_and_sort)->Unit(benchmark::kMillisecond);

void BM_duplicates(benchmark::State& state) {
    build_catalogue();
    for (auto _ : state) {
        sel.count = cat.nf;
        // Lists every file again, so the scan does not depend on what the last compact_marked
        // left.
        for (uint16_t i = 0; i < cat.nf; ++i) cat.sel_list[i] = i;
        dup_scan(ANALYSE_DUPLICATES, false, false, false);
        benchmark::DoNotOptimize(compact_marked());
    }
}
BENCHMARK(BM_duplicates)->Unit(benchmark::kMillisecond);

void BM_unbacked(benchmark::State& state) {
    build_catalogue();
    for (auto _ : state) {
        sel.count = cat.nf;
        for (uint16_t i = 0; i < cat.nf; ++i) cat.sel_list[i] = i;
        unbacked_scan(3);
        benchmark::DoNotOptimize(compact_marked());
    }
}
BENCHMARK(BM_unbacked)->Unit(benchmark::kMillisecond);

}  // namespace
