// Storage and start-up defaults of every setting.
#include "config/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

settings_state cfg;
program_state prog;

void settings_reset() {
    spec_list_free(cfg.exceptions);
    cfg = settings_state{};
}

void program_reset() { prog = program_state{}; }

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

// style[0..4], foreground[0..4], background[0..4]: normal 0x07,
// highlight 0x0F, status 0x70, selector 0x50, border black.
static const uint16_t default_colours[15] = {0, 1, 0, 0, 0, 7, 7, 0, 0, 0, 0, 0, 7, 5, 0};

void settings_defaults(bool low_memory) {
    spec_list_free(cfg.exceptions);
    // The display set-up runs before the defaults and has already chosen
    // the screen writing method and the colour flag; those stay.
    cfg = settings_state{};

    static const flag_index on[] = {
        F_FORM_FEEDS, F_MAKE_ID, F_IBM_FKEYS, F_CREATE_BAK, F_CHANGE_PROMPT, F_USE_COLOUR,
        F_SIZE, F_DATE, F_TIME, F_SECONDS, F_VOLUME, F_SUBDIR, F_ARCHIVE_NAME, F_COMMENT,
        F_CATEGORY,
    };
    for (flag_index f : on) cfg.flag[f] = 1;
    display_choices shown{};
    if (cfg_hooks.display_choice && cfg_hooks.display_choice(&shown)) {
        cfg.num[N_SCREEN_METHOD] = shown.method;
        cfg.num[N_VIDEO_SEGMENT] = shown.segment;
        cfg.screen_method_choice = int16_t(shown.method);
        if (shown.colour >= 0) cfg.flag[F_USE_COLOUR] = shown.colour;
    }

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

    std::memcpy(cfg.colour_table, default_colours, sizeof default_colours);

    cfg.exceptions = spec_list_one("COMMAND", "COM");
    std::strcpy(cfg.start_dir, "A:");
    cfg.screen_height = 25;
    cfg.screen_width = 80;
    apply_date_style();
}

void apply_date_style() {
    static const uint8_t orders[4][3] = {
        {DATE_MONTH, DATE_DAY, DATE_YEAR},  // mm/dd/yy
        {DATE_DAY, DATE_MONTH, DATE_YEAR},  // dd/mm/yy
        {DATE_YEAR, DATE_MONTH, DATE_DAY},  // yy/mm/dd
        {DATE_DAY, DATE_MONTH, DATE_YEAR},  // 01-Jan-87
    };
    if (cfg.num[N_DATE_STYLE] > 3) cfg.num[N_DATE_STYLE] = 0;
    std::memcpy(cfg.date_order, orders[cfg.num[N_DATE_STYLE]], 3);
    cfg.date_month_name = cfg.num[N_DATE_STYLE] == 3;
}

void settings_check() {
    // Choice settings index tables of value texts; an unknown index is
    // reset to the first value, as the date style is.
    static const struct { number_index n; uint16_t count; } choices[] = {
        {N_ARC_DELIM, 4}, {N_COMMENT_DELIM, 4}, {N_NAME_STYLE, 2}, {N_THOUSANDS, 4},
        {N_PRINTER_PORT, 5}, {N_SCREEN_METHOD, 5}, {N_DATE_STYLE, 4},
    };
    for (auto& c : choices)
        if (cfg.num[c.n] >= c.count) cfg.num[c.n] = 0;
    if (cfg.screen_method_choice < 0 || cfg.screen_method_choice > 4) cfg.screen_method_choice = 0;

    // The maxima the menus apply to typed values.
    static const struct { number_index n; uint16_t max; } maxima[] = {
        {N_MAX_COMMENT, 1023}, {N_MAX_CATEGORY, 64}, {N_MAX_WRAP, 20}, {N_WRAP_INDENT, 100},
    };
    for (auto& m : maxima)
        if (cfg.num[m.n] > m.max) cfg.num[m.n] = m.max;
    for (number_index n : {N_MAX_FILES, N_MAX_SUBDIRS, N_MAX_DISKS})
        if (cfg.num[n] == 0) cfg.num[n] = 1;

    // Styles 0..3 and colours 0..7; anything else gets the slot's default.
    for (int i = 0; i < 3 * COLOUR_ITEMS; i++) {
        uint16_t max = i < COLOUR_ITEMS ? 3 : 7;
        if (cfg.colour_table[i] > max) cfg.colour_table[i] = default_colours[i];
    }

    for (auto& d : cfg.drive)
        if (d >= 'a' && d <= 'z') d = char(d - 'a' + 'A');
        else if (d < 'A' || d > 'Z') d = 'A';

    // The start directory is edited after its "X:", so it must have one.
    cfg.start_dir[sizeof cfg.start_dir - 1] = 0;
    char& letter = cfg.start_dir[0];
    if (cfg.start_dir[1] == ':' && letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z' || cfg.start_dir[1] != ':') {
        char path[sizeof cfg.start_dir];
        std::snprintf(path, sizeof path, "%s", cfg.start_dir);
        std::snprintf(cfg.start_dir, sizeof cfg.start_dir, "%c:%.*s", cfg.drive[DRV_INDEX1],
                      int(sizeof cfg.start_dir - 3), path);
    }
}

namespace {
// The program starts with every setting at its default, before the display
// is set up or any file is read: the display set-up takes the screen size
// and the colour table from here, so without this the first screens would
// be drawn black on black.
struct start_with_defaults {
    start_with_defaults() { settings_defaults(false); }
} start_with_defaults_now;
}  // namespace

settings_hooks cfg_hooks;
const uint16_t video_segments[METHOD_COUNT] = {0, 0xB000, 0xB800, 0xB800, 0xB800};
