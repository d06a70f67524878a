// The sixteen menu tables. Coordinates are (column relative to the centre
// column, row). The arrow keys follow the layout (see menu_link); a table
// states a link only where the bar must go elsewhere. A link to the item
// itself means "the cursor stays"; a right link of 0 marks a heading, which
// can never be selected.
#include "ui/menu.h"

#include <string>
#include <type_traits>

#include "config/settings.h"

namespace {

// A menu record holds its command code and argument by address, so both
// point into one table of constants holding every value once.
const int16_t k[CMD_LAST + 1] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

// The leading blank in " NO" makes it as wide as "YES", so the text lines up when an item changes.
// The longest text, "Only comments", has 13 characters, which is the value width that menu_archive
// and menu_sfx give each item using this list; a longer text needs a wider value there too.
const char* const v_arc[] = {" NO", "YES", "Only comments", ""};
const char* const v_method[] = {"DOS", "MDA", "CGA", "EGA", "VGA", ""};
// No name is longer than 4 characters, the value width of the port item in menu_printer.
const char* const v_port[] = {"PRN", "LPT1", "LPT2", "LPT3", "EPT", ""};
const char* const v_name_style[] = {"FN  EXT", "FN.EXT", ""};
// The longest form, "01-Jan-87", is 9 characters and sets the value width of the date item in
// menu_format. The name style item there takes the same width, so the two values line up.
const char* const v_date_style[] = {"mm/dd/yy", "dd/mm/yy", "yy/mm/dd", "01-Jan-87", ""};
const char* const v_thousands[] = {"none", "comma", "period", "space", ""};
// Two items of menu_format share this list, one for the archive name and one for the comment or
// category, each with its own number in cfg. Changing a text here changes both.
const char* const v_delim[] = {"none", "(...)", "<...>", "[...]", ""};

// Takes the length from the text itself, so a width cannot disagree with its label when a table is
// edited. The result is a byte, which limits a label to 255 characters.
constexpr uint8_t len(const char* s) { return uint8_t(std::char_traits<char>::length(s)); }

// The header: title position, box and the first current item.
constexpr menu_item title(const char* label, int col, int row, int first, int box_left,
                          int box_top, int box_right, int box_bottom) {
    // Value initialization zeroes every field not set below, including `last`, so menu_length does
    // not stop early at an item built here.
    menu_item m{};
    m.label = label;
    // A title is centred by starting half its length left of column 0: "Talvoren Main Menu" has 18
    // characters and starts at -9.
    m.label_col = int8_t(col);
    m.row = uint8_t(row);
    m.label_width = len(label);
    // Index into the same table, counting the title as 0 and headings as items. It must name a
    // selectable item and be recounted when an item is added or removed before it. In menu_main, 3
    // is "^F quick find", because the heading "Major functions" is item 1.
    m.current = uint8_t(first);
    // The title has no use for cursor links, so the four link fields hold the box instead: up is
    // the left edge, down the top, left the right edge and right the bottom. For menu_main that
    // gives -36, 0, 36 and 16. Code that follows links must therefore never start from item 0.
    m.up = int8_t(box_left);
    m.down = int8_t(box_top);
    m.left = int8_t(box_right);
    m.right = int8_t(box_bottom);
    m.kind = MI_HEADING;
    return m;
}

// Sets no links, so all four stay 0. The zero right link is the heading mark, and the kind makes
// menu_link pass over the item both as a source and as a destination.
constexpr menu_item heading(const char* label, int col, int row) {
    menu_item m{};
    m.label = label;
    m.label_col = int8_t(col);
    m.row = uint8_t(row);
    m.label_width = len(label);
    m.kind = MI_HEADING;
    return m;
}

// A selectable item; its cursor links come from the layout (menu_link).
constexpr menu_item entry(const char* label, int key, int lit_at, int lit_len, int col, int row,
                          menu_kind kind, int vcol = 0, int vwidth = 0, void* target = nullptr,
                          const void* extra = nullptr, int maximum = 0) {
    // The narrowing casts below do not check their values: columns must fit a signed byte, rows
    // and widths an unsigned byte, and the maximum 16 bits.
    menu_item m{};
    m.label = label;
    // Stored separately from the highlighted letter, so the key and lit_at must be kept in step by
    // hand. Keys within a table differ, which is why some labels highlight a letter inside a word:
    // in menu_printer, "POstscript printer setup" uses O at offset 1 because P already belongs to
    // "Pause at page breaks".
    m.hot_key = uint8_t(key);
    m.label_col = int8_t(col);
    m.value_col = int8_t(vcol);
    m.row = uint8_t(row);
    m.label_width = len(label);
    // Marks all four directions as open. menu_link replaces each mark with an item index, so a
    // table has to pass through it before its links can be followed.
    m.up = m.down = m.left = m.right = MENU_LINK_FROM_LAYOUT;
    // Offsets count from 0 within the label. In "Auto-category strinG" the G is at 19, after 13
    // characters, a blank and five more letters.
    m.lit_offset = uint8_t(lit_at);
    m.lit_length = uint8_t(lit_len);
    m.value_width = uint8_t(vwidth);
    m.kind = kind;
    // What the two pointers refer to depends on the kind. A command has its code in target and its
    // argument in extra; a submenu has the table in target; a choice has the list of texts in
    // target and the setting in extra; toggles, numbers, drives and text fields have the setting
    // itself in target. Mixing up the order for a choice still compiles, since both are untyped.
    m.target = target;
    m.extra = extra;
    // Passed only for MI_NUMBER_MAX items, such as 1023 for the longest comment; it stays 0 for
    // the others.
    m.maximum = uint16_t(maximum);
    return m;
}

// The links that do not follow the layout: items placed below two columns
// or across them, where the bar goes to a chosen item instead.
struct turn { int up = MENU_LINK_FROM_LAYOUT, down = MENU_LINK_FROM_LAYOUT,
              left = MENU_LINK_FROM_LAYOUT, right = MENU_LINK_FROM_LAYOUT; };

// Replaces all four links, not just those named in the turn. Directions left out of the braces
// return to MENU_LINK_FROM_LAYOUT, so {.down = 6} fixes one direction and leaves three to
// menu_link. Wrapping an item twice would lose the links of the inner call; put them all in one
// turn.
constexpr menu_item turned(menu_item m, turn t) {
    m.up = int8_t(t.up);
    m.down = int8_t(t.down);
    m.left = int8_t(t.left);
    m.right = int8_t(t.right);
    return m;
}

// Marks the end of the table, the only thing menu_length goes by. Exactly the final item must
// carry it: without it the scan runs past the array, and on an earlier item it cuts off those that
// follow. It has nothing to do with leaving a menu; in menu_indexing the return item is number 7
// of 21.
constexpr menu_item last(menu_item m) {
    m.last = 1;
    return m;
}

// Control codes lie 64 below the capital letters, so ctrl('F') is 70 - 64 = 6. Pass a capital: a
// small 'f' would give 38, which is the code of '&'.
constexpr int ctrl(char c) { return c - '@'; }

// Command and return items: the code and argument point into the constants.
// Both take only the named enums, so no record carries a bare number.
constexpr void* cmd(menu_command_code code) { return const_cast<int16_t*>(&k[code]); }
// A plain int is rejected at compile time by the constraint. A scoped enum would pass it but fail
// in the body, because the enumerator has to convert to an array index by itself.
template <class command_arg>
    requires std::is_enum_v<command_arg>
constexpr const void* arg(command_arg a) {
    // Arguments share the table that is sized for command codes, so no argument enumerator may be
    // greater than CMD_LAST.
    return &k[a];
}

// These helpers give the address of an element in cfg, not a copy of its value. Items in different
// menus can therefore stand for one setting: F_ASK_REPLACE appears in both menu_indexing and
// menu_index_config, and the two always refer to the same flag.
constexpr void* flag(flag_index f) { return &cfg.flag[f]; }
constexpr void* num(number_index n) { return &cfg.num[n]; }
constexpr void* ext(ext_index x) { return &cfg.ext_flag[x]; }
constexpr void* sfx(sfx_index x) { return &cfg.sfx_flag[x]; }
constexpr void* drive(drive_index d) { return &cfg.drive[d]; }
// The cast only removes const so that the list fits the untyped target field. The texts are still
// constant data and must not be written through it.
constexpr void* values(const char* const* v) { return const_cast<const char**>(v); }

}  // namespace

