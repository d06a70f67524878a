// ZIP directory reader: the parser behind zipadd, fed a byte source.
#pragma once
#include "readers/member.h"

// Asked when the central directory lies on another disk of a spanned set:
// ZIP_PREVIOUS_DISK for its start, ZIP_NEXT_DISK for the rest of it. Returns
// 0 when *src now reads the newly inserted disk, else the reader result to
// give (READ_DECLINED, READ_CANNOT_OPEN; for the next disk any non-zero
// value makes the read fail).
enum { ZIP_PREVIOUS_DISK = 0, ZIP_NEXT_DISK = 1 };
using zip_disk_fn = int (*)(void* ctx, int which, byte_source* src);

// Records the members of the ZIP data in *src after the archive record of r.
// zip_ext: the file's extension begins with "Z" (no directory is then
// corruption; otherwise the file is simply not a ZIP: READ_NOT_THIS_FORMAT).
// Returns a reader result; READ_CORRUPTED without showing the message.
int zip_scan(byte_source* src, const member_run& r, int zip_ext, zip_disk_fn change, void* ctx);
