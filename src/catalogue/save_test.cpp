// The file steps of a save on real files: the .BAK rule, and that no
// failure destroys the previous database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "catalogue/database.h"
#include "catalogue/save_fixture.h"
#include "config/settings.h"
#include "platform/dos.h"
#include "platform/kill_fixture.h"
#include "platform/vconsole.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace fs = std::filesystem;

TEST(Save, NewFileIsTheWrittenBytes) {
    drive_c c;
    save_report r;
    ASSERT_EQ(save_file("C:\\TALVOREN.DIR", "C:\\TALVOREN.BAK", 1, &r), SAVE_OK);
    std::string got = slurp(c.dir / "TALVOREN.DIR");
    EXPECT_EQ(got.substr(0, 14), "TALVOREN\n5.31\n");
    EXPECT_EQ(got.size(), 14u + 6 + 26 + 7);
    EXPECT_EQ(r.erased_bak + r.renamed_old, 0);
    EXPECT_EQ(cat.unsaved, 0);
    EXPECT_EQ(c.listing(), "TALVOREN.DIR ");  // no temporary file left
}

TEST(Save, BakRule) {
    struct row { int make_bak; bool old_bak; };
    const row rows[] = {{1, false}, {1, true}, {0, true}};
    for (const row& t : rows) {
        drive_c c;
        put(c.dir / "TALVOREN.DIR", "previous");
        if (t.old_bak) put(c.dir / "TALVOREN.BAK", "older");
        save_report r;
        ASSERT_EQ(save_file("C:\\TALVOREN.DIR", "C:\\TALVOREN.BAK", t.make_bak, &r), SAVE_OK);
        EXPECT_EQ(slurp(c.dir / "TALVOREN.DIR").substr(0, 8), "TALVOREN");
        if (t.make_bak) {
            EXPECT_EQ(slurp(c.dir / "TALVOREN.BAK"), "previous");
            EXPECT_EQ(r.erased_bak, t.old_bak ? 1 : 0);
            EXPECT_EQ(r.renamed_old, 1);
        } else {
            EXPECT_EQ(slurp(c.dir / "TALVOREN.BAK"), "older");  // untouched
        }
    }
}

TEST(Save, FailuresLeaveTheOldFiles) {
    {   // the target cannot be created
        drive_c c;
        save_report r;
        EXPECT_EQ(save_file("C:\\NODIR\\TALVOREN.DIR", "C:\\NODIR\\TALVOREN.BAK", 1, &r),
                  SAVE_CANT_CREATE);
        EXPECT_EQ(cat.unsaved, 1);
    }
    {   // the old .BAK cannot be erased (it is a directory with a file in it)
        drive_c c;
        put(c.dir / "TALVOREN.DIR", "previous");
        fs::create_directory(c.dir / "TALVOREN.BAK");
        put(c.dir / "TALVOREN.BAK" / "KEEP", "x");
        save_report r;
        EXPECT_EQ(save_file("C:\\TALVOREN.DIR", "C:\\TALVOREN.BAK", 1, &r), SAVE_BAK_ERASE);
        EXPECT_EQ(slurp(c.dir / "TALVOREN.DIR"), "previous");
        EXPECT_EQ(c.listing().find(".$$$"), std::string::npos);
        EXPECT_EQ(cat.unsaved, 1);
    }
    {   // a read-only directory: nothing can be created or renamed
        drive_c c;
        put(c.dir / "TALVOREN.DIR", "previous");
        put(c.dir / "TALVOREN.BAK", "older");
        fs::permissions(c.dir, fs::perms::owner_read | fs::perms::owner_exec);
        save_report r;
        // (root may write anyway; then the save simply succeeds)
        if (save_file("C:\\TALVOREN.DIR", "C:\\TALVOREN.BAK", 1, &r) != SAVE_OK) {
            EXPECT_EQ(slurp(c.dir / "TALVOREN.DIR"), "previous");
            EXPECT_EQ(slurp(c.dir / "TALVOREN.BAK"), "older");
        }
    }
}

