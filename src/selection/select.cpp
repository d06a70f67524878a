// File selection: the option prompt, the per-option prompts, the test of one
// file against the option list and the building of cat.sel_list.
#include "selection/select.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "readers/libarc.h"
#include "selection/access.h"
#include "ui/prompt.h"
#include "ui/screen.h"
#include "ui/keys.h"
#include "ui/listedit.h"

// Turns a typed or preset option list into the record indexes in cat.sel_list. select_files reads
// the list, check_and_ask validates each option and asks for its parameters, and run_selection
// then puts the candidate records through test_file. Options combine as AND, except that 17
// decides at once and 19 keeps the previous files untested. The steps share the global sel: its
// parameter block is cleared around each attempt, while the linked lists stay until replaced or
// reset. cat.sel_valid tells whether the present list may serve as the previous subset.
selection_state sel;

// The lists and the scratch buffer are freed before the assignment, which overwrites the pointers
// to them.
void selection_reset() {
    spec_list_free(sel.spec_list);
    spec_list_free(sel.reject_list);
    zip_list_free(sel.zip_list);
    std::free(sel.sort_scratch);
    sel = selection_state{};
}

namespace {

// Extensions of the reader table that option 15 counts as archive or image
// files. Compared exactly, so the row "A??" matches only that text.
const char* const archive_exts[] = {
    "ARC", "ARK", "LBR", "LZH", "LZS", "PAK", "PKA", "ZIP", "ZOO",
    "A??", "GIF", "SDN", "BMP", "PCX", "TIF", "HYP", "JPG",
};

// The last row has no line end, so that option 18 can be added to its right; the prompt text
// starts with the missing newline.
const char option_table[] =
    "Available selection options (-1 through -10 are rejection options):\n"
    "   (-)1 - file names and extensions  (-)10 - category\n"
    "   (-)2 - subdirectory name             11 - date range\n"
    "   (-)3 - disk name                     12 - size range\n"
    "   (-)4 - files starting from           13 - exclude configured exceptions\n"
    "   (-)5 - extensions starting from      14 - exclude archive file members\n"
    "   (-)6 - subdirs starting from         15 - only archive files and members\n"
    "   (-)7 - disks starting from           16 - archives/members by archive name\n"
    "   (-)8 - disks numerically from        17 - name, comment or category\n"
    "   (-)9 - comment";

// Prompts of the text options 2-7, 9, 10 and their rejections.
struct text_prompt {
    // Signed: an option and its rejection are separate rows with their own prompt.
    int16_t option;
    const char* prompt;
    // The most characters getname accepts for this answer.
    int width;
    bool disk_pad;  // blank-pad to a volume label's 11 characters unless it holds '*'
};
const text_prompt text_prompts[] = {
    {2, "Enter subdirectory name (with leading \\): ", 60, false},
    {3, "Enter disk name: ", 11, true},
    {4, "Enter initial file name: ", 8, false},
    {5, "Enter initial file extension: ", 3, false},
    {6, "Enter initial subdirectory: ", 60, false},
    {7, "Enter initial disk name: ", 11, true},
    {9, "Enter comment (* matches any, return matches none): ", 79, false},
    {10, "Enter category (* matches any, return matches none): ", 79, false},
    {-2, "Enter subdirectory rejection name (with leading \\): ", 60, false},
    {-3, "Enter disk rejection name: ", 11, true},
    {-4, "Enter initial file name to reject: ", 8, false},
    {-5, "Enter initial file extension to reject: ", 3, false},
    {-6, "Enter initial subdirectory to reject: ", 60, false},
    {-7, "Enter initial disk name to reject: ", 11, true},
    {-9, "Enter comment to reject (* matches any, return matches none): ", 79, false},
    {-10, "Enter category to reject (* matches any, return matches none): ", 79, false},
};

// Fixed texts of the options that ask nothing.
struct notice { int16_t option; const char* text; };
const notice notices[] = {
    {13, "Configured exceptions will be excluded\n"},
    {14, "Members of archive files will be excluded\n"},
    {15, "Only archive files and members will be included\n"},
    {18, "Selection starting from previous subset\n"},
    {19, "Selection will add to previous subset\n"},
};

// Indexed by the configured date style. Styles 1 and 3 show the same text.
const char* const date_style_names[] = {"mm/dd/yy", "dd/mm/yy", "yy/mm/dd", "dd/mm/yy"};

// STEP_OK must stay zero, because some callers test a step's result as a plain condition.
// STEP_AGAIN sends the user back to the option list; STEP_CANCEL gives up the selection.
enum { STEP_OK = 0, STEP_CANCEL = 1, STEP_AGAIN = 2 };

// A text parameter as a pattern: empty means none.
inline const char* pat(const char* s) { return s[0] ? s : nullptr; }

// The first index is 0 for selection and 1 for rejection, the second is the option without its
// sign: 3 reads text[0][3] and -3 reads text[1][3].
const char* sel_text(int option) { return sel.p.text[option < 0 ? 1 : 0][option < 0 ? -option : option]; }

// One entry is enough, but its name and extension must both match; they are not combined across
// entries.
bool spec_list_matches(const spec_node* n, const file_rec& f) {
    for (; n; n = n->next) {
        if (!n->name[0] && !n->ext[0]) continue;  // a deleted entry
        if (pattern_match(n->name, f.name) && pattern_match(n->ext, f.ext)) return true;
    }
    return false;
}

// Compares with the sign, so -3 in the list does not count as 3.
bool has_option(int16_t v) {
    for (int i = 0; i < sel.option_count; ++i)
        if (sel.option[i] == v) return true;
    return false;
}

bool is_archive_ext(const char* ext) {
    for (const char* e : archive_exts)
        if (strcmp(e, ext) == 0) return true;
    return false;
}

// Option 17: 1 selected at once, 0 rejected.
bool zip_matches(const file_rec& f) {
    for (const zip_node* z = sel.zip_list; z; z = z->next) {
        if (pattern_match(z->text, f.name) || pattern_match(z->text, f.ext) ||
            pattern_match(z->text, rec_comment(f)) || pattern_match(z->text, rec_category(f)))
            return true;
    }
    return false;
}

void release_params() { memset(&sel.p, 0, sizeof sel.p); }

void show(const char* s) { prompt_puts(s); }

// The format must take exactly one long. Output beyond 95 characters is cut off.
void showf(const char* fmt, long v) {
    char buf[96];
    snprintf(buf, sizeof buf, fmt, v);
    prompt_puts(buf);
}

// Reads one text parameter; STEP_CANCEL on ESC or no memory.
int read_text(char* out, int width, bool disk_pad) {
    // Emptied first, so that an answer of just Return leaves "", which pat() later turns into no
    // pattern.
    out[0] = '\0';
    char* t = getname(width, 1, "");
    // Null stands for both an empty answer and an abort; entry_aborted tells which.
    if (!t) return entry_aborted ? STEP_CANCEL : STEP_OK;
    snprintf(out, SEL_TEXT_LEN + 1, "%s", t);
    std::free(t);
    // DISK2 becomes DISK2 and six blanks, the form in which labels are compared. DISK* stays as
    // typed, since blanks after the star would become part of the pattern.
    if (disk_pad && !strchr(out, '*')) {
        size_t n = strlen(out);
        while (n < LABEL_LEN) out[n++] = ' ';
        out[n] = '\0';
    }
    return STEP_OK;
}

// A number read over a shown default; STEP_CANCEL on ESC.
int read_number_over(const char* prompt, const char* shown, long def, uint32_t* out) {
    show(prompt);
    show(shown);
    // Steps back over the default just printed, so that typing replaces it: 8 columns for
    // "10000000".
    scr_spaces(-int(strlen(shown)), 1);
    long v = getnum(def, 10);
    if (entry_aborted) return STEP_CANCEL;
    *out = uint32_t(v);
    return STEP_OK;
}

// The file-spec list of option 1 or -1; an empty list asks again.
int read_spec_list(spec_node** list, const char* prompt) {
    for (;;) {
        show(prompt);
        // Set again on every round, because the editor gets its address and may change it.
        int mode = LIST_LINE_MODE;
        spec_node* head = list_edit(list, &mode);  // also stores the new head in *list
        // Tested before the head, since an abort must end the loop whatever the editor returned.
        if (entry_aborted) return STEP_CANCEL;
        if (head) {
            *list = head;
            return STEP_OK;
        }
    }
}

// The prompt of one option, after it was found valid.
int option_prompt(int16_t v) {
    for (const auto& t : text_prompts) {
        if (t.option != v) continue;
        // Only option 2 gets this notice; test_file applies -2 to all disks even in a restricted
        // run.
        if (v == 2 && sel.backup_restrict)
            show("Subdirectory selection will only be applied to disk being checked for backups\n");
        show(t.prompt);
        // Stores under the same two indexes that sel_text reads.
        return read_text(sel.p.text[v < 0 ? 1 : 0][v < 0 ? -v : v], t.width, t.disk_pad);
    }
    for (const auto& n : notices) {
        if (n.option == v) {
            show(n.text);
            return STEP_OK;
        }
    }
    switch (v) {
    case 1: return read_spec_list(&sel.spec_list, "Enter file selection specs (one per line):\n");
    case -1: return read_spec_list(&sel.reject_list, "Enter file rejection specs (one per line):\n");
    case 8:
    case -8: {
        show(v > 0 ? "Enter initial disk number: " : "Enter initial disk number to reject: ");
        // LONG_MIN cannot be typed in 11 characters, so it tells an empty or
        // non-numeric answer (getnum hands back the old value) from a number.
        long n = getnum(LONG_MIN, 11);
        if (entry_aborted || n == LONG_MIN) return STEP_CANCEL;
        // Slot 0 holds the limit of option 8 and slot 1 that of -8, so both may be used in one
        // list.
        sel.p.disk_number[v > 0 ? 0 : 1] = uint32_t(n);
        return STEP_OK;
    }
    case 11: {
        bool cancelled = false;
        // The defaults 0 and 0xFFFF are the ends of the 16-bit range, so an open limit needs no
        // special case in test_file.
        sel.p.date_low = read_date_limit("earliest", 0, &cancelled);
        // Must be checked before the second question, because read_date_limit clears the flag at
        // its start.
        if (cancelled) return STEP_CANCEL;
        sel.p.date_high = read_date_limit("latest", 0xFFFF, &cancelled);
        return cancelled ? STEP_CANCEL : STEP_OK;
    }
    case 12:
        if (read_number_over("Enter minimum file size: ", "0", 0, &sel.p.size_low)) return STEP_CANCEL;
        return read_number_over("Enter maximum file size: ", "10000000", 10000000, &sel.p.size_high);
    case 16: {
        show("Enter archive name: ");
        char* t = getname(12, 1, "");
        // Unlike the text options, an empty archive name cancels here.
        if (!t) return STEP_CANCEL;
        split_filespec(t, sel.p.arc_name, sel.p.arc_ext);
        std::free(t);
        return STEP_OK;
    }
    case 17:
        for (;;) {
            show("Enter universal search strings (one per line, no * needed):\n");
            zip_node* z = get_zip();
            // get_zip returns null for an abort and for an empty list alike; only the empty list
            // is asked again.
            if (entry_aborted) return STEP_CANCEL;
            if (z) {
                // The old strings are freed only once a new list is complete, so Esc leaves them
                // in place.
                zip_list_free(sel.zip_list);
                sel.zip_list = z;
                return STEP_OK;
            }
        }
    default: return STEP_OK;  // 0: all files
    }
}

// The option prompt: fills sel.option from the edited text.
int read_option_list() {
    // The table, the prompt, its field and a message line above them must
    // all be readable below the menu; where they do not fit (a 25-row
    // screen), the menu gives up its rows rather than scroll them away.
    int need = 12 + (cat.sel_valid ? 1 : 0);
    // Option 19 needs one row more, while 18 shares the row of option 9. With scroll_top at 0 no
    // menu is holding rows, so there is nothing to give up.
    if (scr.scroll_top > 0 && scr.rows - scr.scroll_top < need) scr_clear(1);
    show(option_table);
    if (cat.sel_valid) {
        // Moves on from the end of the option 9 row: 17 characters plus 23 is column 40, where the
        // next row puts option 19.
        scr_right(23);
        show("18 - select from previous subset\n");
        scr_right(40);
        show("19 - add to previous subset");
    }
    show("\nEnter/edit list of desired options (none for all files) or ");
    show(esc_key_name);
    show(":\n");
    char buf[SEL_TEXT_LEN + 1];
    // The field opens with the configured list, so a bare Return accepts that list, which need not
    // be empty.
    snprintf(buf, sizeof buf, "%s", cfg.selection_list);
    uint16_t key = edit_line(SEL_TEXT_LEN, SEL_TEXT_LEN, -1, -1, buf, ED_MACROS | ED_UPPER);
    if (key == K_ESC) return STEP_CANCEL;
    sel.option_count = 0;
    if (key == K_ENTER || key == 10) {
        // As large as the edit buffer, since one bad token can fill the whole line.
        char bad[SEL_TEXT_LEN + 1];
        int r = parse_number_list(buf, sel.option, SEL_MAX_OPTIONS, &sel.option_count, bad);
        if (r == PARSE_TOO_MANY) {
            message("Too many selection options\n", MSG_NO_WAIT);
            return STEP_AGAIN;
        }
        if (r == PARSE_BAD) {
            char msg[160];
            snprintf(msg, sizeof msg, "Error, bad selection option %s\n", bad);
            message(msg, MSG_NO_WAIT);
            return STEP_AGAIN;
        }
    }
    // An empty list becomes option 0, which test_file lets every file pass.
    if (sel.option_count == 0) {
        sel.option[0] = 0;
        sel.option_count = 1;
    }
    return STEP_OK;
}

// Checks the list in order, each option followed by its own prompt.
int check_and_ask() {
    // Checking and asking alternate, so in "3,3" the disk name is asked for the first 3 before the
    // second is refused.
    for (int i = 0; i < sel.option_count; ++i) {
        int16_t v = sel.option[i];
        // 19 also needs a valid previous subset: without one its marks would
        // come from a stale list.
        if (v > SEL_OPT_HIGH || v < SEL_OPT_LOW || ((v == 18 || v == 19) && !cat.sel_valid)) {
            char msg[64];
            snprintf(msg, sizeof msg, "Illegal selection option %d\n", v);
            message(msg, MSG_NO_WAIT);
            return STEP_AGAIN;
        }
        // Only earlier entries are compared, and with their sign: 3 and -3 may stand together.
        for (int j = 0; j < i; ++j) {
            if (sel.option[j] == v) {
                char msg[64];
                snprintf(msg, sizeof msg, "Duplicate selection option %d\n", v);
                message(msg, MSG_NO_WAIT);
                return STEP_AGAIN;
            }
        }
        int r = option_prompt(v);
        if (r != STEP_OK) return r;
    }
    // Done after the loop, so the order in which the two were typed does not matter.
    if (has_option(18) && has_option(19)) {
        message("Can't both add to and select from previous subset\n", MSG_NO_WAIT);
        return STEP_AGAIN;
    }
    return STEP_OK;
}

}  // namespace

