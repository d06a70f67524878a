// Feeds arbitrary bytes to the database loader, as a plain load and as a
// merge into a small catalogue, then saves the result: no input may crash
// it, read out of bounds or leave the catalogue inconsistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "catalogue/database.h"
#include "config/settings.h"

static int discard(void*, const uint8_t*, size_t) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        settings_defaults(false);
        if (cat_allocate(64, 16, 8) != 0) std::abort();
        ready = true;
    }
    for (int merge : {0, 1}) {
        db_in in;
        db_in_memory(&in, data, size);
        load_report r;
        db_load(&in, merge, &r);
        if (cat.nv > cat.max_disks || cat.ns > cat.max_subdirs || cat.nf > cat.max_files ||
            cat.ns == 0)
            std::abort();
        for (uint32_t k = 0; k < cat.nf; ++k) {
            const file_rec& f = cat.file[k];
            if (is_member(f) && (f.parent >= k || is_member(cat.file[f.parent]))) std::abort();
            (void)cat.vol[file_disk(f)].label[0];
            (void)cat.subdir_name[file_subdir(f)];
        }
        static db_out out;
        db_out_init(&out, discard, nullptr);
        db_write_catalogue(&out);
    }
    free_catalogue();
    init_root();
    return 0;
}
