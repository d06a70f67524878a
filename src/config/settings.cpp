// Storage and start-up defaults of every setting.
#include "config/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

settings_state cfg;
program_state prog;
volatile std::sig_atomic_t user_break = 0;
volatile std::sig_atomic_t stop_flag = 0;

spec_node* spec_list_free(spec_node* head) {
    while (head) {
        spec_node* next = head->next;
        std::free(head);
        head = next;
    }
    return nullptr;
}

spec_node* spec_list_one(const char* name, const char* ext) {
    auto* n = static_cast<spec_node*>(std::calloc(1, sizeof(spec_node)));
    if (!n) return nullptr;
    std::snprintf(n->name, sizeof n->name, "%s", name);
    std::snprintf(n->ext, sizeof n->ext, "%s", ext);
    return n;
}

int16_t flag_from_char(int c) { return c == 'Y' ? 1 : c == 'M' ? 2 : 0; }
char flag_to_char(int16_t v) { return v == 1 ? 'Y' : v == 2 ? 'M' : 'N'; }

void settings_defaults(bool low_memory) {
    spec_list_free(cfg.exceptions);
    cfg = settings_state{};

    static const flag_index on[] = {
        F_FORM_FEEDS, F_MAKE_ID, F_IBM_FKEYS, F_CREATE_BAK, F_CHANGE_PROMPT, F_USE_COLOUR,
        F_SIZE, F_DATE, F_TIME, F_SECONDS, F_VOLUME, F_SUBDIR, F_ARCHIVE_NAME, F_COMMENT,
        F_CATEGORY,
    };
    for (flag_index f : on) cfg.flag[f] = 1;

    struct { number_index n; uint16_t v; } static const numbers[] = {
        {N_PAPER_WIDTH, 80}, {N_PAPER_LENGTH, 66}, {N_TOP_MARGIN, 3}, {N_BOTTOM_MARGIN, 8},
        {N_FONT_SIZE, 10}, {N_LINE_SPACING, 2}, {N_MAX_COMMENT, 64}, {N_MAX_CATEGORY, 64},
        {N_MOUSE_SENSITIVITY, 50}, {N_SCREEN_ROWS, 25}, {N_SCREEN_COLS, 80}, {N_MAX_WRAP, 2},
    };
    for (auto& e : numbers) cfg.num[e.n] = e.v;
    cfg.num[N_MAX_FILES] = low_memory ? 1000 : 3000;
    cfg.num[N_MAX_SUBDIRS] = low_memory ? 200 : 600;
    cfg.num[N_MAX_DISKS] = low_memory ? 100 : 300;

    for (auto& x : cfg.ext_flag) x = 1;
    for (auto& x : cfg.sfx_flag) x = 0;
    for (auto& d : cfg.drive) d = 'A';

    // style[0..4], foreground[0..4], background[0..4]: normal 0x07,
    // highlight 0x0F, status 0x70, selector 0x50, border black.
    static const uint16_t colours[15] = {0, 1, 0, 0, 0, 7, 7, 0, 0, 0, 0, 0, 7, 5, 0};
    std::memcpy(cfg.colour_table, colours, sizeof colours);

    cfg.exceptions = spec_list_one("COMMAND", "COM");
    std::strcpy(cfg.start_dir, "A:");
    cfg.screen_method_choice = 0;
    cfg.screen_height = 25;
    cfg.screen_width = 80;
}
