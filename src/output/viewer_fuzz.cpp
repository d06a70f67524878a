// Arbitrary bytes as a damaged record for the viewer: the path it would
// open is never outside the indexing drive's tree (no "..", no drive, no
// wildcard, bounded length), and any line cleaned for the screen keeps only
// printable characters and single or double blanks.
//
// Input: the subdirectory text up to a NUL, 8 name bytes, 3 extension
// bytes, then the line to clean.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "output/listing.h"

namespace {

bool printable(unsigned c) { return (c >= 33 && c <= 126) || (c >= 128 && c <= 175) || (c >= 224 && c <= 254); }

void check_path(const std::string& path) {
    if (path.size() > 3 + 254 + 1 + 12 || path.compare(0, 3, "A:\\") != 0) std::abort();
    // Part by part after the root.
    size_t p = 3;
    while (p <= path.size()) {
        size_t e = path.find('\\', p);
        if (e == std::string::npos) e = path.size();
        std::string part = path.substr(p, e - p);
        if (part == "." || part == "..") std::abort();
        for (unsigned char c : part)
            if (c < 32 || c == 127 || std::strchr("/:*?\"<>|", c)) std::abort();
        p = e + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    static std::vector<char> subdir;
    if (!ready) {
        settings_defaults(false);
        cfg.drive[DRV_INDEX1] = 'A';
        if (cat_allocate(4, 4, 2) != 0) std::abort();
        ready = true;
    }
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    if (!nul) return 0;
    subdir.assign(data, nul);
    subdir.push_back(0);
    const uint8_t* p = nul + 1;
    const uint8_t* end = data + size;
    if (end - p < 11) return 0;

    // The stored subdirectory as record 1, the file in it as record 0.
    char* saved = cat.subdir_name[1];
    cat.subdir_name[1] = subdir.data();
    cat.subdir_volume[1] = 0;
    cat.ns = 2;
    file_rec f{};
    std::memcpy(f.name, p, 8);
    std::memcpy(f.ext, p + 8, 3);
    f.parent = 1;
    std::string path;
    if (view_path(f, path)) check_path(path);
    f.parent = 0;
    if (view_path(f, path)) check_path(path);
    cat.subdir_name[1] = saved;
    cat.ns = 1;

    std::vector<char> line(p + 11, end);
    line.push_back(0);
    size_t before = std::strlen(line.data());
    squeeze_blanks(line.data());
    size_t n = std::strlen(line.data());
    if (n > before) std::abort();
    int blanks = 0;
    for (size_t i = 0; i < n; i++) {
        unsigned c = (unsigned char)line[i];
        if (c == ' ') {
            if (i == 0 || ++blanks > 2) std::abort();
        } else {
            if (!printable(c)) std::abort();
            blanks = 0;
        }
    }
    return 0;
}
