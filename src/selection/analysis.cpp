// Duplicate, unique and not-backed-up analyses over the sel_list.
#include "selection/analysis.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "selection/access.h"
#include "selection/select.h"
#include "selection/sort.h"
#include "selection/sort_keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

namespace {

struct fixed_key { uint16_t key; int16_t dir; };
const fixed_key dup_keys[] = {{1, 1}, {2, 1}, {7, 1}, {6, 1}, {3, 1}, {5, 1}};
const fixed_key backup_keys[] = {{1, 1}, {2, 1}, {12, 1}, {7, -1}};

template <size_t N>
void set_keys(const fixed_key (&keys)[N]) {
    for (size_t k = 0; k < N; ++k) {
        sel.key[k] = keys[k].key;
        sel.dir[k] = keys[k].dir;
    }
    sel.key_count = int(N);
}

const file_rec& at(uint32_t pos) { return cat.file[cat.sel_list[pos] & SEL_INDEX_MASK]; }

// The scans visit the records in sorted order, all over the catalogue:
// asking for a record some steps ahead keeps the memory busy while the
// current one is compared.
enum { PREFETCH_AHEAD = 16 };
inline void prefetch_at(uint32_t pos, uint32_t n) {
    if (pos < n) __builtin_prefetch(&cat.file[cat.sel_list[pos] & SEL_INDEX_MASK]);
}

bool same_label(const char* a, const char* b) {
    for (int i = 0; i < LABEL_LEN; ++i)
        if (std::toupper(uint8_t(a[i])) != std::toupper(uint8_t(b[i]))) return false;
    return true;
}

// Keep-or-drop decisions of one scan are taken against the list as sorted
// before anything is overwritten (so a dropped twin still counts as the
// twin of the file after it), then applied here.
void apply_decisions(const std::vector<uint8_t>& keep) {
    for (uint32_t i = 0; i < keep.size(); ++i)
        if (!keep[i]) cat.sel_list[i] = cat.nf;
}

}  // namespace

int version_name_compare(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = uint8_t(*a), y = uint8_t(*b);
        if (x >= '0' && x <= '9') x = '0';
        if (y >= '0' && y <= '9') y = '0';
        if (x != y || !x) return int(x) - int(y);
    }
}

namespace {

// The twin test on the head of two prepared keys (keys 1, 2, 7, 6), or
// on the records when either is an .ID entry (its key holds no extension).
struct twin_test {
    bool need_time, need_size, version_names;
    bool records(const file_rec& x, const file_rec& y) const {
        int names = version_names ? version_name_compare(x.name, y.name) : strcmp(x.name, y.name);
        if (names != 0 || strcmp(x.ext, y.ext) != 0) return false;
        if (need_size && x.size != y.size) return false;
        if (need_time && (x.time != y.time || x.date != y.date)) return false;
        return true;
    }
    bool heads(const uint8_t* x, const uint8_t* y, uint32_t px, uint32_t py) const {
        if (!x[HEAD_FLAG] || !y[HEAD_FLAG]) return records(at(px), at(py));
        if (version_names) {
            char a[9] = {}, b[9] = {};
            std::memcpy(a, x + HEAD_NAME, 8);
            std::memcpy(b, y + HEAD_NAME, 8);
            if (version_name_compare(a, b) != 0) return false;
        } else if (std::memcmp(x + HEAD_NAME, y + HEAD_NAME, 8) != 0) {
            return false;
        }
        if (std::memcmp(x + HEAD_EXT, y + HEAD_EXT, 3) != 0) return false;
        if (need_size && std::memcmp(x + HEAD_SIZE, y + HEAD_SIZE, 4) != 0) return false;
        if (need_time && std::memcmp(x + HEAD_DATE_TIME, y + HEAD_DATE_TIME, 4) != 0) return false;
        return true;
    }
};

}  // namespace