// A catalogue of several megabytes, written while earlier stretches are
// handed to the disk, is the bytes the writer encodes, with and without
// the .BAK (the old file's blocks freed or kept).
TEST(Save, LargeFileIsTheEncodedBytes) {
    drive_c c;
    const uint32_t n = 12000;  // about 5 MB with a long comment on each
    cat_release();
    ASSERT_EQ(cat_allocate(n, 10, 10), 0);
    pad_label(cat.vol[cat.nv++].label, "NEW");
    const std::string pad(400, '-');
    for (uint32_t k = 0; k < n; ++k) {
        file_rec& f = cat.file[k];
        f = file_rec{};
        std::snprintf(f.name, sizeof f.name, "F%06u", unsigned(k));
        std::strcpy(f.ext, k % 3 ? "TXT" : "EXE");
        f.size = k * 7919u;
        f.date = uint16_t(k);
        int ok = 1;
        rec_set_comment(f, cat_strdup(("comment " + std::to_string(k) + pad).c_str(), &ok));
        ASSERT_EQ(ok, 1);
    }
    cat.nf = n;
    std::string want;
    auto mem = std::make_unique<db_out>();
    db_out_init(
        mem.get(),
        [](void* ctx, const uint8_t* d, size_t len) {
            static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(d), len);
            return 0;
        },
        &want);
    ASSERT_EQ(db_write_catalogue(mem.get()), 0);
    ASSERT_GT(want.size(), size_t(4) << 20);
    for (int make_bak : {0, 1, 1}) {
        save_report r;
        ASSERT_EQ(save_file("C:\TALVOREN.DIR", "C:\TALVOREN.BAK", make_bak, &r), SAVE_OK);
        EXPECT_TRUE(slurp(c.dir / "TALVOREN.DIR") == want);
    }
    EXPECT_TRUE(slurp(c.dir / "TALVOREN.BAK") == want);
    EXPECT_EQ(c.listing().find(".$$"), std::string::npos);
}

TEST(Save, WriteErrorIsReported) {
    settings_defaults(false);
    ASSERT_EQ(cat_allocate(10, 10, 10), 0);
    pad_label(cat.vol[cat.nv++].label, "D");
    static db_out out;
    int calls = 0;
    db_out_init(&out, [](void* ctx, const uint8_t*, size_t) { return ++*static_cast<int*>(ctx) > 0 ? -1 : 0; }, &calls);
    EXPECT_EQ(db_write_catalogue(&out), -1);
    cat_release();
}

TEST(Save, ReplaceExt) {
    struct row { const char* in; const char* want; };
    const row rows[] = {
        {"C:\\TALVOREN.DIR", "C:\\TALVOREN.BAK"},
        {"C:\\A.B\\NAME", "C:\\A.B\\NAME.BAK"},
        {"OLD", "OLD.BAK"},
        {"X.BAK", "X.BAK"},
    };
    for (const row& t : rows) {
        char out[80];
        EXPECT_EQ(replace_ext(out, sizeof out, t.in, ".BAK"), 0);
        EXPECT_STREQ(out, t.want);
    }
    // A 60-character name without extension has no room for ".DIR" in a
    // 60-character name: refused, never cut to something like "X.D".
    std::string longest = "C:\\" + std::string(57, 'N');
    char out[FILE_NAME_MAX + 1] = "kept";
    EXPECT_EQ(replace_ext(out, sizeof out, longest.c_str(), ".DIR"), -1);
    EXPECT_STREQ(out, "kept");
    longest.resize(56);
    EXPECT_EQ(replace_ext(out, sizeof out, longest.c_str(), ".DIR"), 0);
    EXPECT_EQ(std::strlen(out), 60u);
}

// ---- Links planted at the temporary names, and two saves at once -------------

