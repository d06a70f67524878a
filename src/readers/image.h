// Image header readers: the parsers behind bmpadd, gifadd, jpgadd, pcxadd
// and tifadd, fed a byte source, and the frame their entry points share.
#pragma once
#include <cstddef>

#include "readers/member.h"

// Writes the image's description ("640x480x256", "100x50x4, monochrome"...)
// into out (cap bytes, at least 64) and returns READ_DONE, or READ_CORRUPTED
// when the header is damaged or of another format.
using image_describe_fn = int (*)(const byte_source& s, char* out, size_t cap);
int bmp_describe(const byte_source& s, char* out, size_t cap);
int gif_describe(const byte_source& s, char* out, size_t cap);
int jpg_describe(const byte_source& s, char* out, size_t cap);
int pcx_describe(const byte_source& s, char* out, size_t cap);
int tif_describe(const byte_source& s, char* out, size_t cap);

// 2 to the power bits as decimal text; counts too large for a 64-bit number
// are written as "2^bits".
void image_colours(unsigned bits, char* out, size_t cap);

// The common frame of the entry points: the extraction question, open,
// describe, store the description as the category of the image's record,
// memory check. reader: its name for "Out of memory in "; corrupt: its
// corrupted-file text.
int image_add(const char* mask, const char* name, const char* reader, image_describe_fn describe,
              const char* corrupt);
