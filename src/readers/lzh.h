// LZH/LZS reader: the parser behind lzhadd, fed a byte source.
#pragma once
#include "readers/member.h"

// Why lzh_scan gave READ_CORRUPTED: the two messages of the reader.
enum { LZH_CORRUPT = 0, LZH_BAD_LEVEL = 1 };

// Records the members of the archive in s after the archive record of r.
// exe: a self-extracting file; the archive is searched for in its first
// 4000 bytes and READ_NOT_THIS_FORMAT given when it is not there.
// Returns a reader result; on READ_CORRUPTED *why says which message to show.
int lzh_scan(const byte_source& s, const member_run& r, int exe, int* why);

// Seconds since 1 January 1970 (UTC) as a DOS date and time; times before
// 1980 become 1 January 1980 00:00:00.
void lzh_unix_time(uint32_t t, uint16_t* date, uint16_t* time);
