// Full-screen menus: the item record, the generic driver and the sixteen
// menu tables. The tables are the single source for drawing, hot keys,
// cursor links (the layout's, plus the exceptions they state) and command
// dispatch.
#pragma once
#include "ui/ui.h"
#include <cstdint>

// What an item is and what `menu_do` does with it.
enum menu_kind : uint8_t {
    MI_DRIVE = 0,        // drive letter; target char*, extra null or a second char*
    MI_DRIVE_HI = 1,     // drive letter shown highlighted
    MI_NUMBER = 2,       // target uint16_t*
    MI_NUMBER_MAX = 3,   // as MI_NUMBER; `maximum` caps the value (unsigned compare)
    MI_NUMBER_LIMIT = 4, // as MI_NUMBER (the size limits)
    MI_TEXT = 5,         // target char buffer; capacity = value_width
    MI_LIST = 6,         // target spec_node** (a file-spec list)
    MI_TOGGLE = 7,       // target int16_t* 0/1
    MI_TOGGLE_INV = 8,   // as MI_TOGGLE, shown inverted
    MI_CHOICE = 9,       // target const char* const* (ended by ""), extra int16_t* index
    MI_SUBMENU = 10,     // target menu_item* (the submenu's header)
    MI_RETURN = 11,      // target null or const int16_t* command code, extra its argument
    MI_COMMAND = 12,     // target const int16_t* command code, extra null or its argument
    MI_HEADING = 13,
};

// One menu line; item 0 of every menu is its header (the title).
struct menu_item {
    const char* label;
    uint8_t last;         // non-zero on the last item of the menu
    uint8_t hot_key;      // upper-case letter, digit or control code; 0 for headings
    int8_t label_col;     // relative to the centre column
    int8_t value_col;     // relative to the centre column
    uint8_t row;
    uint8_t label_width;  // cells of the label and of the selector bar
    uint8_t current;      // items: cursor offset; header: the current item
    int8_t up;            // header: box left (relative to the centre)
    int8_t down;          // header: box top row
    int8_t left;          // header: box right (relative to the centre)
    int8_t right;         // header: box bottom row; items: 0 = never selectable
    uint8_t lit_offset;   // first label character shown highlighted
    uint8_t lit_length;
    uint8_t value_width;
    uint8_t kind;         // menu_kind
    void* target;
    const void* extra;
    uint16_t maximum;     // MI_NUMBER_MAX only
};

// Results of `menu_do`.
enum menu_result { MENU_DONE = 0, MENU_LEAVE = 1, MENU_REDRAW = 2, MENU_INVALID = 3 };

// Command codes handed to the dispatcher. The values are part of the menu
// records, so they stay fixed; a code's arguments are named below it.
enum menu_command_code : int16_t {
    CMD_ABOUT = 1,
    CMD_COMMENTS = 2,
    CMD_CAPACITY = 3,
    CMD_INDEX = 4,
    CMD_DISPLAY = 5,       // display set-up with the chosen screen writing method
    CMD_DOS_SHELL = 6,
    CMD_QUIT = 7,
    CMD_FIND = 8,
    CMD_LOAD_CONFIG = 9,
    CMD_LOAD_DB = 10,
    CMD_LABEL_DISK = 11,
    CMD_DISK_LABELS = 12,
    CMD_LIST_DIR = 13,
    CMD_MACROS = 14,
    CMD_PRINTER_DEF = 15,
    CMD_PURGE_DUPS = 16,
    CMD_SAVE_CONFIG = 17,
    CMD_SAVE_DB = 18,
    CMD_REMOVE_ALL = 19,
    CMD_REMOVE_DISKS = 20,
    CMD_RENAME_DISK = 21,
    CMD_STATISTICS = 22,
    CMD_MULTI_DUPS = 23,
    CMD_MULTI_PRINT = 24,
    CMD_LIST_VOLUMES = 25,
    CMD_QUICK_VOLUMES = 26,
    CMD_IMPORT = 27,
    CMD_COLOURS = 28,
    CMD_DATE_STYLE = 29,
    CMD_TOGGLE_ALL = 30,
    CMD_SELECTED_STATS = 31,
    CMD_FIRST = CMD_ABOUT,
    CMD_LAST = CMD_SELECTED_STATS,
};

