// The parsers behind arcadd, arjadd and zooadd, fed a byte source so tests
// and fuzz targets can run them from memory. Each records members after the
// archive record of r and returns a reader result; READ_CORRUPTED is
// returned without showing the message (the entry point shows it).
#pragma once
#include <cstddef>
#include <cstdint>

#include "readers/member.h"

int arc_scan(const byte_source& src, const member_run& r);
// sfx: search the first 25000 bytes for the archive start (self-extracting
// file); READ_NOT_THIS_FORMAT when there is none.
int arj_scan(const byte_source& src, const member_run& r, int sfx);
int zoo_scan(const byte_source& src, const member_run& r);

// CRC-32 (polynomial EDB88320h) as ARJ stores it: register started at
// FFFFFFFFh, the result inverted.
uint32_t arj_crc32(const uint8_t* p, size_t n);
