// Disk selection for covers and labels: chooses whole disks by name, date
// indexed and size class, and fills sel_list with their files.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "selection/access.h"
#include "selection/select.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

namespace {

// The values are both the numbers typed at the menu and the subscripts of sel.p.disk_opt. The menu
// text and the 0 to 3 range check in ask_disk_options must change with them.
enum { DISK_OPT_NAME = 1, DISK_OPT_DATE = 2, DISK_OPT_SIZE = 3 };

void show(const char* s) { prompt_puts(s); }

// The format must hold a single conversion: %s when s is given, %d when s is null and v is used.
void fail_msg(const char* fmt, const char* s, int v) {
    char buf[128];
    if (s) snprintf(buf, sizeof buf, fmt, s);
    else snprintf(buf, sizeof buf, fmt, v);
    message(buf, 0);
}

// The prompts of the options in the list; 0 done, 1 cancelled or invalid.
int ask_disk_options() {
    // Options are asked in the order typed. A repeated option asks again and its last answer
    // replaces the earlier one.
    for (int i = 0; i < sel.option_count; ++i) {
        int v = sel.option[i];
        if (v < 0 || v > 3) {
            fail_msg("Illegal selection option %d", nullptr, v);
            return 1;
        }
        // 0 adds no restriction and asks nothing, but the options after it still count.
        if (v == 0) continue;
        sel.p.disk_opt[v] = true;
        if (v == DISK_OPT_NAME) {
            show("Enter disk name: ");
            char* t = getname(LABEL_LEN, 1, "");
            // A null result has two meanings, told apart by entry_aborted: an abort ends the
            // selection, otherwise the name was left empty. Clearing the pattern then also removes
            // the answer of an earlier option 1 in the same list.
            if (!t) {
                if (entry_aborted) return 1;
                sel.p.disk_pattern[0] = '\0';
                continue;
            }
            // A pattern with * is kept as typed. Any other text, including one with ?, is padded
            // to the form of a label, so DISK? accepts DISK1 but not DISK10.
            if (strchr(t, '*')) snprintf(sel.p.disk_pattern, sizeof sel.p.disk_pattern, "%s", t);
            else pad_label(sel.p.disk_pattern, t);
            // The text from getname belongs to the caller; by now it has been copied.
            std::free(t);
        } else if (v == DISK_OPT_DATE) {
            bool cancelled = false;
            sel.p.date_low = read_date_limit("earliest", 0, &cancelled);
            if (cancelled) return 1;
            sel.p.date_high = read_date_limit("latest", 0xFFFF, &cancelled);
            if (cancelled) return 1;
        } else {
            show("\f3\t.5\", \f5\t.25\" or \fO\tther (3, 5, O): ");
            int k = get_answer_key(0xFF);
            if (k == K_ESC) return 1;
            if (k == '3') sel.p.disk_size = SIZE_35;
            else if (k == '5') sel.p.disk_size = SIZE_525;
            else if (k == 'O') sel.p.disk_size = SIZE_OTHER;
            else {
                message("Don't recognize that size", 0);
                return 1;
            }
        }
    }
    return 0;
}

}  // namespace

// A disk must meet every option that is switched on; with none on, each valid volume passes. The
// range check comes first because the record is read right after it.
bool disk_rejected(rec_index volume) {
    if (volume >= cat.nv) return true;
    const vol_rec& d = cat.vol[volume];
    if (sel.p.disk_opt[DISK_OPT_NAME] &&
        !pattern_match(sel.p.disk_pattern[0] ? sel.p.disk_pattern : nullptr, d.label))
        return true;
    // Both limits are inclusive. Packed dates hold the year above the month above the day, so
    // plain integer comparison follows the calendar: 1 January 1991 is 5665 and 1 January 1992 is
    // 6177.
    if (sel.p.disk_opt[DISK_OPT_DATE] && (d.date_indexed < sel.p.date_low || d.date_indexed > sel.p.date_high))
        return true;
    if (sel.p.disk_opt[DISK_OPT_SIZE] && disk_size_class(d.total_bytes) != sel.p.disk_size) return true;
    return false;
}

// Walks the files, not the disks, so the list is in index order and a disk appears only through
// its records. With id_only set, only its .ID entries count.
rec_count run_disk_selection(int id_only) {
    rec_count kept = 0;
    if (cat.sel_list && cat.file) {
        for (rec_count k = 0; k < cat.nf; ++k) {
            const file_rec& f = cat.file[k];
            if (id_only && !id_record(f)) continue;
            if (!disk_rejected(file_disk(f))) cat.sel_list[kept++] = k;
        }
    }
    sel.count = kept;
    return kept;
}

int select_disks(int id_only) {
    memset(&sel.p, 0, sizeof sel.p);
    show("\nAvailable selection options (* and ? wildcards allowed in names):\n"
         "   1 - disk name\n   2 - date indexed\n   3 - disk size\n");
    show("Enter list of selection options, 0 or RETURN for all disks, or ");
    show(esc_key_name);
    show(":\n");
    char* t = getname(19, 1, "");
    // Must be 0 before the null test, since a plain RETURN skips the parser that would otherwise
    // set it.
    sel.option_count = 0;
    if (!t) {
        if (entry_aborted) return SEL_NONE;
    } else {
        // The parser copies at most 79 characters of the refused token plus the terminator, so the
        // buffer must not be shorter than that.
        char bad[SEL_TEXT_LEN + 1];
        int r = parse_number_list(t, sel.option, DISK_MAX_OPTIONS, &sel.option_count, bad);
        std::free(t);
        if (r == PARSE_TOO_MANY) {
            message("Too many selection options", 0);
            return SEL_NONE;
        }
        if (r == PARSE_BAD) {
            fail_msg("Error, bad selection option %s", bad, 0);
            return SEL_NONE;
        }
    }
    if (sel.option_count == 0) {
        sel.option[0] = 0;
        sel.option_count = 1;
    }
    int r = ask_disk_options();
    if (r == 0) {
        show("Selecting...\n");
        // Cleared only once the options are accepted, just before sel_list is overwritten; a
        // cancelled or invalid entry leaves the flag alone.
        cat.sel_valid = 0;
        run_disk_selection(id_only);
    }
    // The criteria are wiped on success and failure alike, so they do not filter a later run.
    memset(&sel.p, 0, sizeof sel.p);
    if (r != 0) return SEL_NONE;
    if (sel.count == 0) {
        message("No disks match selection criteria", MSG_NO_ALARM);
        return SEL_NONE;
    }
    return SEL_OK;
}
