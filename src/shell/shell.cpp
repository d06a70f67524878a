// Start-up sequence, names, command line, main-menu hook, command table,
// quit and the Ctrl-Break state of the main program.
#include "shell/shell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalogue/database.h"
#include "catalogue/maint.h"
#include "comments/comments.h"
#include "config/colours.h"
#include "config/config_file.h"
#include "config/settings.h"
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

shell_state shl;

void shell_reset() { shl = shell_state{}; }

namespace {

const char RELEASE_DATE[] = "Dec 22 2026";

struct name_parts {
    char drive[3];
    char dir[FILE_NAME_MAX + 1];
    char base[FILE_NAME_MAX + 1];
    char ext[FILE_NAME_MAX + 1];
};

void split_name(const char* s, name_parts* p) {
    *p = name_parts{};
    if (!s) return;
    if (s[0] && s[1] == ':') {
        p->drive[0] = s[0];
        p->drive[1] = ':';
        s += 2;
    }
    const char* last = nullptr;
    for (const char* q = s; *q; ++q)
        if (*q == '\\' || *q == '/') last = q;
    if (last) {
        std::snprintf(p->dir, sizeof p->dir, "%.*s", int(last + 1 - s), s);
        s = last + 1;
    }
    const char* dot = std::strchr(s, '.');
    std::snprintf(p->base, sizeof p->base, "%.*s", int(dot ? dot - s : long(std::strlen(s))), s);
    if (dot) std::snprintf(p->ext, sizeof p->ext, "%s", dot);
}

const char* pick(const char* a, const char* b, const char* c) { return *a ? a : *b ? b : c; }

void print(const char* s) { scr_puts(s, 1); }

}  // namespace

void reading_pause() {
    scr_present();
    dos_clock c;
    dos_getclock(&c);
    for (int changes = 0, last = c.second; changes < 2;) {
        idle_release();
        dos_getclock(&c);
        if (c.second != last) {
            ++changes;
            last = c.second;
        }
    }
}

int date_too_early(uint16_t today) { return (today >> 9) + 1980 < 1994; }

int complete(char* out, const char* given, const char* directory, const char* dflt) {
    name_parts g, d, f;
    split_name(given, &g);
    split_name(directory, &d);
    split_name(dflt, &f);
    char result[4 * (FILE_NAME_MAX + 1)];
    std::snprintf(result, sizeof result, "%s%s%s%s", pick(g.drive, d.drive, f.drive),
                  pick(g.dir, d.dir, f.dir), pick(g.base, d.base, f.base), pick(g.ext, d.ext, f.ext));
    if (std::strlen(result) > FILE_NAME_MAX) return -1;
    std::strcpy(out, result);
    return 0;
}

static void name_too_long(const char* name) {
    char* text = prog.work_buffer;
    std::snprintf(text, WORK_BUFFER_SIZE, "File name %.200s is too long, default kept", name);
    message(text, 0);
}

