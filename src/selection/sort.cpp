// The sort prompt and the sort keys typed at it; the comparison of two
// files by the key list is in compare.cpp.
#include "selection/sort.h"

#include <cstdio>
#include <cstring>

#include "selection/access.h"
#include "selection/sort_keys.h"
#include "selection/select.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

namespace {

// Asks for a list of sort keys, checks it and sorts the selected files by it. sort_files loops
// until the typed text passes set_sort_keys, which writes the keys and their directions into the
// shared sel state. It then calls sort_selection, which orders cat.sel_list by whatever keys sel
// holds. A first key of 0 means unsorted, and both sorting steps skip on it.
const char sort_table[] =
    "\nAvailable sorting options (change sign for decreasing order):\n"
    "   1 - filename             7 - date and time\n"
    "   2 - extension            8 - category\n"
    "   3 - disk name            9 - comment\n"
    "   4 - disk name as number  10 - archive file name\n"
    "   5 - subdirectory         11 - archive file extension\n"
    "   6 - size\n";

enum { KEY_HIGH_TYPED = 11 };  // 12 (compare.cpp) is set by the backup analysis alone

void show(const char* s) { prompt_puts(s); }

}  // namespace

int set_sort_keys(const char* text, int base, char* msg) {
    msg[0] = '\0';
    if (base < 0) base = 0;
    if (base > SORT_MAX_KEYS) base = SORT_MAX_KEYS;
    int16_t typed[SORT_MAX_KEYS];
    int n = 0;
    char bad[80];
    // The limit is the room left after base, so base + i stays inside sel.key.
    int r = parse_number_list(text, typed, SORT_MAX_KEYS - base, &n, bad);
    if (r == PARSE_TOO_MANY) {
        snprintf(msg, 128, "Too many sort keys");
        return SK_TOO_MANY;
    }
    if (r == PARSE_BAD) {
        snprintf(msg, 128, "Error, bad sort option %s", bad);
        return SK_BAD;
    }
    // Empty text means unsorted only when no keys are being kept; with base above 0 the existing
    // keys stand.
    if (n == 0 && base == 0) {
        typed[0] = 0;
        n = 1;
    }
    for (int i = 0; i < n; ++i) {
        int v = typed[i];
        // Negated as an int, so -32768 becomes 32768 and is refused below instead of overflowing.
        int mag = v < 0 ? -v : v;
        int at = base + i;
        // Covers the kept keys and those stored by earlier passes. Signs are ignored: in "1,-1"
        // the second key is a duplicate.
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
    // Set only after every key has passed, so an error leaves the old count.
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
                // The kept keys share the line: "1,2," takes 4 characters from the width.
                width = SEL_TEXT_LEN - int(len);
                if (width < 1) width = 1;
            }
            char buf[SEL_TEXT_LEN + 1];
            // Refilled on each pass, so after an error the configured keys are offered again, not
            // the rejected text.
            snprintf(buf, size_t(width) + 1, "%s", cfg.sort_keys);
            uint16_t key = edit_line(width, width, -1, -1, buf, ED_MACROS | ED_UPPER);
            if (key == K_ESC) return 1;
            if (key != K_ENTER && key != K_LINEFEED) {
                // Leaving with another key means unsorted here, while SORT_APPEND keeps its keys
                // and sorts by them below.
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
