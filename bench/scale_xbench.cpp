// The extended edition at 10,000, 100,000 and 1,000,000 files: select all
// and sort by three keys, the duplicate analysis, saving and loading the
// database file, and cp copying the same file in the same run (the
// baseline for load and save). Every figure is also given per record
// (sec_per_rec), so growth shows as a change in that column.
// load_memory loads the file once and reports the peak resident size the
// load added, per record, beside the bytes of the comment and category
// texts (peak_B_per_rec, text_B_per_rec, and above_text_B_per_rec the
// difference). The _texts variants give every record both texts.
// load_texts: the load with every record holding both texts.
// save_vs_dd times the whole save (temporary file, sync of file and
// folder, rename; _bak keeping the old file as the .BAK, as the program
// does by default) against dd bs=1M conv=fsync of the same file.
// The files live in a temporary folder removed at exit.
//
// On the (shared, busy) development machine, whose speed changes by up to
// two times from one minute to the next, and which gives a process's
// fresh memory slowly for a while (runs of a few iterations at 3M are two
// to three times slower than long ones): per record at 10k / 100k / 1M /
// 3M, one process each, --benchmark_min_time=5: select all and sort by
// 3,1,-7 78 / 74 / 70 / 88 ns; duplicate analysis 121 / 132 / 185 / 174
// ns, without stable sorts 75 / 146 / 188 / 142. Least of three short
// runs, side by side with the code before the radix order: sort 45 / 56
// / 65 ns against 134 / 155 / 155, duplicates 83 / 107 / 121 against 224
// / 258 / 205. encode: 12 / 15 / 15 ns a record, 19-24 with both texts.
// BM_vs_cp at 1M, five runs: load 1.02-1.21 x cp, save 0.98-1.20 x; every
// record with both texts (47.7 bytes of them) load 1.14-1.75 x, save
// 1.19-1.85 x, most runs 1.3-1.5. Peak resident size of a load 54-56
// bytes a record at 100k and 1M (78 at 10k, where the 256 KiB stream
// buffer counts), plus the texts.
// After the record layout of 36 bytes (texts through one index into a
// table of pairs) and the one-pass loader, at 1M, three runs: load
// 1.0 x cp CPU (0.73 x elapsed), every record with both texts 1.7 x CPU
// (0.94 x elapsed); load_memory 41.4 bytes a record peak, 40.0 above the
// texts (was 54-56), 66.9 with both texts on every record (the pairs, 16
// bytes each, and their table's growth). save_vs_dd: the save command's
// file steps 1.10-1.25 x dd conv=fsync elapsed, 1.21-1.31 with both texts.
// With each megabyte handed to the disk and synced in the background while
// the rest is encoded (dos_write_behind), medians of five repetitions, four
// runs side by side with the build before: 0.86-0.95 x dd (was 1.04-1.13),
// with both texts 0.91-0.95 (was 1.14-1.25), keeping a .BAK 0.92-1.03.
// Both sides pay some 15 ms for freeing the old copy's blocks (the disk is
// mounted with discard) and about 26 ms for its cache flush of 32 MB.
// Before: the record comparison took about 50 ns a comparison and more
// as the catalogue outgrew the caches; the loader read 2 KiB at a time and
// grew its arrays by doubling as records came; the writer put every field
// through the stream by itself and wrote 32 KiB at a time (save 2.5 x cp
// with both texts).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "catalogue/database.h"
#include "config/settings.h"
#include "platform/dos.h"
#include "selection/analysis.h"
#include "selection/select.h"
#include "selection/sort.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const char* const DB_NAME = "C:\\BIG.TVN";

struct bench_files {
    fs::path dir;
    uint32_t built = 0;       // records of the catalogue in memory, 0 none
    uint32_t saved = 0;       // records of the file on disk, 0 none
    bool built_texts = false; // the catalogue in memory gives every record both texts
    bool saved_texts = false; // and the file on disk
    uint64_t text_bytes = 0;  // comment and category bytes with terminators
    bench_files() {
        dir = fs::temp_directory_path() / ("tvnxbench" + std::to_string(getpid()));
        fs::create_directories(dir);
        dos_map_drive(2, dir.c_str());
    }
    ~bench_files() {
        dos_map_drive(2, nullptr);
        fs::remove_all(dir);
    }
};

