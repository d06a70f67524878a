// Start-up sequence, names, command line, main-menu hook, command table,
// quit and the Ctrl-Break state of the main program.
#include "shell/shell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "catalogue/database.h"
#include "commands/commands.h"
#include "commands/maint.h"
#include "commands/colours.h"
#include "commands/config_dialog.h"
#include "comments/comments.h"
#include "config/file_name.h"
#include "config/settings.h"
#include "config/usage.h"
#include "indexing/crit.h"
#include "indexing/indexing.h"
#include "indexing/label.h"
#include "indexing/readychk.h"
#include "output/covers.h"
#include "output/listing.h"
#include "output/prtdef.h"
#include "output/vollist.h"
#include "platform/dos.h"
#include "readers/readers.h"
#include "ui/keys.h"
#include "ui/listedit.h"
#include "ui/menu.h"
#include "ui/prompt.h"
#include "ui/screen.h"

// Start-up, menu commands and quitting meet here. talvoren_main sets up the display, the date
// check, the file names and the hooks, then gives control to the menus, which come back through
// do_command with a code and an argument. The code picks a row of command_table, and the result of
// that row's wrapper tells the menu whether to stay open. File names are settled in layers,
// start-up names first and command-line arguments over them, so that order matters. shl holds what
// must outlast a single call.
shell_state shl;

void shell_reset() { shl = shell_state{}; }

namespace {


void print(const char* s) { scr_puts(s, 1); }

}  // namespace

// The top seven bits of a packed date count years from 1980: 1993 is stored as 13 and gives 1,
// 1994 is stored as 14 and gives 0.
int date_too_early(uint16_t today) { return (today >> 9) + 1980 < 1994; }

// Overwrites the shared work buffer, so no caller may still need its contents; the name is cut at
// 200 characters.
static void name_too_long(const char* name) {
    char* text = prog.work_buffer;
    std::snprintf(text, WORK_BUFFER_SIZE, "File name %.200s is too long, default kept", name);
    message(text, 0);
}

void command_line(int argc, char** argv) {
    for (int i = 1, j = 0; i < argc; ++i, ++j) {
        const char* a = argv[i];
        if (j > 1) {
            // Shown with the banner, for its pause: the start does not stop.
            scr_puts_n(3, 0, "Extra command line parameter(s) starting with ", a, " ignored\n");
            break;
        }
        if (j == 1) prog.db_name_given = 1;
        if (a[0] == '*') continue;
        if (std::strcmp(a, "=") == 0 || std::strcmp(a, "-") == 0) {
            if (j == 1 &&
                replace_ext(prog.database_name, sizeof prog.database_name, prog.config_name, ".DIR") != 0)
                name_too_long(prog.config_name);
            continue;
        }
        char* target = j == 0 ? prog.config_name : prog.database_name;
        char old[FILE_NAME_MAX + 1];
        std::strcpy(old, target);
        if (complete(target, a, old, "") != 0) name_too_long(a);
    }
}

void show_banner() {
    scr_puts_n(7, 0, "\nTALVOREN disk indexing program version ", DB_VERSION, " - ", RELEASE_DATE,
               "\n", "Built by the TALVOREN developers; free to use and share.\n",
               CAT_EXTENDED ? "Extended version for catalogues of millions of files"
                            : "Standard version for most MS/PC-DOS machines");
    print("\n");
}

void main_menu_hook() {
    // The flag drops only when the notice is shown. While cat.nv is nonzero it stays set, so the
    // message can still appear later in the run.
    if (shl.no_db_notice && cat.nv == 0) {
        shl.no_db_notice = 0;
        message("No database loaded", MSG_NO_ALARM | MSG_NO_WAIT);
    }
    uint32_t mem = dos_free_memory();
    if (mem < 4096) {
        std::snprintf(prog.work_buffer, WORK_BUFFER_SIZE, "Warning, only %ld bytes of memory left",
                      long(mem));
        message(prog.work_buffer, 7);
    }
    // Drops a break that key_poll recorded on Ctrl-C or ESC, so it does not outlive this hook.
    user_break = 0;
}

// Request 0 belongs once, at start-up: it saves the earlier state while switching checking off,
// and a second one would save "off" instead. push_to_dos uses 1, which leaves the saved state
// alone.
void break_check_state(int request) {
    if (request == 0) shl.break_saved = dos_break_check(0);
    else if (request == 1) dos_break_check(0);
    else dos_break_check(shl.break_saved);
}

// std::atexit takes a function without arguments, so request 2 is wrapped here.
static void restore_break() { break_check_state(2); }

