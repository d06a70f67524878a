// The file-operation driver: selection, analysis and sorting for the mode,
// the destination, then one entry per selected file with page breaks, the
// screen pager and the abort question.
#include <cstdio>
#include <cstring>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "output/listing.h"
#include "output/output.h"
#include "selection/analysis.h"
#include "selection/select.h"
#include "selection/sort.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

namespace {

// Runs a listing from the choice of files to the last page. list_files selects and sorts for the
// mode and opens the output, then run_listing walks cat.sel_list, formats each entry, counts its
// lines and breaks pages. Page starts are marked by a bit in the sel_list entries themselves,
// which lets pager find its way back, so indexes must be masked on reading and the bits cleared at
// the end. lst.prev and first_line carry what one entry needs to know about the one before it.
int first_line = 1;  // no blank lines before the first entry of a page

// The page bits are only paging marks: clear them so no later user of the
// sel_list can take them for part of an index.
void clear_page_bits() {
    for (rec_count i = 0; i < sel.count; i++) cat.sel_list[i] &= SEL_INDEX_MASK;
}

// Expects an open output and closes it on both ways out.
void run_listing(const char* title) {
    const int to_screen = out.destination == 'S';
    const int lpp = out.lines_per_page;
    sel_entry* list = cat.sel_list;
    const int n = sel.count;
    int page = 1, lines = 0;
    lst.line_width = out.line_width;
    lst.prev = -1;
    first_line = 1;
    column_headings(title, to_screen, &page, &lines);
    if (output_error_check()) {
        close_output();
        return;
    }
    sel.key_count = 1;
    // The first page starts here without a page break, so its mark is set by hand for pager to
    // find.
    if (n > 0) list[0] |= SEL_PAGE_BIT;

    bool aborted = false;
    int on_page = 0;  // entries written on the current page
    int k = 0;
    // Begins a page after entry idx, with -1 for the top of the list. prev is taken from the list
    // again, so duplicate flags and group breaks come out as if the listing had run straight to
    // this point.
    auto restart = [&](int idx) {
        k = idx + 1;
        lst.prev = idx >= 0 ? int(list[idx] & SEL_INDEX_MASK) : -1;
        lines = 0;
        column_headings(title, to_screen, &page, &lines);
        on_page = 0;
    };
    for (;;) {
        if (k >= n) {
            if (!to_screen) break;
            int idx = n;
            if (pager(&idx, &page, true, list)) break;
            restart(idx);
            continue;
        }
        rec_index f = list[k] & SEL_INDEX_MASK;
        if (f >= cat.nf) {
            k++;
            continue;
        }
        // Blank lines separate groups of the first sort key. They stop at the page end, and none
        // come before the first entry under a heading.
        if (!first_line && first_key_changed(lst.prev, f))
            for (int i = 0; i < lst.blank_lines && lines < lpp; i++) {
                out_newline(to_screen);
                lines++;
            }
        if (abort_requested()) {
            aborted = true;
            break;
        }
        if (out.export_on) {
            // Export leaves lines unchanged, so it never causes a page break.
            export_record(f, lst.prev);
        } else {
            int height = format_entry(f);
            // With 60 lines per page and 58 used, an entry of 3 starts a new page. An entry that
            // comes first on its page is let through whatever its height, since another page would
            // not help it.
            if (lines + height > lpp && on_page > 0) {
                list[k] |= SEL_PAGE_BIT;
                if (to_screen) {
                    int idx = k;
                    if (pager(&idx, &page, false, list)) break;
                    restart(idx);
                } else {
                    column_headings(title, to_screen, &page, &lines);
                    on_page = 0;
                }
                // k has not moved past the entry, so it is formatted again for the new page.
                continue;
            }
            lines += fit_entry_to_page(height, lpp - lines);
            write_entry(to_screen);
            out_newline(to_screen);
        }
        first_line = 0;
        lst.prev = f;
        on_page++;
        key_poll();
        if (output_error_check()) {
            // A write error counts as an abort, so end_output is skipped.
            aborted = true;
            break;
        }
        k++;
    }
    if (!aborted && !to_screen) end_output();
    close_output();
}

}  // namespace

int fit_entry_to_page(int height, int room) {
    // An entry taller than an empty page is written there, cut at the page
    // end, instead of starting new pages for ever.
    if (height <= room) return height;
    if (room < 1) room = 1;
    std::string& e = lst.entry;
    size_t pos = 0;
    // Looks for the mark that ends the last line with room. For height 5 and room 3 that is the
    // third mark, and cutting there leaves three lines.
    for (int i = 0; i < room; i++) {
        pos = e.find(WRAP_MARK, pos);
        if (pos == std::string::npos) return room;
        if (i + 1 < room) pos++;
    }
    e.resize(pos);
    return room;
}

