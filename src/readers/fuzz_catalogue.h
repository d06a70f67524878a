// Fuzz helper of the reader targets: one catalogue for the whole run, large
// enough that no input reaches the file limit (whose message would wait for
// a key), reset to the archive record alone after every input.
#pragma once
#include <cstdio>
#include <cstdlib>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "readers/member.h"

inline member_run fuzz_start(const char* reader, const char* ext, int setting) {
    static int ready = 0;
    if (!ready) {
        settings_defaults(false);
        cfg.flag[F_EXTRACT_ARC_COMMENTS] = 1;
        cat_allocate(CAPACITY_MAX, 4, 2);
        ready = 1;
    }
    for (rec_count i = 0; i < cat.nf; i++) {
        rec_free_texts(cat.file[i]);  // image readers describe in the category
        cat.file[i] = file_rec{};
    }
    cat.nf = 1;
    std::snprintf(cat.file[0].name, sizeof cat.file[0].name, "FUZZ");
    std::snprintf(cat.file[0].ext, sizeof cat.file[0].ext, "%s", ext);
    return member_start(reader, setting);
}
