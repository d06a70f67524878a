// The volume listing: the disks themselves, sorted, one line each with their
// space, counts, date indexed and system flag, optionally their comments.
#include "output/vollist.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "output/listing.h"
#include "output/output.h"
#include "selection/select.h"
#include "selection/sort.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

// Lists the catalogued disks on the screen or another output, either all of them or only those
// sharing a label. vollist sorts an array of disk indexes, has comment_table find each disk's own
// texts, and passes both to run, which formats, pages or exports them. The sort option travels in
// this global because a qsort comparison takes no extra argument, so it must be set before the
// sort. The duplicates form compares only neighbours and therefore needs the order by label.
volume_list_state vls = {0};

void vollist_reset() { vls = volume_list_state{0}; }

namespace {

// All bits set, because 0 is a valid file index and could not mean "none".
const rec_index NO_ENTRY = rec_index(~rec_index(0));
const char* const heading = "  Volume     bytes free   bytes total   files   subdirs   indexed   bootable";

// Compares all LABEL_LEN bytes, so case and padding count; labels match only when they are padded
// alike.
int by_label(const vol_rec& a, const vol_rec& b) { return std::memcmp(a.label, b.label, LABEL_LEN); }

// 0..3 or VOL_UNSORTED; -1 when cancelled.
int ask_sort_option() {
    prompt_puts("\nAvailable sorting options:\n   \f0\t - volume name\n   \f1\t - free space\n"
                "   \f2\t - date indexed\n   \f3\t - number in label\n   \fU\t - unsorted\n");
    // Repeats until the answer is valid. Esc gives -1, and vollist then returns before it has
    // allocated anything.
    for (;;) {
        prompt_puts("Enter sort option 0,1,2,3,U or ");
        prompt_puts(esc_key_name);
        prompt_puts(": ");
        int key = get_answer_key(0xFF);
        if (key == K_ESC) return -1;
        if (key >= '0' && key <= '3') return key - '0';
        if (key == 'U') return VOL_UNSORTED;
        message("Invalid sort option", MSG_NO_WAIT);
        scr_newline(1);  // the question again on a line of its own
    }
}

// Per disk, the file index of its own .ID entry when that has a comment or a
// category, else NO_ENTRY. A table of its own: the disk count may exceed the
// room of the sel_list.
rec_index* comment_table(bool wanted) {
    // Room for at least one element, since malloc(0) may return null and would look like running
    // out of memory.
    rec_index* t = static_cast<rec_index*>(std::malloc(sizeof(rec_index) * (cat.nv ? cat.nv : 1)));
    if (!t) return nullptr;
    for (rec_count v = 0; v < cat.nv; v++) t[v] = NO_ENTRY;
    // Unwanted comments still give a real table, all NO_ENTRY, so null means only that memory ran
    // out.
    if (!wanted) return t;
    for (rec_count i = 0; i < cat.nf; i++) {
        const file_rec& f = cat.file[i];
        // The bound on the disk number keeps the store below inside the table. Entries with a
        // parent are passed over, as only one in the root speaks for the disk.
        if (!is_id_entry(f) || f.parent != 0 || disk_of(f) >= cat.nv) continue;
        // If several entries of a disk have texts, the last one wins.
        if (rec_has_texts(f)) t[disk_of(f)] = i;
    }
    // The caller owns the table and must free it.
    return t;
}

void first_second(const file_rec* f, const char** first, const char** second) {
    const bool comment_first = cfg.flag[F_COMMENTS_BEFORE] != 0;
    *first = *second = nullptr;
    // Callers pass null for a disk without texts and get two null pointers back.
    if (!f) return;
    *first = comment_first ? rec_comment(*f) : rec_category(*f);
    *second = comment_first ? rec_category(*f) : rec_comment(*f);
}

// The export line of a disk (without the text fields).
std::string export_line(const vol_rec& v) {
    std::string r;
    export_quote(r, v.label, 1);
    unsigned d[3];
    date_numbers(v.date_indexed, d);
    const char s = out.separator;
    char b[160];
    // Every value brings its separator in front, so the string can follow the quoted label
    // directly. A zero flag is written as a blank, because a NUL would end the string and leave
    // that field empty.
    std::snprintf(b, sizeof b, "%c%lu%c%lu%c%d%c%d%c%d%c%d%c%d%c%c", s, (unsigned long)v.free_bytes, s,
                  (unsigned long)v.total_bytes, s, int(v.file_count), s, int(vol_subdirs(v)), s, int(d[0]), s,
                  int(d[1]), s, int(d[2]), s, v.system_flag ? v.system_flag : ' ');
    r += b;
    return r;
}

// The listing line of a disk in lst.entry, comments appended; returns its lines.
int format_volume(const vol_rec& v, const file_rec* texts) {
    char b[160], free_s[32], total_s[32];
    format_number(free_s, sizeof free_s, v.free_bytes, 11);
    format_number(total_s, sizeof total_s, v.total_bytes, 13);
    const char flag = v.system_flag ? v.system_flag : ' ';
    if (cfg.num[N_DATE_STYLE] == 3) {
        // The date is packed: day in the low 5 bits, month in the next 4, years since 1980 from
        // bit 9. A year field of 15 gives 95, and 23 gives 103 % 100 = 3.
        std::snprintf(b, sizeof b, "%11s%s%s%9d%9d%6d-%.3s-%2d     %c", v.label, free_s, total_s, int(v.file_count),
                      int(vol_subdirs(v)), int(v.date_indexed & 31), month_abbrev((v.date_indexed >> 5) & 15),
                      int(((v.date_indexed >> 9) + 80) % 100), flag);
    } else {
        unsigned d[3];
        date_numbers(v.date_indexed, d);
        // One more blank before the flag than in the other style, as this date is 12 wide instead
        // of 13. The flag stays in the same column.
        std::snprintf(b, sizeof b, "%11s%s%s%9d%9d%6d/%2d/%2d      %c", v.label, free_s, total_s, int(v.file_count),
                      int(vol_subdirs(v)), int(d[0]), int(d[1]), int(d[2]), flag);
    }
    lst.entry = b;
    lst.line_start = 0;
    // Cuts only the disk's own line, before any comments are added. A negative width counts as 0,
    // since as a size_t it would be enormous.
    if (int(lst.entry.size()) > lst.line_width) lst.entry.resize(size_t(lst.line_width > 0 ? lst.line_width : 0));
    if (!texts) return 1;
    const char *first, *second;
    first_second(texts, &first, &second);
    const int new_line = cfg.flag[F_NEWLINE_COMMENT] != 0;
    int k = append_field(first, cfg.num[N_COMMENT_DELIM], 1, new_line, 1, cfg.num[N_COMMENT_WIDTH], 0);
    if (second && *second) k += append_field(second, 0, 1, new_line, 1, 0, k);
    // k holds the lines the texts added; the disk's own line makes the one more.
    return k + 1;
}

// Looks only at both neighbours, so the list must be sorted by label. In A, B, B, C the first B
// matches the entry after it and the second the one before it. The mask is needed because run sets
// page bits in the same entries.
bool is_duplicate(const sel_entry* list, int n, int k) {
    const vol_rec& v = cat.vol[list[k] & SEL_INDEX_MASK];
    if (k > 0 && by_label(v, cat.vol[list[k - 1] & SEL_INDEX_MASK]) == 0) return true;
    return k + 1 < n && by_label(v, cat.vol[list[k + 1] & SEL_INDEX_MASK]) == 0;
}

// Writes the listing; returns the number of disks written.
int run(int form, sel_entry* list, int n, const rec_index* table, bool comments) {
    const char* title = form == VOL_DUPLICATES ? " Duplicate Volume Listing" : " Volume Listing";
    const int to_screen = out.destination == 'S';
    const int lpp = out.lines_per_page;
    // lines counts printed lines, on_page counts disks since the last header; the page break needs
    // both.
    int page = 1, lines = 0, written = 0, on_page = 0;
    bool started = false, aborted = false;
    lst.line_width = out.line_width;
    auto header = [&]() {
        page_header(&lines, &page, title, to_screen);
        if (out.headers_on) {
            out_puts(heading, to_screen);
            out_newline(to_screen);
            header_blank_lines(&lines, to_screen, 0);
        }
        started = true;
        on_page = 0;
    };
    // The duplicates form holds its header back until the first duplicate turns up, so a listing
    // without any prints nothing.
    if (form != VOL_DUPLICATES) header();
    // The page bit marks where a page starts, so that the pager can find its way back to the first
    // one.
    if (n > 0) list[0] |= SEL_PAGE_BIT;
    int k = 0;
    for (;;) {
        if (output_error_check()) {
            aborted = true;
            break;
        }
        if (k >= n) {
            if (!to_screen || !started) break;
            // At the end of the list the screen still waits, since the user may page back. The
            // pager then leaves idx one before the entry to resume at.
            int idx = n;
            if (pager(&idx, &page, true, list)) break;
            k = idx + 1;
            lines = 0;
            header();
            continue;
        }
        if (abort_requested()) {
            aborted = true;
            break;
        }
        const rec_index vi = list[k] & SEL_INDEX_MASK;
        if (form == VOL_DUPLICATES && !is_duplicate(list, n, k)) {
            k++;
            continue;
        }
        if (!started) header();
        const vol_rec& v = cat.vol[vi];
        const file_rec* texts = comments && table[vi] != NO_ENTRY ? &cat.file[table[vi]] : nullptr;
        if (out.export_on) {
            std::string r = export_line(v);
            out_write_raw(r.data(), r.size());
            if (comments) {
                const char *first, *second;
                first_second(texts, &first, &second);
                // A missing text is only its separator, whatever quote all says.
                for (const char* t : {first, second}) {
                    if (t && *t) export_text_field(t, 0);
                    else out_write_raw(&out.separator, 1);
                }
            }
            out_write_raw("\n", 1);
        } else {
            int height = format_volume(v, texts);
            // Without the on_page test an entry taller than a page would start new pages forever:
            // it fits on none, so it has to be written on an empty one.
            if (lines + height > lpp && on_page > 0) {
                list[k] |= SEL_PAGE_BIT;
                if (to_screen) {
                    int idx = k;
                    if (pager(&idx, &page, false, list)) break;
                    k = idx + 1;
                }
                lines = 0;
                header();
                // Goes round again without advancing k, so the disk that did not fit opens the new
                // page.
                continue;
            }
            lines += fit_entry_to_page(height, lpp - lines);
            write_entry(to_screen);
            out_newline(to_screen);
        }
        // Disks shown again after paging back are counted again; vollist only tests the result for
        // zero.
        written++;
        on_page++;
        key_poll();
        k++;
    }
    if (!to_screen) {
        if (aborted) close_output();
        else end_output();
    }
    // Runs after either branch above, and vollist calls it once more, so close_output has to stay
    // repeatable.
    close_output();
    return written;
}

}  // namespace