// Two columns of items, at -32 and 6, whose rows match exactly: 4 to 10 and 13 to 15. Each item
// thus has a partner on its own line, and the left and right keys work throughout. The headings
// stand two columns further out, at -34 and 4. An item moved to another row or column loses its
// place in this grid, since menu_link compares positions exactly.
menu_item menu_main[] = {
    title("Talvoren Main Menu", -9, 1, 3, -36, 0, 36, 16),
    heading("Major functions", -34, 3),
    entry("Add or label disks", 'A', 0, 1, -32, 4, MI_SUBMENU, 0, 0, menu_indexing),
    entry("^F quick find", ctrl('F'), 0, 2, -32, 5, MI_COMMAND, 0, 0, cmd(CMD_FIND), arg(ARG_FIND_QUICK)),
    entry("Print and other output menu", 'P', 0, 1, -32, 6, MI_SUBMENU, 0, 0, menu_listing),
    entry("Write database to disk", 'W', 0, 1, -32, 7, MI_COMMAND, 0, 0, cmd(CMD_SAVE_DB)),
    entry("Display statistics", 'D', 0, 1, -32, 8, MI_COMMAND, 0, 0, cmd(CMD_STATISTICS)),
    entry("^D - list directory", ctrl('D'), 0, 2, -32, 9, MI_COMMAND, 0, 0, cmd(CMD_LIST_DIR)),
    entry("ABout Talvoren", 'B', 1, 1, -32, 10, MI_COMMAND, 0, 0, cmd(CMD_ABOUT)),
    heading("Configuration", -34, 12),
    entry("Get or merge database", 'G', 0, 1, -32, 13, MI_COMMAND, 0, 0, cmd(CMD_LOAD_DB), arg(ARG_DB_ONLY)),
    entry("^G get database and CNF file", ctrl('G'), 0, 2, -32, 14, MI_COMMAND, 0, 0, cmd(CMD_LOAD_DB), arg(ARG_DB_WITH_CONFIG)),
    entry("Change cOnfiguration info", 'O', 8, 1, -32, 15, MI_SUBMENU, 0, 0, menu_primary_config),
    heading("Database maintenance", 4, 3),
    entry("Add/modify Comments", 'C', 11, 1, 6, 4, MI_COMMAND, 0, 0, cmd(CMD_COMMENTS), arg(ARG_COMMENTS_FROM_MENU)),
    entry("Import comments", 'I', 0, 1, 6, 5, MI_COMMAND, 0, 0, cmd(CMD_IMPORT)),
    entry("ReName a disk in database", 'N', 2, 1, 6, 6, MI_COMMAND, 0, 0, cmd(CMD_RENAME_DISK), arg(ARG_RENAME_UPPER_CASE)),
    entry("^N rename with mixed case", ctrl('N'), 0, 2, 6, 7, MI_COMMAND, 0, 0, cmd(CMD_RENAME_DISK), arg(ARG_RENAME_MIXED_CASE)),
    entry("Remove disks", 'R', 0, 1, 6, 8, MI_COMMAND, 0, 0, cmd(CMD_REMOVE_DISKS)),
    entry("^R remove all disks", ctrl('R'), 0, 2, 6, 9, MI_COMMAND, 0, 0, cmd(CMD_REMOVE_ALL)),
    entry("Purge duplicate Volumes", 'V', 16, 1, 6, 10, MI_COMMAND, 0, 0, cmd(CMD_PURGE_DUPS)),
    heading("Terminate/suspend", 4, 12),
    entry("Push to DOS", 'S', 10, 1, 6, 13, MI_COMMAND, 0, 0, cmd(CMD_DOS_SHELL)),
    entry("Quit", 'Q', 0, 1, 6, 14, MI_COMMAND, 0, 0, cmd(CMD_QUIT), arg(ARG_QUIT_ASK)),
    last(entry("^Q quick quit", ctrl('Q'), 0, 2, 6, 15, MI_COMMAND, 0, 0, cmd(CMD_QUIT), arg(ARG_QUIT_QUICK))),
};