void dup_scan(int mode, bool need_time, bool need_size, bool version_names) {
    set_keys(dup_keys);
    // The sort hands back the name, extension, date and size of every
    // entry in sorted order, so the scan reads one array front to back
    // instead of the records all over the catalogue.
    const uint8_t* head = nullptr;
    if (cat.sel_list) sort_entries(cat.sel_list, sel.count, &head, HEAD_BYTES);
    uint32_t n = sel.count;
    std::vector<uint8_t> keep(n);
    const twin_test t{need_time, need_size, version_names};
    bool by_head = head != nullptr;
    auto twin = [&](uint32_t u, uint32_t v) {
        if (by_head) return t.heads(head + size_t(u) * HEAD_BYTES, head + size_t(v) * HEAD_BYTES, u, v);
        return t.records(at(u), at(v));
    };
    for (uint32_t u = 0; u < n; ++u) {
        if (!by_head) prefetch_at(u + PREFETCH_AHEAD, n);
        bool has_twin = false;
        if (n > 1) {
            uint32_t next = u + 1 < n ? u + 1 : 0, prev = u > 0 ? u - 1 : n - 1;
            has_twin = twin(u, next) || twin(u, prev);
        }
        keep[u] = (mode == ANALYSE_DUPLICATES) ? has_twin : !has_twin;
    }
    sort_scratch_release();
    apply_decisions(keep);
}

void unbacked_scan(rec_index disk) {
    sel.backup_disk = disk;
    set_keys(backup_keys);
    sort_selection();
    uint32_t n = sel.count;
    std::vector<uint8_t> keep(n);
    // Walk backwards so the first later file that is not on the disk is
    // known at every position without searching again.
    int64_t other = -1;
    for (int64_t i = int64_t(n) - 1; i >= 0; --i) {
        if (i >= PREFETCH_AHEAD) prefetch_at(uint32_t(i - PREFETCH_AHEAD), n);
        const file_rec& f = at(uint32_t(i));
        bool on_disk = file_disk(f) == disk;
        if (!on_disk || id_record(f)) {
            keep[i] = 0;
        } else if (other < 0) {
            keep[i] = 1;
        } else {
            const file_rec& g = at(uint32_t(other));
            if (strcmp(g.name, f.name) != 0 || strcmp(g.ext, f.ext) != 0)
                keep[i] = 1;
            else
                keep[i] = g.date < f.date || (g.date == f.date && g.time < f.time);  // only an older copy
        }
        if (!on_disk) other = i;
    }
    apply_decisions(keep);
}

rec_count compact_marked() {
    rec_count kept = 0;
    for (uint32_t i = 0; i < sel.count; ++i)
        if (cat.sel_list[i] != cat.nf) cat.sel_list[kept++] = cat.sel_list[i];
    sel.count = kept;
    return kept;
}

int drop_marked() {
    rec_count n = compact_marked();
    char buf[80];
    snprintf(buf, sizeof buf, "\v%u of these match dup/unique/backedup criteria\n", unsigned(n));
    prompt_puts(buf);
    if (n == 0) {
        wait_menu_key();
        return 1;
    }
    return 0;
}

int find_duplicates(int mode) {
    prompt_puts("Require matching date and time before files are considered duplicates: ");
    bool need_time = ask_yn(1) == 1;
    prompt_puts("Require matching size before files are considered duplicates: ");
    bool need_size = ask_yn(1) == 1;
    prompt_puts("Consider file names differing only in version number as duplicates: ");
    bool version = ask_yn(0) == 1;
    prompt_puts("Sorting...");
    dup_scan(mode, need_time, need_size, version);
    scr_newline(1);
    return drop_marked();
}

int find_unbacked() {
    prompt_puts("Enter name (no wildcards) of disk to check for backups: ");
    char* t = getname(LABEL_LEN, 1, "");
    if (!t) return 1;
    char name[LABEL_LEN + 1];
    pad_label(name, t);
    std::free(t);
    int64_t found = -1;
    for (rec_count v = 0; v < cat.nv && found < 0; ++v)
        if (same_label(cat.vol[v].label, name)) found = v;
    if (found < 0) {
        message("Disk not found in database", 0);
        return 1;
    }
    sel.backup_disk = rec_index(found);
    sel.backup_restrict = 1;
    int r = select_files(0);
    // The restriction is for this analysis's own selection only.
    sel.backup_restrict = 0;
    if (r != SEL_OK) return 1;
    prompt_puts("Sorting...");
    unbacked_scan(rec_index(found));
    scr_newline(1);
    drop_marked();
    return 0;
}
