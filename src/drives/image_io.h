// What the disk-image readers (FAT, ISO 9660, collections) share: reading
// an image file at an offset, a DOS path cut into its parts, and a part as
// the 8.3 name DOS would look it up by.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Bytes of fd at offset: n, fewer at the end of the file, -1 on a host error.
long image_read_at(int fd, uint64_t offset, uint8_t* buf, size_t n);

// "A:\DOS\UTIL" (drive optional, either slash) as {"DOS", "UTIL"}.
std::vector<std::string> image_path_parts(const char* dos_path);

// A path component or an entry name as 11 blank-padded bytes, upper case,
// cut to 8.3 the way DOS cuts.
void image_name83(const std::string& c, char raw[11]);
