// Every row of the sixteen menu tables against values transcribed from the
// menu design: labels, hot keys, lit characters, positions, kinds, value
// fields, command codes and arguments, submenus, value lists and the setting
// each field edits. The cursor links are checked against the layout rule and
// the design's exceptions.
#include "ui/menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "config/settings.h"
#include "ui/keys.h"

namespace {

// Maps an upper-case letter to its control code by taking '@' (64) away: 'F' is 70, so ctrl('F')
// is 6, and ctrl('D') is 4. The argument must be upper case; 'f' would give 38, the character '&'.
constexpr int ctrl(char c) { return c - '@'; }

// One expected row of a menu. The rows below fill it by position, so adding or moving a field
// means changing all sixteen tables with it. Fields that do not apply to a row hold 0, -1 or
// nullptr, and the row test decides from `kind`, `code` and the pointers which of them it
// compares.
struct want_item {
    const char* label;
    // `kind` is written as a plain number in the rows, not as its enum name, so renumbering
    // `menu_kind` makes the row test fail. `maximum` is compared for kind 3 only, and `value_col`
    // and `value_width` for each kind but 6, the list.
    int key, lit_at, lit_len, col, row, kind, value_col, value_width, maximum;
    // An `arg` of 0 accepts two forms in the menu table: a null `extra`, or a pointer to a code of
    // 0.
    int code, arg;        // code -1: no command; arg -2: the screen method choice
    // Looked up with `find_menu`, and the pointer found must equal the item's `target`; the text
    // itself is not compared with the item.
    const char* submenu;  // title of the submenu
    // Spaces count: " NO|YES|Only comments" expects a first value that begins with a blank.
    const char* values;   // a choice's value texts joined by '|'
    // Compared as an address, never read, so the test does not depend on the values the settings
    // hold when it runs.
    const void* setting;  // what the field edits
    // Position of the item in its menu table. The header is item 0, so the rows start at 1, and
    // the row whose index equals the number of rows must be the one flagged `last`.
    int index;
};

// One expected menu: the header's fields, then its items.
struct want_menu {
    const char* title;
    // In the order the row test uses them: title position and width, box edges, and the item the
    // bar starts on. The menu header keeps the four edges in its link fields, left in `up`, top in
    // `down`, right in `left` and bottom in `right`.
    int col, row, width, box_left, box_top, box_right, box_bottom, first;
    std::vector<want_item> items;
};

// Items stand in two columns, -32 and 6, with their headings two cells further left at -34 and 4.
// Left and right therefore pair items on equal rows: "Add or label disks" and "Add/modify
// Comments" share row 4. The bar starts on item 3, "^F quick find". A control hot key lights two
// characters, the caret and the letter, hence the length 2 in those rows.
const want_menu W0 = {"Talvoren Main Menu", -9, 1, 18, -36, 0, 36, 16, 3, {
    {"Major functions", 0, 0, 0, -34, 3, 13, 0, 0, 0, -1, 0, nullptr, nullptr, nullptr, 1},
    {"Add or label disks", 'A', 0, 1, -32, 4, 10, 0, 0, 0, -1, 0, "Talvoren Indexing Menu", nullptr, nullptr, 2},
    {"^F quick find", ctrl('F'), 0, 2, -32, 5, 12, 0, 0, 0, 8, 1, nullptr, nullptr, nullptr, 3},
    {"Print and other output menu", 'P', 0, 1, -32, 6, 10, 0, 0, 0, -1, 0, "File/volume listing Menu", nullptr, nullptr, 4},
    {"Write database to disk", 'W', 0, 1, -32, 7, 12, 0, 0, 0, 18, 0, nullptr, nullptr, nullptr, 5},
    {"Display statistics", 'D', 0, 1, -32, 8, 12, 0, 0, 0, 22, 0, nullptr, nullptr, nullptr, 6},
    {"^D - list directory", ctrl('D'), 0, 2, -32, 9, 12, 0, 0, 0, 13, 0, nullptr, nullptr, nullptr, 7},
    {"ABout Talvoren", 'B', 1, 1, -32, 10, 12, 0, 0, 0, 1, 0, nullptr, nullptr, nullptr, 8},
    {"Configuration", 0, 0, 0, -34, 12, 13, 0, 0, 0, -1, 0, nullptr, nullptr, nullptr, 9},
    {"Get or merge database", 'G', 0, 1, -32, 13, 12, 0, 0, 0, 10, 0, nullptr, nullptr, nullptr, 10},
    {"^G get database and CNF file", ctrl('G'), 0, 2, -32, 14, 12, 0, 0, 0, 10, 1, nullptr, nullptr, nullptr, 11},
    {"Change cOnfiguration info", 'O', 8, 1, -32, 15, 10, 0, 0, 0, -1, 0, "Primary Configuration Menu", nullptr, nullptr, 12},
    {"Database maintenance", 0, 0, 0, 4, 3, 13, 0, 0, 0, -1, 0, nullptr, nullptr, nullptr, 13},
    {"Add/modify Comments", 'C', 11, 1, 6, 4, 12, 0, 0, 0, 2, 0, nullptr, nullptr, nullptr, 14},
    {"Import comments", 'I', 0, 1, 6, 5, 12, 0, 0, 0, 27, 0, nullptr, nullptr, nullptr, 15},
    {"ReName a disk in database", 'N', 2, 1, 6, 6, 12, 0, 0, 0, 21, 1, nullptr, nullptr, nullptr, 16},
    {"^N rename with mixed case", ctrl('N'), 0, 2, 6, 7, 12, 0, 0, 0, 21, 0, nullptr, nullptr, nullptr, 17},
    {"Remove disks", 'R', 0, 1, 6, 8, 12, 0, 0, 0, 20, 0, nullptr, nullptr, nullptr, 18},
    {"^R remove all disks", ctrl('R'), 0, 2, 6, 9, 12, 0, 0, 0, 19, 0, nullptr, nullptr, nullptr, 19},
    {"Purge duplicate Volumes", 'V', 16, 1, 6, 10, 12, 0, 0, 0, 16, 0, nullptr, nullptr, nullptr, 20},
    {"Terminate/suspend", 0, 0, 0, 4, 12, 13, 0, 0, 0, -1, 0, nullptr, nullptr, nullptr, 21},
    {"Push to DOS", 'S', 10, 1, 6, 13, 12, 0, 0, 0, 6, 0, nullptr, nullptr, nullptr, 22},
    {"Quit", 'Q', 0, 1, 6, 14, 12, 0, 0, 0, 7, 0, nullptr, nullptr, nullptr, 23},
    {"^Q quick quit", ctrl('Q'), 0, 2, 6, 15, 12, 0, 0, 0, 7, 1, nullptr, nullptr, nullptr, 24},
}};
// Both drive letters, the category string and six of the toggles edit the same settings as the
// indexing configuration menu below, under other labels and often other hot keys, so a moved
// setting has to change in both tables. The directory field points two characters into
// `cfg.start_dir`, leaving the first two out of the edit. Its 54 cells from column -15 end at
// column 38, just inside the box edge at 39.
const want_menu W1 = {"Talvoren Indexing Menu", -11, 1, 22, -40, 0, 39, 15, 1, {
    {"Start Indexing", 'I', 6, 1, -38, 3, 12, 0, 0, 0, 4, 0, nullptr, nullptr, nullptr, 1},
    {"Dummy entry index", 'D', 0, 1, -38, 4, 12, 0, 0, 0, 4, 1, nullptr, nullptr, nullptr, 2},
    {"IndeX ignoring labels", 'X', 4, 1, -38, 5, 12, 0, 0, 0, 4, 4, nullptr, nullptr, nullptr, 3},
    {"^D list directory", ctrl('D'), 0, 2, -38, 6, 12, 0, 0, 0, 13, 0, nullptr, nullptr, nullptr, 4},
    {"Label disk", 'L', 0, 1, -38, 7, 12, 0, 0, 0, 11, 0, nullptr, nullptr, nullptr, 5},
    {"COnfiguration menu", 'O', 1, 1, -38, 8, 10, 0, 0, 0, -1, 0, "Primary Configuration Menu", nullptr, nullptr, 6},
    {"Return to main menu", 'R', 0, 1, -38, 9, 11, 0, 0, 0, -1, 0, nullptr, nullptr, nullptr, 7},
    {"First indexing drive", 'F', 0, 1, -38, 10, 0, -15, 2, 0, -1, 0, nullptr, nullptr, &cfg.drive[0], 8},
    {"Second indexing drive", 'S', 0, 1, -38, 11, 0, -15, 2, 0, -1, 0, nullptr, nullptr, &cfg.drive[1], 9},
    {"LaBeling drive", 'B', 2, 1, -38, 12, 0, -15, 2, 0, -1, 0, nullptr, nullptr, &cfg.drive[2], 10},
    {"Indexing sTarts from", 'T', 10, 1, -38, 13, 5, -15, 54, 0, -1, 0, nullptr, nullptr, cfg.start_dir + 2, 11},
    {"Auto-category strinG", 'G', 19, 1, -38, 14, 5, -15, 25, 0, -1, 0, nullptr, nullptr, cfg.auto_category, 12},
    {"Ask before replacing", 'A', 0, 1, -1, 3, 7, 34, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[19], 13},
    {"Auto-Comment", 'C', 5, 1, -1, 4, 7, 34, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[2], 14},
    {"AUto-category", 'U', 1, 1, -1, 5, 7, 34, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[1], 15},
    {"Make .ID entries", 'M', 0, 1, -1, 6, 7, 34, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[14], 16},
    {"DummY entries include subdir tree", 'Y', 4, 1, -1, 7, 7, 34, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[9], 17},
    {"Query archive extraction", 'Q', 0, 1, -1, 8, 7, 34, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[18], 18},
    {"Index Hidden files", 'H', 6, 1, -1, 9, 7, 34, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[33], 19},
    {"Ignore bacKed up files", 'K', 10, 1, -1, 10, 7, 34, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[36], 20},
    {"Extract archive comments", 'E', 0, 1, -1, 11, 7, 34, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[11], 21},
}};
// Seven rows share command 8 and differ only in the argument, which takes each value from 0 to 6
// once. The right column has nothing on rows 4 and 10 and only a heading on row 3, so the right
// arrow leaves the bar in place from "Select/sort/Print", "Find a file" and "Stats for selected
// files".
const want_menu W2 = {"File/volume listing Menu", -12, 1, 24, -34, 0, 34, 13, 1, {
    {"Select/sort/Print", 'P', 12, 1, -30, 3, 12, 0, 0, 0, 8, 3, nullptr, nullptr, nullptr, 1},
    {"Find a file", 'F', 0, 1, -30, 4, 12, 0, 0, 0, 8, 0, nullptr, nullptr, nullptr, 2},
    {"^F quick find", ctrl('F'), 0, 2, -30, 5, 12, 0, 0, 0, 8, 1, nullptr, nullptr, nullptr, 3},
    {"Zippy text search", 'Z', 0, 1, -30, 6, 12, 0, 0, 0, 8, 2, nullptr, nullptr, nullptr, 4},
    {"Duplicate files", 'D', 0, 1, -30, 7, 12, 0, 0, 0, 8, 5, nullptr, nullptr, nullptr, 5},
    {"Unique files", 'U', 0, 1, -30, 8, 12, 0, 0, 0, 8, 6, nullptr, nullptr, nullptr, 6},
    {"Files not Backed up", 'B', 10, 1, -30, 9, 12, 0, 0, 0, 8, 4, nullptr, nullptr, nullptr, 7},
    {"Stats for selected files", 'S', 0, 1, -30, 10, 12, 0, 0, 0, 31, 0, nullptr, nullptr, nullptr, 8},
    {"List Volumes", 'V', 5, 1, -30, 11, 12, 0, 0, 0, 25, 0, nullptr, nullptr, nullptr, 9},
    {"^V quick volume list", ctrl('V'), 0, 2, -30, 12, 12, 0, 0, 0, 26, 0, nullptr, nullptr, nullptr, 10},
    {"Options requiring printer config file", 0, 0, 0, -6, 3, 13, 0, 0, 0, -1, 0, nullptr, nullptr, nullptr, 11},
    {"Multi-column printing", 'M', 0, 1, -2, 5, 12, 0, 0, 0, 24, 3, nullptr, nullptr, nullptr, 12},
    {"MulTi-column dup/unique/no backup", 'T', 3, 1, -2, 6, 12, 0, 0, 0, 23, 0, nullptr, nullptr, nullptr, 13},
    {"Disk Covers", 'C', 5, 1, -2, 7, 12, 0, 0, 0, 24, 2, nullptr, nullptr, nullptr, 14},
    {"Disk Labels", 'L', 5, 1, -2, 8, 12, 0, 0, 0, 12, 0, nullptr, nullptr, nullptr, 15},
    {"REad printer definition file", 'E', 1, 1, -2, 9, 12, 0, 0, 0, 15, 1, nullptr, nullptr, nullptr, 16},
    {"COnfiguration menu", 'O', 1, 1, -2, 11, 10, 0, 0, 0, -1, 0, "Primary Configuration Menu", nullptr, nullptr, 17},
    {"Return to main menu", 'R', 0, 1, -2, 12, 11, 0, 0, 0, -1, 0, nullptr, nullptr, nullptr, 18},
}};
// From this menu on, the bar starts on the last item, the return line. The return here is not a
// plain one: it carries command 3 with argument 5, so leaving the menu also applies changed size
// limits. The exception list has 0 for its value column and width because the row test skips both
// for a list.
const want_menu W3 = {"Primary Configuration Menu", -13, 1, 26, -18, 0, 19, 17, 12, {
    {"Printer configuration", 'P', 0, 1, -16, 3, 10, 0, 0, 0, -1, 0, "Printer configuration menu", nullptr, nullptr, 1},
    {"SiZe limits", 'Z', 2, 1, -16, 4, 10, 0, 0, 0, -1, 0, "Database size limits", nullptr, nullptr, 2},
    {"Indexing options", 'I', 0, 1, -16, 5, 10, 0, 0, 0, -1, 0, "Indexing configuration menu", nullptr, nullptr, 3},
    {"Screen, keyboard and Miscellaneous", 'M', 21, 1, -16, 6, 10, 0, 0, 0, -1, 0, "Screen, keyboard and miscellaneous configuration", nullptr, nullptr, 4},
    {"Default sorting/selection options", 'D', 0, 1, -16, 7, 10, 0, 0, 0, -1, 0, "Default Sorting and Selection Options", nullptr, nullptr, 5},
    {"Keyboard macros", 'K', 0, 1, -16, 8, 12, 0, 0, 0, 14, 1, nullptr, nullptr, nullptr, 6},
    {"Configured Exception list", 'E', 11, 1, -16, 9, 6, 0, 0, 0, -1, 0, nullptr, nullptr, &cfg.exceptions, 7},
    {"Which fields to print", 'W', 0, 1, -16, 10, 10, 0, 0, 0, -1, 0, "Output fields configuration menu", nullptr, nullptr, 8},
    {"Output Format", 'F', 7, 1, -16, 11, 10, 0, 0, 0, -1, 0, "Output format configuration menu", nullptr, nullptr, 9},
    {"Load configuration file", 'L', 0, 1, -16, 13, 12, 0, 0, 0, 9, 0, nullptr, nullptr, nullptr, 10},
    {"Save configuration file", 'S', 0, 1, -16, 14, 12, 0, 0, 0, 17, 0, nullptr, nullptr, nullptr, 11},
    {"Return to previous menu", 'R', 0, 1, -16, 16, 11, 0, 0, 0, 3, 5, nullptr, nullptr, nullptr, 12},
}};
// Value fields are right-aligned: three cells from column 18 and four cells from column 17 both
// end at column 20. The port name is stored as an index into its value list, so "PRN" is 0 and
// "EPT" is 4.
const want_menu W4 = {"Printer configuration menu", -13, 1, 26, -22, 0, 22, 15, 10, {
    {"Paper Width excluding right margin", 'W', 6, 1, -20, 3, 2, 18, 3, 0, -1, 0, nullptr, nullptr, &cfg.num[15], 1},
    {"Paper Length", 'L', 6, 1, -20, 4, 2, 18, 3, 0, -1, 0, nullptr, nullptr, &cfg.num[10], 2},
    {"Left Margin", 'M', 5, 1, -20, 5, 2, 18, 3, 0, -1, 0, nullptr, nullptr, &cfg.num[9], 3},
    {"Top margin", 'T', 0, 1, -20, 6, 2, 18, 3, 0, -1, 0, nullptr, nullptr, &cfg.num[20], 4},
    {"Bottom margin", 'B', 0, 1, -20, 7, 2, 18, 3, 0, -1, 0, nullptr, nullptr, &cfg.num[2], 5},
    {"Use Form feeds", 'F', 4, 1, -20, 8, 7, 18, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[28], 6},
    {"Pause at page breaks", 'P', 0, 1, -20, 9, 7, 18, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[17], 7},
    {"Printer port Name", 'N', 13, 1, -20, 10, 9, 17, 4, 0, -1, 0, nullptr, "PRN|LPT1|LPT2|LPT3|EPT", &cfg.num[32], 8},
    {"POstscript printer setup", 'O', 1, 1, -20, 12, 10, 0, 0, 0, -1, 0, "Postscript Printer Setup", nullptr, nullptr, 9},
    {"Return to primary configuration menu", 'R', 0, 1, -20, 14, 11, 0, 0, 0, -1, 0, nullptr, nullptr, nullptr, 10},
}};
// The labels are the plain wording, so the row test expects `menu_size_limits_as_first_room` not
// to have run before it. The two rows of kind 3 carry the caps 1023 and 64. As in the primary
// menu, the return line hands over command 3 with argument 5; "Allocate Memory" uses the same
// command with 6.
const want_menu W5 = {"Database size limits", -10, 1, 20, -22, 0, 22, 13, 7, {
    {"Maximum number of Files", 'F', 18, 1, -20, 3, 4, 15, 6, 0, -1, 0, nullptr, nullptr, &cfg.num[12], 1},
    {"Maximum number of Subdirectories", 'S', 18, 1, -20, 4, 4, 15, 6, 0, -1, 0, nullptr, nullptr, &cfg.num[13], 2},
    {"Maximum number of Disks", 'D', 18, 1, -20, 5, 4, 15, 6, 0, -1, 0, nullptr, nullptr, &cfg.num[11], 3},
    {"Allocate Memory and display status", 'M', 9, 1, -20, 7, 12, 0, 0, 0, 3, 6, nullptr, nullptr, nullptr, 4},
    {"Longest allowed Comment", 'C', 16, 1, -20, 9, 3, 17, 4, 1023, -1, 0, nullptr, nullptr, &cfg.num[36], 5},
    {"Longest allowed category", 'L', 0, 1, -20, 10, 3, 19, 2, 64, -1, 0, nullptr, nullptr, &cfg.num[35], 6},
    {"Return to primary configuration menu", 'R', 0, 1, -20, 12, 11, 0, 0, 0, 3, 5, nullptr, nullptr, nullptr, 7},
}};
// Hot keys may be digits: '1' and '2' light the last character of the drive labels, and '4' lights
// the first character of "4DOS" at offset 22. The three extraction rows open submenus whose return
// lines lead back here with no command.
const want_menu W6 = {"Indexing configuration menu", -13, 1, 27, -32, 0, 32, 20, 15, {
    {"Indexing drive number 1", '1', 22, 1, -28, 3, 0, 28, 2, 0, -1, 0, nullptr, nullptr, &cfg.drive[0], 1},
    {"Indexing drive number 2", '2', 22, 1, -28, 4, 0, 28, 2, 0, -1, 0, nullptr, nullptr, &cfg.drive[1], 2},
    {"Make .ID entries (allows disk/subdir comments)", 'D', 7, 1, -28, 5, 7, 26, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[14], 3},
    {"Ask Before replacing", 'B', 4, 1, -28, 6, 7, 26, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[19], 4},
    {"Auto coMment after disk indexed", 'M', 7, 1, -28, 7, 7, 26, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[2], 5},
    {"Auto caTegory for all files", 'T', 7, 1, -28, 8, 7, 26, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[1], 6},
    {"Ask before eXtracting archive info", 'X', 12, 1, -28, 9, 7, 26, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[18], 7},
    {"Extract comments from archive files", 'E', 0, 1, -28, 10, 7, 26, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[11], 8},
    {"Ignore archive extension when copying comments", 'I', 0, 1, -28, 11, 7, 26, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[43], 9},
    {"Extract comments from 4DOS/NDOS description files", '4', 22, 1, -28, 12, 7, 26, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[42], 10},
    {"Auto cateGory string", 'G', 9, 1, -28, 13, 5, 2, 25, 0, -1, 0, nullptr, nullptr, cfg.auto_category, 11},
    {"File extensions for Archive information extraction", 'A', 20, 1, -28, 15, 10, 0, 0, 0, -1, 0, "Archive file extraction configuration menu", nullptr, nullptr, 12},
    {"File extensions for graPhics information extraction", 'P', 23, 1, -28, 16, 10, 0, 0, 0, -1, 0, "Graphics file extraction configuration menu", nullptr, nullptr, 13},
    {"File extensions for Self-extracting file processing", 'S', 20, 1, -28, 17, 10, 0, 0, 0, -1, 0, "Self-extracting files configuration menu", nullptr, nullptr, 14},
    {"Return to primary configuration menu", 'R', 0, 1, -28, 19, 11, 0, 0, 0, -1, 0, nullptr, nullptr, nullptr, 15},
}};
// The `ext_flag` indices follow neither the rows nor the alphabet (ARJ is 9, SDN is 11, HYP is
// 15), so they have to be checked one by one. Formats with three choices store 0 to 2, 2 being
// "Only comments"; HYP, LBR, LZH and LZS are plain toggles. The two bottom lines stand at column
// -21, outside both format columns, which is why this menu needs link exceptions.
const want_menu W7 = {"Archive file extraction configuration menu", -21, 1, 42, -28, 0, 28, 12, 14, {
    {"ARC", 'C', 2, 1, -19, 3, 9, -11, 13, 0, -1, 0, nullptr, " NO|YES|Only comments", &cfg.ext_flag[0], 1},
    {"ARJ", 'J', 2, 1, -19, 4, 9, -11, 13, 0, -1, 0, nullptr, " NO|YES|Only comments", &cfg.ext_flag[9], 2},
    {"ARK", 'A', 0, 1, -19, 5, 9, -11, 13, 0, -1, 0, nullptr, " NO|YES|Only comments", &cfg.ext_flag[1], 3},
    {"HYP", 'Y', 1, 1, -19, 6, 7, -11, 13, 0, -1, 0, nullptr, nullptr, &cfg.ext_flag[15], 4},
    {"LBR", 'L', 0, 1, -19, 7, 7, -11, 13, 0, -1, 0, nullptr, nullptr, &cfg.ext_flag[2], 5},
    {"LZH", 'H', 2, 1, -19, 8, 7, -11, 13, 0, -1, 0, nullptr, nullptr, &cfg.ext_flag[3], 6},
    {"LZS", 'S', 2, 1, 4, 3, 7, 11, 13, 0, -1, 0, nullptr, nullptr, &cfg.ext_flag[4], 7},
    {"PAK", 'P', 0, 1, 4, 4, 9, 11, 13, 0, -1, 0, nullptr, " NO|YES|Only comments", &cfg.ext_flag[5], 8},
    {"PKA", 'K', 1, 1, 4, 5, 9, 11, 13, 0, -1, 0, nullptr, " NO|YES|Only comments", &cfg.ext_flag[6], 9},
    {"SDN", 'D', 1, 1, 4, 6, 9, 11, 13, 0, -1, 0, nullptr, " NO|YES|Only comments", &cfg.ext_flag[11], 10},
    {"ZIP", 'Z', 0, 1, 4, 7, 9, 11, 13, 0, -1, 0, nullptr, " NO|YES|Only comments", &cfg.ext_flag[7], 11},
    {"ZOO", 'O', 1, 1, 4, 8, 9, 11, 13, 0, -1, 0, nullptr, " NO|YES|Only comments", &cfg.ext_flag[8], 12},
    {"TogglE all", 'E', 5, 1, -21, 10, 12, 0, 0, 0, 30, 0, nullptr, nullptr, nullptr, 13},
    {"Return to indexing configuration menu", 'R', 0, 1, -21, 11, 11, 0, 0, 0, -1, 0, nullptr, nullptr, nullptr, 14},
}};
// Shares the `ext_flag` array with the archive menu but none of its indices. "TogglE all" sends
// the same command 30, here with group 1. The toggles stand at column -17 and the bottom lines at
// -21, so the step between them is a link exception.
const want_menu W8 = {"Graphics file extraction configuration menu", -21, 1, 43, -25, 0, 25, 11, 7, {
    {"BMP", 'B', 0, 1, -17, 3, 7, 17, 13, 0, -1, 0, nullptr, nullptr, &cfg.ext_flag[12], 1},
    {"GIF", 'G', 0, 1, -17, 4, 7, 17, 13, 0, -1, 0, nullptr, nullptr, &cfg.ext_flag[10], 2},
    {"JPG", 'J', 0, 1, -17, 5, 7, 17, 13, 0, -1, 0, nullptr, nullptr, &cfg.ext_flag[16], 3},
    {"PCX", 'P', 0, 1, -17, 6, 7, 17, 13, 0, -1, 0, nullptr, nullptr, &cfg.ext_flag[13], 4},
    {"TIF", 'T', 0, 1, -17, 7, 7, 17, 13, 0, -1, 0, nullptr, nullptr, &cfg.ext_flag[14], 5},
    {"TogglE all", 'E', 5, 1, -21, 9, 12, 0, 0, 0, 30, 1, nullptr, nullptr, nullptr, 6},
    {"Return to indexing configuration menu", 'R', 0, 1, -21, 10, 11, 0, 0, 0, -1, 0, nullptr, nullptr, nullptr, 7},
}};
// Uses an array of its own, `sfx_flag`, and group 2 for command 30. The heading takes index 1, so
// the first item the bar can reach is item 2.
const want_menu W9 = {"Self-extracting files configuration menu", -20, 1, 40, -25, 0, 25, 11, 6, {
    {"EXE files", 0, 0, 0, -21, 3, 13, 0, 0, 0, -1, 0, nullptr, nullptr, nullptr, 1},
    {"ARJ", 'J', 2, 1, -17, 5, 9, 10, 13, 0, -1, 0, nullptr, " NO|YES|Only comments", &cfg.sfx_flag[0], 2},
    {"LZH", 'H', 2, 1, -17, 6, 7, 10, 13, 0, -1, 0, nullptr, nullptr, &cfg.sfx_flag[1], 3},
    {"ZIP", 'Z', 0, 1, -17, 7, 9, 10, 13, 0, -1, 0, nullptr, " NO|YES|Only comments", &cfg.sfx_flag[2], 4},
    {"TogglE all", 'E', 5, 1, -21, 9, 12, 0, 0, 0, 30, 2, nullptr, nullptr, nullptr, 5},
    {"Return to indexing configuration menu", 'R', 0, 1, -21, 10, 11, 0, 0, 0, -1, 0, nullptr, nullptr, nullptr, 6},
}};
// "Enable Alarm sound" is of kind 8: the stored flag has the opposite sense of what the line
// shows. Changing the row to kind 7 would turn the displayed answer round without touching the
// setting.
const want_menu W10 = {"Screen, keyboard and miscellaneous configuration", -24, 1, 48, -28, 0, 28, 20, 14, {
    {"MaNual cursor motion in menus", 'N', 2, 1, -26, 4, 7, 24, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[37], 1},
    {"Function key layout matching IBM", 'F', 0, 1, -26, 5, 7, 24, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[12], 2},
    {"Use BIOS to read Keyboard", 'K', 17, 1, -26, 6, 7, 24, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[34], 3},
    {"Inverted meaning for PgUp/PgDn", 'I', 0, 1, -26, 7, 7, 24, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[13], 4},
    {"Create .BAK files", 'B', 8, 1, -26, 8, 7, 24, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[15], 5},
    {"Enable Alarm sound", 'A', 7, 1, -26, 9, 8, 24, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[21], 6},
    {"Change Prompt in DOS shell", 'P', 7, 1, -26, 10, 7, 24, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[4], 7},
    {"Strip High-bit when viewing files", 'H', 6, 1, -26, 11, 7, 24, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[24], 8},
    {"Use color", 'U', 0, 1, -26, 12, 7, 24, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[31], 9},
    {"Use Mouse", 'M', 4, 1, -26, 13, 7, 24, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[29], 10},
    {"Mouse Sensitivity", 'S', 6, 1, -26, 14, 2, 24, 3, 0, -1, 0, nullptr, nullptr, &cfg.num[14], 11},
    {"Set Colors", 'C', 4, 1, -26, 16, 12, 0, 0, 0, 28, 0, nullptr, nullptr, nullptr, 12},
    {"Video board configuration", 'V', 0, 1, -26, 17, 10, 0, 0, 0, -1, 0, "Video board configuration", nullptr, nullptr, 13},
    {"Return to primary configuration menu", 'R', 0, 1, -26, 19, 11, 0, 0, 0, -1, 0, nullptr, nullptr, nullptr, 14},
}};
// The return line runs command 5, and its argument is `cfg.screen_method_choice` itself, the same
// variable the first row edits. The choice made in the menu is thus what gets handed over on the
// way out: 4 when "VGA" is chosen. The heading on row 8 stands in the items' own column, so the
// down arrow must pass over it from row 6 to row 10.
const want_menu W11 = {"Video board configuration", -12, 1, 25, -35, 0, 35, 19, 13, {
    {"Screen writing method (changes only on menu exit)", 'S', 0, 1, -33, 3, 9, 25, 4, 0, -1, 0, nullptr, "DOS|MDA|CGA|EGA|VGA", &cfg.screen_method_choice, 1},
    {"Use DOS calls for prompts (for screen readers)", 'D', 4, 1, -33, 4, 7, 25, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[38], 2},
    {"Suppress snoW on CGA", 'W', 12, 1, -33, 5, 7, 25, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[23], 3},
    {"Raw Mode screen output", 'M', 4, 1, -33, 6, 7, 25, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[30], 4},
    {"Please read the documentation before changing following parameters", 0, 0, 0, -33, 8, 13, 0, 0, 0, -1, 0, nullptr, nullptr, nullptr, 5},
    {"Use BIOS call to set screen size", 'U', 0, 1, -33, 10, 7, 25, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[35], 6},
    {"AX value for BIOS call", 'A', 0, 1, -33, 11, 2, 23, 5, 0, -1, 0, nullptr, nullptr, &cfg.num[22], 7},
    {"BX value for BIOS call", 'B', 0, 1, -33, 12, 2, 23, 5, 0, -1, 0, nullptr, nullptr, &cfg.num[30], 8},
    {"Screen wIdth", 'I', 8, 1, -33, 13, 2, 23, 5, 0, -1, 0, nullptr, nullptr, &cfg.screen_width, 9},
    {"Screen Height", 'H', 7, 1, -33, 14, 2, 23, 5, 0, -1, 0, nullptr, nullptr, &cfg.screen_height, 10},
    {"AX value for BIOS call on exit or push-to-DOS", 'X', 1, 1, -33, 15, 2, 23, 5, 0, -1, 0, nullptr, nullptr, &cfg.num[23], 11},
    {"BX Value for BIOS call on exit or push-to-DOS", 'V', 3, 1, -33, 16, 2, 23, 5, 0, -1, 0, nullptr, nullptr, &cfg.num[31], 12},
    {"Return to previous configuration menu", 'R', 0, 1, -33, 18, 11, 0, 0, 0, 5, -2, nullptr, nullptr, nullptr, 13},
}};
// The two text fields take 32 characters each and point straight at the buffers in `cfg`; the
// numbers in the value columns are their place and capacity.
const want_menu W12 = {"Default Sorting and Selection Options", -18, 1, 37, -26, 0, 26, 8, 4, {
    {"Selection list", 'S', 0, 1, -24, 3, 5, -9, 32, 0, -1, 0, nullptr, nullptr, cfg.selection_list, 1},
    {"Sort Keys", 'K', 5, 1, -24, 4, 5, -9, 32, 0, -1, 0, nullptr, nullptr, cfg.sort_keys, 2},
    {"STable sorts (preserve order if keys equal)", 'T', 1, 1, -24, 5, 7, 22, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[44], 3},
    {"Return to previous menu", 'R', 0, 1, -24, 7, 11, 0, 0, 0, -1, 0, nullptr, nullptr, nullptr, 4},
}};
// Both field columns use rows 5 to 9, so each left item has a partner on its right. The return
// line stands at column -26, where the only other line is the heading. By layout alone nothing
// would lead down to it or up from it, so its links are stated as exceptions.
const want_menu W13 = {"Output fields configuration menu", -16, 1, 32, -28, 0, 28, 12, 12, {
    {"Print File name and extension plus", 0, 0, 0, -26, 3, 13, 0, 0, 0, -1, 0, nullptr, nullptr, nullptr, 1},
    {"DuPlicate flag", 'P', 2, 1, -21, 5, 7, -6, 1, 0, -1, 0, nullptr, nullptr, &cfg.flag[10], 2},
    {"Size", 'S', 0, 1, -21, 6, 7, -6, 1, 0, -1, 0, nullptr, nullptr, &cfg.flag[22], 3},
    {"Date", 'D', 0, 1, -21, 7, 7, -6, 1, 0, -1, 0, nullptr, nullptr, &cfg.flag[8], 4},
    {"Time", 'T', 0, 1, -21, 8, 7, -6, 1, 0, -1, 0, nullptr, nullptr, &cfg.flag[26], 5},
    {"SEconds", 'E', 1, 1, -21, 9, 7, -6, 1, 0, -1, 0, nullptr, nullptr, &cfg.flag[20], 6},
    {"Volume", 'V', 0, 1, 1, 5, 7, 19, 1, 0, -1, 0, nullptr, nullptr, &cfg.flag[32], 7},
    {"SuBdirectory", 'B', 2, 1, 1, 6, 7, 19, 1, 0, -1, 0, nullptr, nullptr, &cfg.flag[25], 8},
    {"Archive file name", 'A', 0, 1, 1, 7, 7, 19, 1, 0, -1, 0, nullptr, nullptr, &cfg.flag[0], 9},
    {"Comment", 'C', 0, 1, 1, 8, 7, 19, 1, 0, -1, 0, nullptr, nullptr, &cfg.flag[6], 10},
    {"CateGory", 'G', 4, 1, 1, 9, 7, 19, 1, 0, -1, 0, nullptr, nullptr, &cfg.flag[3], 11},
    {"Return to primary configuration menu", 'R', 0, 1, -26, 11, 11, 0, 0, 0, -1, 0, nullptr, nullptr, nullptr, 12},
}};
// The three field widths are indented to column -26, while the other items stand at -29. By layout
// the down arrow would go from row 10 straight to row 17 and never enter the indented group, so
// exceptions link its two ends. Choices store an index, so "01-Jan-87" is date style 3. The return
// line runs command 29, whose expected argument 0 may also be a null `extra`.
const want_menu W14 = {"Output format configuration menu", -16, 1, 32, -31, 0, 31, 23, 16, {
    {"Number of Blank lines between headers", 'B', 10, 1, -29, 3, 2, 23, 3, 0, -1, 0, nullptr, nullptr, &cfg.num[8], 1},
    {"Number of blank lines after Headers", 'H', 28, 1, -29, 4, 2, 23, 3, 0, -1, 0, nullptr, nullptr, &cfg.num[7], 2},
    {"File name style", 'F', 0, 1, -29, 6, 9, 21, 9, 0, -1, 0, nullptr, "FN  EXT|FN.EXT", &cfg.num[6], 3},
    {"Date style", 'D', 0, 1, -29, 7, 9, 21, 9, 0, -1, 0, nullptr, "mm/dd/yy|dd/mm/yy|yy/mm/dd|01-Jan-87", &cfg.num[21], 4},
    {"Thousands separator", 'T', 0, 1, -29, 8, 9, 22, 9, 0, -1, 0, nullptr, "none|comma|period|space", &cfg.num[39], 5},
    {"Archive file delImiter", 'I', 16, 1, -29, 9, 9, 22, 5, 0, -1, 0, nullptr, "none|(...)|<...>|[...]", &cfg.num[1], 6},
    {"DeliMiter around first of comment/category", 'M', 4, 1, -29, 10, 9, 22, 5, 0, -1, 0, nullptr, "none|(...)|<...>|[...]", &cfg.num[3], 7},
    {"Enter 0 width to use variable field size", 0, 0, 0, -29, 12, 13, 0, 0, 0, -1, 0, nullptr, nullptr, nullptr, 8},
    {"Field width for Subdirectories", 'S', 16, 1, -26, 13, 2, 24, 2, 0, -1, 0, nullptr, nullptr, &cfg.num[19], 9},
    {"Field width for Archive name", 'A', 16, 1, -26, 14, 2, 24, 2, 0, -1, 0, nullptr, nullptr, &cfg.num[0], 10},
    {"Field width for Comment or category", 'C', 16, 1, -26, 15, 2, 24, 2, 0, -1, 0, nullptr, nullptr, &cfg.num[4], 11},
    {"Print comments bEfore categories", 'E', 16, 1, -29, 17, 7, 23, 1, 0, -1, 0, nullptr, nullptr, &cfg.flag[5], 12},
    {"Always start New line for comment/category info", 'N', 13, 1, -29, 18, 7, 23, 1, 0, -1, 0, nullptr, nullptr, &cfg.flag[16], 13},
    {"MaX wrapped print lines per file", 'X', 2, 1, -29, 19, 3, 24, 2, 20, -1, 0, nullptr, nullptr, &cfg.num[33], 14},
    {"Indentation for Wrapped lines", 'W', 16, 1, -29, 20, 3, 23, 3, 100, -1, 0, nullptr, nullptr, &cfg.num[34], 15},
    {"Return to primary configuration menu", 'R', 0, 1, -29, 22, 11, 0, 0, 0, 29, 0, nullptr, nullptr, nullptr, 16},
}};
// The three toggles use `flag` indices 41, 40 and 39, in falling order down the menu. The return
// line carries no command.
const want_menu W15 = {"Postscript Printer Setup", -12, 1, 24, -20, 0, 20, 10, 6, {
    {"Use Postscript printer", 'P', 4, 1, -18, 3, 7, 16, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[41], 1},
    {"Disk output also postscript", 'D', 0, 1, -18, 4, 7, 16, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[40], 2},
    {"Landscape output", 'L', 0, 1, -18, 5, 7, 16, 3, 0, -1, 0, nullptr, nullptr, &cfg.flag[39], 3},
    {"Font Size (points)", 'S', 5, 1, -18, 6, 2, 16, 3, 0, -1, 0, nullptr, nullptr, &cfg.num[38], 4},
    {"Extra line spacing (points)", 'E', 0, 1, -18, 7, 2, 16, 3, 0, -1, 0, nullptr, nullptr, &cfg.num[37], 5},
    {"Return to previous menu", 'R', 0, 1, -18, 9, 11, 0, 0, 0, -1, 0, nullptr, nullptr, nullptr, 6},
}};

// The order need not match `menu_all`, as each menu is found by its title. Sixteen different
// titles against `MENU_COUNT` of 16 means that no menu goes unchecked.
const want_menu* const wanted[] = {&W0, &W1, &W2, &W3, &W4, &W5, &W6, &W7,
                                   &W8, &W9, &W10, &W11, &W12, &W13, &W14, &W15};

// Finds a menu by the label of its header and returns the table itself, so callers can compare the
// pointer with a submenu's `target`. Only item 0 is looked at: "Video board configuration" is also
// an item label in another menu and must not match there.
menu_item* find_menu(const char* title) {
    for (menu_item* m : menu_all)
        if (std::strcmp(m[0].label, title) == 0) return m;
    // No menu has this title; the row test stops on that before it uses the pointer.
    return nullptr;
}

// Turns a choice's value list into one string for comparison, such as "none|comma|period|space".
// The item must be of kind `MI_CHOICE`, because `target` is read as an array of strings, and the
// array must end with "", the only thing that stops the loop.
std::string joined_values(const menu_item& it) {
    std::string s;
    for (auto v = static_cast<const char* const*>(it.target); (*v)[0]; v++) {
        // The separator goes in front of every value but the first, so the result neither starts
        // nor ends with '|'.
        if (!s.empty()) s += '|';
        s += *v;
    }
    return s;
}

// Goes through the expected menus and compares header, length and then each row with the live
// tables. The traces add menu title and label to a failure, which is needed because all rows run
// through the same lines.
TEST(MenuTables, EveryRowAsDesigned) {
    for (const want_menu* w : wanted) {
        SCOPED_TRACE(w->title);
        menu_item* m = find_menu(w->title);
        // An assertion, not an expectation, because the next lines read through the pointer. It
        // ends the whole test, so menus after this one are not checked in that run.
        ASSERT_NE(m, nullptr);
        const menu_item& h = m[0];
        EXPECT_EQ(h.label_col, w->col);
        EXPECT_EQ(h.row, w->row);
        EXPECT_EQ(h.label_width, w->width);
        // A header has no cursor links; its four link fields hold the box, so `up` is the left
        // edge, `down` the top, `left` the right edge and `right` the bottom.
        EXPECT_EQ(h.up, w->box_left);
        EXPECT_EQ(h.down, w->box_top);
        EXPECT_EQ(h.left, w->box_right);
        EXPECT_EQ(h.right, w->box_bottom);
        EXPECT_EQ(h.current, w->first);
        EXPECT_EQ(h.kind, MI_HEADING);
        // One more than the rows, for the header: the main menu has 24 rows and a length of 25. It
        // has to stop the test on a mismatch, since the loop below indexes the table by the
        // expected positions and could run past a shorter one.
        ASSERT_EQ(menu_length(m), int(w->items.size()) + 1);

        for (const want_item& e : w->items) {
            const menu_item& it = m[e.index];
            SCOPED_TRACE(e.label);
            EXPECT_STREQ(it.label, e.label);
            // Checked both ways: the final item must have the flag, and an earlier item with it is
            // an error. Any non-zero value counts as set.
            EXPECT_EQ(it.last != 0, e.index == int(w->items.size()));
            EXPECT_EQ(it.hot_key, e.key);
            EXPECT_EQ(it.lit_offset, e.lit_at);
            EXPECT_EQ(it.lit_length, e.lit_len);
            EXPECT_EQ(it.label_col, e.col);
            EXPECT_EQ(it.row, e.row);
            // The width is also that of the selector bar, so it must change with the label: "Quit"
            // needs 4, "Disk Covers" 11.
            EXPECT_EQ(it.label_width, std::strlen(e.label));
            // For items this is the cursor offset inside the field, which the tables start at 0.
            // Only in the header does it name an item.
            EXPECT_EQ(it.current, 0);
            EXPECT_EQ(it.kind, e.kind);
            // The list shows only "(none)", placed after its label.
            if (e.kind != MI_LIST) {
                EXPECT_EQ(it.value_col, e.value_col);
                EXPECT_EQ(it.value_width, e.value_width);
            }
            if (e.kind == MI_NUMBER_MAX) {
                EXPECT_EQ(it.maximum, e.maximum);
            }

            // For items `right` does double duty: it is the link for the right arrow, and 0 marks
            // a line that can never be selected. A selectable item with no neighbour links to
            // itself, so its value is at least 1.
            if (e.kind == MI_HEADING) {
                EXPECT_EQ(it.right, 0);
            }

            if (e.code >= 0) {
                // Needed before the next line, which reads the command code through `target`.
                ASSERT_NE(it.target, nullptr);
                EXPECT_EQ(*static_cast<const int16_t*>(it.target), e.code);
                if (e.arg == -2) {
                    // Compares the address, not the number: the item has to refer to the live
                    // setting, because a copy would miss a choice made while the menu is open.
                    EXPECT_EQ(it.extra, &cfg.screen_method_choice);
                } else {
                    // A null `extra` is read as argument 0, so the expected rows need no separate
                    // mark for commands that take none.
                    int arg = it.extra ? *static_cast<const int16_t*>(it.extra) : 0;
                    EXPECT_EQ(arg, e.arg);
                }
            } else if (e.kind == MI_RETURN) {
                // A return line without a command must have a null `target`, which is how
                // `MI_RETURN` says that it only leaves the menu.
                EXPECT_EQ(it.target, nullptr);
            }
            if (e.submenu) {
                // The same table may be reached from several places: the indexing and the listing
                // menu both lead to the primary configuration menu, and both must hold the same
                // pointer.
                EXPECT_EQ(it.target, find_menu(e.submenu));
            }
            if (e.values) {
                EXPECT_EQ(joined_values(it), e.values);
            }
            if (e.setting) {
                // A choice keeps its value list in `target` and the setting in `extra`; the other
                // fields have the setting in `target`.
                EXPECT_EQ(e.kind == MI_CHOICE ? it.extra : it.target, e.setting);
            }
        }
    }
}

// Where the bar does not follow the layout: from an item (by label, in the
// menu of that title) one arrow key leads to the named item.
struct link_exception { const char* menu; const char* from; int key; const char* to; };
// Most of these bridge a gap between columns. In the graphics menu the toggles end at column -17
// and "TogglE all" stands at -21, so the layout rule finds nothing below "TIF" and the table has
// to state the link. Each direction needs its own entry, and some have no way back: "LZH" leads
// down to the return line, but up from there is "TogglE all".
const link_exception exceptions[] = {
    {"Archive file extraction configuration menu", "LZH", K_DOWN, "Return to indexing configuration menu"},
    {"Archive file extraction configuration menu", "ZOO", K_DOWN, "TogglE all"},
    {"Archive file extraction configuration menu", "TogglE all", K_UP, "LZH"},
    {"Graphics file extraction configuration menu", "TIF", K_DOWN, "TogglE all"},
    {"Graphics file extraction configuration menu", "TogglE all", K_UP, "TIF"},
    {"Self-extracting files configuration menu", "ZIP", K_DOWN, "TogglE all"},
    {"Self-extracting files configuration menu", "TogglE all", K_UP, "ZIP"},
    {"Output fields configuration menu", "SEconds", K_DOWN, "Return to primary configuration menu"},
    {"Output fields configuration menu", "CateGory", K_DOWN, "Return to primary configuration menu"},
    {"Output fields configuration menu", "Return to primary configuration menu", K_UP, "SEconds"},
    {"Output format configuration menu", "DeliMiter around first of comment/category", K_DOWN, "Field width for Subdirectories"},
    {"Output format configuration menu", "Field width for Subdirectories", K_UP, "DeliMiter around first of comment/category"},
    {"Output format configuration menu", "Field width for Comment or category", K_DOWN, "Print comments bEfore categories"},
    {"Output format configuration menu", "Print comments bEfore categories", K_UP, "Field width for Comment or category"},
};

// Returns the position of an item by its label, starting at 1 so that the title cannot match. The
// first match wins, so a label used here must occur once in its menu. When nothing matches, the -1
// is no valid position, and a misspelt target shows up as a mismatch with the filled link.
int item_named(const menu_item* m, const char* label) {
    for (int i = 1; i < menu_length(m); i++)
        if (std::strcmp(m[i].label, label) == 0) return i;
    return -1;
}

// The rule, walked on the screen: from an item, step one row (or column)
// at a time in the key's direction along its column (or row) and stop on
// the first selectable item; off the box, the bar stays.
int by_layout(const menu_item* m, int from, int key) {
    // Exactly one of the two is non-zero for an arrow key, so the walk moves along a row or a
    // column, never diagonally.
    const int dx = key == K_LEFT ? -1 : key == K_RIGHT ? 1 : 0;
    const int dy = key == K_UP ? -1 : key == K_DOWN ? 1 : 0;
    int col = m[from].label_col, row = m[from].row;
    // A hundred steps cover every menu: the widest box runs from column -40 to 39 and the lowest
    // bottom row is 23. No test for the box edge is needed.
    for (int step = 0; step < 100; step++) {
        // The step comes before the search, so the starting item cannot find itself. Moving one
        // cell at a time makes the first hit the nearest one: right from "Add or label disks" at
        // column -32 takes 38 steps to column 6 and returns item 14.
        col += dx;
        row += dy;
        // Only the cell where a label starts counts, not the cells it covers. Headings are passed
        // over even when they stand in the same column.
        for (int i = 1; i < menu_length(m); i++)
            if (m[i].kind != MI_HEADING && m[i].label_col == col && m[i].row == row) return i;
    }
    // Nothing lies that way, so the link is the item's own number and the key leaves the bar where
    // it is.
    return from;
}

// Works out each link a second time with `by_layout`, a cell-by-cell walk, and compares it with
// what the tables hold. It does not call `menu_link` itself, so it relies on the links having been
// filled in at start-up.
TEST(MenuTables, CursorLinksFollowTheLayoutSaveTheExceptions) {
    // The order up, down, left, right must be the same here, in `got` and in `key_names`, since
    // one index runs through all three.
    const int keys[4] = {K_UP, K_DOWN, K_LEFT, K_RIGHT};
    int excepted = 0;
    for (const menu_item* m : menu_all) {
        SCOPED_TRACE(m[0].label);
        for (int i = 1; i < menu_length(m); i++) {
            // Headings are never selected, so they have no links to check.
            if (m[i].kind == MI_HEADING) continue;
            SCOPED_TRACE(m[i].label);
            const int got[4] = {m[i].up, m[i].down, m[i].left, m[i].right};
            const char* const key_names[4] = {"up", "down", "left", "right"};
            for (int d = 0; d < 4; d++) {
                int want = by_layout(m, i, keys[d]);
                // An exception replaces the layout's answer only if menu, item and key all agree;
                // the other three directions of that item still follow the rule.
                for (const link_exception& x : exceptions)
                    if (std::strcmp(x.menu, m[0].label) == 0 && std::strcmp(x.from, m[i].label) == 0 &&
                        x.key == keys[d]) {
                        want = item_named(m, x.to);
                        // Counts exceptions that were put to use. One with a misspelt menu or item
                        // name would otherwise go unnoticed, because it would simply never match.
                        excepted++;
                    }
                EXPECT_EQ(got[d], want) << key_names[d];
            }
        }
    }
    // Every exception named an item that exists.
    EXPECT_EQ(excepted, int(std::size(exceptions)));
}

// `menu_link` fills only links still marked `MENU_LINK_FROM_LAYOUT`. Once a menu is linked none
// are left, so another call must leave both the computed links and the stated exceptions as they
// are.
TEST(MenuTables, LinkingAgainChangesNothing) {
    for (menu_item* m : menu_all) {
        SCOPED_TRACE(m[0].label);
        std::vector<int> before;
        // Four numbers per item in table order, headings included, so the main menu gives 96.
        // Starting at 1 leaves out the header, whose link fields hold the box.
        for (int i = 1; i < menu_length(m); i++) before.insert(before.end(), {m[i].up, m[i].down, m[i].left, m[i].right});
        // Works on the shared table in place, not on a copy, so a change made here would also be
        // seen by tests that run later.
        menu_link(m);
        std::vector<int> after;
        for (int i = 1; i < menu_length(m); i++) after.insert(after.end(), {m[i].up, m[i].down, m[i].left, m[i].right});
        EXPECT_EQ(before, after);
    }
}

}  // namespace