namespace {

// Every name a save of C:\TALVOREN.DIR may write its new copy under.
std::vector<std::string> temp_names() {
    std::vector<std::string> names = {"TALVOREN.$$$"};
    for (char c : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")) names.push_back(std::string("TALVOREN.$$") + c);
    return names;
}

// Plants at `at` a link of the given kind to `victim` (outside drive C:).
void plant(const char* kind, const fs::path& at, const fs::path& victim) {
    if (std::string(kind) == "symlink") fs::create_symlink(victim, at);
    else if (std::string(kind) == "dangling symlink") fs::create_symlink(victim.string() + ".none", at);
    else fs::create_hard_link(victim, at);
}

}  // namespace

// A link at a temporary name is never written through: the save goes to a
// new file of its own, and with a link at every such name it fails without
// touching the link's file.
TEST(Save, PlantedLinksAreNeverWrittenThrough) {
    for (const char* kind : {"symlink", "hard link", "dangling symlink"}) {
        for (bool everywhere : {false, true}) {
            SCOPED_TRACE(std::string(kind) + (everywhere ? " at every temporary name" : " at the first"));
            drive_c c;
            fs::path victim = c.dir.string() + ".victim";
            put(victim, "someone else's file");
            put(c.dir / "TALVOREN.DIR", "previous");
            std::vector<std::string> names = temp_names();
            if (!everywhere) names.resize(1);
            for (const std::string& n : names) plant(kind, c.dir / n, victim);
            save_report r;
            int rc = save_file("C:\\TALVOREN.DIR", "C:\\TALVOREN.BAK", 1, &r);
            EXPECT_EQ(slurp(victim), "someone else's file");
            EXPECT_FALSE(fs::exists(victim.string() + ".none"));
            for (const std::string& n : names) EXPECT_TRUE(fs::is_symlink(c.dir / n) || fs::exists(c.dir / n)) << n;
            if (everywhere) {
                EXPECT_EQ(rc, SAVE_CANT_CREATE);
                EXPECT_STREQ(r.temp_name, "C:\\TALVOREN.$$$");  // the one the message names
                EXPECT_EQ(slurp(c.dir / "TALVOREN.DIR"), "previous");
                EXPECT_EQ(cat.unsaved, 1);
            } else {
                EXPECT_EQ(rc, SAVE_OK);
                EXPECT_EQ(slurp(c.dir / "TALVOREN.DIR").substr(0, 8), "TALVOREN");
                EXPECT_EQ(slurp(c.dir / "TALVOREN.BAK"), "previous");
                EXPECT_FALSE(fs::exists(c.dir / "TALVOREN.$$0"));  // the new copy took the name
            }
            fs::remove(victim);
        }
    }
}

// A failed write removes the new copy, whatever name it had.
TEST(Save, NewCopyRemovedWhenTheWriteFails) {
    drive_c c;
    put(c.dir / "TALVOREN.DIR", "previous");
    put(c.dir / "TALVOREN.$$$", "a leftover");
    // A folder in place of the .BAK: the old file cannot be kept.
    fs::create_directory(c.dir / "TALVOREN.BAK");
    put(c.dir / "TALVOREN.BAK" / "KEEP", "x");
    save_report r;
    EXPECT_EQ(save_file("C:\\TALVOREN.DIR", "C:\\TALVOREN.BAK", 1, &r), SAVE_BAK_ERASE);
    EXPECT_STREQ(r.temp_name, "C:\\TALVOREN.$$0");
    EXPECT_EQ(c.listing().find("$$0"), std::string::npos) << c.listing();
    EXPECT_EQ(slurp(c.dir / "TALVOREN.$$$"), "a leftover");
}

namespace {

// The two ends of the concurrent-save test, for the save's hooks.
struct two_saves {
    int created[2];  // the first save has created its copy: it holds the lock
    int go_on[2];    // the second save is waiting for it
    int waited;
};
two_saves pair_fx;

}  // namespace

// Two programs saving one file at once: the second waits for the first,
// both succeed, and the file is the later catalogue with the earlier one
// as its .BAK.
TEST(Save, TwoSavesOfOneFileRunOneAfterTheOther) {
    drive_c c;
    put(c.dir / "TALVOREN.DIR", "previous");
    pair_fx = two_saves{};
    ASSERT_EQ(pipe(pair_fx.created), 0);
    ASSERT_EQ(pipe(pair_fx.go_on), 0);
    fflush(nullptr);
    pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        pad_label(cat.vol[0].label, "EARLIER");
        save_hooks h;
        h.created = [](const char*) {
            char x = 'c';
            if (write(pair_fx.created[1], &x, 1) != 1) _exit(3);
            // Held until the other save waits (or a few seconds pass).
            struct pollfd p = {pair_fx.go_on[0], POLLIN, 0};
            poll(&p, 1, 5000);
        };
        save_report r;
        _exit(save_file("C:\\TALVOREN.DIR", "C:\\TALVOREN.BAK", 1, &r, h) == SAVE_OK ? 0 : 1);
    }
    char x;
    ASSERT_EQ(read(pair_fx.created[0], &x, 1), 1);
    pad_label(cat.vol[0].label, "LATER");
    save_hooks h;
    h.waiting = [](const char*) {
        ++pair_fx.waited;
        char y = 'w';
        if (write(pair_fx.go_on[1], &y, 1) != 1) pair_fx.waited = -100;
    };
    save_report r;
    EXPECT_EQ(save_file("C:\\TALVOREN.DIR", "C:\\TALVOREN.BAK", 1, &r, h), SAVE_OK);
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(pair_fx.waited, 1);
    std::string db = slurp(c.dir / "TALVOREN.DIR"), bak = slurp(c.dir / "TALVOREN.BAK");
    EXPECT_NE(db.find("LATER"), std::string::npos);
    EXPECT_EQ(db.find("EARLIER"), std::string::npos);
    EXPECT_NE(bak.find("EARLIER"), std::string::npos);
    EXPECT_EQ(bak.find("LATER"), std::string::npos);
    EXPECT_EQ(c.listing().find("$$"), std::string::npos) << c.listing();
    for (int fd : {pair_fx.created[0], pair_fx.created[1], pair_fx.go_on[0], pair_fx.go_on[1]}) close(fd);
}

