// The comment editing screen: walks the sel_list one file at a time and
// lets the user copy, type, store and delete its comment and category.
#include "comments/comments.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalogue/catalogue.h"
#include "output/output.h"
#include "config/settings.h"
#include "indexing/indexing.h"
#include "platform/dos.h"
#include "selection/select.h"
#include "selection/sort.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

// Callbacks for this screen, empty until they are set; F9 checks view_file before calling it.
comments_hooks cmt_hook;

namespace {

enum {
    CATEGORY_CAP = 64,    // the editor's category field, whatever the import limit says
    FIELD_COL = 13,
    // The copy, current and new rows each hold a comment, with the category one row below.
    ROW_LABEL = 2, ROW_SUBDIR = 3, ROW_COPY = 5, ROW_CURRENT = 8, ROW_NEW = 11,
    LEGEND_ROW = 14,
    MEMORY_FLOOR = 4096,
    LEGEND_FIRST = 37,    // cells of the first entry of a function-key line
    LEGEND_WIDE = 40,     // cells of the first entry of the last two lines
    OPT_EDIT = ED_ALARM | ED_EXT_ENDS | ED_AT_END,  // 0x70
};

enum : uint16_t { K_SHIFT_F1 = 0x5400, K_ALT_F1 = 0x6800 };

// One string paints all captions from row 0 down, so its line breaks must agree with the ROW_
// constants: five breaks bring "Copy buffer" to row 5, eight bring "Current file" to row 8.
const char fixed_labels[] =
    "Add comments menu\n\nDisk id:             File name:\nSubdirectory:\n\nCopy buffer:\n\n\n"
    "Current file:\n\n\nNew comment:\n   category:";

// Ordered by legend line, left entry then right, not by key number; comment_legend adds the
// numbers.
const char* const legend_texts[10] = {
    " - copy comment",  " - delete comment",          " - copy category", " - delete category",
    " - copy both",     " - change search direction", " - skip to next",  " - view file",
    " - add comment and advance", " - return to main menu",
};

// What ended the editing of one file.
enum step_result { STEP_NEXT, STEP_REDRAW, STEP_END };

// State of one addcom call. The four buffers belong to it, each one byte longer than its cap for
// the terminator, and addcom frees them.
struct addcom_run {
    char* copy_comment;
    char* copy_category;
    char* new_comment;
    char* new_category;
    int comment_cap;   // "Longest allowed Comment"
    int width;         // cells of every text field
    rec_count pos;     // unsigned on purpose: stepping back from 0 leaves the list
    int dir;
    int legend_mode;
    // Asks for a full repaint, on which the text typed in the new fields is kept.
    int redraw;
    int active;        // 0 comment field, 1 category field
};

// Copies at most cap characters: catalogue texts can be longer than the
// fields (loaded categories, a lowered comment limit).
void copy_capped(char* dest, const char* src, int cap) {
    // A null src gives an empty string; dest needs cap + 1 bytes.
    int n = 0;
    if (src)
        while (n < cap && src[n]) {
            dest[n] = src[n];
            ++n;
        }
    dest[n] = 0;
}

void put_at(int col, int row, int cells, const char* text) {
    scr_goto(col, row, 1);
    scr_field(cells, text, 1);
}

void comment_legend() {
    scr_colour(COL_NORMAL);
    scr_clear_lines(LEGEND_ROW, LEGEND_ROW);
    bool ibm = cfg.flag[F_IBM_FKEYS] != 0;
    char entry[48];
    for (int line = 0; line < 5; ++line) {
        // The second line, for example, pairs F3 with F4 in the IBM layout and F2 with F7 in the
        // other.
        int first = ibm ? 2 * line + 1 : line + 1;
        int second = ibm ? 2 * line + 2 : line + 6;
        scr_goto(0, LEGEND_ROW + line, 1);
        std::snprintf(entry, sizeof entry, "F%2d%s", first, legend_texts[2 * line]);
        scr_field(LEGEND_FIRST, entry, 1);
        std::snprintf(entry, sizeof entry, "F%2d%s", second, legend_texts[2 * line + 1]);
        scr_puts(entry, 1);
    }
    scr_goto(0, LEGEND_ROW + 5, 1);
    scr_field(LEGEND_WIDE, "ENTER  - comment/category toggle", 1);
    scr_puts("INSERT  - insert/overtype toggle", 1);
    scr_goto(0, LEGEND_ROW + 6, 1);
    scr_field(LEGEND_WIDE, "Alt-F1 - toggle help", 1);
    scr_puts("Ctrl-END - delete to end", 1);
}

void show_direction(const addcom_run& r) {
    // scr_colour changes the current item, so it is kept and put back for whatever is printed
    // next.
    uint16_t item = scr.colour_item;
    scr_goto(scr.columns - 36, scr.rows - 1, 1);
    scr_colour(COL_STATUS);
    scr_puts(r.dir > 0 ? " Searching  forward " : " Searching backward ", 1);
    scr_colour(item);
}

void show_indicators(const addcom_run& r) {
    show_direction(r);
    show_insert_state(insert_mode, 0, ROW_NEW);
}

void draw_bottom(const addcom_run& r) {
    if (r.legend_mode) macros_show(LEGEND_ROW);
    else comment_legend();
}

// The legend or macro list and the status row, after something wrote over them.
void redraw_bottom(const addcom_run& r) {
    // The cleared range takes in the last row, where the search direction stands, so the
    // indicators have to be drawn again afterwards.
    scr_clear_lines(LEGEND_ROW, scr.rows - 1);
    draw_bottom(r);
    show_indicators(r);
}

void draw_screen(const addcom_run& r) {
    scr_colour(COL_NORMAL);
    scr_clear(1);
    scr_goto(31, 0, 1);
    scr_puts(fixed_labels, 1);
    draw_bottom(r);
    show_indicators(r);
}

void draw_new_fields(const addcom_run& r) {
    put_at(FIELD_COL, ROW_NEW, r.width, r.new_comment);
    put_at(FIELD_COL, ROW_NEW + 1, r.width, r.new_category);
}

void draw_file(const addcom_run& r, rec_index n) {
    const file_rec& f = cat.file[n];
    const file_rec* a = &f;
    // For a member, parent is the number of the file that contains it, not of a subdirectory, so
    // the path below is looked up through a. A parent outside the file table leaves a on f itself.
    if (is_member(f) && f.parent < cat.nf) a = &cat.file[f.parent];

    scr_goto(20, 1, 1);
    // Clears a warning left by the previous file even when none is due now.
    scr_clear_eol(1);
    uint32_t mem = dos_free_memory();
    if (mem < MEMORY_FLOOR) {
        char warn[64];
        std::snprintf(warn, sizeof warn, "Warning, only %lu bytes of memory left", (unsigned long)mem);
        scr_puts(warn, 1);
    }

    put_at(9, ROW_LABEL, LABEL_LEN, cat.nv ? cat.vol[file_disk(f)].label : "");
    char name[48];
    // A member shows its container in brackets, as in READ.ME  [PACK.ZIP].
    if (a != &f)
        std::snprintf(name, sizeof name, "%s.%s  [%s.%s]", f.name, f.ext, a->name, a->ext);
    else
        std::snprintf(name, sizeof name, "%s.%s", f.name, f.ext);
    scr_goto(34, ROW_LABEL, 1);
    scr_clear_eol(1);
    scr_puts(name, 1);

    scr_goto(15, ROW_SUBDIR, 1);
    scr_clear_eol(1);
    const char* path = cat.ns ? cat.subdir_name[file_subdir(*a)] : nullptr;
    scr_field(scr.columns - 15, path ? path : "", 1);

    put_at(FIELD_COL, ROW_COPY, r.width, r.copy_comment);
    put_at(FIELD_COL, ROW_COPY + 1, r.width, r.copy_category);
    put_at(FIELD_COL, ROW_CURRENT, r.width, rec_comment(f));
    put_at(FIELD_COL, ROW_CURRENT + 1, r.width, rec_category(f));
    draw_new_fields(r);
}

void trim_right(char* s) {
    // Blanks alone trim down to an empty string, which store_text then treats as nothing typed.
    size_t n = std::strlen(s);
    while (n > 0 && s[n - 1] == ' ') s[--n] = 0;
}

// Yes without a question when nothing was typed.
int confirm_discard(const addcom_run& r) {
    if (!r.new_comment[0] && !r.new_category[0]) return 1;
    message("Discard text entered in new comment/category fields? ", MSG_LAST_ROW | MSG_NO_ALARM | MSG_NO_WAIT);
    return ask_yn(-1);
}

// Replaces one text of the record by a copy of the field. 0 when memory ran out.
int store_text(file_rec& f, int kind, char* field, char* copy, int cap) {
    trim_right(field);
    // An empty field counts as success and leaves the record's text alone; deleting takes F6 or
    // F7.
    if (!field[0]) return 1;
    int ok = 1;
    char* p = cat_strdup(field, &ok);
    if (!ok || rec_set_text(f, kind, p) != 0) return 0;
    // The copy buffer is filled only after the store worked; F1 to F3 then offer this text for
    // files that have none.
    copy_capped(copy, field, cap);
    cat.unsaved = 1;
    return 1;
}

void delete_text(file_rec& f, int kind, int row, int width) {
    if (!rec_text(f, kind)) return;
    rec_set_text(f, kind, nullptr);
    put_at(FIELD_COL, row, width, "");
    scr_goto(FIELD_COL, row, 1);
    scr_puts("\t(deleted)\f", 1);
    cat.unsaved = 1;
}

// Appends a keyword to the category, after a comma if there is text already: "tools" and "dos"
// give "tools, dos". Characters beyond the cap are dropped.
void add_keyword(addcom_run& r, int macro) {
    size_t len = std::strlen(r.new_category);
    // The separator takes two characters, so it is added only up to a length of 62, where it just
    // fits the 64 of the field.
    if (len >= 1 && len <= CATEGORY_CAP - 2) {
        std::strcat(r.new_category, ", ");
        len += 2;
    }
    const char* m = cfg.macro[macro];
    while (*m && len < CATEGORY_CAP) r.new_category[len++] = *m++;
    r.new_category[len] = 0;
}

// Edits the two fields of file n until a key moves on.
step_result edit_file(addcom_run& r, rec_index n) {
    file_rec& f = cat.file[n];
    r.active = 0;
    for (;;) {
        char* field = r.active ? r.new_category : r.new_comment;
        int cap = r.active ? CATEGORY_CAP : r.comment_cap;
        uint16_t key = edit_line(cap, r.width, FIELD_COL, ROW_NEW + r.active, field, OPT_EDIT);
        // Keywords go to the category even when the key was pressed in the comment field, and
        // editing moves there with them.
        int macro = macro_index(key);
        if (macro >= 0) {
            add_keyword(r, macro);
            r.active = 1;
            draw_new_fields(r);
            continue;
        }
        switch (key) {
        case K_ENTER: r.active = !r.active; break;
        case K_CTRL_R: return STEP_REDRAW;
        case K_F1:
        case K_F3:
            // The file's own comment comes first; the copy buffer, holding the last stored text,
            // serves files without one. Either replaces what was typed.
            copy_capped(r.new_comment, rec_comment(f) ? rec_comment(f) : r.copy_comment, r.comment_cap);
            if (key == K_F3)
                copy_capped(r.new_category, rec_category(f) ? rec_category(f) : r.copy_category, CATEGORY_CAP);
            r.active = 0;
            draw_new_fields(r);
            break;
        case K_F2:
            copy_capped(r.new_category, rec_category(f) ? rec_category(f) : r.copy_category, CATEGORY_CAP);
            r.active = 1;
            draw_new_fields(r);
            break;
        case K_F4:
            r.redraw = 1;
            // Refusing returns with r.pos unchanged, so the same file is shown again with the
            // typed text intact.
            if (!confirm_discard(r)) return STEP_REDRAW;
            // A redraw pass does not empty the fields, so the discard has to happen here, before
            // the step.
            r.new_comment[0] = r.new_category[0] = 0;
            r.pos = rec_count(r.pos + r.dir);
            return STEP_REDRAW;
        case K_F5:
            // The comment goes first, so it is already stored if the category then fails. Either
            // failure ends the run.
            if (!store_text(f, REC_COMMENT, r.new_comment, r.copy_comment, r.comment_cap) ||
                !store_text(f, REC_CATEGORY, r.new_category, r.copy_category, CATEGORY_CAP)) {
                message("Out of memory in addcom", MSG_LAST_ROW);
                return STEP_END;
            }
            r.pos = rec_count(r.pos + r.dir);
            return STEP_NEXT;
        case K_F6: delete_text(f, REC_COMMENT, ROW_CURRENT, r.width); break;
        case K_F7: delete_text(f, REC_CATEGORY, ROW_CURRENT + 1, r.width); break;
        case K_F8:
            r.dir = -r.dir;
            show_direction(r);
            break;
        case K_F9:
            if (!cmt_hook.view_file) {
                alarm();
                break;
            }
            cmt_hook.view_file(n);
            redraw_bottom(r);
            break;
        case K_F10:
            if (confirm_discard(r)) return STEP_END;
            return STEP_REDRAW;
        // Both keys switch between the legend and the macro list, though the legend names just
        // Alt-F1.
        case K_SHIFT_F1:
        case K_ALT_F1:
            r.legend_mode = !r.legend_mode;
            redraw_bottom(r);
            break;
        default: alarm(); break;
        }
    }
}

// When the list is used up: with a menu run on a plain file-name
// selection the user may type the next file spec. 1 when a new list is ready.
int select_again(uint16_t mode) {
    if (mode != 0 || sel.option_count != 1 || sel.option[0] != 1) {
        message("No more files match specification", MSG_LAST_ROW | MSG_NO_ALARM);
        return 0;
    }
    scr_clear_lines(LEGEND_ROW, scr.rows - 1);
    prompt_puts("No more matching files, enter new filespec or ");
    prompt_puts(esc_key_name);
    prompt_puts(": ");
    return select_files(1) == SEL_OK && sort_files(SORT_SILENT) == 0;
}

}  // namespace