bool test_file(rec_index index) {
    const file_rec& f = cat.file[index];
    const file_rec& a = archive_of(f);
    const char* label = vol_label(f);
    if ((f.mark & 1) && has_option(19)) return false;
    for (int i = 0; i < sel.option_count; ++i) {
        int16_t v = sel.option[i];
        bool pass = true;
        switch (v) {
        case 1: pass = spec_list_matches(sel.spec_list, f); break;
        case 2:
            pass = (sel.backup_restrict && disk_of(f) != sel.backup_disk) ||
                   pattern_match(pat(sel_text(2)), subdir_of(a));
            break;
        case 3: pass = pattern_match(pat(sel_text(3)), label); break;
        case 4: pass = strcmp(sel_text(4), f.name) <= 0; break;
        case 5: pass = strcmp(sel_text(5), f.ext) <= 0; break;
        case 6: pass = strcmp(sel_text(6), subdir_of(a)) <= 0; break;
        case 7: pass = strcmp(sel_text(7), label) <= 0; break;
        case 8: pass = disk_name_number(label) >= sel.p.disk_number[0]; break;
        case 9:
        case 10: {
            const char* p = pat(sel_text(v));
            const char* t = v == 9 ? rec_comment(f) : rec_category(f);
            pass = (!p && !t) || pattern_match(p, t);
            break;
        }
        case 11: pass = sel.p.date_low <= f.date && f.date <= sel.p.date_high; break;
        case 12: pass = sel.p.size_low <= f.size && f.size <= sel.p.size_high; break;
        case 13: pass = !spec_list_matches(cfg.exceptions, f); break;
        case 14: pass = !is_member(f); break;
        case 15: pass = is_member(f) || is_archive_ext(f.ext) || extra_archive_ext(f.ext); break;
        case 16: pass = pattern_match(sel.p.arc_name, a.name) && pattern_match(sel.p.arc_ext, a.ext); break;
        case 17: return !zip_matches(f);
        case -1: pass = !spec_list_matches(sel.reject_list, f); break;
        case -2: pass = !pattern_match(pat(sel_text(-2)), subdir_of(a)); break;
        case -3: pass = !pattern_match(pat(sel_text(-3)), label); break;
        case -4: pass = strcmp(f.name, sel_text(-4)) < 0; break;
        case -5: pass = strcmp(f.ext, sel_text(-5)) < 0; break;
        case -6: pass = strcmp(subdir_of(a), sel_text(-6)) < 0; break;
        case -7: pass = strcmp(label, sel_text(-7)) < 0; break;
        case -8: pass = disk_name_number(label) < sel.p.disk_number[1]; break;
        case -9: pass = !pattern_match(pat(sel_text(-9)), rec_comment(f)); break;
        case -10: pass = !pattern_match(pat(sel_text(-10)), rec_category(f)); break;
        default: break;  // 0, 18, 19
        }
        if (!pass) return true;
    }
    return sel.exclude_id && id_record(f);
}

