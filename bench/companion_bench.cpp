// The companions' record loops in the process: TVNSPLIT (the second disk
// marked), TVNMERGE (the two halves back into one) and TVNMARK on a
// 1,000,000-record extended file of bench/catalogue_vs_cp.py's shape (100
// disks, 50,001 folders, every 16th file an archive with three members),
// read from memory and written to a sink that keeps nothing. BM_copy_bytes
// moves the same bytes through the same 256 KiB buffers as the floor of
// any loop that passes them through user space.
//
//   build/bin/companion_bench
//
// The whole programs against cp are bench/catalogue_vs_cp.py.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "catalogue/dbfile.h"
#include "utilities/mark/mark.h"
#include "utilities/merge/merge.h"
#include "utilities/split/split.h"

namespace {

// DISKS has to stay at 2 or more, as split_into marks disk 1. The folders of one disk are written
// as a 16-bit count, here 500.
enum { RECORDS = 1000000, DISKS = 100 };

// Goes through put32le and a local buffer so the bytes come out little-endian on any host.
void put32(std::string& s, uint32_t v) {
    uint8_t b[4];
    put32le(b, v);
    s.append(reinterpret_cast<char*>(b), 4);
}
void put16(std::string& s, uint16_t v) {
    uint8_t b[2];
    put16le(b, v);
    s.append(reinterpret_cast<char*>(b), 2);
}

// The same bytes bench/catalogue_vs_cp.py writes for BIG.DIR.
std::string big_database() {
    // Rounded up so the folders fit on the disks: 50,001 folders less the root, over 100 disks, is
    // (50,000 + 99) / 100 = 500 a disk.
    uint32_t dirs = RECORDS / 20 + 1, per_disk = (dirs - 1 + DISKS - 1) / DISKS;
    std::vector<uint32_t> dir_disk(dirs, 0), files(DISKS, 0), subdirs(DISKS, 0), rec_disk(RECORDS, 0);
    for (uint32_t j = 1; j < dirs; ++j) {
        // Folders 1 to 500 go to disk 0, 501 to 1,000 to disk 1; the min keeps a remainder on the
        // last disk.
        dir_disk[j] = std::min((j - 1) / per_disk, uint32_t(DISKS - 1));
        ++subdirs[dir_disk[j]];
    }
    // The records are built first and appended last: the disk entries before them in the file hold
    // file counts known only once this loop has run.
    std::string recs;
    uint32_t archive = 0;
    for (uint32_t k = 0; k < RECORDS; ++k) {
        // Twenty records to a folder, starting at folder 1: records 0 to 19 go to folder 1, record
        // 999,999 to folder 50,000.
        uint32_t d = std::min(k / 20 + 1, dirs - 1), disk = dir_disk[d];
        // The three records after a ZIP are its members, except after record 0, which stays an
        // archive without any.
        bool member = k % 16 >= 1 && k % 16 <= 3 && k >= 16;
        // A member is counted on its archive's disk. With the present sizes the folder gives the
        // same one, since the disk changes every 10,000 records, a multiple of 16.
        if (member) disk = rec_disk[archive];
        char name[9] = {}, ext[4] = {};
        std::snprintf(name, sizeof name, "F%06u", k % 250000);
        std::strcpy(ext, k % 16 == 0 ? "ZIP" : k % 3 ? "TXT" : "EXE");
        // Name and extension are fixed fields, appended with their zero padding. Each record takes
        // 31 bytes whatever its text, so a short name must not shorten it.
        recs.append(name, 9);
        recs.append(ext, 4);
        put16(recs, uint16_t(0x5A21 + k % 300));
        put16(recs, uint16_t(k & 0xFFFF));
        put32(recs, k * 37 % 1000000);
        // The top bit tells how to read the next word: the archive's record number for a member,
        // the folder number otherwise. Record 17 stores disk 0 with the bit set, then 16.
        put32(recs, disk | (member ? 0x80000000u : 0));
        put32(recs, member ? archive : d);
        recs += "  ";
        if (k % 16 == 0) {
            // Remembered for the members that follow. rec_disk is filled for archives alone, the
            // only entries read back.
            archive = k;
            rec_disk[k] = disk;
        }
        ++files[disk];
    }
    std::string out = "TVNEXTND\n5.31\n";
    put32(out, DISKS);
    put32(out, dirs);
    put32(out, RECORDS);
    for (uint32_t v = 0; v < DISKS; ++v) {
        char label[16];
        std::snprintf(label, sizeof label, "DISK%05u      ", v);
        out.append(label, DB_LABEL_LEN);
        put32(out, 1u << 30);
        put32(out, 1u << 20);
        put32(out, files[v]);
        put16(out, uint16_t(subdirs[v]));
        put16(out, 0x5A21);
        out += 'N';
    }
    // Folder 0 is the root, on disk 0, so the loop after it starts at 1 and the count in the
    // header includes it.
    put32(out, 0);
    out += "Root\n";
    for (uint32_t j = 1; j < dirs; ++j) {
        char path[32];
        put32(out, dir_disk[j]);
        std::snprintf(path, sizeof path, "\\DIR%05u\\SUB%u\n", j / 8, j % 8);
        out += path;
    }
    return out + recs;
}

// Built on the first call and shared by the benchmarks, which call it before their timed loops so
// that the building is not measured.
const std::string& big() {
    static const std::string file = big_database();
    return file;
}

// Here ctx must point to a size_t, while keep needs a std::string; split_into passes ctx on
// unchecked, so the caller has to pair them.
int discard(void* ctx, const uint8_t* data, size_t len) {
    *static_cast<size_t*>(ctx) += len;
    return 0;
}
int keep(void* ctx, const uint8_t* data, size_t len) {
    static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(data), len);
    return 0;
}