void quit_command(int quick) {
    // With cat.nv at 0 there is nothing to lose, even if the unsaved mark is set. The question is
    // skipped only when this holds and quick is nonzero.
    bool safe = !cat.unsaved || cat.nv == 0;
    if (!(safe && quick)) {
        if (!safe) message("Warning: in-memory data has not been saved to disk\n", MSG_NO_WAIT);
        message("\nReturn to DOS? ", MSG_NO_ALARM | MSG_NO_WAIT);
        if (!ask_yn(safe ? 1 : 0)) return;
    }
    display_leave();
    // Runs restore_break through atexit and does not come back, so run_quit returns to the menu
    // only after a refusal.
    std::exit(0);
}

namespace {

// The menus name their arguments in the ui layer, which cannot see the
// handlers' own modes; these tie the two sets of values together.
constexpr bool same(int menu_value, int handler_value) { return menu_value == handler_value; }
static_assert(same(ARG_INDEX_DISKS, MODE_INDEX) && same(ARG_INDEX_DUMMY, MODE_DUMMY) &&
              same(ARG_INDEX_IGNORE_LABELS, MODE_MANUAL));
static_assert(same(ARG_FIND, LIST_FIND) && same(ARG_FIND_QUICK, LIST_QUICK_FIND) &&
              same(ARG_FIND_ZIPPY, LIST_ZIPPY) && same(ARG_FIND_SELECT, LIST_SELECT) &&
              same(ARG_FIND_UNBACKED, LIST_UNBACKED) && same(ARG_FIND_DUPLICATES, LIST_DUPLICATES) &&
              same(ARG_FIND_UNIQUE, LIST_UNIQUE));
static_assert(same(ARG_MULTI_LISTING, MULTI_LISTING));

// One handler a command code: the argument in, the menu's result out
// (1 keeps a return item's menu open).
using command_fn = int (*)(int arg);

// do_command does not read code; it is there for table_in_code_order to check.
struct command_row {
    menu_command_code code;
    command_fn run;
};

int run_about(int) { show_banner(); wait_menu_key(); return 0; }
int run_comments(int arg) { uint16_t mode = uint16_t(arg); addcom(&mode); return 0; }
// A failed allocation keeps the size-limits menu open.
int run_capacity(int arg) {
    return alloc_catalogue(arg == ARG_CAPACITY_ALLOCATE ? ALLOC_MENU : ALLOC_LIMITS);
}
int run_index(int arg) { diskadd(arg); return 0; }
int run_display(int) { display_setup(&cfg.screen_method_choice); return 0; }
int run_dos_shell(int) { push_to_dos(); return 0; }
int run_quit(int arg) { quit_command(arg); return 0; }
int run_find(int arg) { list_files(arg); return 0; }
// Hands on getconf's own result, so the load decides whether the menu stays open.
int run_load_config(int) { return getconf(0); }
int run_load_db(int arg) { gettvn(arg); return 0; }
int run_label_disk(int) { label_disk(); return 0; }
int run_disk_labels(int) { print_labels(); return 0; }
int run_list_dir(int) { list_directory(); return 0; }
int run_macros(int arg) { macros_menu(arg); return 0; }
int run_printer_def(int arg) { return read_printer_definition(arg); }
int run_purge_dups(int) { purge_dups(); return 0; }
int run_save_config(int) { putconf(); return 0; }
int run_save_db(int) { save_database(); return 0; }
int run_remove_all(int) { clear_catalogue(); return 0; }
int run_remove_disks(int) { remove_disks(); return 0; }
int run_rename_disk(int arg) { rename_disk(arg); return 0; }
int run_statistics(int) { show_statistics(); wait_menu_key(); return 0; }
int run_multi_dups(int) { multi_column_choice(); return 0; }
int run_multi_print(int arg) {
    // An argument that is neither of the two prints nothing and still returns 0.
    if (arg == ARG_MULTI_LISTING) multi_column_listing(MULTI_LISTING);
    else if (arg == ARG_MULTI_COVERS) print_covers();
    return 0;
}
int run_list_volumes(int) { vollist(VOL_FULL); return 0; }
int run_quick_volumes(int) { vollist(VOL_QUICK); return 0; }
int run_import(int) { tvnimport(); return 0; }
int run_colours(int) { set_colours(); return 0; }
int run_date_style(int) { apply_date_style(); return 0; }
int run_toggle_all(int arg) { toggle_all(arg); return 0; }
int run_selected_stats(int) { selection_totals(); return 0; }

// Row i holds code CMD_FIRST + i, so a code finds its handler by index.
constexpr command_row command_table[] = {
    {CMD_ABOUT, run_about},
    {CMD_COMMENTS, run_comments},
    {CMD_CAPACITY, run_capacity},
    {CMD_INDEX, run_index},
    {CMD_DISPLAY, run_display},
    {CMD_DOS_SHELL, run_dos_shell},
    {CMD_QUIT, run_quit},
    {CMD_FIND, run_find},
    {CMD_LOAD_CONFIG, run_load_config},
    {CMD_LOAD_DB, run_load_db},
    {CMD_LABEL_DISK, run_label_disk},
    {CMD_DISK_LABELS, run_disk_labels},
    {CMD_LIST_DIR, run_list_dir},
    {CMD_MACROS, run_macros},
    {CMD_PRINTER_DEF, run_printer_def},
    {CMD_PURGE_DUPS, run_purge_dups},
    {CMD_SAVE_CONFIG, run_save_config},
    {CMD_SAVE_DB, run_save_db},
    {CMD_REMOVE_ALL, run_remove_all},
    {CMD_REMOVE_DISKS, run_remove_disks},
    {CMD_RENAME_DISK, run_rename_disk},
    {CMD_STATISTICS, run_statistics},
    {CMD_MULTI_DUPS, run_multi_dups},
    {CMD_MULTI_PRINT, run_multi_print},
    {CMD_LIST_VOLUMES, run_list_volumes},
    {CMD_QUICK_VOLUMES, run_quick_volumes},
    {CMD_IMPORT, run_import},
    {CMD_COLOURS, run_colours},
    {CMD_DATE_STYLE, run_date_style},
    {CMD_TOGGLE_ALL, run_toggle_all},
    {CMD_SELECTED_STATS, run_selected_stats},
};

// The loop catches a row out of place. The count at the end catches rows missing from the tail,
// where every remaining code would still match its index.
constexpr bool table_in_code_order() {
    int i = 0;
    for (const command_row& r : command_table)
        if (r.code != CMD_FIRST + i++) return false;
    return i == CMD_LAST - CMD_FIRST + 1;
}
static_assert(table_in_code_order(), "one row a code, in code order");

}  // namespace

