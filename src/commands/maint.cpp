// Catalogue maintenance: rename, remove one by one, clear, purge duplicate
// volume names, and the totals of the current selection.
#include "commands/maint.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalogue/catalogue.h"
#include "commands/commands.h"
#include "output/output.h"
#include "config/settings.h"
#include "indexing/crit.h"
#include "indexing/indexing.h"
#include "indexing/label.h"
#include "indexing/readychk.h"
#include "selection/select.h"
#include "selection/sort.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

namespace {

void print(const char* s) { scr_puts(s, 1); }

// A disk name typed by the user, padded to a full label. 0 when the answer
// was empty or Esc.
int ask_label(char out[LABEL_LEN + 1], int upper) {
    // getname hands over a heap string, so it is copied into out and then freed here; after a null
    // result out stays unwritten.
    char* typed = getname(LABEL_LEN, upper, nullptr);
    if (!typed) return 0;
    pad_label(out, typed);
    std::free(typed);
    return 1;
}

// Compares the full label width byte for byte, so the argument must already be padded with
// pad_label, and case matters. Returns the first match, or -1.
int find_label(const char* label) {
    for (uint32_t i = 0; i < cat.nv; ++i)
        if (std::strncmp(cat.vol[i].label, label, LABEL_LEN) == 0) return int(i);
    return -1;
}

void remove_named(const char* label) {
    if (remove_disk(label, 0) == 0) {
        tell_removed(label, "deleted");
        return;
    }
    print("Volume ");
    print(label);
    print("not found in database\n");
}

// Values of the "Thousands separator" setting: none, comma, period, space.
char separator() {
    static const char chars[] = {0, ',', '.', ' '};
    unsigned t = cfg.num[N_THOUSANDS];
    // A setting beyond the table, such as 4, falls back to no separator rather than reading past
    // the end.
    return t < sizeof chars ? chars[t] : 0;
}

}  // namespace

// Groups the digits first and pads afterwards, so separators count towards width. Returns what
// snprintf returns: the full length, even when buf was too small to hold it.
int format_wide(char* buf, unsigned size, uint64_t value, int width) {
    char digits[24];
    int n = std::snprintf(digits, sizeof digits, "%llu", (unsigned long long)value);
    char sep = separator();
    char grouped[40];
    int g = 0;
    for (int i = 0; i < n; ++i) {
        // A separator goes in where a multiple of three digits remains: 8388612 has 7 digits, so
        // one comes before index 1 and one before index 4, giving 8,388,612. A 64-bit value needs
        // at most 20 digits and 6 separators, which fits grouped.
        if (sep && i > 0 && (n - i) % 3 == 0) grouped[g++] = sep;
        grouped[g++] = digits[i];
    }
    grouped[g] = '\0';
    return std::snprintf(buf, size, "%*s", width, grouped);
}

void rename_disk(int upper) {
    scr.screen_dirty = 1;
    if (no_disks()) return;
    char old_name[LABEL_LEN + 1], new_name[LABEL_LEN + 1];
    prompt_puts("\nEnter old disk name: \n");
    if (!ask_label(old_name, upper)) return;
    int d = find_label(old_name);
    if (d < 0) {
        message("Not found in database", MSG_NO_ALARM | MSG_NO_WAIT);
        return;
    }
    prompt_puts("Enter new disk name: ");
    if (!ask_label(new_name, upper)) return;
    // The search covers disk d too, so retyping its present name is refused. With upper 0 a change
    // of case alone passes, because the comparison is exact.
    if (find_label(new_name) >= 0) {
        message("That name already exists in the database", MSG_NO_ALARM | MSG_NO_WAIT);
        return;
    }
    std::memcpy(cat.vol[d].label, new_name, sizeof new_name);
    print("Name changed to ");
    print(new_name);
    print(" in database.\n");
    cat.unsaved = 1;
}

void remove_disks() {
    scr.screen_dirty = 1;
    if (no_disks()) return;
    for (;;) {
        char drive[2] = {cfg.drive[DRV_INDEX1], '\0'};
        prompt_puts("\nHit \fspace\t to read volume name from disk drive ");
        prompt_puts(drive);
        prompt_puts(", \fE\t to enter by\nhand (\f^E\t mixed case), or \fENTER\t to return to main menu: ");
        int c = get_answer_key(0xFF);
        if (c == ' ') {
            const char* mask = drive_mask(DRV_INDEX1);
            if (Readychk(mask)) continue;
            // The handler is in place just for the label read and comes off before the result is
            // examined, so both outcomes leave it removed.
            crit_install();
            char* label = read_label(mask, 0);
            crit_remove();
            if (label) {
                char padded[LABEL_LEN + 1];
                pad_label(padded, label);
                std::free(label);
                remove_named(padded);
            } else {
                print("No volume name found\n");
            }
        } else if (c == 'E' || c == 'E' - 64) {
            prompt_puts("Enter name of volume to remove: ");
            char name[LABEL_LEN + 1];
            if (!ask_label(name, c == 'E')) return;
            remove_named(name);
        } else {
            return;
        }
    }
}

