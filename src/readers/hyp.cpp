// HYPER archive reader (first landing: declines every file until the parser lands).
#include "readers/readers.h"

int hypadd(const char*, const char*, int) { return READ_NOT_THIS_FORMAT; }
