// Arbitrary bytes as a CD-ROM image: open, read the label and the size,
// list every directory reachable from the root (bounded) and read every
// file. The input is the image from its volume descriptors on: the 32 KiB
// system area before them is never read, so it is supplied as zeros and
// the fuzzer spends its bytes on the structures that matter.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "drives/iso9660.h"

namespace {

const size_t SYSTEM_AREA = 32768;
// DOS paths stop at 64 characters, so a deeper tree is damage anyway.
const int MAX_DEPTH = 16;
const int MAX_DIRS = 256;

void walk(iso_volume& v, const std::string& path, int depth, int& dirs) {
    if (depth > MAX_DEPTH || ++dirs > MAX_DIRS) return;
    std::vector<iso_entry> list;
    std::vector<std::string> long_names;
    if (iso_list_dir(v, path.c_str(), list, nullptr, &long_names) != ISO_OK) return;
    for (const iso_entry& e : list) {
        std::string name = e.name;
        if (name == "." || name == "..") continue;
        std::string child = path + "\\" + name;
        if (e.attr & ISO_ATTR_DIR) {
            walk(v, child, depth + 1, dirs);
            continue;
        }
        iso_file f;
        if (iso_file_open(v, child.c_str(), f) != ISO_OK) continue;
        uint8_t buf[4096];
        size_t got;
        for (uint32_t off = 0; off < f.entry.size && off < (1u << 20); off += sizeof buf)
            if (iso_file_read(v, f, off, buf, sizeof buf, got) != ISO_OK) break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(SYSTEM_AREA, 0);
    image.insert(image.end(), data, data + size);
    iso_volume v;
    if (iso_open_memory(v, image.data(), image.size()) != ISO_OK) return 0;
    v.long_names = true;  // the Joliet and Rock Ridge names too
    char label[12];
    uint16_t date, time;
    iso_read_label(v, label, date, time);
    iso_space s;
    iso_free_space(v, s);
    int dirs = 0;
    walk(v, "", 0, dirs);
    return 0;
}