// Needs the options and their parameters in sel already. Without a catalog or list array the
// result is an empty selection.
rec_count run_selection() {
    if (!cat.sel_list || !cat.file) {
        sel.count = 0;
        return 0;
    }
    if (has_option(19)) {
        // All marks are cleared before the previous files are marked. The list is then rebuilt in
        // catalog order: files 4 and 1 plus a newly matching 3 give 1, 3, 4.
        for (rec_count i = 0; i < cat.nf; ++i) cat.file[i].mark = 0;
        for (rec_count i = 0; i < sel.count; ++i) {
            rec_index k = cat.sel_list[i] & SEL_INDEX_MASK;  // the top bit belongs to the listings
            // An index beyond the present catalog is skipped.
            if (k < cat.nf) cat.file[k].mark = 1;
        }
    }
    rec_count kept = 0;
    if (has_option(18)) {
        // Entries are only moved towards the front, so this works in place.
        for (rec_count i = 0; i < sel.count; ++i) {
            // The entry is written back without its top bit, so flags set by a listing do not
            // carry over.
            rec_index k = cat.sel_list[i] & SEL_INDEX_MASK;
            if (k < cat.nf && !test_file(k)) cat.sel_list[kept++] = k;
        }
    } else {
        // Walks the whole catalog, so the result is in record order, whatever sorting the former
        // list had.
        for (rec_count k = 0; k < cat.nf; ++k)
            if (!test_file(k)) cat.sel_list[kept++] = k;
    }
    sel.count = kept;
    return kept;
}

