// Test fixture of the companion programs: small databases built with the
// catalogue's writer, read back into plain records, and a drive C: in a
// fresh temporary directory with a configuration file and the virtual
// console.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/dbfile.h"
#include "config/config_file.h"
#include "config/settings.h"
#include "platform/dos.h"
#include "platform/vconsole.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"
#include "utilities/companion/companion.h"

namespace fx {

namespace fs = std::filesystem;

struct sub {
    uint32_t volume;
    std::string path;
};
// A text field: marker ' ' (none) or 'C' with its text.
struct text {
    char marker = ' ';
    std::string line;
};
struct file {
    std::string name, ext;
    uint32_t volume = 0;
    int member = 0;
    uint32_t parent = 0;
    text comment, category;
    uint32_t size = 0;
    uint16_t date = 0, time = 0;
};
struct db {
    int width = DB_STANDARD;
    std::string version = "5.31";
    std::vector<db_volume> vols;
    std::vector<sub> subs;
    std::vector<file> files;
};

inline db_volume vol(const char* label, uint32_t free_bytes = 0, uint16_t date = 0) {
    db_volume v{};
    std::snprintf(v.label, sizeof v.label, "%-11.11s", label);
    v.total_bytes = 1000000;
    v.free_bytes = free_bytes;
    v.date_indexed = date;
    v.system_flag = 'N';
    return v;
}
inline text c(const std::string& s) { return text{'C', s}; }
inline file f(const char* name, const char* ext, uint32_t volume, uint32_t parent, int member = 0) {
    file r;
    r.name = name;
    r.ext = ext;
    r.volume = volume;
    r.parent = parent;
    r.member = member;
    return r;
}

inline int to_string_flush(void* ctx, const uint8_t* data, size_t len) {
    static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(data), len);
    return 0;
}

// Bytes of a database, in the writer's own layout.
inline std::string bytes(const db& d) {
    std::string s;
    db_out out;
    db_out_init(&out, to_string_flush, &s);
    db_put_header(&out, d.width, d.version.c_str(), uint32_t(d.vols.size()), uint32_t(d.subs.size()),
                  uint32_t(d.files.size()));
    for (auto& v : d.vols) db_put_volume(&out, d.width, v);
    for (auto& x : d.subs) db_put_subdir(&out, d.width, x.volume, x.path.c_str());
    for (auto& x : d.files) {
        db_file r{};
        std::snprintf(r.name, sizeof r.name, "%s", x.name.c_str());
        std::snprintf(r.ext, sizeof r.ext, "%s", x.ext.c_str());
        r.date = x.date;
        r.time = x.time;
        r.size = x.size;
        r.volume = x.volume;
        r.member = x.member;
        r.parent = x.parent;
        db_put_file(&out, d.width, r);
        for (const text* t : {&x.comment, &x.category}) {
            db_write(&out, &t->marker, 1);
            if (t->marker == 'C') write_line(t->line.c_str(), &out);
        }
    }
    db_out_flush(&out);
    return s;
}

// An input fed one byte at a time: no record ever lies whole in the
// stream's window, so the companions read every record field by field
// instead of copying its bytes. Their outputs must not differ. Fed in
// larger steps, records and runs are cut at the window's ends instead.
struct trickle {
    const std::string* s;
    size_t at, step;
};
inline long trickle_fill(void* ctx, uint8_t* buf, size_t cap) {
    auto* t = static_cast<trickle*>(ctx);
    if (cap == 0 || t->at >= t->s->size()) return 0;
    size_t n = std::min({cap, t->step, t->s->size() - t->at});
    std::memcpy(buf, t->s->data() + t->at, n);
    t->at += n;
    return long(n);
}
// in over s: whole in memory, or with t `step` bytes at a time.
inline void open_in(db_in* in, const std::string& s, trickle* t, size_t step = 1) {
    if (!t) {
        db_in_memory(in, reinterpret_cast<const uint8_t*>(s.data()), s.size());
        return;
    }
    *t = trickle{&s, 0, step};
    db_in_source(in, trickle_fill, t, s.size());
}