void write_entry(int to_screen) {
    std::string& e = lst.entry;
    while (!e.empty() && e.back() == ' ') e.pop_back();
    out_spaces(out.left_margin, to_screen);
    out_puts(e.c_str(), to_screen);
}

void column_headings(const char* title, int to_screen, int* page, int* lines) {
    page_header(lines, page, title, to_screen);
    if (!out.headers_on) return;
    first_line = 1;
    std::string h = heading_text();
    out_puts(h.c_str(), to_screen);
    out_newline(to_screen);
    header_blank_lines(lines, to_screen, 0);
}

// Returns true to leave the listing. Otherwise *index is the entry before the page to show, ready
// for restart, and *page is the number its heading takes. While a page is on screen, *page is
// already one ahead of it.
bool pager(int* index, int* page, bool at_end, sel_entry* list) {
    if (at_end && *page <= 2) {
        wait_menu_key();
        return true;
    }
    const bool inverted = cfg.flag[F_INVERT_PGUPDN] != 0;
    const char* back = inverted ? "PgDn" : "PgUp";
    const char* fwd = inverted ? "PgUp" : "PgDn";
    char text[80];
    if (at_end) std::snprintf(text, sizeof text, "\f---End: %s or Q for menu---\t", back);
    else if (*page >= 3) std::snprintf(text, sizeof text, "\f---%s/%s or Q for menu---\t", back, fwd);
    else std::snprintf(text, sizeof text, "\f---Top: %s or Q for menu---\t", fwd);
    for (;;) {
        scr_goto(0, scr.rows - 1, 1);
        scr_puts(text, 1);
        scr_clear_eol(1);
        uint16_t key = key_get();
        if (key == 'Q' || key == 'q') return true;
        // A page is written faster than a key can be pressed, so an Esc meant
        // for the output nearly always lands here: it is the abort request.
        if (key == K_ESC || key == K_CTRL_C) {
            // Raised by hand so that abort_requested treats the key as a break. If it returns
            // false, the prompt is shown again.
            user_break = 1;
            if (abort_requested()) return true;
            continue;
        }
        if (key == K_HOME) {
            *page = 1;
            *index = -1;
            return false;
        }
        if (key == K_PGUP && *page > 2) {
            *page -= 2;
            // The search starts below *index, so the first mark is the page on screen and the
            // second the one before. With pages starting at 0, 20 and 40 and *index at 40, it
            // passes 20, stops at 0 and returns -1.
            int marks = 0;
            int j = *index - 1;
            for (; j >= 0; j--)
                if ((list[j] & SEL_PAGE_BIT) && ++marks == 2) break;
            *index = j > 0 ? j - 1 : -1;
            return false;
        }
        if (key == K_PGDN && !at_end) {
            *index -= 1;
            return false;
        }
    }
}

// Modes are compared by order as well as by name, so the value of a new one decides whether ID
// entries are excluded and which questions are asked.
int list_files(int mode) {
    if (no_files()) return 0;
    sel.option[0] = 1;
    sel.option_count = 1;
    sel.key[0] = 0;
    sel.backup_restrict = 0;
    // The analyses compare real files only.
    sel.exclude_id = mode >= LIST_UNBACKED;
    lst.volume_field = cfg.flag[F_VOLUME];
    char title[64] = " File Listing";

    switch (mode) {
    case LIST_FIND:
        if (select_files(0) != SEL_OK) return 0;
        break;
    case LIST_QUICK_FIND:
        if (select_files(1) != SEL_OK) return 0;
        break;
    case LIST_ZIPPY:
        sel.option[0] = 17;
        if (select_files(1) != SEL_OK) return 0;
        break;
    case LIST_SELECT:
        if (select_files(0) != SEL_OK) return 0;
        if (sort_files(SORT_PROMPT)) return 0;
        break;
    case LIST_UNBACKED:
        if (find_unbacked() || sel.count == 0) return 0;
        // A backup disk number outside the catalogue falls back to disk 0, so the label is not
        // read past the table.
        std::snprintf(title, sizeof title, " Unbacked up files on %s", cat.vol[sel.backup_disk < cat.nv ? sel.backup_disk : 0].label);
        break;
    case LIST_DUPLICATES:
    case LIST_UNIQUE:
        if (select_files(0) != SEL_OK) return 0;
        if (find_duplicates(mode)) return 0;
        std::strcpy(title, mode == LIST_DUPLICATES ? " Duplicate File Listing" : " Unique File Listing");
        break;
    default: return 0;
    }
    if (sel.count == 0) return 0;
    if (choose_output(mode <= LIST_ZIPPY, 1, 1) != OUT_READY) return 0;
    lst.blank_lines = ask_group_blank_lines(mode <= LIST_SELECT);
    if (lst.blank_lines < 0) {
        // The output is already open by now, so giving up at this question has to close it.
        close_output();
        return 0;
    }
    run_listing(title);
    clear_page_bits();
    return 0;
}
