// Parsing of TVNDRIVES and TVNDEVICES (see envmap.h).
#include "platform/envmap.h"

#include <cstddef>

namespace {

// Calls item(text, length) for every ';'-separated item of list.
template <class F>
void each_item(const char* list, F item) {
    if (!list) return;
    const char* p = list;
    for (;;) {
        const char* e = p;
        while (*e && *e != ';') e++;
        // Empty items are passed on too: "a;;b" gives lengths 1, 0 and 1, and "" gives one item of
        // length 0.
        item(p, size_t(e - p));
        if (!*e) return;
        p = e + 1;
    }
}

}  // namespace

void envmap_drives(const char* list, std::string map[26]) {
    each_item(list, [&](const char* s, size_t n) {
        // Testing n first keeps s[1] inside the item; the 0 for a malformed item fails both letter
        // ranges below.
        char l = n >= 2 && s[1] == '=' ? s[0] : 0;
        if (l >= 'a' && l <= 'z') l = char(l - 32);
        if (l >= 'A' && l <= 'Z') map[l - 'A'].assign(s + 2, n - 2);
    });
}

std::string envmap_device(const char* list, const char* dev) {
    std::string found;
    bool done = false;
    each_item(list, [&](const char* s, size_t n) {
        // each_item cannot be stopped early, so once a match is found the remaining items are
        // skipped here and the first one wins.
        if (done) return;
        size_t eq = 0;
        while (eq < n && s[eq] != '=') eq++;
        if (eq == n) return;
        std::string name(s, eq);
        for (char& c : name)
            if (c >= 'a' && c <= 'z') c = char(c - 32);
        if (name != dev) return;
        found.assign(s + eq + 1, n - eq - 1);
        done = true;
    });
    return found;
}