void command_line(int argc, char** argv) {
    for (int i = 1, j = 0; i < argc; ++i, ++j) {
        const char* a = argv[i];
        if (j > 1) {
            scr_puts_n(3, 0, "Extra command line parameter(s) starting with ", a, " ignored");
            // The allocation step clears the screen next: give the line
            // the banner's time to be read.
            reading_pause();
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
               "Standard version for most MS/PC-DOS machines");
    print("\n");
}

void main_menu_hook() {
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
    user_break = 0;
}

void break_check_state(int request) {
    if (request == 0) shl.break_saved = dos_break_check(0);
    else if (request == 1) dos_break_check(0);
    else dos_break_check(shl.break_saved);
}

static void restore_break() { break_check_state(2); }

void quit_command(int quick) {
    bool safe = !cat.unsaved || cat.nv == 0;
    if (!(safe && quick)) {
        if (!safe) message("Warning: in-memory data has not been saved to disk\n", MSG_NO_WAIT);
        message("\nReturn to DOS? ", MSG_NO_ALARM | MSG_NO_WAIT);
        if (!ask_yn(safe ? 1 : 0)) return;
    }
    display_leave();
    std::exit(0);
}

// The command table. Codes whose module is not part of this build return
// doing nothing. Codes 3, 9 and 15 hand their command's result back to the
// menu (a failed allocation keeps the size-limits menu open); a code outside
// 1 to 31 returns 1.
int do_command(int code, int arg) {
    if (code < 1 || code > 31) return 1;
    switch (code) {
    case CMD_ABOUT: show_banner(); wait_menu_key(); break;
    case CMD_COMMENTS: { uint16_t mode = uint16_t(arg); addcom(&mode); } break;
    case CMD_CAPACITY: return alloc_catalogue(arg == 6 ? ALLOC_MENU : ALLOC_LIMITS);
    case CMD_INDEX: diskadd(arg); break;
    case CMD_DISPLAY: display_setup(&cfg.screen_method_choice); break;
    case CMD_DOS_SHELL: push_to_dos(); break;
    case CMD_QUIT: quit_command(arg); break;
    case CMD_FIND: list_files(arg); break;
    case CMD_LOAD_CONFIG: return getconf(0);
    case CMD_PRINTER_DEF: return read_printer_definition(arg);
    case CMD_LOAD_DB: gettvn(arg); break;
    case CMD_LABEL_DISK: label_disk(); break;
    case CMD_LIST_DIR: list_directory(); break;
    case CMD_MACROS: macros_menu(arg); break;
    case CMD_SAVE_CONFIG: putconf(); break;
    case CMD_SAVE_DB: save_database(); break;
    case CMD_PURGE_DUPS: purge_dups(); break;
    case CMD_REMOVE_ALL: clear_catalogue(); break;
    case CMD_REMOVE_DISKS: remove_disks(); break;
    case CMD_RENAME_DISK: rename_disk(arg); break;
    case CMD_STATISTICS: show_statistics(); wait_menu_key(); break;
    case CMD_MULTI_DUPS: multi_column_choice(); break;
    case CMD_MULTI_PRINT:
        if (arg == MULTI_LISTING) multi_column_listing(arg);
        else if (arg == 2) print_covers();
        break;
    case CMD_DISK_LABELS: print_labels(); break;
    case CMD_LIST_VOLUMES: vollist(VOL_FULL); break;
    case CMD_QUICK_VOLUMES: vollist(VOL_QUICK); break;
    case CMD_COLOURS: set_colours(); break;
    case CMD_SELECTED_STATS: selection_totals(); break;
    case CMD_DATE_STYLE: apply_date_style(); break;
    case CMD_TOGGLE_ALL: toggle_all(arg); break;
    case CMD_IMPORT: tvnimport(); break;
    default: break;
    }
    return 0;
}

int talvoren_main(int argc, char** argv) {
    // The work buffer is part of the program state, so step 1 cannot fail.
    crit_setup();  // the critical-error answer follows the DOS version
    cat.nf = cat.nv = 0;
    cat.unsaved = 0;
    break_check_state(0);
    std::atexit(restore_break);
    int16_t method = -1;
    display_setup(&method);
    scr_stream_write = nullptr;
    scr_clear(1);
    show_banner();
    if (scr.screen_method == METHOD_DOS && cfg.screen_height > 24)
        print("If you see garbage characters below, see the overview section of the manual.\n\n");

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

    std::string cwd = dos_getcwd_full();
    char dir[80];
    if (cwd.empty() || cwd.size() > 70) {
        message("Unable to determine current working directory", 0);
        std::strcpy(dir, "C:\\");
    } else {
        std::snprintf(dir, sizeof dir, "%s%s", cwd.c_str(), cwd.back() == '\\' ? "" : "\\");
    }
    if (complete(prog.config_name, dos_getenv("TVNICNF"), dir, "TALVOREN.CNF") != 0)
        complete(prog.config_name, nullptr, dir, "TALVOREN.CNF");
    if (complete(prog.database_name, dos_getenv("TVNIDIR"), dir, "TALVOREN.DIR") != 0)
        complete(prog.database_name, nullptr, dir, "TALVOREN.DIR");
    command_line(argc, argv);

    macros_menu(0);
    comments_init();
    cmt.view_file = view_file;
    menu_command = do_command;
    menu_idle_hook = main_menu_hook;
    shl.no_db_notice = 1;

    if (alloc_catalogue(ALLOC_STARTUP) == 1) menu_run(menu_size_limits, 0);
    for (;;) menu_run(menu_main, 1);
}