// With preset nonzero the options are taken from sel.option as they stand and the option prompt is
// skipped; their parameters are still asked.
int select_files(int preset) {
    for (;;) {
        if (!preset) {
            int r = read_option_list();
            if (r == STEP_CANCEL) return SEL_NONE;
            if (r == STEP_AGAIN) continue;
        }
        // Answers given for a list that was then refused must not reach the next attempt.
        release_params();
        int r = check_and_ask();
        if (r == STEP_OK) break;
        release_params();
        // A preset list would fail the same way again, so a refusal ends the call instead of
        // looping.
        if (r == STEP_CANCEL || preset) return SEL_NONE;
    }
    show("Selecting...\n");
    rec_count n = run_selection();
    // Only now can the answers go, as test_file reads them for each record.
    release_params();
    if (n == 0) {
        message("\nNo files match selection criteria", 0);
        // The old list has been overwritten by an empty one, so options 18 and 19 must no longer
        // be offered.
        cat.sel_valid = 0;
        return SEL_NONE;
    }
    showf("%ld files match selection criteria\n", long(n));
    cat.sel_valid = 1;
    return SEL_OK;
}

// Returns a packed date, or no_limit for an empty answer. It also returns no_limit on Esc, so the
// caller has to look at *cancelled.
uint16_t read_date_limit(const char* word, uint16_t no_limit, bool* cancelled) {
    *cancelled = false;
    // A style of 4 or more falls back to 0, which keeps the index inside the four names.
    int style = cfg.num[N_DATE_STYLE] < 4 ? cfg.num[N_DATE_STYLE] : 0;
    for (;;) {
        show("Enter ");
        show(word);
        show(" date (");
        show(date_style_names[style]);
        show("): (no limit)");
        // Back over the ten characters of "(no limit)", so that a typed date replaces them.
        scr_spaces(-10, 1);
        char* t = getname(10, 1, "");
        if (!t) {
            if (entry_aborted) *cancelled = true;
            return no_limit;
        }
        uint16_t d;
        bool ok = parse_date(t, style, &d);
        std::free(t);
        if (ok) return d;
        show("\nInvalid date\n");
    }
}

