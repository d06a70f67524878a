// The file-spec list editor.
#include "ui/listedit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/filespec.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

// Edits a list of file specs either as "Filespec:" lines or as a grid of 5 columns by 20 rows,
// working on one shared state, led. list_edit loads the caller's list and mode into it, then
// loops: edit_line fills prog.work_buffer, the returned key picks the action, and store_cell turns
// the text into a node at the current index. Deleting an entry only blanks it; list_compact
// unlinks blank nodes on Ctrl+R and at the end. handed and head may name the same list, so handed
// is nulled before those nodes are freed.
list_editor_state led;

// The lists belong to whoever handed them in; only the editor's view is cleared.
void listedit_reset() { led = list_editor_state{}; }

namespace {

// A blank name and extension together mark a deleted entry; the node stays linked, so the indexes
// after it do not shift.
bool is_deleted(const spec_node* n) { return !n->name[0] && !n->ext[0]; }

int cur_index() { return LIST_ROWS * led.col + led.row; }

// Clamps to 0..99 before splitting: 45 gives column 2, row 5, and 100, one past a full list, gives
// the last cell, column 4, row 19.
void set_index(int i) {
    if (i < 0) i = 0;
    if (i > LIST_MAX - 1) i = LIST_MAX - 1;
    led.col = i / LIST_ROWS;
    led.row = i % LIST_ROWS;
}

// Stores work_buffer at the current index; 1 when something was stored.
int store_cell() {
    char* text = prog.work_buffer;
    if (!text[0]) return 0;
    auto* n = static_cast<spec_node*>(std::calloc(1, sizeof(spec_node)));
    if (!n) {
        message("Out of memory in get_list", 1);
        entry_aborted = 1;
        return 0;
    }
    split_filespec(text, n->name, n->ext);
    int i = cur_index();
    if (!led.head) {
        if (!n->name[0] && !n->ext[0]) {
            std::free(n);
            return 1;
        }
        // The first entry typed replaces the list handed in, which is freed here; head is null at
        // this point, so it cannot be that same list.
        led.head = n;
        list_free(led.handed);
        led.handed = nullptr;
        led.count = 1;
    } else if (i < led.count) {
        spec_node* at = find_list(i, led.head);
        std::memcpy(at->name, n->name, sizeof at->name);
        std::memcpy(at->ext, n->ext, sizeof at->ext);
        std::free(n);
    } else if (!n->name[0] && !n->ext[0]) {
        std::free(n);
    } else {
        spec_node* last = led.head;
        while (last->next) last = last->next;
        last->next = n;
        led.count++;
    }
    return 1;
}

// Loads the edit field: "NAME.EXT" for a filled cell, empty for a deleted one or the cell after
// the last, so that leaving those untouched stores nothing.
void show_cell_text() {
    spec_node* n = cur_index() < led.count ? find_list(cur_index(), led.head) : nullptr;
    prog.work_buffer[0] = 0;
    if (n && !is_deleted(n))
        std::snprintf(prog.work_buffer, sizeof prog.work_buffer, "%s.%s", n->name, n->ext);
}

void redraw() {
    list_draw(led.head);
    led.count = list_count(led.head);
    // Compacting can shorten the list under the cursor; at most it may stand on the free cell
    // after the last entry.
    if (cur_index() > led.count) set_index(led.count);
}

// Grid moves wrap; a target past the cell after the last entry is refused
// by falling back towards the filled cells.
void grid_move(uint16_t key) {
    // The last column with an entry in this row: 45 entries give 2 in row 3 (index 43) but 1 in
    // row 10 (index 30).
    int last_col = (led.count - led.row - 1) / LIST_ROWS;
    if (last_col < 0) last_col = 0;
    switch (key) {
    case K_HOME: led.col = led.row = 0; break;
    case K_UP: if (--led.row < 0) led.row = LIST_ROWS - 1; break;
    case K_DOWN: if (++led.row >= LIST_ROWS) led.row = 0; break;
    case K_LEFT: if (--led.col < 0) led.col = last_col; break;
    case K_RIGHT: if (++led.col >= LIST_COLS) led.col = 0; break;
    case K_END: set_index(led.count); break;
    case K_CTRL_LEFT: led.col = 0; break;
    case K_CTRL_RIGHT: led.col = last_col; break;
    }
    // With 25 entries, Up from index 20 wraps to 39, past the free cell 25, and is set to row 5;
    // Right from index 10 would reach 30 and goes back to column 0.
    if (cur_index() <= led.count) return;
    if (key == K_RIGHT) led.col = 0;
    else if (key == K_DOWN) led.row = 0;
    else if (key == K_UP) led.row = led.count - LIST_ROWS * led.col;
    while (cur_index() > led.count && led.col > 0) led.col--;
    if (cur_index() > led.count) set_index(led.count);
}

void to_grid() {
    led.mode = LIST_GRID_MODE;
    redraw();
}

}  // namespace

void get_list() {
    if (store_cell()) set_index(cur_index() + 1);
}

spec_node* find_list(int n, spec_node* head) {
    if (n < 0) {
        message("find_list called with n < 0", 0);
        return nullptr;
    }
    while (head && n-- > 0) head = head->next;
    return head;
}

int list_count(const spec_node* head) {
    int n = 0;
    for (; head; head = head->next) n++;
    return n;
}