// The two text fields sit on rows 13 and 14, below the right column, which ends at row 11. The
// start directory needs that room: 54 columns from -15 reach column 38, just inside the box edge
// at 39, and would run over the toggles that begin at -1. The drives, the category string and six
// of the toggles refer to the same settings as menu_index_config.
menu_item menu_indexing[] = {
    title("Talvoren Indexing Menu", -11, 1, 1, -40, 0, 39, 15),
    entry("Start Indexing", 'I', 6, 1, -38, 3, MI_COMMAND, 0, 0, cmd(CMD_INDEX), arg(ARG_INDEX_DISKS)),
    entry("Dummy entry index", 'D', 0, 1, -38, 4, MI_COMMAND, 0, 0, cmd(CMD_INDEX), arg(ARG_INDEX_DUMMY)),
    entry("IndeX ignoring labels", 'X', 4, 1, -38, 5, MI_COMMAND, 0, 0, cmd(CMD_INDEX), arg(ARG_INDEX_IGNORE_LABELS)),
    entry("^D list directory", ctrl('D'), 0, 2, -38, 6, MI_COMMAND, 0, 0, cmd(CMD_LIST_DIR)),
    entry("Label disk", 'L', 0, 1, -38, 7, MI_COMMAND, 0, 0, cmd(CMD_LABEL_DISK)),
    entry("COnfiguration menu", 'O', 1, 1, -38, 8, MI_SUBMENU, 0, 0, menu_primary_config),
    entry("Return to main menu", 'R', 0, 1, -38, 9, MI_RETURN),
    entry("First indexing drive", 'F', 0, 1, -38, 10, MI_DRIVE, -15, 2, drive(DRV_INDEX1)),
    entry("Second indexing drive", 'S', 0, 1, -38, 11, MI_DRIVE, -15, 2, drive(DRV_INDEX2)),
    entry("LaBeling drive", 'B', 2, 1, -38, 12, MI_DRIVE, -15, 2, drive(DRV_LABEL)),
    // The start directory is edited after its drive letter and colon.
    entry("Indexing sTarts from", 'T', 10, 1, -38, 13, MI_TEXT, -15, 54, cfg.start_dir + 2),
    entry("Auto-category strinG", 'G', 19, 1, -38, 14, MI_TEXT, -15, 25, cfg.auto_category),
    entry("Ask before replacing", 'A', 0, 1, -1, 3, MI_TOGGLE, 34, 3, flag(F_ASK_REPLACE)),
    entry("Auto-Comment", 'C', 5, 1, -1, 4, MI_TOGGLE, 34, 3, flag(F_AUTO_COMMENT)),
    entry("AUto-category", 'U', 1, 1, -1, 5, MI_TOGGLE, 34, 3, flag(F_AUTO_CATEGORY)),
    entry("Make .ID entries", 'M', 0, 1, -1, 6, MI_TOGGLE, 34, 3, flag(F_MAKE_ID)),
    entry("DummY entries include subdir tree", 'Y', 4, 1, -1, 7, MI_TOGGLE, 34, 3, flag(F_DUMMY_TREE)),
    entry("Query archive extraction", 'Q', 0, 1, -1, 8, MI_TOGGLE, 34, 3, flag(F_ASK_EXTRACT)),
    entry("Index Hidden files", 'H', 6, 1, -1, 9, MI_TOGGLE, 34, 3, flag(F_INDEX_HIDDEN)),
    entry("Ignore bacKed up files", 'K', 10, 1, -1, 10, MI_TOGGLE, 34, 3, flag(F_IGNORE_BACKED_UP)),
    last(entry("Extract archive comments", 'E', 0, 1, -1, 11, MI_TOGGLE, 34, 3, flag(F_EXTRACT_ARC_COMMENTS))),
};

// Rows 3, 4 and 10 have no selectable item on the right, so the cursor stays when moved right from
// there; the heading on row 3 does not count. Many items run the same command, CMD_FIND, and
// differ only in the argument.
menu_item menu_listing[] = {
    title("File/volume listing Menu", -12, 1, 1, -34, 0, 34, 13),
    entry("Select/sort/Print", 'P', 12, 1, -30, 3, MI_COMMAND, 0, 0, cmd(CMD_FIND), arg(ARG_FIND_SELECT)),
    entry("Find a file", 'F', 0, 1, -30, 4, MI_COMMAND, 0, 0, cmd(CMD_FIND), arg(ARG_FIND)),
    entry("^F quick find", ctrl('F'), 0, 2, -30, 5, MI_COMMAND, 0, 0, cmd(CMD_FIND), arg(ARG_FIND_QUICK)),
    entry("Zippy text search", 'Z', 0, 1, -30, 6, MI_COMMAND, 0, 0, cmd(CMD_FIND), arg(ARG_FIND_ZIPPY)),
    entry("Duplicate files", 'D', 0, 1, -30, 7, MI_COMMAND, 0, 0, cmd(CMD_FIND), arg(ARG_FIND_DUPLICATES)),
    entry("Unique files", 'U', 0, 1, -30, 8, MI_COMMAND, 0, 0, cmd(CMD_FIND), arg(ARG_FIND_UNIQUE)),
    entry("Files not Backed up", 'B', 10, 1, -30, 9, MI_COMMAND, 0, 0, cmd(CMD_FIND), arg(ARG_FIND_UNBACKED)),
    entry("Stats for selected files", 'S', 0, 1, -30, 10, MI_COMMAND, 0, 0, cmd(CMD_SELECTED_STATS)),
    entry("List Volumes", 'V', 5, 1, -30, 11, MI_COMMAND, 0, 0, cmd(CMD_LIST_VOLUMES), arg(ARG_VOLUMES_FULL)),
    entry("^V quick volume list", ctrl('V'), 0, 2, -30, 12, MI_COMMAND, 0, 0, cmd(CMD_QUICK_VOLUMES)),
    heading("Options requiring printer config file", -6, 3),
    entry("Multi-column printing", 'M', 0, 1, -2, 5, MI_COMMAND, 0, 0, cmd(CMD_MULTI_PRINT), arg(ARG_MULTI_LISTING)),
    entry("MulTi-column dup/unique/no backup", 'T', 3, 1, -2, 6, MI_COMMAND, 0, 0, cmd(CMD_MULTI_DUPS)),
    entry("Disk Covers", 'C', 5, 1, -2, 7, MI_COMMAND, 0, 0, cmd(CMD_MULTI_PRINT), arg(ARG_MULTI_COVERS)),
    entry("Disk Labels", 'L', 5, 1, -2, 8, MI_COMMAND, 0, 0, cmd(CMD_DISK_LABELS)),
    entry("REad printer definition file", 'E', 1, 1, -2, 9, MI_COMMAND, 0, 0, cmd(CMD_PRINTER_DEF), arg(ARG_PRINTER_DEF_FORCE)),
    entry("COnfiguration menu", 'O', 1, 1, -2, 11, MI_SUBMENU, 0, 0, menu_primary_config),
    last(entry("Return to main menu", 'R', 0, 1, -2, 12, MI_RETURN)),
};

