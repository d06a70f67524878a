// Every user setting of the program, and the program-wide state that all
// subsystems share. Settings are plain 16-bit values in fixed tables, indexed
// in the order the configuration file stores them, so the file reader and
// writer are loops over the tables and the rest of the program names each
// setting by its index constant.
#pragma once
#include <cstdint>
#include <csignal>

#include "platform/brk.h"

// Flag section of the configuration file, in file order (45 entries).
// Comments give the setting's menu label.
enum flag_index {
    F_ARCHIVE_NAME = 0,      // "Archive file name"
    F_AUTO_CATEGORY,         // "Auto caTegory for all files"
    F_AUTO_COMMENT,          // "Auto coMment after disk indexed"
    F_CATEGORY,              // "CateGory" (output field)
    F_CHANGE_PROMPT,         // "Change Prompt in DOS shell"
    F_COMMENTS_BEFORE,       // "Print comments bEfore categories"
    F_COMMENT,               // "Comment" (output field)
    F_RESERVED7,             // reserved, no effect
    F_DATE,                  // "Date"
    F_DUMMY_TREE,            // "DummY entries include subdir tree"
    F_DUP_FLAG,              // "DuPlicate flag"
    F_EXTRACT_ARC_COMMENTS,  // "Extract comments from archive files"
    F_IBM_FKEYS,             // "Function key layout matching IBM"
    F_INVERT_PGUPDN,         // "Inverted meaning for PgUp/PgDn"
    F_MAKE_ID,               // "Make .ID entries (allows disk/subdir comments)"
    F_CREATE_BAK,            // "Create .BAK files"
    F_NEWLINE_COMMENT,       // "Always start New line for comment/category info"
    F_PAUSE_PAGES,           // "Pause at page breaks"
    F_ASK_EXTRACT,           // "Ask before eXtracting archive info"
    F_ASK_REPLACE,           // "Ask Before replacing"
    F_SECONDS,               // "SEconds"
    F_ALARM_OFF,             // "Enable Alarm sound", stored inverted: 1 = alarm off
    F_SIZE,                  // "Size"
    F_SNOW,                  // "Suppress snoW on CGA"
    F_STRIP_HIGH,            // "Strip High-bit when viewing files"
    F_SUBDIR,                // "SuBdirectory"
    F_TIME,                  // "Time"
    F_RESERVED27,            // reserved, no effect
    F_FORM_FEEDS,            // "Use Form feeds"
    F_USE_MOUSE,             // "Use Mouse"
    F_RAW_MODE,              // "Raw Mode screen output"
    F_USE_COLOUR,            // "Use color"
    F_VOLUME,                // "Volume"
    F_INDEX_HIDDEN,          // "Index Hidden files"
    F_BIOS_KEYBOARD,         // "Use BIOS to read Keyboard"
    F_BIOS_SCREEN_SIZE,      // "Use BIOS call to set screen size"
    F_IGNORE_BACKED_UP,      // "Ignore bacKed up files"
    F_MANUAL_CURSOR,         // "MaNual cursor motion in menus"
    F_DOS_PROMPTS,           // "Use DOS calls for prompts (for screen readers)"
    F_LANDSCAPE,             // "Landscape output"
    F_DISK_POSTSCRIPT,       // "Disk output also postscript"
    F_USE_POSTSCRIPT,        // "Use Postscript printer"
    F_DESCRIPT_ION,          // "Extract comments from 4DOS/NDOS description files"
    F_IGNORE_ARC_EXT,        // "Ignore archive extension when copying comments"
    F_STABLE_SORT,           // "STable sorts (preserve order if keys equal)"
    FLAG_COUNT               // 45
};

