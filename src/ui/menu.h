// Full-screen menus: the item record, the generic driver and the sixteen
// menu tables. The tables are the single source for drawing, hot keys,
// cursor links and command dispatch.
#pragma once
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

// Command codes handed to the dispatcher (argument in brackets).
enum menu_command_code {
    CMD_ABOUT = 1,         // about screen
    CMD_COMMENTS = 2,      // comment editing (0)
    CMD_CAPACITY = 3,      // 5 apply changed size limits, 6 allocate and show status
    CMD_INDEX = 4,         // 0 normal, 1 dummy entries, 4 ignoring labels
    CMD_DISPLAY = 5,       // display set-up with the chosen screen writing method
    CMD_DOS_SHELL = 6,
    CMD_QUIT = 7,          // 0 normal, 1 quick
    CMD_FIND = 8,          // 0 find, 1 quick find, 2 zippy, 3 select/sort/print,
                           // 4 not backed up, 5 duplicates, 6 unique
    CMD_LOAD_CONFIG = 9,   // (0)
    CMD_LOAD_DB = 10,      // 0, or 1 with the configuration file too
    CMD_LABEL_DISK = 11,
    CMD_DISK_LABELS = 12,
    CMD_LIST_DIR = 13,
    CMD_MACROS = 14,       // (1)
    CMD_PRINTER_DEF = 15,  // (1)
    CMD_PURGE_DUPS = 16,
    CMD_SAVE_CONFIG = 17,
    CMD_SAVE_DB = 18,
    CMD_REMOVE_ALL = 19,
    CMD_REMOVE_DISKS = 20,
    CMD_RENAME_DISK = 21,  // 1 upper case, 0 mixed case
    CMD_STATISTICS = 22,
    CMD_MULTI_DUPS = 23,
    CMD_MULTI_PRINT = 24,  // 3 multi-column printing, 2 disk covers
    CMD_LIST_VOLUMES = 25, // (0)
    CMD_QUICK_VOLUMES = 26,
    CMD_IMPORT = 27,
    CMD_COLOURS = 28,
    CMD_DATE_STYLE = 29,
    CMD_TOGGLE_ALL = 30,   // 0 archive, 1 graphics, 2 self-extracting
    CMD_SELECTED_STATS = 31,
};

// The command dispatcher (the shell sets it to `do_command`). Null: commands
// do nothing. A command that returns 1 keeps a return item's menu open.
extern int (*menu_command)(int code, int arg);
// The between-commands checks run before every key of a menu run with the
// idle-check flag (the shell sets it to `main_menu_hook`). Null: none.
extern void (*menu_idle_hook)();

// Runs a menu until an item leaves it (a return item, Esc, or an activation
// that reports MENU_LEAVE). idle_check runs `menu_idle_hook` before each key.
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

// Command 30, "TogglE all": group 0 archives, 1 graphics, 2 self-extracting.
void toggle_all(int group);
