// Line editor and prompts (first landing: interface only).
#include "ui/prompt.h"

prompt_state prm = {};

uint16_t edit_line(int, int, int, int, char*, uint16_t) { entry_aborted = 1; return 27; }
void show_insert_state(int, int, int) {}
char* getname(int, int, const char*) { entry_aborted = 1; return nullptr; }
long getnum(long old_value, int) { return old_value; }
int get_answer_key(int) { return 27; }
int ask_yn(int def) { return def == 1 ? 1 : 0; }
uint16_t message(const char*, int) { return 27; }
void alarm() {}
uint16_t wait_menu_key() { return 27; }
int name_has_blank(char*) { return 0; }
char* merge_file_name(char*, char*, const char*, int, int) { return nullptr; }
