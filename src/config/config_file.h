// The configuration file: settings, keyboard macros, colour table,
// exception list and default texts in one file of bytes and text lines.
// The byte layout is read and built from memory; getconf and putconf do the
// file access and the messages around it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum conf_result { CONF_OK = 0, CONF_READ_ERROR = 1, CONF_NO_MEMORY = 2 };

// Reads a file image into cfg. Parsing stops at the first damage; what was
// read before it stays in cfg (the file's layout says nothing about what
// follows). Loaded values are range-checked before they are kept.
int conf_parse(const uint8_t* data, size_t size);
// The file image of the current settings.
std::string conf_build();

// Reads the configuration file: use_current 0 asks for the name first.
// 0 on success, 1 on any failure or cancel.
int getconf(int use_current);
// Writes the configuration file, asking for its name.
void putconf();
// The file-name prompts: output 0 "input", 1 "output"; edit the current
// name in place and return the key that ended the prompt.
uint16_t ask_conf_name(int output);
uint16_t ask_db_name(int output);

