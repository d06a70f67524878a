// The program's wildcard rule and file-spec splitting.
#include "config/filespec.h"

#include <cstring>

using std::strchr;
using std::strlen;

namespace {

inline char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

}  // namespace

bool contains_match(const char* pattern, const char* text) {
    if (!pattern || !text || !*text) return false;
    size_t plen = strlen(pattern);
    size_t tlen = strlen(text);
    if (plen > tlen) return false;
    // Only the text is upper-cased, so small letters in a pattern match nothing. An empty pattern
    // matches at once in a non-empty text.
    for (size_t start = 0; start + plen <= tlen; ++start) {
        size_t k = 0;
        while (k < plen && upper(text[start + k]) == pattern[k]) ++k;
        if (k == plen) return true;
    }
    return false;
}

bool pattern_match(const char* pattern, const char* text) {
    if (!pattern || !text) return false;
    // Only a leading '*' with text after it means a substring search; a lone '*' goes on to the
    // loop and matches there.
    if (pattern[0] == '*' && pattern[1] != '\0') return contains_match(pattern + 1, text);
    const char* t = text;
    for (const char* p = pattern;; ++p) {
        if (*p == '\0') return *t == '\0';
        if (*p == '*') return true;
        if (*p == '?') {
            // For "AB?" against "AB", t stays at the end and the pattern then ends too: a match.
            if (*t) ++t;  // '?' also matches the end of the text
            continue;
        }
        if (*t == '\0' || *p != upper(*t)) return false;
        ++t;
    }
}

void split_filespec(const char* spec, char name[9], char ext[4]) {
    int n = 0;
    bool star = false;
    while (n < 8 && spec[n] && spec[n] != '.') {
        if (spec[n] == '*') star = true;
        name[n] = spec[n];
        ++n;
    }
    name[n] = '\0';
    ext[0] = '\0';
    // The search starts where the name stopped, so a name cut at 8 still finds its extension.
    const char* dot = strchr(spec + n, '.');
    if (dot) {
        int e = 0;
        while (e < 3 && dot[1 + e]) {
            ext[e] = dot[1 + e];
            ++e;
        }
        ext[e] = '\0';
    } else if (star || spec[n] == '*') {
        // Without a period, a '*' among the kept characters or right after them opens the
        // extension too: "READ*" gives "*", but "ABCDEFGHIJ*" gives an empty one.
        ext[0] = '*';
        ext[1] = '\0';
    }
}