void clear_catalogue() {
    scr.screen_dirty = 1;
    if (no_disks()) return;
    if (cat.unsaved) message("Warning: in-memory data has not been saved to disk\n", MSG_NO_WAIT);
    prompt_puts("\nClear database in memory? ");
    // Enter takes the default: yes when everything is saved, no when unsaved data would be lost.
    if (!ask_yn(cat.unsaved ? 0 : 1)) return;
    // Selection entries are file numbers, so the list is invalidated before the files they refer
    // to are freed.
    cat.sel_valid = 0;
    tell_freeing();
    free_catalogue();
    init_root();
}

int purge_order(const sel_entry* a, const sel_entry* b) {
    const vol_rec& x = cat.vol[*a];
    const vol_rec& y = cat.vol[*b];
    int c = std::memcmp(x.label, y.label, LABEL_LEN);
    if (c) return c < 0 ? -1 : 1;
    if (x.date_indexed != y.date_indexed) return x.date_indexed > y.date_indexed ? -1 : 1;
    if (x.file_count != y.file_count) return x.file_count > y.file_count ? -1 : 1;
    // The disk number settles full ties, so distinct entries never compare equal and the order
    // does not hang on how the sort treats equals.
    if (*a != *b) return *a < *b ? -1 : 1;
    return 0;
}

void purge_dups() {
    scr.screen_dirty = 1;
    if (no_disks()) return;
    // Taken once, because cat.nv shrinks with each removal while order keeps its original length.
    uint32_t n = cat.nv;
    sel_entry* order = static_cast<sel_entry*>(std::malloc(n * sizeof(sel_entry)));
    if (!order) {
        message("Out of memory in routine purge_dups", 0);
        return;
    }
    print("\nSorting volume names\n");
    for (uint32_t i = 0; i < n; ++i) order[i] = sel_entry(i);
    qsort(order, n, purge_order);

    // Each group is compared with its first member, the survivor: an
    // earlier duplicate's number no longer names it once it is removed.
    unsigned removed = 0;
    uint32_t start = 0;
    char group[LABEL_LEN + 1];
    std::memcpy(group, cat.vol[order[0]].label, sizeof group);
    for (uint32_t i = 1; i < n; ++i) {
        rec_index d = order[i];
        if (std::strncmp(cat.vol[d].label, group, LABEL_LEN) != 0) {
            start = i;
            std::memcpy(group, cat.vol[d].label, sizeof group);
            continue;
        }
        if (remove_disk(group, d) == 0) {
            tell_removed(group, "- duplicate deleted\n");
        } else {
            message("Error: unable to remove duplicates", 0);
            break;
        }
        // Disks above the removed one move down by one, so higher entries must follow: after
        // removing 0, entries 2, 0, 3 become 1, 0, 2. Entries before start are not read again and
        // may stay stale.
        for (uint32_t j = start; j < n; ++j)
            if (order[j] > d) --order[j];
        ++removed;
    }
    std::free(order);
    scr_fresh_line();
    char text[40];
    std::snprintf(text, sizeof text, "%u duplicates removed", removed);
    print(text);
}

void selection_totals() {
    scr.screen_dirty = 1;
    if (!cat.sel_valid) {
        message("No files selected", MSG_NO_ALARM | MSG_NO_WAIT);
        return;
    }
    // Bit 15 is the listings' paging flag, not part of the index; sizes are
    // summed in 64 bits so capped sizes cannot wrap the total.
    uint64_t kib = 0;
    for (uint32_t i = 0; i < sel.count; ++i) {
        rec_index f = rec_index(cat.sel_list[i] & SEL_INDEX_MASK);
        // Each file is rounded up to whole KiB, so 1025 bytes count as 2. The cast comes before
        // the addition: 0xFFFFFFFF + 1023 would wrap in 32 bits and give 0 instead of 4194304.
        // Numbers outside the file table add nothing.
        if (f < cat.nf) kib += (uint64_t(cat.file[f].size) + 1023) / 1024;
    }
    char count[32], total[40], text[120];
    format_wide(count, sizeof count, sel.count, 0);
    format_wide(total, sizeof total, kib, 0);
    std::snprintf(text, sizeof text, "%s files totaling %s KBytes selected", count, total);
    print(text);
}