bench_files& files() {
    static bench_files f;
    return f;
}

char* text(const char* fmt, uint32_t v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, fmt, unsigned(v));
    int ok = 1;
    files().text_bytes += std::strlen(buf) + 1;
    return cat_strdup(buf, &ok);
}

// n files on n / 10,000 disks (at least one), 20 to a directory; every
// 16th an archive with three members after it; names from a pool of n / 4
// so the duplicate scan has pairs; one in 32 with a comment, one in 64
// with a category; with all_texts every record has both.
void build(uint32_t n, bool all_texts = false) {
    bench_files& b = files();
    if (b.built == n && b.built_texts == all_texts) return;
    settings_defaults(false);
    cfg.flag[F_STABLE_SORT] = 1;
    b.text_bytes = 0;
    uint32_t disks = n / 10000 ? n / 10000 : 1, dirs = n / 20 + 1;
    if (cat_allocate(1024, 1024, 16) != 0 || cat_reserve(uint64_t(n) + 1, dirs + 1, disks + 1) != 0) {
        std::fprintf(stderr, "no memory for %u records\n", unsigned(n));
        std::exit(1);
    }
    std::mt19937 rng(n);
    for (uint32_t d = 0; d < disks; ++d) {
        char label[16];
        std::snprintf(label, sizeof label, "DISK%05u", unsigned(d));
        pad_label(cat.vol[d].label, label);
        cat.vol[d].total_bytes = 1u << 30;
        cat.vol[d].system_flag = 'N';
    }
    cat.nv = disks;
    for (uint32_t s = 1; s < dirs; ++s) {
        char path[32];
        std::snprintf(path, sizeof path, "\\DIR%05u\\SUB%u", unsigned(s / 8), unsigned(s % 8));
        int ok = 1;
        cat.subdir_name[s] = cat_strdup(path, &ok);
        cat.subdir_volume[s] = rec_index(uint64_t(s) * disks / dirs);
    }
    cat.ns = dirs;
    uint32_t archive = 0, pool = n / 4 ? n / 4 : 1;
    for (uint32_t k = 0; k < n; ++k) {
        file_rec& f = cat.file[k];
        f = file_rec{};
        uint32_t dir = k / 20 + 1 < dirs ? k / 20 + 1 : dirs - 1;
        rec_index disk = cat.subdir_volume[dir];
        bool member = k % 16 >= 1 && k % 16 <= 3 && k >= 16;
        std::snprintf(f.name, sizeof f.name, "F%06u", unsigned(rng() % pool % 1000000));
        std::strcpy(f.ext, k % 16 == 0 ? "ZIP" : (k % 3 ? "TXT" : "EXE"));
        f.size = rng() % 1000000;
        f.date = uint16_t(((10 + rng() % 30) << 9) | ((1 + rng() % 12) << 5) | (1 + rng() % 28));
        f.time = uint16_t(rng());
        f.volume = rec_index(disk | (member ? MEMBER_BIT : 0));
        f.parent = member ? archive : dir;
        if (k % 16 == 0) archive = k;
        if (all_texts || k % 32 == 5) rec_set_comment(f, text("a comment on file %u of the benchmark", k));
        if (all_texts || k % 64 == 7) rec_set_category(f, text("CAT%u", k % 50));
    }
    cat.nf = n;
    b.built = n;
    b.built_texts = all_texts;
}

void save_core() {
    int h = dos_create(DB_NAME);
    db_out* out = new db_out;
    db_out_init(out, db_flush_to_handle, &h);
    int rc = db_write_catalogue(out);
    delete out;
    if (dos_close(h) != 0 || rc != 0) std::fprintf(stderr, "save failed\n");
}

void ensure_saved(uint32_t n, bool all_texts = false) {
    if (files().saved == n && files().saved_texts == all_texts) return;
    build(n, all_texts);
    save_core();
    files().saved = n;
    files().saved_texts = all_texts;
}

int load_core() {
    int h = dos_open(DB_NAME, DOS_READ);
    db_in* in = new db_in;
    int64_t size = dos_filesize(h);
    db_in_source(in, db_fill_from_handle, &h, size > 0 ? uint64_t(size) : 0);
    load_report r;
    int rc = db_load(in, 0, &r);
    delete in;
    dos_close(h);
    return rc;
}

