// The reader tables that choose a reader by extension.
#include "indexing/indexing.h"
#include "readers/readers.h"

// Row order is the order of cfg.ext_flag and of the configuration file.
const reader_row reader_table[READER_ROWS] = {
    {"ARC", arcadd}, {"ARK", arcadd}, {"LBR", lbradd}, {"LZH", lzhadd}, {"LZS", lzhadd},
    {"PAK", arcadd}, {"PKA", arcadd}, {"ZIP", zipadd}, {"ZOO", zooadd}, {"A??", arjadd},
    {"GIF", gifadd}, {"SDN", arcadd}, {"BMP", bmpadd}, {"PCX", pcxadd}, {"TIF", tifadd},
    {"HYP", hypadd}, {"JPG", jpgadd},
};

// Tried in this order on EXE files until one recognises its archive.
const reader_row sfx_reader_table[SFX_READER_ROWS] = {
    {"ARJ", arjadd}, {"LZH", lzhadd}, {"ZIP", zipadd},
};
