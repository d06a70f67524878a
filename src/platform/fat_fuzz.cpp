// Arbitrary bytes as a disk image: open, list every directory reachable
// from the root (bounded), read the label, read every file, count free
// space, and write a label into the memory copy.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fat.h"

namespace {

// DOS paths stop at 64 characters, so a deeper tree is damage anyway.
const int MAX_DEPTH = 16;
const int MAX_DIRS = 256;

void walk(fat_volume& v, const std::string& path, int depth, int& dirs) {
    if (depth > MAX_DEPTH || ++dirs > MAX_DIRS) return;
    std::vector<fat_entry> list;
    if (fat_list_dir(v, path.c_str(), list) != FAT_OK) return;
    for (const fat_entry& e : list) {
        std::string name = fat_entry_name(e);
        if (name == "." || name == ".." || name.empty() || (e.attr & FAT_ATTR_LABEL)) continue;
        std::string child = path + "\\" + name;
        if (e.attr & FAT_ATTR_DIR) {
            walk(v, child, depth + 1, dirs);
        } else {
            fat_file f;
            if (fat_file_open(v, child.c_str(), f) != FAT_OK) continue;
            uint8_t buf[4096];
            size_t got;
            for (uint32_t off = 0; off < f.entry.size && off < (1u << 20); off += sizeof buf)
                if (fat_file_read(v, f, off, buf, sizeof buf, got) != FAT_OK) break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fat_volume v;
    if (fat_open_source(v, fat_memory_source(std::vector<uint8_t>(data, data + size), true)) != FAT_OK) return 0;
    int dirs = 0;
    walk(v, "", 0, dirs);
    char label[12];
    uint16_t date, time;
    fat_read_label(v, label, date, time);
    fat_space s;
    fat_free_space(v, s);
    if (fat_write_label(v, "FUZZ LABEL ", 0, 0) == FAT_OK) fat_read_label(v, label, date, time);
    return 0;
}