// Number section of the configuration file, in file order (40 entries).
// Choice settings store the index of the chosen value.
enum number_index {
    N_ARCNAME_WIDTH = 0,     // "Field width for Archive name"
    N_ARC_DELIM,             // "Archive file delImiter"
    N_BOTTOM_MARGIN,         // "Bottom margin"
    N_COMMENT_DELIM,         // "DeliMiter around first of comment/category"
    N_COMMENT_WIDTH,         // "Field width for Comment or category"
    N_SCREEN_METHOD,         // screen writing method in use
    N_NAME_STYLE,            // "File name style"
    N_LINES_AFTER_HEADER,    // "Number of blank lines after Headers"
    N_LINES_BETWEEN_HEADERS, // "Number of Blank lines between headers"
    N_LEFT_MARGIN,           // "Left Margin"
    N_PAPER_LENGTH,          // "Paper Length"
    N_MAX_DISKS,             // "Maximum number of Disks"
    N_MAX_FILES,             // "Maximum number of Files"
    N_MAX_SUBDIRS,           // "Maximum number of Subdirectories"
    N_MOUSE_SENSITIVITY,     // "Mouse Sensitivity"
    N_PAPER_WIDTH,           // "Paper Width excluding right margin"
    N_VIDEO_SEGMENT,         // video segment of the method in use
    N_SCREEN_ROWS,           // screen rows in use
    N_SCREEN_COLS,           // screen columns in use
    N_SUBDIR_WIDTH,          // "Field width for Subdirectories"
    N_TOP_MARGIN,            // "Top margin"
    N_DATE_STYLE,            // "Date style"
    N_BIOS_AX,               // "AX value for BIOS call"
    N_BIOS_EXIT_AX,          // "AX value for BIOS call on exit or push-to-DOS"
    N_RESERVED24, N_RESERVED25, N_RESERVED26, N_RESERVED27, N_RESERVED28, N_RESERVED29,
    N_BIOS_BX,               // "BX value for BIOS call"
    N_BIOS_EXIT_BX,          // "BX Value for BIOS call on exit or push-to-DOS"
    N_PRINTER_PORT,          // "Printer port Name"
    N_MAX_WRAP,              // "MaX wrapped print lines per file"
    N_WRAP_INDENT,           // "Indentation for Wrapped lines"
    N_MAX_CATEGORY,          // "Longest allowed category"
    N_MAX_COMMENT,           // "Longest allowed Comment"
    N_LINE_SPACING,          // "Extra line spacing (points)"
    N_FONT_SIZE,             // "Font Size (points)"
    N_THOUSANDS,             // "Thousands separator"
    NUMBER_COUNT             // 40
};

// Extension flags: one per row of the archive and graphics reader table, in
// the table's (and the file's) order. 0 off, 1 on, 2 archive comments only.
enum ext_index {
    X_ARC = 0, X_ARK, X_LBR, X_LZH, X_LZS, X_PAK, X_PKA, X_ZIP, X_ZOO,
    X_ARJ,  // the row with pattern "A??"
    X_GIF, X_SDN, X_BMP, X_PCX, X_TIF, X_HYP, X_JPG,
    EXT_COUNT  // 17
};

// Self-extracting reader flags, in file order.
enum sfx_index { SFX_ARJ = 0, SFX_LZH, SFX_ZIP, SFX_COUNT };

// The three drive settings, in file order.
enum drive_index { DRV_INDEX1 = 0, DRV_INDEX2, DRV_LABEL, DRIVE_COUNT };

// Colour items (Part of the screen model): normal, highlight, status,
// selector bar, border.
enum { COLOUR_ITEMS = 5 };

// A node of a file-spec list (selection lists, the exception list). A node
// whose name and extension are both empty is a deleted entry.
struct spec_node {
    char name[9];   // name pattern, up to 8 characters
    char ext[4];    // extension pattern, up to 3 characters
    spec_node* next;
};

enum { MACRO_COUNT = 26, MACRO_LEN = 22 };

