// Arbitrary bytes as the records of one directory and its DESCRIPT.ION:
// descriptions are matched to the records and attached as comments. No
// comment may be longer than the setting, empty, or given to a member or
// an .ID entry, and records before the first one looked at stay as they are.
//
// Input: one byte of options (bit 0: a subdirectory's own description,
// bits 1-2: the comment limit), then names ("NAME.EXT" lines, a member when
// the line starts with '@') up to a NUL, then the description file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "indexing/descript.h"

namespace {

const int MAX_NAMES = 16;
const uint16_t limits[4] = {1, 40, 255, 1023};

void put_name(file_rec& f, const char* line, size_t n) {
    size_t dot = n;
    for (size_t i = 0; i < n; i++)
        if (line[i] == '.') dot = i;
    size_t nl = dot < 8 ? dot : 8;
    std::memcpy(f.name, line, nl);
    f.name[nl] = 0;
    if (dot < n) {
        size_t el = n - dot - 1 < 3 ? n - dot - 1 : 3;
        std::memcpy(f.ext, line + dot + 1, el);
        f.ext[el] = 0;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        settings_defaults(false);
        if (cat_allocate(64, 4, 2) != 0) std::abort();
        ready = true;
    }
    if (size < 1) return 0;
    int sub = data[0] & 1;
    cfg.num[N_MAX_COMMENT] = limits[(data[0] >> 1) & 3];
    const char* p = reinterpret_cast<const char*>(data + 1);
    const char* end = reinterpret_cast<const char*>(data + size);
    const char* nul = static_cast<const char*>(std::memchr(p, 0, size_t(end - p)));
    const char* names_end = nul ? nul : end;

    for (uint16_t i = 0; i < cat.nf; i++) {
        rec_free_texts(cat.file[i]);
        cat.file[i] = file_rec{};
    }
    // Record 0 stands for the records of other directories: never touched.
    cat.nf = 1;
    std::strcpy(cat.file[0].name, "OTHER");
    char subdir[DESC_NAME_SCAN * 2 + 2] = "";
    while (p < names_end && cat.nf < 1 + MAX_NAMES) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(names_end - p)));
        const char* e = nl ? nl : names_end;
        file_rec& f = cat.file[cat.nf++];
        bool member = e > p && *p == '@';
        const char* n0 = member ? p + 1 : p;
        put_name(f, n0, size_t(e - n0));
        if (member) f.volume = MEMBER_BIT;
        if (cat.nf == 2) {
            size_t k = size_t(e - n0) < sizeof subdir - 1 ? size_t(e - n0) : sizeof subdir - 1;
            std::memcpy(subdir, n0, k);
            subdir[k] = 0;
        }
        p = nl ? nl + 1 : names_end;
    }
    const uint8_t* file = nul ? reinterpret_cast<const uint8_t*>(nul + 1) : data + size;
    size_t file_size = size_t(data + size - file);

    sub = sub && subdir[0];  // an empty name is the directory's files
    desc_attach(file, file_size, 1, sub ? subdir : "");

    if (rec_comment(cat.file[0])) std::abort();
    for (uint16_t i = 1; i < cat.nf; i++) {
        const file_rec& f = cat.file[i];
        if (!rec_comment(f)) continue;
        size_t len = std::strlen(rec_comment(f));
        if (len == 0 || len > cfg.num[N_MAX_COMMENT]) std::abort();
        if (sub ? i != 1 : is_member(f) || is_id_entry(f)) std::abort();
    }
    return 0;
}