void per_record(benchmark::State& state, uint32_t n) {
    state.counters["sec_per_rec"] =
        benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The encoding alone: the same records into a flush that keeps nothing.
int discard(void*, const uint8_t*, size_t) { return 0; }

void encode(benchmark::State& state, bool all_texts) {
    uint32_t n = uint32_t(state.range(0));
    build(n, all_texts);
    db_out* out = new db_out;
    for (auto _ : state) {
        db_out_init(out, discard, nullptr);
        if (db_write_catalogue(out) != 0) state.SkipWithError("encode failed");
    }
    delete out;
    per_record(state, n);
}

void BM_encode(benchmark::State& state) { encode(state, false); }
void BM_encode_texts(benchmark::State& state) { encode(state, true); }

void BM_select_sort(benchmark::State& state) {
    uint32_t n = uint32_t(state.range(0));
    build(n);
    char msg[128];
    for (auto _ : state) {
        sel.option[0] = 0;  // every file
        sel.option_count = 1;
        run_selection();
        set_sort_keys("3,1,-7", 0, msg);
        sort_selection();
    }
    per_record(state, n);
}

// The same sort through the record comparison, for the ratio.
void BM_sort_by_records(benchmark::State& state) {
    uint32_t n = uint32_t(state.range(0));
    build(n);
    char msg[128];
    for (auto _ : state) {
        sel.option[0] = 0;
        sel.option_count = 1;
        run_selection();
        set_sort_keys("3,1,-7", 0, msg);
        qsort(cat.sel_list, sel.count, compare_files);
    }
    per_record(state, n);
}

void duplicates(benchmark::State& state, bool stable) {
    uint32_t n = uint32_t(state.range(0));
    build(n);
    cfg.flag[F_STABLE_SORT] = stable;
    for (auto _ : state) {
        sel.option[0] = 0;
        sel.option_count = 1;
        sel.exclude_id = 1;
        run_selection();
        dup_scan(ANALYSE_DUPLICATES, true, true, false);
        benchmark::DoNotOptimize(compact_marked());
    }
    sel.exclude_id = 0;
    cfg.flag[F_STABLE_SORT] = 1;
    per_record(state, n);
}

// Stable sorts make every key differ and take the radix order; without
// them the equal files keep the quicksort's order, which the sort runs.
void BM_duplicates(benchmark::State& state) { duplicates(state, true); }
void BM_duplicates_unstable(benchmark::State& state) { duplicates(state, false); }

void BM_save(benchmark::State& state) {
    uint32_t n = uint32_t(state.range(0));
    build(n);
    for (auto _ : state) save_core();
    files().saved = n;
    files().saved_texts = false;
    per_record(state, n);
}

// The whole save command's file steps: temporary file, sync, rename.
// The sync waits for the disk, which cp does not do.
void BM_save_file(benchmark::State& state) {
    uint32_t n = uint32_t(state.range(0));
    build(n);
    for (auto _ : state) {
        save_report r;
        if (save_file(DB_NAME, "C:\\BIG.BAK", 0, &r) != SAVE_OK) state.SkipWithError("save failed");
    }
    files().saved = n;
    files().saved_texts = false;
    per_record(state, n);
}

void load(benchmark::State& state, bool all_texts) {
    uint32_t n = uint32_t(state.range(0));
    ensure_saved(n, all_texts);
    for (auto _ : state) {
        // Into an empty catalogue at its starting size, as the program
        // loads its database.
        state.PauseTiming();
        cat_release();
        files().built = 0;
        cat_allocate(1024, 1024, 16);
        state.ResumeTiming();
        if (load_core() != LOAD_OK) state.SkipWithError("load failed");
    }
    per_record(state, n);
}

void BM_load(benchmark::State& state) { load(state, false); }
void BM_load_texts(benchmark::State& state) { load(state, true); }

// cp of the file just saved, as a child process like any shell would run it.
void BM_cp(benchmark::State& state) {
    uint32_t n = uint32_t(state.range(0));
    ensure_saved(n);
    std::string from = (files().dir / "BIG.TVN").string(), to = (files().dir / "COPY.TVN").string();
    for (auto _ : state) {
        char* argv[] = {const_cast<char*>("cp"), from.data(), to.data(), nullptr};
        pid_t pid;
        int status = 0;
        if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) < 0 ||
            status != 0)
            state.SkipWithError("cp failed");
    }
    per_record(state, n);
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// User and system CPU seconds of this process or of its ended children.
double cpu_seconds(int who) {
    rusage u{};
    getrusage(who, &u);
    auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

// Save, load and cp in turn within each iteration, so the three meet the
// same load on the machine: the counters are the ratios of their sums, in
// elapsed time and in CPU time.
void vs_cp(benchmark::State& state, bool all_texts) {
    uint32_t n = uint32_t(state.range(0));
    build(n, all_texts);
    std::string from = (files().dir / "BIG.TVN").string(), to = (files().dir / "COPY.TVN").string();
    double save = 0, load = 0, copy = 0, save_cpu = 0, load_cpu = 0, copy_cpu = 0;
    for (auto _ : state) {
        build(n, all_texts);
        auto t0 = std::chrono::steady_clock::now();
        double c0 = cpu_seconds(RUSAGE_SELF);
        save_core();
        save += seconds_since(t0);
        save_cpu += cpu_seconds(RUSAGE_SELF) - c0;
        cat_release();
        files().built = 0;
        cat_allocate(1024, 1024, 16);
        t0 = std::chrono::steady_clock::now();
        c0 = cpu_seconds(RUSAGE_SELF);
        if (load_core() != LOAD_OK) state.SkipWithError("load failed");
        load += seconds_since(t0);
        load_cpu += cpu_seconds(RUSAGE_SELF) - c0;
        files().built = n;
        files().saved = n;
        files().saved_texts = all_texts;
        char* argv[] = {const_cast<char*>("cp"), from.data(), to.data(), nullptr};
        pid_t pid;
        int status = 0;
        t0 = std::chrono::steady_clock::now();
        c0 = cpu_seconds(RUSAGE_CHILDREN);
        if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) < 0 ||
            status != 0)
            state.SkipWithError("cp failed");
        copy += seconds_since(t0);
        copy_cpu += cpu_seconds(RUSAGE_CHILDREN) - c0;
    }
    state.counters["save_ms"] = save * 1e3 / double(state.iterations());
    state.counters["load_ms"] = load * 1e3 / double(state.iterations());
    state.counters["cp_ms"] = copy * 1e3 / double(state.iterations());
    state.counters["save_x_cp"] = save / copy;
    state.counters["load_x_cp"] = load / copy;
    // The same in CPU time (user and system; cp's as a child's).
    state.counters["save_cpu_x_cp"] = save_cpu / copy_cpu;
    state.counters["load_cpu_x_cp"] = load_cpu / copy_cpu;
}

