// Arbitrary bytes as the names of one host folder (NUL-separated, as they
// come from a disk): every name gets a DOS name, an 8.3 one in upper case,
// no two the same, and the same ones whatever the listing order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "drives/alias.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    size_t start = 0;
    for (size_t i = 0; i <= size; i++) {
        if (i < size && data[i] != 0) continue;
        // A folder holds each name once, and neither "/" nor an empty name.
        std::string n(reinterpret_cast<const char*>(data) + start, i - start);
        start = i + 1;
        if (n.empty() || n.find('/') != std::string::npos || !seen.insert(n).second) continue;
        names.push_back(n);
    }
    std::vector<std::string> dos = alias_assign(names);
    if (dos.size() != names.size()) std::abort();
    std::unordered_set<std::string> taken;
    for (const std::string& d : dos) {
        if (!alias_is_83(d) || !taken.insert(d).second) std::abort();
        for (char c : d)
            if (c >= 'a' && c <= 'z') std::abort();
    }
    std::vector<std::string> reversed(names.rbegin(), names.rend());
    std::vector<std::string> again = alias_assign(reversed);
    for (size_t i = 0; i < names.size(); i++)
        if (again[names.size() - 1 - i] != dos[i]) std::abort();
    return 0;
}