int compare_volumes(const sel_entry* pa, const sel_entry* pb) {
    const vol_rec& a = cat.vol[*pa & SEL_INDEX_MASK];
    const vol_rec& b = cat.vol[*pb & SEL_INDEX_MASK];
    int r = 0;
    // A case that finds a difference returns at once; ties, and options without a case, fall
    // through to the label order at the end.
    switch (vls.sort_option) {
    case 1:
        // Compared rather than subtracted, as the difference of two sizes need not fit in the int
        // result. The disk with the most free space comes first.
        if (a.free_bytes != b.free_bytes) return a.free_bytes > b.free_bytes ? -1 : 1;
        break;
    case 2:
        if (a.date_indexed != b.date_indexed) return a.date_indexed > b.date_indexed ? -1 : 1;
        break;
    case 3: {
        int32_t na = int32_t(disk_name_number(a.label)), nb = int32_t(disk_name_number(b.label));
        if (na != nb) return na < nb ? -1 : 1;
        break;
    }
    // Within one label the newest disk comes first, then the one with more files, then the lower
    // index. The index leaves no ties between different disks, so the order does not depend on how
    // qsort treats equals.
    case VOL_PURGE_ORDER:
        r = by_label(a, b);
        if (r) return r;
        if (a.date_indexed != b.date_indexed) return a.date_indexed > b.date_indexed ? -1 : 1;
        if (a.file_count != b.file_count) return a.file_count > b.file_count ? -1 : 1;
        return (*pa & SEL_INDEX_MASK) < (*pb & SEL_INDEX_MASK) ? -1 : (*pa == *pb ? 0 : 1);
    default: break;
    }
    return by_label(a, b);
}

