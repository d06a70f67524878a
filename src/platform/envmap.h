// The two environment lists of the platform layer, parsed apart from the
// file system so they can be fed any text:
//   TVNDRIVES  "A=/media/floppy;B=/srv/images/disk07.img"
//   TVNDEVICES "PRN=|lp;LPT2=/tmp/lpt2.txt"
#pragma once
#include <string>

// Sets map[letter] for every "L=path" item of a drive list (letters in
// either case; items without a letter and '=' are ignored, a later item
// for a letter wins). Other entries stay as they are.
void envmap_drives(const char* list, std::string map[26]);
// The target of device dev (upper case) in a device list, the first item
// naming it in any case; "" when it has none.
std::string envmap_device(const char* list, const char* dev);
