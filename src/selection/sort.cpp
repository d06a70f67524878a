// The sort prompt, the comparison of two files by the key list and the
// index-array sort behind it.
#include "selection/sort.h"

#include <cstdio>
#include <cstring>

#include "selection/access.h"
#include "selection/qsort_impl.h"
#include "selection/sort_keys.h"
#include "selection/select.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

namespace {

const char sort_table[] =
    "\nAvailable sorting options (change sign for decreasing order):\n"
    "   1 - filename             7 - date and time\n"
    "   2 - extension            8 - category\n"
    "   3 - disk name            9 - comment\n"
    "   4 - disk name as number  10 - archive file name\n"
    "   5 - subdirectory         11 - archive file extension\n"
    "   6 - size\n";

enum { KEY_HIGH_TYPED = 11, KEY_BACKUP_DISK = 12 };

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

void show(const char* s) { prompt_puts(s); }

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

int set_sort_keys(const char* text, int base, char* msg) {
    msg[0] = '\0';
    if (base < 0) base = 0;
    if (base > SORT_MAX_KEYS) base = SORT_MAX_KEYS;
    int16_t typed[SORT_MAX_KEYS];
    int n = 0;
    char bad[80];
    int r = parse_number_list(text, typed, SORT_MAX_KEYS - base, &n, bad);
    if (r == PARSE_TOO_MANY) {
        snprintf(msg, 128, "Too many sort keys");
        return SK_TOO_MANY;
    }
    if (r == PARSE_BAD) {
        snprintf(msg, 128, "Error, bad sort option %s", bad);
        return SK_BAD;
    }
    if (n == 0 && base == 0) {
        typed[0] = 0;
        n = 1;
    }
    for (int i = 0; i < n; ++i) {
        int v = typed[i];
        int mag = v < 0 ? -v : v;
        int at = base + i;
        for (int j = 0; j < at; ++j) {
            if (sel.key[j] == mag) {
                snprintf(msg, 128, "Duplicate sort option %d", mag);
                return SK_DUPLICATE;
            }
        }
        if (mag > KEY_HIGH_TYPED) {
            snprintf(msg, 128, "Illegal sort option %d", v);
            return SK_ILLEGAL;
        }
        sel.key[at] = uint16_t(mag);
        sel.dir[at] = v < 0 ? -1 : 1;
    }
    sel.key_count = base + n;
    return SK_OK;
}

void sort_selection() {
    if (sel.key[0] != 0 && cat.sel_list) sort_entries(cat.sel_list, sel.count);
}

int sort_files(int mode) {
    if (mode != SORT_SILENT) {
        for (;;) {
            show(sort_table);
            show("Enter/edit sort options separated by commas (none for unsorted) or ");
            show(esc_key_name);
            show(":\n");
            int base = 0;
            int width = SEL_TEXT_LEN;
            if (mode == SORT_APPEND) {
                base = sel.key_count < SORT_MAX_KEYS ? sel.key_count : SORT_MAX_KEYS;
                char prefix[SORT_MAX_KEYS * 7 + 1] = "";
                size_t len = 0;
                for (int k = 0; k < base; ++k)
                    len += size_t(snprintf(prefix + len, sizeof prefix - len, "%d,", sel.key[k]));
                show(prefix);
                width = SEL_TEXT_LEN - int(len);
                if (width < 1) width = 1;
            }
            char buf[SEL_TEXT_LEN + 1];
            snprintf(buf, size_t(width) + 1, "%s", cfg.sort_keys);
            uint16_t key = edit_line(width, width, -1, -1, buf, ED_MACROS | ED_UPPER);
            if (key == K_ESC) return 1;
            if (key != K_ENTER && key != K_LINEFEED) {
                if (mode == SORT_PROMPT) {
                    sel.key[0] = 0;
                    sel.dir[0] = 1;
                    sel.key_count = 1;
                }
                break;
            }
            char msg[128];
            int r = set_sort_keys(buf, base, msg);
            if (r == SK_OK) break;
            message(msg, r == SK_BAD ? 0 : MSG_NO_WAIT);
        }
    }
    if (sel.key[0] != 0) {
        show("Sorting...");
        sort_selection();
        scr_newline(1);
    }
    return 0;
}