// Opens on item 12, the return item, as do the configuration menus below it. It can be reached
// from menu_main, menu_indexing and menu_listing, so the return label names no particular menu.
// The return item carries the same command and argument as the one in menu_size_limits.
menu_item menu_primary_config[] = {
    title("Primary Configuration Menu", -13, 1, 12, -18, 0, 19, 17),
    entry("Printer configuration", 'P', 0, 1, -16, 3, MI_SUBMENU, 0, 0, menu_printer),
    entry("SiZe limits", 'Z', 2, 1, -16, 4, MI_SUBMENU, 0, 0, menu_size_limits),
    entry("Indexing options", 'I', 0, 1, -16, 5, MI_SUBMENU, 0, 0, menu_index_config),
    entry("Screen, keyboard and Miscellaneous", 'M', 21, 1, -16, 6, MI_SUBMENU, 0, 0, menu_misc),
    entry("Default sorting/selection options", 'D', 0, 1, -16, 7, MI_SUBMENU, 0, 0, menu_sorting),
    entry("Keyboard macros", 'K', 0, 1, -16, 8, MI_COMMAND, 0, 0, cmd(CMD_MACROS), arg(ARG_MACROS_EDIT)),
    // A list shows only "(none)"; it goes right after the label, not at the
    // centre where the label runs.
    entry("Configured Exception list", 'E', 11, 1, -16, 9, MI_LIST, 10, 6, &cfg.exceptions),
    entry("Which fields to print", 'W', 0, 1, -16, 10, MI_SUBMENU, 0, 0, menu_fields),
    entry("Output Format", 'F', 7, 1, -16, 11, MI_SUBMENU, 0, 0, menu_format),
    entry("Load configuration file", 'L', 0, 1, -16, 13, MI_COMMAND, 0, 0, cmd(CMD_LOAD_CONFIG), arg(ARG_CONFIG_ASK_NAME)),
    entry("Save configuration file", 'S', 0, 1, -16, 14, MI_COMMAND, 0, 0, cmd(CMD_SAVE_CONFIG)),
    last(entry("Return to previous menu", 'R', 0, 1, -16, 16, MI_RETURN, 0, 0, cmd(CMD_CAPACITY), arg(ARG_CAPACITY_LIMITS))),
};

// Values of different widths are placed to end in the same column: the port starts at 17 with
// width 4 and the others at 18 with width 3, so all stop before column 21. A wider value has to
// start further left by the same amount.
menu_item menu_printer[] = {
    title("Printer configuration menu", -13, 1, 10, -22, 0, 22, 15),
    entry("Paper Width excluding right margin", 'W', 6, 1, -20, 3, MI_NUMBER, 18, 3, num(N_PAPER_WIDTH)),
    entry("Paper Length", 'L', 6, 1, -20, 4, MI_NUMBER, 18, 3, num(N_PAPER_LENGTH)),
    entry("Left Margin", 'M', 5, 1, -20, 5, MI_NUMBER, 18, 3, num(N_LEFT_MARGIN)),
    entry("Top margin", 'T', 0, 1, -20, 6, MI_NUMBER, 18, 3, num(N_TOP_MARGIN)),
    entry("Bottom margin", 'B', 0, 1, -20, 7, MI_NUMBER, 18, 3, num(N_BOTTOM_MARGIN)),
    entry("Use Form feeds", 'F', 4, 1, -20, 8, MI_TOGGLE, 18, 3, flag(F_FORM_FEEDS)),
    entry("Pause at page breaks", 'P', 0, 1, -20, 9, MI_TOGGLE, 18, 3, flag(F_PAUSE_PAGES)),
    entry("Printer port Name", 'N', 13, 1, -20, 10, MI_CHOICE, 17, 4, values(v_port), num(N_PRINTER_PORT)),
    entry("POstscript printer setup", 'O', 1, 1, -20, 12, MI_SUBMENU, 0, 0, menu_postscript),
    last(entry("Return to primary configuration menu", 'R', 0, 1, -20, 14, MI_RETURN)),
};

// menu_size_limits_as_first_room relabels items 1 to 3 by index, so files, subdirectories and
// disks must stay in those places and in that order. The values again end together: 15 + 6, 17 + 4
// and 19 + 2 are all 21. The comment and category items have widths matching the digits of their
// maxima, 1023 and 64.
menu_item menu_size_limits[] = {
    title("Database size limits", -10, 1, 7, -22, 0, 22, 13),
    entry("Maximum number of Files", 'F', 18, 1, -20, 3, MI_NUMBER_LIMIT, 15, 6, num(N_MAX_FILES)),
    entry("Maximum number of Subdirectories", 'S', 18, 1, -20, 4, MI_NUMBER_LIMIT, 15, 6, num(N_MAX_SUBDIRS)),
    entry("Maximum number of Disks", 'D', 18, 1, -20, 5, MI_NUMBER_LIMIT, 15, 6, num(N_MAX_DISKS)),
    entry("Allocate Memory and display status", 'M', 9, 1, -20, 7, MI_COMMAND, 0, 0, cmd(CMD_CAPACITY), arg(ARG_CAPACITY_ALLOCATE)),
    entry("Longest allowed Comment", 'C', 16, 1, -20, 9, MI_NUMBER_MAX, 17, 4, num(N_MAX_COMMENT), nullptr, 1023),
    entry("Longest allowed category", 'L', 0, 1, -20, 10, MI_NUMBER_MAX, 19, 2, num(N_MAX_CATEGORY), nullptr, 64),
    last(entry("Return to primary configuration menu", 'R', 0, 1, -20, 12, MI_RETURN, 0, 0, cmd(CMD_CAPACITY), arg(ARG_CAPACITY_LIMITS))),
};

