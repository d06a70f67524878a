// Entry points of the archive and image readers, called through the reader
// tables of the indexing walk. Each keeps the contract of reader.h.
#pragma once
#include "readers/reader.h"

int zipadd(const char* mask, const char* name, int setting);
int arcadd(const char* mask, const char* name, int setting);  // ARC, ARK, PAK, PKA, SDN
int arjadd(const char* mask, const char* name, int setting);
int zooadd(const char* mask, const char* name, int setting);
int lzhadd(const char* mask, const char* name, int setting);  // LZH, LZS
int lbradd(const char* mask, const char* name, int setting);
int hypadd(const char* mask, const char* name, int setting);
int gifadd(const char* mask, const char* name, int setting);
int bmpadd(const char* mask, const char* name, int setting);
int pcxadd(const char* mask, const char* name, int setting);
int tifadd(const char* mask, const char* name, int setting);
int jpgadd(const char* mask, const char* name, int setting);

// arjadd, lzhadd and zipadd also take self-extracting EXE files: they
// search for the archive start when the extension begins with "E".