// ---- A save killed at each of its file-system calls -------------------------
//
// SaveKill.Child is the save, run again under strace and killed at each
// call that changes files (kill_fixture.h). After each kill TALVOREN.DIR must be there and load:
// the old database or the new one, never none.

namespace {

const char KILL_DIR[] = "TVN_SAVE_KILL_DIR";
const char KILL_BAK[] = "TVN_SAVE_KILL_BAK";

// A catalogue of the given disks, saved into dir as TALVOREN.DIR.
void catalogue_of(std::initializer_list<const char*> labels) {
    settings_defaults(false);
    ASSERT_EQ(cat_allocate(100, 10, 10), 0);
    for (const char* l : labels) pad_label(cat.vol[cat.nv++].label, l);
}

// The disks of the database in dir, or -1 when it is missing or does not load.
int disks_in(const fs::path& dir) {
    if (!fs::exists(dir / "TALVOREN.DIR")) return -1;
    std::string bytes = slurp(dir / "TALVOREN.DIR");
    catalogue_of({});
    db_in in;
    db_in_memory(&in, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    load_report r;
    int got = db_load(&in, 0, &r) == LOAD_OK ? cat.nv : -1;
    cat_release();
    return got;
}

}  // namespace

TEST(SaveKill, Child) {
    const char* dir = std::getenv(KILL_DIR);
    if (!dir) GTEST_SKIP() << "run by SaveKill.EveryStepLeavesADatabase";
    dos_map_drive(2, dir);
    catalogue_of({"OLD", "NEW"});
    save_report r;
    EXPECT_EQ(save_file("C:\\TALVOREN.DIR", "C:\\TALVOREN.BAK", std::atoi(std::getenv(KILL_BAK)), &r), SAVE_OK);
    cat_release();
}

TEST(SaveKill, EveryStepLeavesADatabase) {
    if (!kill_fx::strace_usable()) GTEST_SKIP() << "no strace that can trace";
    drive_c c;  // C: and a catalogue of one disk: the old database
    save_report r;
    ASSERT_EQ(save_file("C:\\TALVOREN.DIR", "C:\\TALVOREN.BAK", 1, &r), SAVE_OK);
    const std::string old_db = slurp(c.dir / "TALVOREN.DIR");
    for (int make_bak : {1, 0}) {
        int kills = 0;
        for (const char* call : kill_fx::file_calls()) {
            for (int n = 1;; ++n) {
                ASSERT_LT(n, 1000) << call << " never ran to the end";
                fs::remove_all(c.dir);
                fs::create_directory(c.dir);
                put(c.dir / "TALVOREN.DIR", old_db);
                put(c.dir / "TALVOREN.BAK", "older");
                int killed = kill_fx::run_killed("SaveKill.Child", {{KILL_DIR, c.dir.string()}, {KILL_BAK, make_bak ? "1" : "0"}}, call, n);
                ASSERT_GE(killed, 0) << call << " " << n;
                int disks = disks_in(c.dir);
                EXPECT_TRUE(disks == 1 || disks == 2) << "killed at " << call << " #" << n << ", .BAK " << make_bak
                                                      << ": " << c.listing();
                if (!killed) {
                    EXPECT_EQ(disks, 2) << call;
                    if (make_bak) {
                        EXPECT_EQ(slurp(c.dir / "TALVOREN.BAK"), old_db);
                    }
                    break;
                }
                ++kills;
            }
        }
        EXPECT_GT(kills, 10) << "the save was hardly traced";
    }
}

// Runs written straight from the input's window, copied by the host from a
// file or written from memory, land between the buffered bytes in order,
// from the right offsets of windows after the first.
TEST(Save, WritesFromTheInputWindowKeepTheStreamsInStep) {
    drive_c c;
    std::string data(3 * DB_STREAM_BUFFER / 2, '\0');
    std::mt19937 rng(7);
    for (auto& ch : data) ch = char(rng());
    put(c.dir / "IN.BIN", data);
    for (int from_file = 0; from_file < 2; ++from_file) {
        SCOPED_TRACE(from_file ? "input file" : "input in memory");
        auto in = std::make_unique<db_in>();
        int hin = -1;
        if (from_file) {
            hin = dos_open("C:\\IN.BIN", DOS_READ);
            ASSERT_GE(hin, 0);
            db_in_source(in.get(), db_fill_from_handle, &hin);
        } else {
            db_in_memory(in.get(), reinterpret_cast<const uint8_t*>(data.data()), data.size());
        }
        int hout = dos_create("C:\\OUT.BIN");
        ASSERT_GE(hout, 0);
        auto out = std::make_unique<db_out>();
        db_out_init(out.get(), db_flush_to_handle, &hout);
        out->copy = db_copy_to_handle;
        std::string want;
        // Each step: skip `skip` input bytes, buffer a marker, then write
        // `n` bytes from the window.
        const size_t steps[][2] = {{10, 20000}, {5, 70000}, {DB_STREAM_BUFFER - 90015, 30000}, {100, 1}};
        size_t pos = 0;
        for (const auto& s : steps) {
            std::vector<uint8_t> skip(s[0]);
            ASSERT_EQ(db_read(in.get(), skip.data(), skip.size()), skip.size());
            pos += s[0];
            ASSERT_EQ(db_write(out.get(), "mark", 4), 0);
            want += "mark";
            if (in->len - in->pos < s[1]) {  // the next bytes are the next window's
                uint8_t b;
                ASSERT_EQ(db_read(in.get(), &b, 1), 1u);
                --in->pos;
            }
            ASSERT_GE(in->len - in->pos, s[1]);
            ASSERT_EQ(db_write_from(out.get(), in.get(), in->data + in->pos, s[1]), 0);
            want += data.substr(pos, s[1]);
            in->pos += s[1];
            pos += s[1];
        }
        ASSERT_EQ(db_write(out.get(), "end", 3), 0);
        want += "end";
        ASSERT_EQ(db_out_flush(out.get()), 0);
        dos_close(hout);
        if (hin >= 0) dos_close(hin);
        EXPECT_TRUE(slurp(c.dir / "OUT.BIN") == want);
        EXPECT_EQ(out->copy == nullptr, !from_file);  // memory cannot be copied by the host: tried once
    }
}