// A reader standing just past the header. The disks come next in the stream, so read_volumes may
// run once at most, and only for a consumer that takes them as an array, as split_write does; the
// merge and mark calls get the stream with the disks still unread.
struct stream_in {
    std::unique_ptr<db_in> in{new db_in};
    db_header h{};
    std::vector<db_volume> vols;
    explicit stream_in(const std::string& file) {
        // The reader is given a pointer into the string, which must stay alive and unchanged while
        // it is in use.
        db_in_memory(in.get(), reinterpret_cast<const uint8_t*>(file.data()), file.size());
        db_get_header(in.get(), &h);
    }
    void read_volumes() {
        vols.resize(h.nv);
        for (auto& v : vols) db_get_volume(in.get(), h.width, &v);
    }
};

// TVNSPLIT's write with the second disk marked, as the whole-program bench does.
int split_into(const std::string& file, db_flush_fn flush, void* ctx[2]) {
    stream_in s(file);
    s.read_volumes();
    // One entry per disk: 0 for the first output, 1 for the second.
    std::vector<uint8_t> assign(s.h.nv, 0);
    assign[1] = 1;
    std::unique_ptr<db_out> o0(new db_out), o1(new db_out);
    db_out_init(o0.get(), flush, ctx[0]);
    db_out_init(o1.get(), flush, ctx[1]);
    db_out* outs[2] = {o0.get(), o1.get()};
    split_counts res[2];
    int r = split_write(s.in.get(), s.h.width, s.vols.data(), s.h.nv, s.h.ns, s.h.nf, assign.data(), outs, res);
    for (int o = 0; o < 2; ++o) {
        // Flushed before the counts are patched, because the header may still sit in the buffer
        // and not yet in the string.
        db_out_flush(outs[o]);
        // The program patches the counts in the file's header afterwards.
        if (flush != keep) continue;
        // Reached only with keep, so ctx[o] is a string. The n encoded bytes replace n bytes,
        // which leaves the rest of the file where it was.
        uint32_t counts[3] = {res[o].nv, res[o].ns, res[o].nf};
        uint8_t b[12];
        size_t n = db_encode_counts(b, s.h.width, counts, 3);
        static_cast<std::string*>(ctx[o])->replace(db_counts_field_pos(s.h.width, DB_VERSION, 0), n,
                                                   reinterpret_cast<char*>(b), n);
    }
    return r;
}

void BM_split_write(benchmark::State& state) {
    const std::string& file = big();
    for (auto _ : state) {
        // Zeroed for each pass, so the totals cover one split; the reader and both writers are
        // also set up anew inside the timed loop.
        size_t n[2] = {0, 0};
        void* ctx[2] = {&n[0], &n[1]};
        if (split_into(file, discard, ctx) != SPLIT_OK) state.SkipWithError("split failed");
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_split_write)->Unit(benchmark::kMillisecond);

void BM_merge_records(benchmark::State& state) {
    std::string half[2];
    void* ctx[2] = {&half[0], &half[1]};
    // The split runs once, untimed, and its patched counts are what the headers of both halves
    // give the merge below.
    split_into(big(), keep, ctx);
    for (auto _ : state) {
        // New readers each time, since a merge uses up its streams.
        stream_in a(half[0]), b(half[1]);
        merge_input ma{a.in.get(), a.h.width, a.h.nv, a.h.ns, a.h.nf, nullptr};
        merge_input mb{b.in.get(), b.h.width, b.h.nv, b.h.ns, b.h.nf, nullptr};
        // The whole-program bench gives "-" for both categories: an empty one.
        ma.category = mb.category = "";
        std::unique_ptr<db_out> out(new db_out);
        size_t n = 0;
        db_out_init(out.get(), discard, &n);
        // One width is chosen from both inputs and must serve the disks and the records alike. The
        // volumes go first, as in the file, and the records are skipped if they fail.
        int width = merge_width(ma, mb);
        if (merge_volumes(&ma, &mb, out.get(), width, nullptr) != MERGE_OK ||
            merge_records(&ma, &mb, out.get(), width) != MERGE_OK)
            state.SkipWithError("merge failed");
        db_out_flush(out.get());
        benchmark::DoNotOptimize(n);
    }
    // The rate counts the input read, both halves together, not the merged output.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(half[0].size() + half[1].size()));
}
BENCHMARK(BM_merge_records)->Unit(benchmark::kMillisecond);

void BM_mark_copy(benchmark::State& state) {
    const std::string& file = big();
    for (auto _ : state) {
        stream_in s(file);
        std::unique_ptr<db_out> out(new db_out);
        size_t n = 0;
        db_out_init(out.get(), discard, &n);
        uint32_t added = 0;
        if (mark_copy(s.in.get(), s.h.width, s.h.nv, s.h.ns, s.h.nf, out.get(), &added) != MARK_OK)
            state.SkipWithError("mark failed");
        db_out_flush(out.get());
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_mark_copy)->Unit(benchmark::kMillisecond);

void BM_copy_bytes(benchmark::State& state) {
    const std::string& file = big();
    // Allocated once and only initialised again for each pass, unlike in the loops above, so this
    // floor leaves out the allocation.
    std::unique_ptr<db_out> out(new db_out);
    for (auto _ : state) {
        size_t n = 0;
        db_out_init(out.get(), discard, &n);
        for (size_t at = 0; at < file.size(); at += DB_STREAM_BUFFER) {
            // The last piece is whatever remains, so the copy never reads past the end of the
            // file.
            size_t k = std::min(file.size() - at, size_t(DB_STREAM_BUFFER));
            db_write(out.get(), file.data() + at, k);
        }
        db_out_flush(out.get());
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_copy_bytes)->Unit(benchmark::kMillisecond);

}  // namespace
