// Stand-ins for the modules the indexing tests link against that are not
// built yet: the readers of the LZH family and the image readers.
#include "readers/readers.h"

int lzhadd(const char*, const char*, int) { return READ_NOT_THIS_FORMAT; }
int lbradd(const char*, const char*, int) { return READ_NOT_THIS_FORMAT; }
int hypadd(const char*, const char*, int) { return READ_NOT_THIS_FORMAT; }
int gifadd(const char*, const char*, int) { return READ_NOT_THIS_FORMAT; }
int bmpadd(const char*, const char*, int) { return READ_NOT_THIS_FORMAT; }
int pcxadd(const char*, const char*, int) { return READ_NOT_THIS_FORMAT; }
int tifadd(const char*, const char*, int) { return READ_NOT_THIS_FORMAT; }
int jpgadd(const char*, const char*, int) { return READ_NOT_THIS_FORMAT; }
