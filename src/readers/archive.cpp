// The entry point the archive readers share.
#include "readers/archive.h"

// Takes one archive from the extract question to its result: declining ends it before a run
// starts, and an opened file is closed whatever scan returns.
int archive_add(const char* mask, const char* name, int setting, const char* reader, archive_scan_fn scan,
                const char* corrupt) {
    if (!ask_extract(name)) return READ_DECLINED;
    member_run r = member_start(reader, setting);
    int h = open_member_file(mask, name);
    if (h < 0) return READ_CANNOT_OPEN;
    int rc = scan(file_source(h), r);
    member_close(h);
    if (rc == READ_CORRUPTED && corrupt) member_corrupt(corrupt);
    return rc;
}