// A code outside the table returns 1, as a command that keeps its menu open.
int do_command(int code, int arg) {
    if (code < CMD_FIRST || code > CMD_LAST) return 1;
    // The range test above keeps the index inside the table. Codes start at 1, so code 29 runs row
    // 28, the date style.
    return command_table[code - CMD_FIRST].run(arg);
}

// Every permanent hook of the layers below, in one place (the README lists
// them); the critical-error handler and the output stream change while the
// program runs and are set where they change.
static void set_hooks() {
    dos_hook.crit_prompt = crit_dos_prompt;  // DOS's question where no handler is in place
    dos_hook.wait = key_break_poll;  // Esc and Ctrl-C end output a print command holds up
    ui_hook.menu_command = do_command;
    ui_hook.menu_idle = main_menu_hook;
    ui_hook.macros_save = putconf;  // the macro screen's save asks for the file name
    ui_hook.list_names = picker_names;
    idx_hook.auto_comment = auto_comment;
    cmt_hook.view_file = view_file;
}

int talvoren_main(int argc, char** argv) {
    // The work buffer is part of the program state, so allocating it cannot fail.
    crit_setup();  // the critical-error answer follows the DOS version
    cat.nf = cat.nv = 0;
    cat.unsaved = 0;
    break_check_state(0);
    std::atexit(restore_break);
    int16_t method = -1;
    display_setup(&method);
    scr_stream_set(nullptr);
    scr_clear(1);
    show_banner();
    if (scr.screen_method == METHOD_DOS && cfg.screen_height > 24)
        print("If you see garbage characters below, see the overview section of the manual.\n\n");

    // The names first, so that what the command line says is read in the
    // banner pause and the start goes on without a key.
    std::string cwd = dos_getcwd_full();
    char dir[80];
    if (cwd.empty() || cwd.size() > 70) {
        message("Unable to determine current working directory", 0);
        std::strcpy(dir, "C:\\");
    } else {
        std::snprintf(dir, sizeof dir, "%s%s", cwd.c_str(), cwd.back() == '\\' ? "" : "\\");
    }
    if (startup_name(prog.config_name, "TVNICNF", dir, "TALVOREN.CNF") != 0) name_too_long(dos_getenv("TVNICNF"));
    if (startup_name(prog.database_name, "TVNIDIR", dir, "TALVOREN.DIR") != 0) name_too_long(dos_getenv("TVNIDIR"));
    command_line(argc, argv);
    reading_pause();  // let the banner be read
    prog.today = dos_getdate();
    if (date_too_early(prog.today)) {
        print("You have not initialized the date properly.  This will mess up the\n"
              "date indexed field if you add a new disk to the database, as well\n"
              "as giving an incorrect creation date for any volume labels written.\n\n\n"
              "Do you want to continue? ");
        if (!ask_yn(0)) {
            display_leave();
            return 1;
        }
    }
    dos_break_install();

    macros_menu(0);
    set_hooks();
    shl.no_db_notice = 1;
    if (CAT_EXTENDED) menu_size_limits_as_first_room();

    if (alloc_catalogue(ALLOC_STARTUP) == 1) menu_run(menu_size_limits, 0);
    for (;;) menu_run(menu_main, 1);
}
