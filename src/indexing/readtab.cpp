// The reader tables that choose a reader by extension.
#include "config/settings.h"
#include "indexing/indexing.h"
#include "readers/readers.h"

// A row's extraction setting is the flag of the same number: one flag per
// row (checked below the tables).
static_assert(int(READER_ROWS) == int(EXT_COUNT), "one extension flag (cfg.ext_flag) per reader_table row");
static_assert(int(SFX_READER_ROWS) == int(SFX_COUNT), "one EXE flag (cfg.sfx_flag) per sfx_reader_table row");

// Row order is the order of cfg.ext_flag and of the configuration file.
constexpr reader_row reader_table[READER_ROWS] = {
    {"ARC", arcadd}, {"ARK", arcadd}, {"LBR", lbradd}, {"LZH", lzhadd}, {"LZS", lzhadd},
    {"PAK", arcadd}, {"PKA", arcadd}, {"ZIP", zipadd}, {"ZOO", zooadd}, {"A??", arjadd},
    {"GIF", gifadd}, {"SDN", arcadd}, {"BMP", bmpadd}, {"PCX", pcxadd}, {"TIF", tifadd},
    {"HYP", hypadd}, {"JPG", jpgadd},
};

// Tried in this order on EXE files until one recognises its archive.
constexpr reader_row sfx_reader_table[SFX_READER_ROWS] = {
    {"ARJ", arjadd}, {"LZH", lzhadd}, {"ZIP", zipadd},
};

// A row too many does not compile; one too few would be left empty. Only
// the pattern is looked at: a function's address is no constant under the
// sanitizers, and a row is never written with a pattern and no reader.
constexpr bool every_row_filled(const reader_row* t, int n) {
    for (int i = 0; i < n; i++)
        if (!t[i].pattern) return false;
    return true;
}
static_assert(every_row_filled(reader_table, READER_ROWS), "a reader_table row is missing");
static_assert(every_row_filled(sfx_reader_table, SFX_READER_ROWS), "an sfx_reader_table row is missing");
