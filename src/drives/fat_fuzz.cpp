// Arbitrary bytes as a disk image: open, list every directory reachable
// from the root (bounded), read the label, read every file, count free
// space, and write a label into the memory copy and read it back.
//
// Kept fast: the image is a view over one buffer reused from input to
// input (no copy allocated per run), the listing vectors are reused, and
// the number of files and bytes read is bounded, since a damaged table can
// make every entry point at the same long chain.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drives/fat.h"

namespace {

// DOS paths stop at 64 characters, so a deeper tree is damage anyway.
const int MAX_DEPTH = 8;
const int MAX_DIRS = 16;
const int MAX_FILES = 32;
const int PATH_LOOKUPS = 1;
const uint32_t FREE_COUNT_CLUSTERS = 4096;
// Bytes read per file and per input: the chain is checked whole at open,
// and past the image size a file only repeats clusters already read.
const uint32_t MAX_FILE_READ = 1u << 14;
const uint64_t MAX_TOTAL_READ = 1u << 16;

// The current input, writable in place (label writes land here).
struct image_view : fat_source {
    uint8_t* bytes;
    size_t n;
    image_view(uint8_t* b, size_t len) : bytes(b), n(len) {}
    long read_at(uint64_t offset, uint8_t* buf, size_t k) override {
        if (offset >= n) return 0;
        if (k > n - offset) k = size_t(n - offset);
        std::memcpy(buf, bytes + offset, k);
        return long(k);
    }
    long write_at(uint64_t offset, const uint8_t* buf, size_t k) override {
        if (offset >= n) return 0;
        if (k > n - offset) k = size_t(n - offset);
        std::memcpy(bytes + offset, buf, k);
        return long(k);
    }
    uint64_t size() override { return n; }
    bool writable() override { return true; }
};

struct fuzz_walk {
    std::vector<uint8_t> image;                      // grows to the longest input, then stays
    std::vector<fat_entry> lists[MAX_DEPTH + 1];     // one listing per depth
    fat_file file;
    int dirs, files;
    uint64_t read;
};

// dir is the entry of the directory at path (null for the root). The first
// few directories and files go by path (the lookups), the rest straight
// from the listing: a lookup parses every directory on the way again.
void walk(fuzz_walk& w, fat_volume& v, const std::string& path, const fat_entry* dir, int depth) {
    if (depth > MAX_DEPTH || ++w.dirs > MAX_DIRS) return;
    std::vector<fat_entry>& list = w.lists[depth];
    // Lookups by path read the long names as well.
    std::vector<std::string> long_names;
    int r = !dir || w.dirs <= PATH_LOOKUPS ? fat_list_dir(v, path.c_str(), list, long_names)
                                          : fat_list_dir_entry(v, *dir, list);
    if (r != FAT_OK) return;
    for (size_t i = 0; i < list.size(); i++) {
        const fat_entry& e = list[i];
        std::string name = fat_entry_name(e);
        if (name == "." || name == ".." || name.empty() || (e.attr & FAT_ATTR_LABEL)) continue;
        std::string child = path + "\\" + name;
        if (e.attr & FAT_ATTR_DIR) {
            walk(w, v, child, &e, depth + 1);
            if (w.dirs > MAX_DIRS) return;
        } else {
            if (++w.files > MAX_FILES || w.read >= MAX_TOTAL_READ) continue;
            r = w.files <= PATH_LOOKUPS ? fat_file_open(v, child.c_str(), w.file) : fat_file_open_entry(v, e, w.file);
            if (r != FAT_OK) continue;
            uint8_t buf[4096];
            size_t got;
            for (uint32_t off = 0; off < w.file.entry.size && off < MAX_FILE_READ; off += sizeof buf) {
                if (fat_file_read(v, w.file, off, buf, sizeof buf, got) != FAT_OK) break;
                w.read += got;
                if (w.read >= MAX_TOTAL_READ) break;
            }
        }
    }
}

fuzz_walk state;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_walk& w = state;
    if (w.image.size() < size) w.image.resize(size);
    if (size) std::memcpy(w.image.data(), data, size);
    w.dirs = w.files = 0;
    w.read = 0;
    fat_volume v;
    if (fat_open_source(v, std::make_unique<image_view>(w.image.data(), size)) != FAT_OK) return 0;
    walk(w, v, "", nullptr, 0);
    // Counting is one pass over the table: on the small tables alone it
    // covers the same code at a fraction of the time.
    fat_space s;
    if (v.g.cluster_count <= FREE_COUNT_CLUSTERS) fat_free_space(v, s);
    // The label is read once, after the write (the original where it failed).
    int wrote = fat_write_label(v, "FUZZ LABEL ", 0, 0);
    char label[12];
    uint16_t date, time;
    int r = fat_read_label(v, label, date, time);
    if (wrote == FAT_OK && (r != FAT_OK || std::strcmp(label, "FUZZ LABEL ") != 0)) std::abort();
    return 0;
}
