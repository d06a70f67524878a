// Reading image files, cutting DOS paths and forming 8.3 names, for every
// image reader.
#include "drives/image_io.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

long image_read_at(int fd, uint64_t offset, uint8_t* buf, size_t n) {
    size_t done = 0;
    while (done < n) {
        // pread may return fewer bytes than asked, so the loop continues from done; it also leaves
        // the descriptor's own file position untouched.
        ssize_t k = pread(fd, buf + done, n - done, off_t(offset + done));
        if (k < 0 && errno == EINTR) continue;
        // An error after a partial read still gives -1, and the bytes already in buf go uncounted.
        if (k < 0) return -1;
        if (k == 0) break;
        done += size_t(k);
    }
    return long(done);
}

std::vector<std::string> image_path_parts(const char* dos_path) {
    std::string p = dos_path ? dos_path : "";
    if (p.size() >= 2 && p[1] == ':') p = p.substr(2);
    std::vector<std::string> parts;
    std::string cur;
    for (char ch : p) {
        if (ch == '\\' || ch == '/') {
            // Leading, doubled and trailing slashes yield no empty parts, so "A:\" gives an empty
            // list; "." and ".." stay as parts.
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

void image_name83(const std::string& c, char raw[11]) {
    memset(raw, ' ', 11);
    // The first dot splits: "a.b.c" becomes "A", seven blanks, then "B.C".
    size_t dot = c.find('.');
    std::string base = c.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : c.substr(dot + 1);
    // The uint8_t cast keeps bytes above 7Fh from reaching toupper as negative values, which is
    // undefined.
    for (size_t i = 0; i < base.size() && i < 8; i++) raw[i] = char(toupper(uint8_t(base[i])));
    for (size_t i = 0; i < ext.size() && i < 3; i++) raw[8 + i] = char(toupper(uint8_t(ext[i])));
}
