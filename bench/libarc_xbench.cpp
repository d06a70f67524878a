// Indexing a folder of today's archives: 200 tar.gz and 200 7z files of 50
// members each (20,400 records: the extended edition, past the standard
// edition's 16,384), the whole run as the menu starts it, side by side with
// `bsdtar -tf` over the same files, one run per file as a user would list
// them, and with the same listing done by libarchive inside one process
// (bsdtar's work without its 400 process starts). The archives are written
// at run time with libarchive in a temporary folder and removed at exit.
// Members are 2-4 KB of text; the 7z files are solid, as 7-Zip writes them
// by default, so listing one decompresses it (libarchive passes over a
// solid block's members only by decompressing them) for every reader alike.
// Measured side by side on the (shared, busy) development machine, one run
// of the three: indexing about 120-170 ms, bsdtar -tf about 2,850-3,400 ms
// (0.04-0.06 x: 400 process starts), libarchive's loop in one process about
// 86-93 ms (1.3-1.9 x; nearly all of either is zlib and liblzma; the rest
// is the walk, the records and fresh catalogue memory each run).
#include <benchmark/benchmark.h>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "indexing/indexing.h"
#include "platform/dos.h"
#include "platform/vconsole.h"
#include "ui/keys.h"
#include "ui/screen.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

enum { PER_KIND = 200, MEMBERS = 50 };
constexpr rec_count RECORDS = 2 * PER_KIND * (MEMBERS + 1);

void write_archive(const fs::path& path, bool seven, std::mt19937& rng) {
    archive* a = archive_write_new();
    if (seven) {
        archive_write_set_format_7zip(a);
    } else {
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
    }
    archive_write_open_filename(a, path.c_str());
    static const char* const words[] = {"disk ", "catalogue ", "archive ", "member ", "floppy ", "backup ",
                                        "retro ", "driver ", "install ", "readme "};
    for (int i = 0; i < MEMBERS; i++) {
        std::string body;
        size_t want = 2000 + rng() % 2000;
        while (body.size() < want) body += words[rng() % 10];
        char name[64];
        std::snprintf(name, sizeof name, "dir%d/member%02d.txt", i % 5, i);
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name);
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, la_int64_t(body.size()));
        archive_entry_set_mtime(e, 946684800 + i * 3600, 0);
        archive_write_header(a, e);
        archive_write_data(a, body.data(), body.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

struct archive_folder {
    fs::path dir;
    std::vector<std::string> files;
    archive_folder() {
        dir = fs::temp_directory_path() / ("libarcbench" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        std::mt19937 rng(11);
        for (int i = 0; i < PER_KIND; i++) {
            char tgz[16], sz[16];
            std::snprintf(tgz, sizeof tgz, "A%03d.TGZ", i);
            std::snprintf(sz, sizeof sz, "B%03d.7Z", i);
            write_archive(dir / tgz, false, rng);
            write_archive(dir / sz, true, rng);
            files.push_back((dir / tgz).string());
            files.push_back((dir / sz).string());
        }
    }
    ~archive_folder() { fs::remove_all(dir); }
};

archive_folder& folder() {
    static archive_folder f;
    return f;
}

void index_archives(benchmark::State& state) {
    archive_folder& f = folder();
    vcon_attach(25, 80);
    int16_t m = 1;
    display_setup(&m);
    dos_map_drive(0, f.dir.c_str());
    for (auto _ : state) {
        settings_defaults(false);
        cfg.flag[F_MAKE_ID] = 0;
        cfg.flag[F_ASK_EXTRACT] = 0;
        if (cat_allocate(RECORDS + 100, 10, 4) != 0) {
            state.SkipWithError("no memory for the catalogue");
            break;
        }
        stop_flag = 0;
        user_break = 0;
        vcon_keys({' ', 'E'});
        vcon_type("BENCH");
        vcon_keys({K_ENTER, 'x'});
        diskadd(MODE_INDEX);
        bool ok = cat.nv == 1 && cat.nf == RECORDS;
        if (!ok) {
            std::fprintf(stderr, "disks %u, records %u\n%s", unsigned(cat.nv), unsigned(cat.nf), vcon_screen().c_str());
            state.SkipWithError("the folder was not indexed whole");
        }
        cat_release();
        if (!ok) break;
    }
    state.counters["records"] = RECORDS;
    dos_map_drive(0, nullptr);
    vcon_detach();
}
BENCHMARK(index_archives)->Unit(benchmark::kMillisecond)->UseRealTime();

void bsdtar_tf(benchmark::State& state) {
    archive_folder& f = folder();
    for (auto _ : state) {
        for (const std::string& path : f.files) {
            posix_spawn_file_actions_t acts;
            posix_spawn_file_actions_init(&acts);
            posix_spawn_file_actions_addopen(&acts, 1, "/dev/null", O_WRONLY, 0);
            char* argv[] = {const_cast<char*>("bsdtar"), const_cast<char*>("-tf"), const_cast<char*>(path.c_str()),
                            nullptr};
            pid_t pid;
            int rc = posix_spawnp(&pid, "bsdtar", &acts, nullptr, argv, environ);
            posix_spawn_file_actions_destroy(&acts);
            int status = 0;
            if (rc != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                state.SkipWithError("bsdtar -tf failed (is libarchive-tools installed?)");
                return;
            }
        }
    }
}
BENCHMARK(bsdtar_tf)->Unit(benchmark::kMillisecond)->UseRealTime();

// bsdtar's listing loop inside this process: every format and filter, the
// file read in 10,240-byte blocks, each name written out.
void libarchive_list(benchmark::State& state) {
    archive_folder& f = folder();
    FILE* null = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        size_t names = 0;
        for (const std::string& path : f.files) {
            archive* a = archive_read_new();
            archive_read_support_filter_all(a);
            archive_read_support_format_all(a);
            if (archive_read_open_filename(a, path.c_str(), 10240) == ARCHIVE_OK) {
                archive_entry* e;
                while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
                    std::fputs(archive_entry_pathname(e), null);
                    std::fputc('\n', null);
                    names++;
                }
            }
            archive_read_free(a);
        }
        if (names != 2 * PER_KIND * MEMBERS) state.SkipWithError("not every member was listed");
    }
    std::fclose(null);
}
BENCHMARK(libarchive_list)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
