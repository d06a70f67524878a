// The small text parsers behind the selection and sort prompts (the
// wildcard rule itself is config/filespec).
#include "selection/select.h"

#include <cstring>

namespace {

inline bool is_separator(char c) { return c == ',' || c == ' '; }

// A whole token as a signed 16-bit decimal number; anything else is refused,
// so "5x" or "70000" is reported instead of being read as something else.
bool read_int16(const char* s, int len, int16_t* out) {
    int i = 0;
    bool neg = false;
    if (i < len && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    if (i == len) return false;
    long v = 0;
    for (; i < len; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
        if (v > 32768) return false;
    }
    if (neg) v = -v;
    if (v > 32767) return false;
    *out = int16_t(v);
    return true;
}

// Reads an optionally signed decimal number at s; false when there is none.
bool read_long(const char*& s, long* out) {
    const char* p = s;
    bool neg = false;
    if (*p == '-' || *p == '+') neg = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    long v = 0;
    while (*p >= '0' && *p <= '9') {
        if (v < 100000) v = v * 10 + (*p - '0');  // dates never need more; keeps it bounded
        ++p;
    }
    *out = neg ? -v : v;
    s = p;
    return true;
}

}  // namespace

uint32_t disk_name_number(const char* label) {
    const char* p = label;
    while (*p && (*p < '0' || *p > '9')) ++p;
    uint32_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // An 11-character label can hold more digits than a long; saturate
        // as the C library's conversion does rather than wrap.
        if (v > (0x7FFFFFFFu - uint32_t(*p - '0')) / 10) return 0x7FFFFFFFu;
        v = v * 10 + uint32_t(*p - '0');
    }
    return v;
}

int parse_number_list(const char* text, int16_t* out, int max, int* count, char* bad) {
    *count = 0;
    const char* p = text;
    while (*p) {
        while (*p && is_separator(*p)) ++p;
        if (!*p) break;
        const char* start = p;
        while (*p && !is_separator(*p)) ++p;
        int len = int(p - start);
        // Refuse before storing, so the list never grows past its room.
        if (*count >= max) return PARSE_TOO_MANY;
        int16_t v;
        if (!read_int16(start, len, &v)) {
            int n = len < 79 ? len : 79;
            memcpy(bad, start, size_t(n));
            bad[n] = '\0';
            return PARSE_BAD;
        }
        out[(*count)++] = v;
    }
    return PARSE_OK;
}

bool parse_date(const char* text, int style, uint16_t* date) {
    long v[3];
    const char* p = text;
    for (int i = 0; i < 3; ++i) {
        while (*p == ' ') ++p;
        if (!read_long(p, &v[i])) return false;
        while (*p == ' ') ++p;
        if (i < 2) {
            if (*p != '/') return false;
            ++p;
        }
    }
    long month, day, year;
    switch (style) {
    case 0: month = v[0]; day = v[1]; year = v[2]; break;
    case 2: year = v[0]; month = v[1]; day = v[2]; break;
    default: day = v[0]; month = v[1]; year = v[2]; break;  // dd/mm/yy, and "01-Jan-87"
    }
    if (year < 80) year += 100;
    if (year > 1900) year -= 1900;
    *date = uint16_t(((year - 80) << 9) | (month << 5) | (day & 31));
    return true;
}

int disk_size_class(uint32_t t) {
    if (t < 700000) return SIZE_525;
    if (t < 740000) return SIZE_35;
    if (t < 1100000) return SIZE_OTHER;
    if (t < 1300000) return SIZE_525;
    if (t < 3000000) return SIZE_35;
    return SIZE_OTHER;
}