void vollist(int form) {
    if (no_disks()) return;
    if (form == VOL_FULL) {
        int option = ask_sort_option();
        if (option < 0) return;
        vls.sort_option = option;
    } else {
        // Sorts by label, which puts equal names side by side for is_duplicate.
        vls.sort_option = 0;
    }
    sel_entry* list = static_cast<sel_entry*>(std::malloc(sizeof(sel_entry) * cat.nv));
    if (!list) {
        message("Out of memory in routine vollist", 0);
        return;
    }
    for (rec_count i = 0; i < cat.nv; i++) list[i] = sel_entry(i);
    if (form == VOL_DUPLICATES) prompt_puts("\nChecking for duplicate volume names");
    // Unsorted leaves the indexes in catalogue order, as filled in above.
    if (vls.sort_option != VOL_UNSORTED) qsort(list, cat.nv, compare_volumes);

    bool comments = false;
    if (form == VOL_FULL) {
        prompt_puts("Print volume comments and categories? ");
        comments = ask_yn(0) != 0;
        // The listing once kept this table in the sel_list; a later "previous
        // subset" must not rely on it either way.
        cat.sel_valid = 0;
    }
    // Built even when no comments are wanted, so run always gets a table.
    rec_index* table = comment_table(comments);
    if (!table) {
        std::free(list);
        message("Out of memory in routine vollist", 0);
        return;
    }
    int written = 0;
    if (choose_output(form != VOL_FULL, 1, 1) == OUT_READY) written = run(form, list, cat.nv, table, comments);
    close_output();
    std::free(table);
    std::free(list);
    if (form == VOL_DUPLICATES && written == 0) {
        prompt_puts("\nNo duplicated volume names found");
        wait_menu_key();
    }
}
