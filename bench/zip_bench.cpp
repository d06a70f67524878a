// Listing a large ZIP: zipadd reads only the tail and the central
// directory, so its time follows the member count, not the archive size.
// The archive (10,000 stored members of 20,000 random bytes, about 200 MB)
// is written at run time in a temporary folder and removed at exit; compare
// with bench/zip_vs_unzip.sh, which times unzip -Z1 on the same shape.
// Measured side by side on the development machine: zipadd about 31 ms per
// listing, unzip -Z1 about 30 ms per run (process start included); both
// read only the central directory, about 270 KB here. Reading that
// directory in 64 KB blocks instead of two small reads per member: zipadd
// about 0.6 ms, unzip -Z1 still about 27-35 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "base/bytes.h"
#include "platform/dos.h"
#include "readers/readers.h"

namespace {

enum { MEMBERS = 10000, MEMBER_SIZE = 20000 };

struct big_zip {
    std::filesystem::path dir;
    big_zip() {
        dir = std::filesystem::temp_directory_path() / ("zipbench" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir);
        std::ofstream out(dir / "BIG.ZIP", std::ios::binary);
        std::mt19937 rng(7);
        std::vector<uint8_t> data(MEMBER_SIZE), cd;
        uint32_t offset = 0;
        for (int i = 0; i < MEMBERS; i++) {
            for (auto& b : data) b = uint8_t(rng());
            char name[32];
            int n = std::snprintf(name, sizeof name, "dir%02d/file%05d.bin", i % 50, i);
            uint8_t lh[30] = {'P', 'K', 3, 4, 10};
            put16le(lh + 10, 0x6000);  // 12:00
            put16le(lh + 12, 0x2821);  // 2000-01-01
            put32le(lh + 18, MEMBER_SIZE);
            put32le(lh + 22, MEMBER_SIZE);
            put16le(lh + 26, uint16_t(n));
            out.write(reinterpret_cast<char*>(lh), 30);
            out.write(name, n);
            out.write(reinterpret_cast<char*>(data.data()), MEMBER_SIZE);
            uint8_t ch[46] = {'P', 'K', 1, 2, 20, 0, 10};
            std::memcpy(ch + 10, lh + 8, 20);  // method, time, date, crc, sizes
            put16le(ch + 28, uint16_t(n));
            put32le(ch + 42, offset);
            cd.insert(cd.end(), ch, ch + 46);
            cd.insert(cd.end(), name, name + n);
            offset += 30 + uint32_t(n) + MEMBER_SIZE;
        }
        out.write(reinterpret_cast<char*>(cd.data()), long(cd.size()));
        uint8_t eocd[22] = {'P', 'K', 5, 6};
        put16le(eocd + 8, MEMBERS);
        put16le(eocd + 10, MEMBERS);
        put32le(eocd + 12, uint32_t(cd.size()));
        put32le(eocd + 16, offset);
        out.write(reinterpret_cast<char*>(eocd), 22);
    }
    ~big_zip() { std::filesystem::remove_all(dir); }
};

void list_big_zip(benchmark::State& state) {
    static big_zip z;
    settings_defaults(false);
    cat_allocate(CAPACITY_MAX, 4, 2);
    dos_map_drive(0, z.dir.c_str());
    for (auto _ : state) {
        for (uint16_t i = 0; i < cat.nf; i++) cat.file[i] = file_rec{};
        cat.nf = 0;
        file_rec& a = cat.file[0];
        std::snprintf(a.name, sizeof a.name, "BIG");
        std::snprintf(a.ext, sizeof a.ext, "ZIP");
        add_file();
        int rc = zipadd("A:\\*.*", "BIG.ZIP", 1);
        if (rc != 0 || cat.nf != MEMBERS + 1) state.SkipWithError("listing failed");
    }
    state.counters["members"] = MEMBERS;
    dos_map_drive(0, nullptr);
    cat_release();
}
BENCHMARK(list_big_zip)->Unit(benchmark::kMillisecond);

}  // namespace
