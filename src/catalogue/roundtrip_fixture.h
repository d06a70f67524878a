// Tests of whole catalogues: the catalogue in memory as plain values, to
// compare before and after a save and load, and the save and load through
// memory buffers.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/database.h"

namespace roundtrip {

// The strings are copies, so a snapshot stays valid after the catalogue it came from is freed or
// reloaded. The defaulted comparison covers each member, so a member added here is compared
// without further work, but take() fills the struct by position and must list its values in this
// order.
struct file_value {
    std::string name, ext, comment, category;
    uint16_t date, time;
    uint32_t size;
    uint64_t volume, parent;
    bool operator==(const file_value&) const = default;
};
struct vol_value {
    std::string label;
    uint32_t total, free;
    uint64_t files;
    uint16_t subdirs, date;
    char flag;
    bool operator==(const vol_value&) const = default;
};
struct snapshot {
    std::vector<vol_value> vols;
    std::vector<std::pair<uint64_t, std::string>> dirs;
    std::vector<file_value> files;
};

// A null text and an empty one both become "", so a comparison of snapshots does not tell them
// apart.
inline std::string text(const char* s) { return s ? s : ""; }

inline snapshot take() {
    snapshot s;
    for (uint32_t i = 0; i < cat.nv; ++i) {
        const vol_rec& v = cat.vol[i];
        s.vols.push_back({v.label, v.total_bytes, v.free_bytes, v.file_count, v.subdir_count, v.date_indexed,
                          v.system_flag});
    }
    for (uint32_t j = 0; j < cat.ns; ++j) s.dirs.emplace_back(cat.subdir_volume[j], text(cat.subdir_name[j]));
    for (uint32_t k = 0; k < cat.nf; ++k) {
        const file_rec& f = cat.file[k];
        s.files.push_back({f.name, f.ext, text(rec_comment(f)), text(rec_category(f)), f.date, f.time, f.size, f.volume,
                           f.parent});
    }
    return s;
}

// Record by record, so a failure names the first record that differs.
inline void expect_same(const snapshot& a, const snapshot& b) {
    // The sizes are checked first because the loops below index b by the sizes of a. A failed
    // ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(a.vols.size(), b.vols.size());
    ASSERT_EQ(a.dirs.size(), b.dirs.size());
    ASSERT_EQ(a.files.size(), b.files.size());
    for (size_t i = 0; i < a.vols.size(); ++i) ASSERT_EQ(a.vols[i], b.vols[i]) << "disk " << i;
    for (size_t j = 0; j < a.dirs.size(); ++j) ASSERT_EQ(a.dirs[j], b.dirs[j]) << "subdirectory " << j;
    for (size_t k = 0; k < a.files.size(); ++k) ASSERT_EQ(a.files[k], b.files[k]) << "file " << k;
}

// The sink for db_out: ctx is the std::string that save() passes. It appends, so output arriving
// in several pieces ends up whole and in order.
inline int append(void* ctx, const uint8_t* data, size_t len) {
    static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(data), len);
    return 0;
}

inline std::string save() {
    std::string out;
    static db_out o;  // its buffer is large: not on the stack
    // The static writer outlives the call, so it must be pointed at the new string each time.
    db_out_init(&o, append, &out);
    EXPECT_EQ(db_write_catalogue(&o), 0);
    return out;
}

inline int load(const std::string& data, int merge = 0) {
    db_in in;
    db_in_memory(&in, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    load_report r;
    return db_load(&in, merge, &r);
}

// The load through a fill callback handing over `step` bytes at a time
// (the window then never holds a whole record when step is 1), or from
// one buffer when step is 0; the result, and the catalogue, the events
// and the saved bytes after it as one text to compare.
inline std::string load_and_show(const std::string& data, int merge, size_t step) {
    struct source {
        const std::string* d;
        size_t at, step;
    } src{&data, 0, step};
    auto fill = [](void* ctx, uint8_t* buf, size_t cap) -> long {
        auto* c = static_cast<source*>(ctx);
        size_t n = std::min({c->step, cap, c->d->size() - c->at});
        std::memcpy(buf, c->d->data() + c->at, n);
        c->at += n;
        return long(n);
    };
    static db_in in;  // its buffer is large: not on the stack
    if (step)
        db_in_source(&in, fill, &src, data.size());
    else
        db_in_memory(&in, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    load_report r;
    std::string shown = "result " + std::to_string(db_load(&in, merge, &r)) + "\n";
    shown += "truncated " + std::to_string(r.truncated) + "\n";
    for (const load_event& e : r.events) shown += "event " + std::to_string(e.kind) + " " + e.label + "\n";
    for (uint32_t k = 0; k < cat.nf; ++k) {
        const file_rec& f = cat.file[k];
        shown += std::string(f.name, sizeof f.name) + std::string(f.ext, sizeof f.ext) + " " +
                 std::to_string(f.date) + " " + std::to_string(f.time) + " " + std::to_string(f.size) + " " +
                 std::to_string(f.volume) + " " + std::to_string(f.parent) + " [" + text(rec_comment(f)) + "] [" +
                 text(rec_category(f)) + "] " + std::to_string(f.mark) + "\n";
    }
    return shown + save();
}

inline db_header header_of(const std::string& data) {
    db_in in;
    db_in_memory(&in, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    db_header h;
    // EXPECT, because gtest's ASSERT macros need a function that returns void.
    EXPECT_EQ(db_get_header(&in, &h), DB_HEADER_OK);
    return h;
}

}  // namespace roundtrip