// Arguments of the commands, one enum per command that takes one. The
// values are those the handlers' own modes use (the shell checks that).
enum comments_arg : int16_t { ARG_COMMENTS_FROM_MENU = 0 };
enum capacity_arg : int16_t {
    ARG_CAPACITY_LIMITS = 5,    // leaving a menu: apply changed size limits
    ARG_CAPACITY_ALLOCATE = 6,  // allocate and show the status
};
enum index_arg : int16_t {
    ARG_INDEX_DISKS = 0,         // "Start Indexing"
    ARG_INDEX_DUMMY = 1,         // "Dummy entry index"
    ARG_INDEX_IGNORE_LABELS = 4, // "IndeX ignoring labels"
};
enum quit_arg : int16_t { ARG_QUIT_ASK = 0, ARG_QUIT_QUICK = 1 };
enum find_arg : int16_t {
    ARG_FIND = 0, ARG_FIND_QUICK = 1, ARG_FIND_ZIPPY = 2, ARG_FIND_SELECT = 3,
    ARG_FIND_UNBACKED = 4, ARG_FIND_DUPLICATES = 5, ARG_FIND_UNIQUE = 6,
};
enum load_config_arg : int16_t { ARG_CONFIG_ASK_NAME = 0 };
enum load_db_arg : int16_t { ARG_DB_ONLY = 0, ARG_DB_WITH_CONFIG = 1 };
enum macros_arg : int16_t { ARG_MACROS_EDIT = 1 };
enum printer_def_arg : int16_t { ARG_PRINTER_DEF_FORCE = 1 };
enum rename_arg : int16_t { ARG_RENAME_MIXED_CASE = 0, ARG_RENAME_UPPER_CASE = 1 };
enum multi_print_arg : int16_t { ARG_MULTI_COVERS = 2, ARG_MULTI_LISTING = 3 };
enum list_volumes_arg : int16_t { ARG_VOLUMES_FULL = 0 };
enum toggle_all_arg : int16_t {
    ARG_TOGGLE_ARCHIVE = 0, ARG_TOGGLE_GRAPHICS = 1, ARG_TOGGLE_SFX = 2,
};

// Commands run through ui_hook.menu_command, the between-commands checks
// through ui_hook.menu_idle (ui/ui.h).

// Runs a menu until an item leaves it (a return item, Esc, or an activation
// that reports MENU_LEAVE). idle_check runs `ui_hook.menu_idle` before each key.
void menu_run(menu_item* menu, int idle_check);
// Activates one item: a menu_result.
int menu_do(menu_item* item);
// Draws the label and, for the field kinds, the value.
void menu_draw_item(const menu_item* item);
// Draws the box (cell methods) and sets msg_line and menu_bottom.
void menu_box(int left, int top, int right, int bottom);
// Clears the area where a command is about to write.
void menu_prepare();

// The sixteen menus (item 0 is the header).
extern menu_item menu_main[];           // "Talvoren Main Menu"
extern menu_item menu_indexing[];       // "Talvoren Indexing Menu"
extern menu_item menu_listing[];        // "File/volume listing Menu"
extern menu_item menu_primary_config[]; // "Primary Configuration Menu"
extern menu_item menu_printer[];        // "Printer configuration menu"
extern menu_item menu_size_limits[];    // "Database size limits"
extern menu_item menu_index_config[];   // "Indexing configuration menu"
extern menu_item menu_archive[];        // "Archive file extraction configuration menu"
extern menu_item menu_graphics[];       // "Graphics file extraction configuration menu"
extern menu_item menu_sfx[];            // "Self-extracting files configuration menu"
extern menu_item menu_misc[];           // "Screen, keyboard and miscellaneous configuration"
extern menu_item menu_video[];          // "Video board configuration"
extern menu_item menu_sorting[];        // "Default Sorting and Selection Options"
extern menu_item menu_fields[];         // "Output fields configuration menu"
extern menu_item menu_format[];         // "Output format configuration menu"
extern menu_item menu_postscript[];     // "Postscript Printer Setup"

// Every menu, for tests and for callers that walk them all.
enum { MENU_COUNT = 16 };
extern menu_item* const menu_all[MENU_COUNT];

// Number of records of a menu, header included.
int menu_length(const menu_item* menu);

// A cursor link not stated in a table: filled in from the layout.
enum : int8_t { MENU_LINK_FROM_LAYOUT = -1 };
// Fills every such link of a menu: up and down go to the nearest selectable
// item in the same column (same label column), left and right to the
// nearest in the same row; with none there the cursor stays. Done for every
// menu at start-up.
void menu_link(menu_item* menu);

// Command 30, "TogglE all": group 0 archives, 1 graphics, 2 self-extracting.
void toggle_all(int group);

// The extended edition's wording of the "Database size limits" menu: its
// three numbers are the first room of a catalogue that grows, not limits.
// The settings and their configuration bytes stay the same.
void menu_size_limits_as_first_room();
