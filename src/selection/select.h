// File and disk selection: turns the typed option list into cat.sel_list,
// and the wildcard rule that every part matching names uses.
#pragma once
#include <cstdint>
#include "catalogue/catalogue.h"
#include "config/filespec.h"  // pattern_match, split_filespec: most users came here for them
#include "config/settings.h"  // spec_node

enum {
    SEL_MAX_OPTIONS = 30,     // options in one typed list
    SEL_OPT_LOW = -10,        // rejection options are -1 .. -10
    SEL_OPT_HIGH = 19,
    SEL_TEXT_LEN = 79,        // widest text parameter (comment and category patterns)
    DISK_MAX_OPTIONS = 4,
    SORT_MAX_KEYS = 12,
};

// A sel_list entry: the file index, and the top bit used by the listings
// while paging.
constexpr sel_entry SEL_PAGE_BIT = sel_entry(sel_entry(1) << (8 * sizeof(sel_entry) - 1));
constexpr sel_entry SEL_INDEX_MASK = sel_entry(SEL_PAGE_BIT - 1);

// Results of select_files and select_disks.
enum { SEL_OK = 0, SEL_NONE = 1 };

// Disk size classes of the disk selection.
enum { SIZE_525 = 0, SIZE_35 = 1, SIZE_OTHER = 2 };

// A node of the universal search string list (option 17); text holds '*'
// followed by the typed string.
struct zip_node {
    char* text;
    zip_node* next;
};

// Parameters of one selection, filled by the option prompts. Text options
// 2..10 keep one text per sign: text[0][k] for option k, text[1][k] for -k.
// An empty text means no pattern (an empty answer never gives a pattern).
struct sel_params {
    char text[2][11][SEL_TEXT_LEN + 1];
    uint32_t disk_number[2];   // options 8 and -8
    uint16_t date_low, date_high;
    uint32_t size_low, size_high;
    char arc_name[9], arc_ext[4];
    // disk selection (options 1-3 of select_disks)
    bool disk_opt[4];          // options 1-3 chosen
    char disk_pattern[LABEL_LEN + 1];
    int disk_size;
};

struct selection_state {
    int16_t option[SEL_MAX_OPTIONS];  // the option list, in the order typed
    int option_count;
    rec_count count;                  // valid entries of cat.sel_list
    int exclude_id;                   // .ID entries are never selected
    int backup_restrict;              // option 2 applies only to the disk being checked
    rec_index backup_disk;            // vol_rec index of the disk being checked for backups
    spec_node* spec_list;             // option 1, kept between selections
    spec_node* reject_list;           // option -1, kept between selections
    zip_node* zip_list;               // option 17
    sel_params p;
    // Sort keys (1-11 typed, 12 only from the backup analysis, 0 unsorted)
    // with their directions (+1 increasing, -1 decreasing). key[0] == 0
    // means the sel_list is not sorted.
    uint16_t key[SORT_MAX_KEYS];
    int16_t dir[SORT_MAX_KEYS];
    int key_count;
    // Working memory of the prepared-key sort while it runs and while a
    // scan reads the heads it handed out (sort_scratch_release).
    uint8_t* sort_scratch;
    size_t sort_scratch_size;
};

extern selection_state sel;
// Frees the kept lists and returns the selection to its start-up state.
void selection_reset();

// The first run of decimal digits in a volume name as a number; 0 when none.
uint32_t disk_name_number(const char* label);

// Runs a selection. preset clear: shows the option prompt; set: uses
// sel.option as the caller left it. SEL_OK when sel_list holds at least one file.
int select_files(int preset);

// The selection loop alone, without prompts or messages: builds sel_list
// from the current option list and parameters and returns the count.
rec_count run_selection();

// True when the file at this index is rejected by the current option list.
bool test_file(rec_index index);

// Reads a packed DOS date bound with the "Date style" prompt; no_limit for an
// empty answer. Sets *cancelled on ESC.
uint16_t read_date_limit(const char* word, uint16_t no_limit, bool* cancelled);

// Asks for the universal search strings; null when cancelled or out of memory.
zip_node* get_zip();
zip_node* zip_list_free(zip_node* head);

// Disk selection for covers and labels: fills sel_list with the files of the
// chosen disks (only .ID entries when id_only is set).
int select_disks(int id_only);
bool disk_rejected(rec_index volume);
// The disk selection loop alone: fills sel_list from sel.p, returns the count.
rec_count run_disk_selection(int id_only);
int disk_size_class(uint32_t total_bytes);

// Parsing steps of the prompts, kept apart from the screen so they can be
// checked directly.
enum {
    PARSE_OK = 0,
    PARSE_TOO_MANY = 1,   // more tokens than the list holds
    PARSE_BAD = 2,        // a token that is not a signed 16-bit number
};
// Splits text at commas and blanks into signed 16-bit numbers. On PARSE_BAD
// the offending token is copied to bad (at least 80 bytes).
int parse_number_list(const char* text, int16_t* out, int max, int* count, char* bad);
// Reads three '/'-separated numbers in the order of the date style (0
// mm/dd/yy, 1 dd/mm/yy, 2 yy/mm/dd, 3 as 1). False when fewer than three.
bool parse_date(const char* text, int style, uint16_t* date);