// Many labels are too long for a second column, so this is a single column and left and right
// leave the cursor where it is. Up and down cross the blank rows 14 and 18, because menu_link
// looks for the nearest item and not for the adjoining row.
menu_item menu_index_config[] = {
    title("Indexing configuration menu", -13, 1, 15, -32, 0, 32, 20),
    entry("Indexing drive number 1", '1', 22, 1, -28, 3, MI_DRIVE, 28, 2, drive(DRV_INDEX1)),
    entry("Indexing drive number 2", '2', 22, 1, -28, 4, MI_DRIVE, 28, 2, drive(DRV_INDEX2)),
    entry("Make .ID entries (allows disk/subdir comments)", 'D', 7, 1, -28, 5, MI_TOGGLE, 26, 3, flag(F_MAKE_ID)),
    entry("Ask Before replacing", 'B', 4, 1, -28, 6, MI_TOGGLE, 26, 3, flag(F_ASK_REPLACE)),
    entry("Auto coMment after disk indexed", 'M', 7, 1, -28, 7, MI_TOGGLE, 26, 3, flag(F_AUTO_COMMENT)),
    entry("Auto caTegory for all files", 'T', 7, 1, -28, 8, MI_TOGGLE, 26, 3, flag(F_AUTO_CATEGORY)),
    entry("Ask before eXtracting archive info", 'X', 12, 1, -28, 9, MI_TOGGLE, 26, 3, flag(F_ASK_EXTRACT)),
    entry("Extract comments from archive files", 'E', 0, 1, -28, 10, MI_TOGGLE, 26, 3, flag(F_EXTRACT_ARC_COMMENTS)),
    entry("Ignore archive extension when copying comments", 'I', 0, 1, -28, 11, MI_TOGGLE, 26, 3, flag(F_IGNORE_ARC_EXT)),
    entry("Extract comments from 4DOS/NDOS description files", '4', 22, 1, -28, 12, MI_TOGGLE, 26, 3, flag(F_DESCRIPT_ION)),
    entry("Auto cateGory string", 'G', 9, 1, -28, 13, MI_TEXT, 2, 25, cfg.auto_category),
    entry("File extensions for Archive information extraction", 'A', 20, 1, -28, 15, MI_SUBMENU, 0, 0, menu_archive),
    entry("File extensions for graPhics information extraction", 'P', 23, 1, -28, 16, MI_SUBMENU, 0, 0, menu_graphics),
    entry("File extensions for Self-extracting file processing", 'S', 20, 1, -28, 17, MI_SUBMENU, 0, 0, menu_sfx),
    last(entry("Return to primary configuration menu", 'R', 0, 1, -28, 19, MI_RETURN)),
};

// The formats stand in columns -19 and 4, but the two items below them start at -21. No format
// shares that column, so the layout alone would never lead from one group to the other; the
// explicit links do, for example from ZOO down to item 13 and from there up to item 6, LZH. They
// are table indices with the title as 0, so adding a format means recounting them along with the
// first item in the title.
menu_item menu_archive[] = {
    title("Archive file extraction configuration menu", -21, 1, 14, -28, 0, 28, 12),
    entry("ARC", 'C', 2, 1, -19, 3, MI_CHOICE, -11, 13, values(v_arc), ext(X_ARC)),
    entry("ARJ", 'J', 2, 1, -19, 4, MI_CHOICE, -11, 13, values(v_arc), ext(X_ARJ)),
    entry("ARK", 'A', 0, 1, -19, 5, MI_CHOICE, -11, 13, values(v_arc), ext(X_ARK)),
    entry("HYP", 'Y', 1, 1, -19, 6, MI_TOGGLE, -11, 13, ext(X_HYP)),
    entry("LBR", 'L', 0, 1, -19, 7, MI_TOGGLE, -11, 13, ext(X_LBR)),
    turned(entry("LZH", 'H', 2, 1, -19, 8, MI_TOGGLE, -11, 13, ext(X_LZH)), {.down = 14}),
    entry("LZS", 'S', 2, 1, 4, 3, MI_TOGGLE, 11, 13, ext(X_LZS)),
    entry("PAK", 'P', 0, 1, 4, 4, MI_CHOICE, 11, 13, values(v_arc), ext(X_PAK)),
    entry("PKA", 'K', 1, 1, 4, 5, MI_CHOICE, 11, 13, values(v_arc), ext(X_PKA)),
    entry("SDN", 'D', 1, 1, 4, 6, MI_CHOICE, 11, 13, values(v_arc), ext(X_SDN)),
    entry("ZIP", 'Z', 0, 1, 4, 7, MI_CHOICE, 11, 13, values(v_arc), ext(X_ZIP)),
    turned(entry("ZOO", 'O', 1, 1, 4, 8, MI_CHOICE, 11, 13, values(v_arc), ext(X_ZOO)), {.down = 13}),
    turned(entry("TogglE all", 'E', 5, 1, -21, 10, MI_COMMAND, 0, 0, cmd(CMD_TOGGLE_ALL), arg(ARG_TOGGLE_ARCHIVE)), {.up = 6}),
    last(entry("Return to indexing configuration menu", 'R', 0, 1, -21, 11, MI_RETURN)),
};

// The same arrangement with one column of formats: TIF is item 5 and goes down to "TogglE all",
// item 6, which goes back up to 5. A new format after TIF would take over the down link and shift
// both numbers.
menu_item menu_graphics[] = {
    title("Graphics file extraction configuration menu", -21, 1, 7, -25, 0, 25, 11),
    entry("BMP", 'B', 0, 1, -17, 3, MI_TOGGLE, 17, 13, ext(X_BMP)),
    entry("GIF", 'G', 0, 1, -17, 4, MI_TOGGLE, 17, 13, ext(X_GIF)),
    entry("JPG", 'J', 0, 1, -17, 5, MI_TOGGLE, 17, 13, ext(X_JPG)),
    entry("PCX", 'P', 0, 1, -17, 6, MI_TOGGLE, 17, 13, ext(X_PCX)),
    turned(entry("TIF", 'T', 0, 1, -17, 7, MI_TOGGLE, 17, 13, ext(X_TIF)), {.down = 6}),
    turned(entry("TogglE all", 'E', 5, 1, -21, 9, MI_COMMAND, 0, 0, cmd(CMD_TOGGLE_ALL), arg(ARG_TOGGLE_GRAPHICS)), {.up = 5}),
    last(entry("Return to indexing configuration menu", 'R', 0, 1, -21, 10, MI_RETURN)),
};