// The whole save command's file steps (temporary file, its sync and the
// folder's, rename) against dd writing the same file with conv=fsync, in
// turn within each iteration: save_x_dd is the ratio of their wall times.
// Both replace a file of the same size in the same folder, so both pay
// for freeing the old copy's blocks (the save when the name's old file or
// the old .BAK goes, dd when it truncates its copy).
void vs_dd(benchmark::State& state, bool all_texts, int make_bak = 0) {
    uint32_t n = uint32_t(state.range(0));
    build(n, all_texts);
    std::string from = (files().dir / "BIG.TVN").string(), to = "of=" + (files().dir / "COPY.TVN").string();
    std::string in = "if=" + from;
    double save = 0, copy = 0;
    auto run_save = [&] {
        auto t0 = std::chrono::steady_clock::now();
        save_report r;
        if (save_file(DB_NAME, "C:\\BIG.BAK", make_bak, &r) != SAVE_OK) state.SkipWithError("save failed");
        save += seconds_since(t0);
    };
    auto run_dd = [&] {
        char* argv[] = {const_cast<char*>("dd"), in.data(), to.data(), const_cast<char*>("bs=1M"),
                        const_cast<char*>("conv=fsync"), const_cast<char*>("status=none"), nullptr};
        pid_t pid;
        int status = 0;
        auto t0 = std::chrono::steady_clock::now();
        if (posix_spawnp(&pid, "dd", nullptr, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) < 0 ||
            status != 0)
            state.SkipWithError("dd failed");
        copy += seconds_since(t0);
    };
    // Each goes first in every other iteration, so neither always finds
    // the disk as the other left it (the first save makes dd's input).
    uint64_t i = 0;
    for (auto _ : state) {
        if (i++ % 2 == 0) {
            run_save();
            run_dd();
        } else {
            run_dd();
            run_save();
        }
    }
    files().saved = n;
    files().saved_texts = all_texts;
    state.counters["save_ms"] = save * 1e3 / double(state.iterations());
    state.counters["dd_ms"] = copy * 1e3 / double(state.iterations());
    state.counters["save_x_dd"] = save / copy;
}