void list_draw(const spec_node* head) {
    scr_clear(1);
    int i = 0;
    for (; head && i < LIST_MAX; head = head->next, i++) {
        char cell[16];
        std::snprintf(cell, sizeof cell, "%s.%s", head->name, head->ext);
        scr_goto(LIST_CELL * (i / LIST_ROWS), i % LIST_ROWS, 1);
        scr_puts(cell, 1);
    }
    scr_goto(0, scr.rows - 1, 1);
    scr_puts("^R - \fR\tedraw,  ^A - delete \fA\tll, ^E - delete \fE\tntry, F10 - done", 1);
}

void list_free(spec_node* head) { spec_list_free(head); }

// Frees the deleted nodes, the first one included, so callers must go on with the returned head.
spec_node* list_compact(spec_node* head) {
    while (head && is_deleted(head)) {
        spec_node* next = head->next;
        std::free(head);
        head = next;
    }
    for (spec_node* p = head; p && p->next;) {
        if (is_deleted(p->next)) {
            spec_node* gone = p->next;
            p->next = gone->next;
            std::free(gone);
        } else {
            p = p->next;
        }
    }
    return head;
}

spec_node* list_copy(const spec_node* head) {
    spec_node* out = nullptr;
    spec_node** tail = &out;
    for (; head; head = head->next) {
        auto* n = static_cast<spec_node*>(std::malloc(sizeof(spec_node)));
        if (!n) return spec_list_free(out);
        *n = *head;
        // The copied link still points into the source; cutting it keeps the copy's end, and the
        // cleanup after a failed malloc, out of the source list.
        n->next = nullptr;
        *tail = n;
        tail = &n->next;
    }
    return out;
}

// Takes over the list in *head: its nodes may be freed or changed, so the caller must keep only
// the returned pointer.
spec_node* list_edit(spec_node** head, int* mode) {
    led.handed = *head;
    led.mode = *mode;
    if (led.mode == LIST_GRID_MODE) {
        led.head = led.handed;
        led.count = list_count(led.head);
        list_draw(led.head);
    } else {
        led.head = nullptr;
        led.count = 0;
        prompt_puts("Hit TAB to edit filespec's in full-screen display\n");
    }
    set_index(led.count);
    entry_aborted = 0;
    bool done = false;
    while (!entry_aborted && !done) {
        // A full list leaves no index to append at: the next line would overwrite entry 99.
        if (led.mode == LIST_LINE_MODE && led.count >= LIST_MAX) to_grid();
        uint16_t opts = ED_MACROS | ED_UPPER;
        int col, row;
        bool deleted = false;
        if (led.mode == LIST_GRID_MODE) {
            show_cell_text();
            spec_node* n = cur_index() < led.count ? find_list(cur_index(), led.head) : nullptr;
            deleted = n && is_deleted(n);
            col = LIST_CELL * led.col;
            row = led.row;
            opts |= ED_MULTI;
            if (deleted) {
                scr_goto(col, row, 1);
                scr_field(12, "(deleted)", 1);
                opts |= ED_PLACEHOLDER;
            }
        } else {
            prompt_puts("Filespec:");
            scr_where();
            col = 10;
            row = scr.cur_row;
            prog.work_buffer[0] = 0;
        }
        uint16_t key = edit_line(12, 12, col, row, prog.work_buffer, opts);
        if (led.mode == LIST_LINE_MODE) {
            switch (key) {
            case K_TAB:
                if (!led.head) led.head = led.handed;
                to_grid();
                break;
            case K_ENTER:
                if (!prog.work_buffer[0]) done = true;
                else get_list();
                break;
            case K_ESC: entry_aborted = 1; break;
            default: alarm(); break;
            }
            continue;
        }
        switch (key) {
        case K_TAB: alarm(); break;
        case K_ENTER:
            store_cell();
            if (cur_index() < led.count) set_index(cur_index() + 1);
            break;
        case K_ESC: entry_aborted = 1; break;
        case 1:  // Ctrl+A: delete all
            if (led.handed == led.head) led.handed = nullptr;
            led.head = spec_list_free(led.head);
            led.count = 0;
            set_index(0);
            redraw();
            break;
        case 5:  // Ctrl+E: delete entry
            if (cur_index() < led.count) {
                spec_node* n = find_list(cur_index(), led.head);
                n->name[0] = n->ext[0] = 0;
                scr_goto(col, row, 1);
                scr_field(12, "(deleted)", 1);
            }
            break;
        case K_CTRL_R:
            // list_compact may free the first node, which handed would still point to.
            if (led.handed == led.head) led.handed = nullptr;
            led.head = list_compact(led.head);
            redraw();
            break;
        case K_F10:
            store_cell();
            done = true;
            break;
        case K_HOME: case K_UP: case K_DOWN: case K_LEFT: case K_RIGHT:
        case K_END: case K_CTRL_LEFT: case K_CTRL_RIGHT:
            // Stored before the move, while the index still names the edited cell, and so that a
            // new entry counts in the move's limits.
            store_cell();
            grid_move(key);
            break;
        default:
            store_cell();
            alarm();
            break;
        }
    }
    bool aborted = entry_aborted != 0;
    if (aborted || led.mode == LIST_GRID_MODE) scr_clear(1);
    // Nothing typed in line mode: the list handed in stays as it was.
    if (!led.head && led.handed) {
        // Ctrl+A nulls handed in the grid, so a list emptied there is not brought back.
        led.head = led.handed;
        led.handed = nullptr;
    }
    if (led.handed == led.head) led.handed = nullptr;
    spec_node* out = list_compact(led.head);
    led.head = nullptr;
    *head = out;
    *mode = led.mode;
    entry_aborted = aborted;
    return out;
}
