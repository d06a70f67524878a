// The contract every archive and image reader keeps. A reader is called by
// the indexing walk for a file whose record is the last one added
// (cat.file[cat.nf - 1]); it appends member records after it, or stores an
// image description in its category.
#pragma once

enum read_result {
    READ_DONE = 0,           // members or description recorded
    READ_DECLINED = 2,       // the user declined ("Ask before eXtracting archive info")
    READ_NOT_THIS_FORMAT = 3,
    READ_CANNOT_OPEN = 4,
    READ_CORRUPTED = 5,
    READ_STOPPED = 6,        // stopped: limit reached, out of memory or the user stopped
};

// mask: the directory mask of the walk (drive and path with a trailing
// wildcard, as the walk built it); name: the file's name within that
// directory; setting: the file type's flag (1 on, 2 archive comments only).
using reader_fn = int (*)(const char* mask, const char* name, int setting);
