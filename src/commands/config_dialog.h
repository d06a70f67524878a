// Reading and writing the configuration file, with its name prompt and
// messages.
#pragma once
#include <cstdint>

// Reads the configuration file: use_current 0 asks for the name first.
// 0 on success, 1 on any failure or cancel.
int getconf(int use_current);
// Writes the configuration file, asking for its name.
void putconf();
// The file-name prompts: output 0 "input", 1 "output"; edit the current
// name in place and return the key that ended the prompt.
uint16_t ask_conf_name(int output);
uint16_t ask_db_name(int output);

