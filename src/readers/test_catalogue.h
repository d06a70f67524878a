// Test helper of the reader tests: a small catalogue with one disk, default
// settings, and the archive record a reader starts from.
#pragma once
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "config/settings.h"

struct test_catalogue {
    explicit test_catalogue(uint32_t files = 200) {
        settings_defaults(false);
        cat_allocate(files, 10, 4);
        // One disk already catalogued; the one being indexed is number nv.
        pad_label(cat.vol[0].label, "TEST");
        cat.nv = 1;
    }
    ~test_catalogue() { cat_release(); }

    // The record of the file being read: the last one added, volume nv.
    file_rec& archive(const char* dos_name) {
        file_rec& f = cat.file[cat.nf];
        f = file_rec{};
        std::string n = dos_name;
        size_t dot = n.find('.');
        std::snprintf(f.name, sizeof f.name, "%s", n.substr(0, dot).c_str());
        std::snprintf(f.ext, sizeof f.ext, "%s", dot == std::string::npos ? "" : n.substr(dot + 1).c_str());
        f.volume = cat.nv;
        add_file();
        return cat.file[cat.nf - 1];
    }

    // The members recorded after record a, as "NAME.EXT size date time".
    static std::vector<std::string> members(rec_index a) {
        std::vector<std::string> out;
        for (rec_index i = rec_index(a + 1); i < cat.nf; i++) {
            const file_rec& f = cat.file[i];
            char line[80];
            std::snprintf(line, sizeof line, "%s.%s %u %04x %04x", f.name, f.ext, unsigned(f.size),
                          unsigned(f.date), unsigned(f.time));
            out.push_back(line);
        }
        return out;
    }
};

// A committed fixture from testdata/.
inline std::vector<uint8_t> fixture(const char* name) {
    std::ifstream in(std::string(TVN_SOURCE_DIR) + "/src/readers/testdata/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline uint16_t dos_date(int y, int m, int d) { return uint16_t((y - 1980) << 9 | m << 5 | d); }
inline uint16_t dos_time(int h, int m, int s) { return uint16_t(h << 11 | m << 5 | s / 2); }

// "NAME.EXT size date time" as test_catalogue::members lists it.
inline std::string member_line(const char* name, unsigned size, uint16_t date, uint16_t time) {
    char line[80];
    std::snprintf(line, sizeof line, "%s %u %04x %04x", name, size, unsigned(date), unsigned(time));
    return line;
}