// The heading is item 1, so ARJ is item 2 and ZIP item 4; the explicit links 5 and 4 count it. The
// heading shares column -21 with "TogglE all", but since menu_link skips headings, that item still
// needs its own up link.
menu_item menu_sfx[] = {
    title("Self-extracting files configuration menu", -20, 1, 6, -25, 0, 25, 11),
    heading("EXE files", -21, 3),
    entry("ARJ", 'J', 2, 1, -17, 5, MI_CHOICE, 10, 13, values(v_arc), sfx(SFX_ARJ)),
    entry("LZH", 'H', 2, 1, -17, 6, MI_TOGGLE, 10, 13, sfx(SFX_LZH)),
    turned(entry("ZIP", 'Z', 0, 1, -17, 7, MI_CHOICE, 10, 13, values(v_arc), sfx(SFX_ZIP)), {.down = 5}),
    turned(entry("TogglE all", 'E', 5, 1, -21, 9, MI_COMMAND, 0, 0, cmd(CMD_TOGGLE_ALL), arg(ARG_TOGGLE_SFX)), {.up = 4}),
    last(entry("Return to indexing configuration menu", 'R', 0, 1, -21, 10, MI_RETURN)),
};

// The alarm item has a positive label, while its flag F_ALARM_OFF states the opposite. That is why
// it alone uses MI_TOGGLE_INV; with plain MI_TOGGLE the label and the stored flag would disagree.
menu_item menu_misc[] = {
    title("Screen, keyboard and miscellaneous configuration", -24, 1, 14, -28, 0, 28, 20),
    entry("MaNual cursor motion in menus", 'N', 2, 1, -26, 4, MI_TOGGLE, 24, 3, flag(F_MANUAL_CURSOR)),
    entry("Function key layout matching IBM", 'F', 0, 1, -26, 5, MI_TOGGLE, 24, 3, flag(F_IBM_FKEYS)),
    entry("Use BIOS to read Keyboard", 'K', 17, 1, -26, 6, MI_TOGGLE, 24, 3, flag(F_BIOS_KEYBOARD)),
    entry("Inverted meaning for PgUp/PgDn", 'I', 0, 1, -26, 7, MI_TOGGLE, 24, 3, flag(F_INVERT_PGUPDN)),
    entry("Create .BAK files", 'B', 8, 1, -26, 8, MI_TOGGLE, 24, 3, flag(F_CREATE_BAK)),
    entry("Enable Alarm sound", 'A', 7, 1, -26, 9, MI_TOGGLE_INV, 24, 3, flag(F_ALARM_OFF)),
    entry("Change Prompt in DOS shell", 'P', 7, 1, -26, 10, MI_TOGGLE, 24, 3, flag(F_CHANGE_PROMPT)),
    entry("Strip High-bit when viewing files", 'H', 6, 1, -26, 11, MI_TOGGLE, 24, 3, flag(F_STRIP_HIGH)),
    entry("Use color", 'U', 0, 1, -26, 12, MI_TOGGLE, 24, 3, flag(F_USE_COLOUR)),
    entry("Use Mouse", 'M', 4, 1, -26, 13, MI_TOGGLE, 24, 3, flag(F_USE_MOUSE)),
    entry("Mouse Sensitivity", 'S', 6, 1, -26, 14, MI_NUMBER, 24, 3, num(N_MOUSE_SENSITIVITY)),
    entry("Set Colors", 'C', 4, 1, -26, 16, MI_COMMAND, 0, 0, cmd(CMD_COLOURS)),
    entry("Video board configuration", 'V', 0, 1, -26, 17, MI_SUBMENU, 0, 0, menu_video),
    last(entry("Return to primary configuration menu", 'R', 0, 1, -26, 19, MI_RETURN)),
};

// The heading is in the same column as the items, between rows 6 and 10, and splits the list only
// to the eye: down from "Raw Mode screen output" reaches item 6 on row 10. The screen width and
// height are members of cfg itself, so they are given by address and not through num().
menu_item menu_video[] = {
    title("Video board configuration", -12, 1, 13, -35, 0, 35, 19),
    entry("Screen writing method (changes only on menu exit)", 'S', 0, 1, -33, 3, MI_CHOICE, 25, 4, values(v_method), &cfg.screen_method_choice),
    entry("Use DOS calls for prompts (for screen readers)", 'D', 4, 1, -33, 4, MI_TOGGLE, 25, 3, flag(F_DOS_PROMPTS)),
    entry("Suppress snoW on CGA", 'W', 12, 1, -33, 5, MI_TOGGLE, 25, 3, flag(F_SNOW)),
    entry("Raw Mode screen output", 'M', 4, 1, -33, 6, MI_TOGGLE, 25, 3, flag(F_RAW_MODE)),
    heading("Please read the documentation before changing following parameters", -33, 8),
    entry("Use BIOS call to set screen size", 'U', 0, 1, -33, 10, MI_TOGGLE, 25, 3, flag(F_BIOS_SCREEN_SIZE)),
    entry("AX value for BIOS call", 'A', 0, 1, -33, 11, MI_NUMBER, 23, 5, num(N_BIOS_AX)),
    entry("BX value for BIOS call", 'B', 0, 1, -33, 12, MI_NUMBER, 23, 5, num(N_BIOS_BX)),
    entry("Screen wIdth", 'I', 8, 1, -33, 13, MI_NUMBER, 23, 5, &cfg.screen_width),
    entry("Screen Height", 'H', 7, 1, -33, 14, MI_NUMBER, 23, 5, &cfg.screen_height),
    entry("AX value for BIOS call on exit or push-to-DOS", 'X', 1, 1, -33, 15, MI_NUMBER, 23, 5, num(N_BIOS_EXIT_AX)),
    entry("BX Value for BIOS call on exit or push-to-DOS", 'V', 3, 1, -33, 16, MI_NUMBER, 23, 5, num(N_BIOS_EXIT_BX)),
    // Leaving applies the chosen method: the argument is the choice itself.
    last(entry("Return to previous configuration menu", 'R', 0, 1, -33, 18, MI_RETURN, 0, 0, cmd(CMD_DISPLAY), &cfg.screen_method_choice)),
};