// Some thousands of records as a catalogue has them, most of them plain
// (no texts): seven disks, the third without folders, files in their
// disk's folders or the root, archives with members, now and then a
// comment or a category, a folder of the first disk, a dummy record at a
// disk's start, a name of eight characters. What every companion accepts.
inline std::string many_records(int width, uint32_t seed = 1) {
    db d;
    d.width = width;
    std::mt19937 rnd(seed);
    auto pick = [&rnd](uint32_t n) { return uint32_t(rnd() % n); };
    const uint32_t disks = 7;
    std::vector<std::vector<uint32_t>> folders(disks);
    d.subs.push_back({0, "Root"});
    for (uint32_t v = 0; v < disks; ++v) {
        char label[12];
        std::snprintf(label, sizeof label, "DISK%u", v);
        d.vols.push_back(vol(label));
        for (uint32_t j = 0, n = v == 2 ? 0 : 2 + pick(4); j < n; ++j) {
            folders[v].push_back(uint32_t(d.subs.size()));
            d.subs.push_back({v, "\\D" + std::to_string(v) + "\\F" + std::to_string(j)});
        }
    }
    for (uint32_t v = 0; v < disks; ++v) {
        if (v == 4) d.files.push_back(f("DUMMY_EN", "TRY", v, 0));
        int64_t archive = -1;
        for (uint32_t k = 0, n = 200 + pick(600); k < n; ++k) {
            char name[12];
            std::snprintf(name, sizeof name, pick(50) ? "F%u" : "LONGNAME", k);
            uint32_t r = pick(100), parent = 0;
            if (r < 8 && archive >= 0) {
                d.files.push_back(f(name, "C", v, uint32_t(archive), 1));
                continue;
            }
            if (r < 10 || folders[v].empty()) parent = 0;
            else if (r < 14) parent = folders[0][pick(uint32_t(folders[0].size()))];  // the first disk's folder
            else parent = folders[v][pick(uint32_t(folders[v].size()))];
            bool arc = r >= 14 && r < 20;
            d.files.push_back(f(name, arc ? "ZIP" : "TXT", v, parent));
            if (arc) archive = int64_t(d.files.size() - 1);
            file& x = d.files.back();
            x.size = rnd();
            x.date = uint16_t(rnd());
            x.time = uint16_t(rnd());
            if (pick(20) == 0) x.comment = c("comment " + std::to_string(k));
            if (pick(30) == 0) x.category = c("cat");
        }
    }
    return bytes(d);
}

// Records of every kind a companion may copy as bytes or must read field
// by field: plain ones, renumbered links, a member, a name and an
// extension without a NUL, a NUL inside a comment and a category, a
// marker other than ' ' and 'C', texts at their bounds, a dummy record.
// Three disks, a folder each; the last one has two more, a NUL in one's
// path and the other's as long as a path line can be.
inline std::string odd_records(int width) {
    db d;
    d.width = width;
    d.vols = {vol("ONE"), vol("TWO"), vol("THREE")};
    d.subs = {{0, "Root"}, {0, "\\A"}, {1, "\\B"}, {2, "\\C"}, {2, "\\N\x01UL"}, {2, std::string(DB_PATH_BOUND - 1, 'p')}};
    d.files = {f("ROOT", "TXT", 0, 0), f("NONULNAM", "", 0, 1), f("E", "QQQ", 0, 1), f("ARC", "ZIP", 0, 1),
               f("MEM", "C", 0, 3, 1), f("DUMMY_EN", "TRY", 1, 0), f("B1", "", 1, 2), f("B2", "", 1, 2),
               f("C1", "", 2, 3), f("C2", "", 2, 0), f("ARC2", "ZIP", 2, 3), f("M2", "", 2, 10, 1)};
    d.files[0].comment = c("plain");
    d.files[3].category = c("cat");
    d.files[4].comment = c("nul\x01inside");
    d.files[6].comment = c("\x02marker");
    d.files[7].category = c(std::string(DB_CATEGORY_BOUND - 1, 'k'));
    d.files[8].comment = c(std::string(DB_COMMENT_BOUND - 1, 'm'));
    d.files[9].category = c("ca\x01t");
    d.files[11].comment = c("member");
    std::string s = bytes(d);
    auto patch = [&s](const std::string& from, const std::string& to) {
        size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) s.replace(at, from.size(), to);
    };
    patch(std::string("NONULNAM\0", 9), "NONULNAMX");
    patch(std::string("QQQ\0", 4), "QQQQ");
    for (char& ch : s)
        if (ch == '\x01') ch = '\0';
    patch("C\x02marker", "Xmmarker");
    return s;
}

