// The entry point the archive readers share: the extract question, the
// member run, the archive file opened, scanned and closed, and a damaged
// one reported. Each reader gives its name, its scan over a byte source
// and the message after the path of a damaged archive.
#pragma once
#include "readers/member.h"
#include "readers/reader.h"

// A READ_ result; READ_CORRUPTED when the archive is damaged.
using archive_scan_fn = int (*)(const byte_source& src, const member_run& r);

// reader: the run's reader name ("arcadd"). corrupt: the text after the
// archive's path when scan finds it damaged; null when scan reports that
// itself.
int archive_add(const char* mask, const char* name, int setting, const char* reader, archive_scan_fn scan,
                const char* corrupt);
