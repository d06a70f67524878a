// VFAT-like short names for host names.
#include "drives/alias.h"

#include <algorithm>
#include <map>
#include <cstring>
#include <numeric>
#include <unordered_set>

// Characters DOS allows in a name besides letters and digits. Bytes of
// 80h and up are code page characters on DOS but UTF-8 here: not allowed.
static bool dos_char(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return c && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

static std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

bool alias_is_83(const std::string& name) {
    size_t dot = name.find('.');
    size_t base = dot == std::string::npos ? name.size() : dot;
    size_t ext = dot == std::string::npos ? 0 : name.size() - dot - 1;
    if (base == 0 || base > 8 || ext > 3) return false;
    if (dot != std::string::npos && ext == 0) return false;  // "NAME." is no DOS name
    for (size_t i = 0; i < name.size(); i++)
        if (i != dot && !dos_char((unsigned char)name[i])) return false;  // a second dot fails here
    return true;
}

// One name part made DOS-safe: letters upper case, a UTF-8 character or
// another invalid byte becomes one '_', blanks and dots are dropped.
static std::string clean_part(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        unsigned char c = s[i];
        if (c == ' ' || c == '.') continue;
        if (c >= 0x80 && c < 0xC0) continue;  // UTF-8 continuation: counted with its lead byte
        out += dos_char(c) ? char(c >= 'a' && c <= 'z' ? c - 32 : c) : '_';
    }
    return out;
}

std::vector<std::string> alias_assign(const std::vector<std::string>& host_names) {
    size_t n = host_names.size();
    std::vector<std::string> out(n);
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Byte order of the names, so the aliases do not depend on readdir order.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return host_names[a] < host_names[b]; });
    std::unordered_set<std::string> taken;
    taken.reserve(n * 2);
    // Pass 1: names already upper-case 8.3 own their names. Pass 2: other
    // 8.3 names take their upper-case form if still free.
    for (int pass = 0; pass < 2; pass++)
        for (size_t i : order) {
            const std::string& h = host_names[i];
            if (!out[i].empty() || !alias_is_83(h)) continue;
            std::string u = upper(h);
            if (pass == 0 && u != h) continue;
            if (taken.insert(u).second) out[i] = u;
        }
    // Pass 3: numbered aliases BASIS~N.EXT for the rest. The candidates
    // depend only on the first six basis characters and the extension;
    // numbers already tried for those stay taken, so the next such name
    // goes on from there instead of trying them all again.
    std::map<std::string, unsigned> next_number;
    for (size_t i : order) {
        if (!out[i].empty()) continue;
        std::string h = host_names[i];
        size_t lead = h.find_first_not_of('.');
        h = lead == std::string::npos ? "" : h.substr(lead);
        size_t dot = h.rfind('.');
        std::string base = clean_part(h.substr(0, dot));
        std::string ext = dot == std::string::npos ? "" : clean_part(h.substr(dot + 1));
        if (base.empty()) base = "_";
        if (ext.size() > 3) ext.resize(3);
        unsigned& k = next_number[base.substr(0, 6) + "." + ext];
        for (k = k ? k : 1;; k++) {
            std::string num = "~" + std::to_string(k);
            std::string name = base.substr(0, 8 - num.size()) + num;
            if (!ext.empty()) name += "." + ext;
            if (taken.insert(name).second) {
                out[i] = name;
                k++;
                break;
            }
        }
    }
    return out;
}