inline bool read_text(db_in* in, text* t) {
    uint8_t m;
    if (db_read(in, &m, 1) != 1) return false;
    t->marker = char(m);
    t->line.clear();
    if (m != 'C') return true;
    char buf[DB_COMMENT_BOUND + 1];
    if (db_read_line(in, buf, DB_COMMENT_BOUND) < 0) return false;
    t->line = buf;
    return true;
}

// Reads a database back; false when it is not well formed (including
// bytes left over after the last record).
inline bool parse(const std::string& s, db* d) {
    *d = db{};
    db_in in;
    db_in_memory(&in, reinterpret_cast<const uint8_t*>(s.data()), s.size());
    db_header h;
    if (db_get_header(&in, &h) != DB_HEADER_OK) return false;
    d->width = h.width;
    d->version = h.version;
    const uint32_t n[3] = {h.nv, h.ns, h.nf};
    for (uint32_t i = 0; i < n[0]; ++i) {
        db_volume v;
        if (db_get_volume(&in, d->width, &v) != 0) return false;
        d->vols.push_back(v);
    }
    for (uint32_t i = 0; i < n[1]; ++i) {
        sub x;
        char path[DB_PATH_BOUND];
        if (db_get_subdir(&in, d->width, &x.volume, path) != 0) return false;
        x.path = path;
        d->subs.push_back(x);
    }
    for (uint32_t i = 0; i < n[2]; ++i) {
        db_file r;
        if (db_get_file(&in, d->width, &r) != 0) return false;
        file x;
        x.name = r.name;
        x.ext = r.ext;
        x.volume = r.volume;
        x.member = r.member;
        x.parent = r.parent;
        x.size = r.size;
        x.date = r.date;
        x.time = r.time;
        if (!read_text(&in, &x.comment) || !read_text(&in, &x.category)) return false;
        d->files.push_back(x);
    }
    uint8_t extra;
    return db_read(&in, &extra, 1) == 0;
}

// "" when a and b are the same bytes, else where they first differ (a
// whole database would fill the screen).
inline std::string difference(const std::string& a, const std::string& b) {
    if (a == b) return "";
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    auto near = [at](const std::string& s) {
        std::string t;
        for (size_t i = at < 8 ? 0 : at - 8; i < at + 24 && i < s.size(); ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x", unsigned(uint8_t(s[i])));
            t += hex;
            t += i + 1 == at ? '|' : ' ';
        }
        return t;
    };
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
           std::to_string(at) + ": " + near(a) + "/ " + near(b);
}

inline std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}
inline void put(const fs::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary);
    f << bytes;
}

// Drive C: is a fresh directory holding TALVOREN.CNF with the defaults;
// the virtual console is attached at 80x25.
struct drive {
    fs::path dir;
    drive() {
        const auto* t = ::testing::UnitTest::GetInstance()->current_test_info();
        // One folder per test and run: the same test may run in two processes at once.
        dir = fs::temp_directory_path() / (std::string("tvnutil_") + t->test_suite_name() + "_" + t->name() + "_" +
                                           std::to_string(std::random_device{}()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        dos_map_drive(2, dir.c_str());
        dos_setdrive(2);
        util_reset();
        cat_reset();
        screen_reset();
        keys_reset();
        prompt_reset();
        settings_reset();
        settings_defaults(false);
        put(dir / "TALVOREN.CNF", conf_build());
        vcon_attach(25, 80);
        int16_t method = -1;
        display_setup(&method);
        utl.no_pause = 1;
    }
    ~drive() {
        vcon_detach();
        dos_map_drive(2, nullptr);
        fs::remove_all(dir);
    }
    fs::path at(const char* name) const { return dir / name; }
};

// Runs a program with arguments after the program name.
inline int run(int (*program)(int, char**), std::vector<std::string> args) {
    std::vector<char*> argv{const_cast<char*>("prog")};
    for (auto& a : args) argv.push_back(a.data());
    return program(int(argv.size()), argv.data());
}

}  // namespace fx