// Frees each text with its node and returns null, so that an aborting caller can return the result
// directly.
zip_node* zip_list_free(zip_node* head) {
    while (head) {
        zip_node* next = head->next;
        std::free(head->text);
        std::free(head);
        head = next;
    }
    return nullptr;
}

// Collects strings until an empty line. The caller owns the returned list.
zip_node* get_zip() {
    zip_node* head = nullptr;
    // Points at the link to fill next, which keeps the strings in typed order without a special
    // case for the first.
    zip_node** tail = &head;
    for (;;) {
        show("Search string: ");
        char* t = getname(12, 1, "");
        if (!t) {
            // Esc discards the strings already typed; an empty line keeps them.
            if (entry_aborted) return zip_list_free(head);
            return head;
        }
        size_t n = strlen(t);
        zip_node* z = static_cast<zip_node*>(std::malloc(sizeof(zip_node)));
        // Two extra bytes for the leading star and the terminator: MAL takes 5.
        char* s = static_cast<char*>(std::malloc(n + 2));
        if (!z || !s) {
            // Either allocation may have succeeded; free accepts the null of the other.
            std::free(z);
            std::free(s);
            std::free(t);
            message("Out of memory in get_zip", 0);
            entry_aborted = 1;  // the caller treats this as a cancel
            return zip_list_free(head);
        }
        s[0] = '*';
        // Copies n + 1 bytes so that the terminator comes along.
        memcpy(s + 1, t, n + 1);
        std::free(t);
        z->text = s;
        z->next = nullptr;
        *tail = z;
        tail = &z->next;
    }
}