void auto_comment(rec_count count) {
    // The caller has filled cat.sel_list already; mode 1 makes addcom use it as it stands and not
    // ask for another file spec at the end.
    sel.count = count;
    uint16_t mode = 1;
    addcom(&mode);
}

void comments_reset() { cmt_hook = comments_hooks{}; }

void addcom(uint16_t* mode) {
    if (no_disks()) return;
    // Null counts as 0, the menu run, which asks for a selection first; any other value takes the
    // existing list.
    uint16_t m = mode ? *mode : 0;
    if (m == 0 && (select_files(0) != SEL_OK || sort_files(SORT_PROMPT) != 0)) return;

    // Zeroed, so after an allocation failure the frees at the end may meet null pointers, which
    // free ignores.
    addcom_run r{};
    r.comment_cap = cfg.num[N_MAX_COMMENT];
    // Leaves 13 columns for the captions and 3 spare; a very narrow screen still gets one cell.
    r.width = scr.columns > 16 ? scr.columns - 16 : 1;
    r.copy_comment = static_cast<char*>(std::calloc(size_t(r.comment_cap) + 1, 1));
    r.copy_category = static_cast<char*>(std::calloc(CATEGORY_CAP + 1, 1));
    r.new_comment = static_cast<char*>(std::calloc(size_t(r.comment_cap) + 1, 1));
    r.new_category = static_cast<char*>(std::calloc(CATEGORY_CAP + 1, 1));
    if (!r.copy_comment || !r.copy_category || !r.new_comment || !r.new_category) {
        message("Out of memory in addcom", MSG_LAST_ROW);
    } else {
        insert_mode = 0;
        r.dir = 1;
        r.redraw = 1;
        for (;;) {
            step_result s = STEP_NEXT;
            // Stops past either end of the list: forward steps reach sel.count, and a step back
            // from 0 wraps to a large value.
            while (r.pos < sel.count) {
                if (r.redraw) {
                    draw_screen(r);
                    r.redraw = 0;
                } else {
                    // A pass without a redraw starts with empty fields. A redraw pass skips this,
                    // so Ctrl-R or a refused discard loses nothing.
                    r.new_comment[0] = r.new_category[0] = 0;
                }
                rec_index n = cat.sel_list[r.pos] & SEL_INDEX_MASK;
                if (n >= cat.nf) {  // a stale entry: nothing to edit there
                    r.pos = rec_count(r.pos + r.dir);
                    continue;
                }
                draw_file(r, n);
                s = edit_file(r, n);
                if (s == STEP_END) break;
                if (s == STEP_REDRAW) r.redraw = 1;
            }
            if (s == STEP_END || !select_again(m)) break;
            // The copy buffers are left alone, so the last stored texts can be reused on the new
            // list.
            r.pos = 0;
            r.dir = 1;
            r.redraw = 1;
        }
    }
    std::free(r.copy_comment);
    std::free(r.copy_category);
    std::free(r.new_comment);
    std::free(r.new_category);
    scr_colour(COL_NORMAL);
}