void BM_save_vs_dd(benchmark::State& state) { vs_dd(state, false); }
// As the program saves by default: the old file kept as the .BAK, the
// .BAK before it erased.
void BM_save_vs_dd_bak(benchmark::State& state) { vs_dd(state, false, 1); }
// Every record with a comment and a category.
void BM_save_vs_dd_texts(benchmark::State& state) { vs_dd(state, true); }

void BM_vs_cp(benchmark::State& state) { vs_cp(state, false); }
// Every record with a comment and a category.
void BM_vs_cp_texts(benchmark::State& state) { vs_cp(state, true); }

long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    size_t len = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, len, field) == 0) return std::atol(line.c_str() + len + 1);
    return -1;
}

// Peak resident size added by one load into an empty catalogue;
// above_text_B_per_rec is the part beyond the texts' own bytes.
void load_memory(benchmark::State& state, bool all_texts) {
    uint32_t n = uint32_t(state.range(0));
    build(n, all_texts);  // counts the texts of the file saved
    ensure_saved(n, all_texts);
    for (auto _ : state) {
        state.PauseTiming();
        cat_release();
        files().built = 0;
        cat_allocate(1024, 1024, 16);  // what the program starts with
        malloc_trim(0);
        // Writing 5 to clear_refs resets the peak (VmHWM) to the current size.
        std::ofstream("/proc/self/clear_refs") << "5";
        long before = status_kb("VmRSS:");
        state.ResumeTiming();
        if (load_core() != LOAD_OK) state.SkipWithError("load failed");
        state.PauseTiming();
        long peak = status_kb("VmHWM:");
        state.counters["peak_B_per_rec"] = double(peak - before) * 1024.0 / n;
        state.counters["text_B_per_rec"] = double(files().text_bytes) / n;
        state.counters["above_text_B_per_rec"] = (double(peak - before) * 1024.0 - double(files().text_bytes)) / n;
        state.ResumeTiming();
    }
}

void BM_load_memory(benchmark::State& state) { load_memory(state, false); }
// Every record with a comment and a category.
void BM_load_memory_texts(benchmark::State& state) { load_memory(state, true); }

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}
// The sorts also at three million, where the lists are far past the
// caches: the cost per record from 1M on shows what the count alone does.
// A warm-up run first: the first sort of a size gets its working memory
// from the system (page faults), the later ones reuse it.
void sort_sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Arg(3000000)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.3);
}

BENCHMARK(BM_select_sort)->Apply(sort_sizes);
BENCHMARK(BM_sort_by_records)->Apply(sizes);
BENCHMARK(BM_duplicates)->Apply(sort_sizes);
BENCHMARK(BM_duplicates_unstable)->Apply(sort_sizes);
BENCHMARK(BM_save)->Apply(sizes)->UseRealTime();
BENCHMARK(BM_encode)->Apply(sizes);
BENCHMARK(BM_encode_texts)->Apply(sizes);
BENCHMARK(BM_save_file)->Apply(sizes)->UseRealTime();
BENCHMARK(BM_load)->Apply(sizes)->UseRealTime();
BENCHMARK(BM_load_texts)->Apply(sizes)->UseRealTime();
BENCHMARK(BM_cp)->Apply(sizes)->UseRealTime();
BENCHMARK(BM_vs_cp)->Apply(sizes)->UseRealTime();
BENCHMARK(BM_save_vs_dd)->Apply(sizes)->UseRealTime();
BENCHMARK(BM_save_vs_dd_texts)->Apply(sizes)->UseRealTime();
BENCHMARK(BM_save_vs_dd_bak)->Apply(sizes)->UseRealTime();
BENCHMARK(BM_vs_cp_texts)->Apply(sizes)->UseRealTime();
BENCHMARK(BM_load_memory)->Apply(sizes)->Iterations(1);
BENCHMARK(BM_load_memory_texts)->Apply(sizes)->Iterations(1);

}  // namespace
