// The configuration file: settings, keyboard macros, colour table,
// exception list and default texts in one file of bytes and text lines.
// The byte layout is read and built from memory; getconf and putconf
// (commands/config_dialog.h) do the file access and the messages around it.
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
