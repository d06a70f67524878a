// What the disk-image readers (FAT, ISO 9660, collections) share: reading
// an image file at an offset, and a DOS path cut into its parts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Bytes of fd at offset: n, fewer at the end of the file, -1 on a host error.
long image_read_at(int fd, uint64_t offset, uint8_t* buf, size_t n);

// "A:\DOS\UTIL" (drive optional, either slash) as {"DOS", "UTIL"}.
std::vector<std::string> image_path_parts(const char* dos_path);
