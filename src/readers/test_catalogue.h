// Test helper of the reader tests: a small catalogue with one disk, default
// settings, and the archive record a reader starts from.
#pragma once
#include <cstdio>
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
    static std::vector<std::string> members(uint16_t a) {
        std::vector<std::string> out;
        for (uint16_t i = uint16_t(a + 1); i < cat.nf; i++) {
            const file_rec& f = cat.file[i];
            char line[80];
            std::snprintf(line, sizeof line, "%s.%s %u %04x %04x", f.name, f.ext, unsigned(f.size),
                          unsigned(f.date), unsigned(f.time));
            out.push_back(line);
        }
        return out;
    }
};
