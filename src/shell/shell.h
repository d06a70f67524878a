// The main program's shell: start-up, file names from the environment and
// the command line, the main-menu hook, the command dispatcher and quit.
#pragma once
#include <cstdint>

// The command-line rules: the first argument names the configuration
// file, the second the database; later ones are reported and ignored.
void command_line(int argc, char** argv);

void show_banner();
// 1 when a DOS packed date lies before 1994: the clock was never set.
int date_too_early(uint16_t today);
void main_menu_hook();
int do_command(int code, int arg);
void quit_command(int quick);
void break_check_state(int request);  // 0 remember and switch off, 1 off, 2 restore
void push_to_dos();                   // "Push to DOS"

// The program entry: the start-up sequence and the main loop.
int talvoren_main(int argc, char** argv);

struct shell_state {
    int no_db_notice;   // show "No database loaded" once
    int break_saved;    // DOS Ctrl-Break checking at start-up
    int prompt_changed; // the "type EXIT" line is in PROMPT for the rest of the run
};
extern shell_state shl;
void shell_reset();     // the start-up state
