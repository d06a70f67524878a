/*
 * Cuts file names into drive, directory, base and extension, and builds a full name by choosing
 * each part on its own from up to three sources. split_name does the cutting; complete runs it
 * without DOS limits on all three names and joins the parts pick selects. startup_name passes
 * complete an environment value first, then retries with no given name. The output buffer is
 * written only after the joined length has been checked.
 */
#include "config/file_name.h"

#include <cstdio>
#include <cstring>

#include "platform/dos.h"

namespace {

enum { DOS_COMPONENT_MAX = 12, DOS_BASE_MAX = 8, DOS_EXT_MAX = 4 };

const char* pick(const char* a, const char* b, const char* c) { return a[0] ? a : b[0] ? b : c; }

}  // namespace

void split_name(const char* s, name_parts* p, int dos_cut) {
    *p = name_parts{};
    if (!s) return;
    if (s[0] && s[1] == ':') {
        p->drive[0] = s[0];
        p->drive[1] = ':';
        s += 2;
    }
    const char* last = nullptr;
    for (const char* q = s; *q; q++)
        if (*q == '\\' || *q == '/') last = q;
    if (last) {
        size_t out = 0, comp = 0;
        // With dos_cut, characters past the twelfth of a component are skipped but the scan goes
        // on, so the separator after them is still copied.
        for (const char* q = s; q <= last && out < NAME_PART_MAX; q++) {
            if (*q == '\\' || *q == '/') comp = 0;
            else if (++comp > DOS_COMPONENT_MAX && dos_cut) continue;
            p->dir[out++] = *q;
        }
        p->dir[out] = 0;
        s = last + 1;
    }
    const size_t base_max = dos_cut ? size_t(DOS_BASE_MAX) : size_t(NAME_PART_MAX);
    const size_t ext_max = dos_cut ? size_t(DOS_EXT_MAX) : size_t(NAME_PART_MAX);
    size_t i = 0;
    // The index runs on past base_max to reach the period: with dos_cut, LONGFILENAME.TXT gives
    // LONGFILE and .TXT.
    while (s[i] && s[i] != '.') {
        if (i < base_max) p->base[i] = s[i];
        i++;
    }
    p->base[i < base_max ? i : base_max] = 0;
    if (s[i] == '.') {
        std::strncpy(p->ext, s + i, ext_max);
        p->ext[ext_max] = 0;
    }
}

int complete(char* out, const char* given, const char* directory, const char* dflt) {
    name_parts g, d, f;
    split_name(given, &g, 0);
    split_name(directory, &d, 0);
    split_name(dflt, &f, 0);
    char result[4 * (NAME_PART_MAX + 1)];
    std::snprintf(result, sizeof result, "%s%s%s%s", pick(g.drive, d.drive, f.drive),
                  pick(g.dir, d.dir, f.dir), pick(g.base, d.base, f.base), pick(g.ext, d.ext, f.ext));
    if (std::strlen(result) > FILE_NAME_MAX) return -1;
    std::strcpy(out, result);
    return 0;
}

int startup_name(char* out, const char* env, const char* directory, const char* dflt) {
    if (complete(out, dos_getenv(env), directory, dflt) == 0) return 0;
    complete(out, nullptr, directory, dflt);
    return -1;
}