// The two text values are 32 wide and start at -9, close behind their short labels, so that they
// end at column 22, inside the box edge at 26.
menu_item menu_sorting[] = {
    title("Default Sorting and Selection Options", -18, 1, 4, -26, 0, 26, 8),
    entry("Selection list", 'S', 0, 1, -24, 3, MI_TEXT, -9, 32, cfg.selection_list),
    entry("Sort Keys", 'K', 5, 1, -24, 4, MI_TEXT, -9, 32, cfg.sort_keys),
    entry("STable sorts (preserve order if keys equal)", 'T', 1, 1, -24, 5, MI_TOGGLE, 22, 3, flag(F_STABLE_SORT)),
    last(entry("Return to previous menu", 'R', 0, 1, -24, 7, MI_RETURN)),
};

// Both columns of fields end on row 9, and the return item stands to their left at -26, where only
// the heading shares its column. SEconds and CateGory therefore both name item 12 as their down
// link, and the return item can go up to only one of them, item 6.
menu_item menu_fields[] = {
    title("Output fields configuration menu", -16, 1, 12, -28, 0, 28, 12),
    heading("Print File name and extension plus", -26, 3),
    entry("DuPlicate flag", 'P', 2, 1, -21, 5, MI_TOGGLE, -6, 1, flag(F_DUP_FLAG)),
    entry("Size", 'S', 0, 1, -21, 6, MI_TOGGLE, -6, 1, flag(F_SIZE)),
    entry("Date", 'D', 0, 1, -21, 7, MI_TOGGLE, -6, 1, flag(F_DATE)),
    entry("Time", 'T', 0, 1, -21, 8, MI_TOGGLE, -6, 1, flag(F_TIME)),
    turned(entry("SEconds", 'E', 1, 1, -21, 9, MI_TOGGLE, -6, 1, flag(F_SECONDS)), {.down = 12}),
    entry("Volume", 'V', 0, 1, 1, 5, MI_TOGGLE, 19, 1, flag(F_VOLUME)),
    entry("SuBdirectory", 'B', 2, 1, 1, 6, MI_TOGGLE, 19, 1, flag(F_SUBDIR)),
    entry("Archive file name", 'A', 0, 1, 1, 7, MI_TOGGLE, 19, 1, flag(F_ARCHIVE_NAME)),
    entry("Comment", 'C', 0, 1, 1, 8, MI_TOGGLE, 19, 1, flag(F_COMMENT)),
    turned(entry("CateGory", 'G', 4, 1, 1, 9, MI_TOGGLE, 19, 1, flag(F_CATEGORY)), {.down = 12}),
    last(turned(entry("Return to primary configuration menu", 'R', 0, 1, -26, 11, MI_RETURN), {.up = 6})),
};

// The three field widths are indented to -26, while the other items stand at -29. By layout alone,
// down from item 7 would find item 12 in its own column and jump over them, and up from 12 would
// jump back the same way. The four explicit links lead the bar through: 7 to 9 and 11 to 12 going
// down, 12 to 11 and 9 to 7 going up. The heading is item 8 and is counted in these numbers.
menu_item menu_format[] = {
    title("Output format configuration menu", -16, 1, 16, -31, 0, 31, 23),
    entry("Number of Blank lines between headers", 'B', 10, 1, -29, 3, MI_NUMBER, 23, 3, num(N_LINES_BETWEEN_HEADERS)),
    entry("Number of blank lines after Headers", 'H', 28, 1, -29, 4, MI_NUMBER, 23, 3, num(N_LINES_AFTER_HEADER)),
    entry("File name style", 'F', 0, 1, -29, 6, MI_CHOICE, 21, 9, values(v_name_style), num(N_NAME_STYLE)),
    entry("Date style", 'D', 0, 1, -29, 7, MI_CHOICE, 21, 9, values(v_date_style), num(N_DATE_STYLE)),
    entry("Thousands separator", 'T', 0, 1, -29, 8, MI_CHOICE, 22, 9, values(v_thousands), num(N_THOUSANDS)),
    entry("Archive file delImiter", 'I', 16, 1, -29, 9, MI_CHOICE, 22, 5, values(v_delim), num(N_ARC_DELIM)),
    turned(entry("DeliMiter around first of comment/category", 'M', 4, 1, -29, 10, MI_CHOICE, 22, 5, values(v_delim), num(N_COMMENT_DELIM)), {.down = 9}),
    heading("Enter 0 width to use variable field size", -29, 12),
    turned(entry("Field width for Subdirectories", 'S', 16, 1, -26, 13, MI_NUMBER, 24, 2, num(N_SUBDIR_WIDTH)), {.up = 7}),
    entry("Field width for Archive name", 'A', 16, 1, -26, 14, MI_NUMBER, 24, 2, num(N_ARCNAME_WIDTH)),
    turned(entry("Field width for Comment or category", 'C', 16, 1, -26, 15, MI_NUMBER, 24, 2, num(N_COMMENT_WIDTH)), {.down = 12}),
    turned(entry("Print comments bEfore categories", 'E', 16, 1, -29, 17, MI_TOGGLE, 23, 1, flag(F_COMMENTS_BEFORE)), {.up = 11}),
    entry("Always start New line for comment/category info", 'N', 13, 1, -29, 18, MI_TOGGLE, 23, 1, flag(F_NEWLINE_COMMENT)),
    entry("MaX wrapped print lines per file", 'X', 2, 1, -29, 19, MI_NUMBER_MAX, 24, 2, num(N_MAX_WRAP), nullptr, 20),
    entry("Indentation for Wrapped lines", 'W', 16, 1, -29, 20, MI_NUMBER_MAX, 23, 3, num(N_WRAP_INDENT), nullptr, 100),
    // Leaving re-derives the date field order from the chosen style.
    last(entry("Return to primary configuration menu", 'R', 0, 1, -29, 22, MI_RETURN, 0, 0, cmd(CMD_DATE_STYLE))),
};