struct settings_state {
    int16_t flag[FLAG_COUNT];
    uint16_t num[NUMBER_COUNT];
    int16_t ext_flag[EXT_COUNT];
    int16_t sfx_flag[SFX_COUNT];
    char drive[DRIVE_COUNT];           // 'A'..'Z'
    char macro[MACRO_COUNT][MACRO_LEN + 1];
    uint16_t colour_table[3 * COLOUR_ITEMS];  // style[0..4], fg[0..4], bg[0..4]
    spec_node* exceptions;             // "Configured Exception list"
    char auto_category[26];            // "Auto cateGory string", at most 25
    // "Indexing sTarts from": "A:" + path, at most 66 in the file; one spare
    // byte so the walk may append a backslash to the longest stored path.
    char start_dir[68];
    char selection_list[33];           // "Selection list"
    char sort_keys[33];                // "Sort Keys"
    // Choices shown in the video menu; they take effect only when that menu is
    // left (the values in use are num[N_SCREEN_METHOD], _ROWS and _COLS).
    int16_t screen_method_choice;      // "Screen writing method (changes only on menu exit)"
    uint16_t screen_height;            // "Screen Height"
    uint16_t screen_width;             // "Screen wIdth"
    // Derived from "Date style" by apply_date_style: the order in which
    // dates are shown and typed, and whether the month is a name.
    uint8_t date_order[3];             // date_part values, first field first
    int16_t date_month_name;           // 1: "01-Jan-87"
};

enum date_part { DATE_MONTH = 0, DATE_DAY, DATE_YEAR };

extern settings_state cfg;
// Every setting zero, as before settings_defaults first runs.
void settings_reset();

// Program-wide state shared by every subsystem of the main program.
enum { WORK_BUFFER_SIZE = 1024, FILE_NAME_MAX = 60 };
struct program_state {
    char work_buffer[WORK_BUFFER_SIZE];  // scratch; never survives a call into another subsystem
    char config_name[FILE_NAME_MAX + 1];
    char database_name[FILE_NAME_MAX + 1];
    int db_name_given;
    uint16_t today;                      // DOS packed date, read once at start-up
};
extern program_state prog;
void program_reset();  // no names, no date: the start-up state

// user_break and stop_flag, the break flags, are the platform's (brk.h).

// Start-up defaults of every setting. low_memory picks the small size limits
// (1000 files, 200 subdirectories, 100 disks) instead of 3000/600/300.
void settings_defaults(bool low_memory);

// Resets a "Date style" index above 3 to 0 and derives date_order and
// date_month_name from it (command 29; also run at start-up and on load).
void apply_date_style();

// Brings values that came from outside (a configuration file) into the
// ranges the program relies on: choice indexes and colour words inside
// their lists, the menus' maxima, capacities of at least 1, a start
// directory that begins with its drive letter and colon.
void settings_check();

// Frees a file-spec list and returns null; a list with a single node
// (name, ext) for the default exception list.
spec_node* spec_list_free(spec_node* head);
spec_node* spec_list_one(const char* name, const char* ext);

// Flag bytes of the configuration file: 'Y' 1, 'M' 2, anything else 0; and back.
int16_t flag_from_char(int c);
char flag_to_char(int16_t v);

// Screen writing methods (the setting N_SCREEN_METHOD); also indexes of the
// method tables.
enum screen_method_code { METHOD_DOS = 0, METHOD_MDA, METHOD_CGA, METHOD_EGA, METHOD_VGA, METHOD_COUNT };
extern const uint16_t video_segments[METHOD_COUNT];  // the text screen's segment per method

// What the display set-up chose; colour -1 where it chose none.
struct display_choices {
    uint16_t method, segment;
    int16_t colour;
};

// What the settings need to know from the layers above. Null: not known yet.
struct settings_hooks {
    // Once the display set-up has chosen the screen method (and, where it
    // detected the display, the colour flag), fills in those choices and
    // returns true; the display fills this in when it first sets up.
    bool (*display_choice)(display_choices*);
};
extern settings_hooks cfg_hooks;
