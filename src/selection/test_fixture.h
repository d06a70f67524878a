// Small catalogues built record by record for the selection tests.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "selection/select.h"

namespace fixture {

inline uint16_t dos_date(int y, int m, int d) { return uint16_t(((y - 1980) << 9) | (m << 5) | d); }

// Starts an empty catalogue with room for files records.
inline void start(uint32_t files = 64) {
    cat_reset();
    cat_allocate(files, 32, 16);
    settings_reset();
    settings_defaults(false);
    selection_reset();
}

inline rec_index disk(const char* name, uint32_t total = 362496, uint16_t date = 0) {
    vol_rec& v = cat.vol[cat.nv];
    pad_label(v.label, name);
    v.total_bytes = total;
    v.date_indexed = date;
    return cat.nv++;
}

inline rec_index subdir(rec_index vol, const char* path) {
    int ok = 1;
    cat.subdir_name[cat.ns] = cat_strdup(path, &ok);
    cat.subdir_volume[cat.ns] = vol;
    return cat.ns++;
}

struct spec {
    const char* name;
    const char* ext;
    rec_index vol;
    rec_index parent = 0;     // subdirectory, or the archive's index for a member
    bool member = false;
    uint32_t size = 0;
    uint16_t date = 0;
    uint16_t time = 0;
    const char* comment = nullptr;
    const char* category = nullptr;
};

inline rec_index file(const spec& s) {
    file_rec& f = cat.file[cat.nf];
    std::memset(&f, 0, sizeof f);
    std::snprintf(f.name, sizeof f.name, "%s", s.name);
    std::snprintf(f.ext, sizeof f.ext, "%s", s.ext);
    f.volume = rec_index(s.vol | (s.member ? MEMBER_BIT : 0));
    f.parent = s.parent;
    f.size = s.size;
    f.date = s.date;
    f.time = s.time;
    int ok = 1;
    rec_set_comment(f, s.comment ? cat_strdup(s.comment, &ok) : nullptr);
    rec_set_category(f, s.category ? cat_strdup(s.category, &ok) : nullptr);
    return cat.nf++;
}

// Moves every record's texts into the text arena, where a load leaves
// them, so a test's edits meet the texts of a loaded catalogue.
inline void texts_to_arena() {
    for (uint32_t k = 0; k < cat.nf; ++k)
        for (int kind : {REC_COMMENT, REC_CATEGORY}) {
            const char* old = rec_text(cat.file[k], kind);
            if (!old) continue;
            rec_set_text(cat.file[k], kind, cat_arena_text(old, std::strlen(old)));  // frees the heap copy
        }
}

// The sel_list as a vector of file indices.
inline std::vector<int> selected() {
    std::vector<int> out;
    for (rec_count i = 0; i < sel.count; ++i) out.push_back(cat.sel_list[i] & SEL_INDEX_MASK);
    return out;
}

inline void set_selection(std::initializer_list<int> files) {
    sel.count = 0;
    for (int f : files) cat.sel_list[sel.count++] = sel_entry(f);
    cat.sel_valid = 1;
}

inline void select_all() {
    sel.count = 0;
    for (rec_count i = 0; i < cat.nf; ++i) cat.sel_list[sel.count++] = sel_entry(i);
}

}  // namespace fixture
