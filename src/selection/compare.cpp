// The comparison of two files by the key list (sel.key, sel.dir), and the
// index-array sort on it: what the sort prompt (sort.cpp) and the sort on
// prepared keys (sort_keys.cpp, whose fallback it is) both use.
#include "selection/sort.h"

#include <cstring>

#include "selection/access.h"
#include "selection/qsort_impl.h"
#include "selection/select.h"
#include "ui/prompt.h"

namespace {

// The key the backup analysis sets (never typed): files on sel.backup_disk first.
enum { KEY_BACKUP_DISK = 12 };

inline int sign(int r) { return (r > 0) - (r < 0); }

inline char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

int compare_blind(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = uint8_t(upper(*a)), y = uint8_t(upper(*b));
        if (x != y || !x) return int(x) - int(y);
    }
}

template <typename T>
inline int compare_num(T a, T b) { return (a > b) - (a < b); }

// The comparison over the first nkeys keys; 0 when they all agree.
// done is set when a key ended the comparison with 0 (key 12).
int compare_by_keys(rec_index ia, rec_index ib, int nkeys, bool* done) {
    const file_rec& a = cat.file[ia];
    const file_rec& b = cat.file[ib];
    const file_rec& aa = archive_of(a);
    const file_rec& ba = archive_of(b);
    int archive_equal = 0;  // keys 10 and 11 found equal so far
    *done = false;
    for (int k = 0; k < nkeys; ++k) {
        uint16_t key = sel.key[k];
        int d = sel.dir[k] < 0 ? -1 : 1;
        if (key == 1 || key == 2 || key == 10 || key == 11) {
            bool ai = id_record(a), bi = id_record(b);
            // .ID entries come first whatever the direction.
            if (ai && !bi) return -1;
            if (bi && !ai) return 1;
            if (ai && bi) continue;
        }
        if ((key == 1 || key == 2) && archive_equal == 2) {
            // Same archive name and extension: the archive before its members.
            archive_equal = 3;
            if (is_member(b) && !is_member(a) && b.parent == ia) return -1;
            if (is_member(a) && !is_member(b) && a.parent == ib) return 1;
        }
        int r = 0;
        switch (key) {
        case 1: r = sign(strcmp(a.name, b.name)); break;
        case 2: r = sign(strcmp(a.ext, b.ext)); break;
        case 3: r = sign(strcmp(vol_label(aa), vol_label(ba))); break;
        case 4:
            r = compare_num(int32_t(disk_name_number(vol_label(aa))), int32_t(disk_name_number(vol_label(ba))));
            break;
        case 5: r = sign(strcmp(subdir_of(aa), subdir_of(ba))); break;
        case 6: r = compare_num(a.size, b.size); break;
        case 7:
            r = compare_num(a.date, b.date);
            if (!r) r = compare_num(a.time, b.time);
            break;
        case 8:
        case 9: {
            const char* x = key == 8 ? rec_category(a) : rec_comment(a);
            const char* y = key == 8 ? rec_category(b) : rec_comment(b);
            if (x && y) r = sign(compare_blind(x, y));
            else r = x ? 1 : (y ? -1 : 0);
            break;
        }
        case 10:
        case 11:
            r = sign(strcmp(key == 10 ? aa.name : aa.ext, key == 10 ? ba.name : ba.ext));
            if (!r) ++archive_equal;
            break;
        case KEY_BACKUP_DISK: {
            bool aon = file_disk(a) == sel.backup_disk, bon = file_disk(b) == sel.backup_disk;
            if (aon) {
                if (bon) *done = true;
                return bon ? 0 : -1;
            }
            if (bon) return 1;
            break;
        }
        default: break;  // 0: always equal
        }
        if (r) return d * r;
    }
    return 0;
}

}  // namespace

int compare_files(const sel_entry* pa, const sel_entry* pb) {
    rec_index ia = *pa & SEL_INDEX_MASK, ib = *pb & SEL_INDEX_MASK;
    bool done;
    int r = compare_by_keys(ia, ib, sel.key_count, &done);
    if (r || done) return r;
    if (cfg.flag[F_STABLE_SORT]) return ia < ib ? -1 : (ia > ib ? 1 : 0);
    return 0;
}

bool first_key_changed(int prev, int cur) {
    if (prev < 0 || sel.key[0] == 0 || sel.key_count < 1) return false;
    bool done;
    return compare_by_keys(rec_index(prev & SEL_INDEX_MASK), rec_index(cur & SEL_INDEX_MASK), 1, &done) != 0;
}

void qsort(sel_entry* list, uint32_t count, int (*cmp)(const sel_entry*, const sel_entry*)) {
    auto by = [cmp](const sel_entry& x, const sel_entry& y) { return cmp(&x, &y); };
    if (!sort_detail::quicksort(list, count, by)) message("qsort failure", 0);
}