// A single column, so the layout supplies every link; down from row 7 crosses the blank row to the
// return item on row 9.
menu_item menu_postscript[] = {
    title("Postscript Printer Setup", -12, 1, 6, -20, 0, 20, 10),
    entry("Use Postscript printer", 'P', 4, 1, -18, 3, MI_TOGGLE, 16, 3, flag(F_USE_POSTSCRIPT)),
    entry("Disk output also postscript", 'D', 0, 1, -18, 4, MI_TOGGLE, 16, 3, flag(F_DISK_POSTSCRIPT)),
    entry("Landscape output", 'L', 0, 1, -18, 5, MI_TOGGLE, 16, 3, flag(F_LANDSCAPE)),
    entry("Font Size (points)", 'S', 5, 1, -18, 6, MI_NUMBER, 16, 3, num(N_FONT_SIZE)),
    entry("Extra line spacing (points)", 'E', 0, 1, -18, 7, MI_NUMBER, 16, 3, num(N_LINE_SPACING)),
    last(entry("Return to previous menu", 'R', 0, 1, -18, 9, MI_RETURN)),
};

// menu_link is run over this list at start-up, so a new table must be added here or its links keep
// the layout mark. MENU_COUNT has to match the number of tables: extra names do not compile, but a
// count that is too high leaves null pointers, which menu_link would follow.
menu_item* const menu_all[MENU_COUNT] = {
    menu_main,    menu_indexing, menu_listing, menu_primary_config, menu_printer, menu_size_limits,
    menu_index_config, menu_archive, menu_graphics, menu_sfx, menu_misc, menu_video,
    menu_sorting, menu_fields, menu_format, menu_postscript,
};

// Returns the number of records including the title, so valid indices run from 0 to the result
// minus 1. For menu_main the last item is number 24 and the result is 25.
int menu_length(const menu_item* menu) {
    // Starts behind the title, so a table needs at least one further item, and one of them must be
    // marked by last().
    int n = 1;
    while (!menu[n].last) n++;
    return n + 1;
}

// Fills in only the links that still hold the layout mark, so those set by turned() are kept. It
// reads positions and writes links, so the order in which items are handled does not matter. Once
// filled, a link does not follow an item that is moved later; the mark would have to be put back
// first.
void menu_link(menu_item* menu) {
    const int n = menu_length(menu);
    // The nearest selectable item from `from` whose position passes `ahead`
    // (same line or column), by distance; none: the cursor stays.
    auto nearest = [&](int from, auto ahead, auto distance) {
        // Starting from the item itself supplies the "cursor stays" result when nothing matches.
        // It also means "nothing found yet" in the loop, which is safe because the item is never
        // its own candidate.
        int best = from, best_distance = 0;
        // Item 0 is left out because its row and column belong to the title. As indices start at
        // 1, a filled link is never 0 and cannot be mistaken for the heading mark.
        for (int i = 1; i < n; i++) {
            if (i == from || menu[i].kind == MI_HEADING || !ahead(menu[i])) continue;
            int d = distance(menu[i]);
            // The first candidate is taken whatever its distance, because best_distance is still 0
            // then and no distance could be smaller. After that only a strictly smaller one wins,
            // so at equal distance the earlier item in the table is kept.
            if (best == from || d < best_distance) best = i, best_distance = d;
        }
        // Links are signed bytes, so a table may not have an index above 127.
        return int8_t(best);
    };
    for (int i = 1; i < n; i++) {
        menu_item& m = menu[i];
        // Keeps the right link of a heading at 0, the mark that it cannot be selected.
        if (m.kind == MI_HEADING) continue;
        const int col = m.label_col, row = m.row;
        // Vertical moves need exactly the same label column. In menu_main, item 10 on row 13 finds
        // the items on rows 4 to 10 above it at distances 9 down to 3 and takes item 8, on row 10.
        if (m.up == MENU_LINK_FROM_LAYOUT)
            m.up = nearest(i, [&](const menu_item& o) { return o.label_col == col && o.row < row; },
                           [&](const menu_item& o) { return row - o.row; });
        // In menu_video, item 4 on row 6 passes over the heading on row 8 and links to item 6 on
        // row 10, at distance 4.
        if (m.down == MENU_LINK_FROM_LAYOUT)
            m.down = nearest(i, [&](const menu_item& o) { return o.label_col == col && o.row > row; },
                             [&](const menu_item& o) { return o.row - row; });
        // Horizontal moves need the same row, and the distance is taken between label columns. In
        // menu_main, "Push to DOS" at column 6 goes to item 10 at -32, a distance of 38.
        if (m.left == MENU_LINK_FROM_LAYOUT)
            m.left = nearest(i, [&](const menu_item& o) { return o.row == row && o.label_col < col; },
                             [&](const menu_item& o) { return col - o.label_col; });
        // In menu_listing, item 3 at column -30 goes to item 12 at -2, both on row 5. Item 1 has
        // only a heading to its right, so its link becomes 1 and the cursor stays.
        if (m.right == MENU_LINK_FROM_LAYOUT)
            m.right = nearest(i, [&](const menu_item& o) { return o.row == row && o.label_col > col; },
                              [&](const menu_item& o) { return o.label_col - col; });
    }
}

namespace {
// The links are filled in once, before anything can draw or walk a menu;
// filling them again changes nothing.
[[maybe_unused]] const bool menus_linked = [] {
    // The tables and menu_all are defined above in the same source file, so they are already
    // initialized when this runs.
    for (menu_item* m : menu_all) menu_link(m);
    // The value has no meaning; the constant exists so that its initializer runs the loop.
    return true;
}();
}  // namespace

// Changes the wording of the first three items of menu_size_limits in place, leaving their keys,
// positions, links and settings alone. The new texts remain until something writes those fields
// again, and a second call gives the same result.
void menu_size_limits_as_first_room() {
    struct relabel { int item; const char* label; };
    // The hot keys stay F, S and D, highlighted at the same place.
    static const relabel labels[] = {
        {1, "Initial room for Files"}, {2, "Initial room for Subdirectories"}, {3, "Initial room for Disks"}};
    // The indices count the title as 0, so 1 to 3 are the items for files, subdirectories and
    // disks.
    for (const relabel& r : labels) {
        menu_item& m = menu_size_limits[r.item];
        m.label = r.label;
        // The width was worked out from the old label and must follow the new one: "Maximum number
        // of Files" has 23 characters, "Initial room for Files" only 22.
        m.label_width = len(r.label);
        // "Initial room for " is 17 characters long, so the key letter stands at offset 17 in all
        // three labels; behind "Maximum number of " it was at 18. A label with another beginning
        // would need its own offset.
        m.lit_offset = 17;
    }
}
