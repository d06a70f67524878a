// The file-spec list editor (line prompts or a full-screen grid) and the
// pop-up file picker of file-name prompts.
#pragma once
#include "ui/ui.h"
#include "config/settings.h"

enum { LIST_MAX = 100, LIST_ROWS = 20, LIST_COLS = 5, LIST_CELL = 15 };
enum { LIST_LINE_MODE = 0, LIST_GRID_MODE = 1 };

struct list_editor_state {
    spec_node* head;    // the list being edited
    spec_node* handed;  // the list handed in (freed when replaced)
    int count;
    int col, row;       // current cell; index = 20 * col + row
    int mode;           // LIST_LINE_MODE or LIST_GRID_MODE
};
extern list_editor_state led;
void listedit_reset();

// Edits *head starting in *mode; returns the new (compacted) head. Sets
// entry_aborted when left with Esc.
spec_node* list_edit(spec_node** head, int* mode);
void get_list();  // stores work_buffer at the current index
spec_node* find_list(int n, spec_node* head);
int list_count(const spec_node* head);
void list_draw(const spec_node* head);
void list_free(spec_node* head);
spec_node* list_compact(spec_node* head);
spec_node* list_copy(const spec_node* head);  // null when out of memory

// Tab in a file-name prompt: buf (at least 61 bytes) gets the chosen name.
void selwin(char* buf);

// The names it lists come from ui_hook.list_names (ui/ui.h).
