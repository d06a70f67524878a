// Parsing of 4DOS/NDOS description files (DESCRIPT.ION), kept apart from
// file access so it can be fed byte arrays.
#pragma once
#include <cstddef>
#include <cstdint>

enum { DESC_READ_SIZE = 134, DESC_NAME_SCAN = 13 };

// One line: the entry's name and extension (upper case) and the description
// as a window into the buffer (not terminated).
struct desc_line {
    char name[DESC_NAME_SCAN + 1];
    char ext[DESC_NAME_SCAN + 1];
    const char* text;
    size_t text_len;
};

// Parses the line at *pos of buf[0..n). Returns 1 with *line filled and *pos
// moved to the next line (-1 once the end of the file or a 1Ah was seen), or
// 0 when there is no more line. max_len cuts the description.
int desc_next_line(const uint8_t* buf, size_t n, int64_t* pos, size_t max_len, desc_line* line);

// Attaches the descriptions of a description file's bytes (what
// descript_ion reads) as comments: to the records from first on that are
// neither members nor .ID entries, or with subdir non-empty to record first
// when a line names subdir. 1 when out of memory (the message shown).
int desc_attach(const uint8_t* data, size_t size, uint16_t first, const char* subdir);
