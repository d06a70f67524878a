// Reading image files and cutting DOS paths, for every image reader.
#include "platform/image_io.h"

#include <unistd.h>

#include <cerrno>

// Reads at explicit offsets, leaving the descriptor's own position alone, and cuts DOS paths
// purely as text, without consulting any disk.
long image_read_at(int fd, uint64_t offset, uint8_t* buf, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t k = pread(fd, buf + done, n - done, off_t(offset + done));
        if (k < 0 && errno == EINTR) continue;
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
            // Empty parts are dropped, so doubled or trailing slashes add nothing and "A:\" gives
            // an empty list; "." and ".." stay as parts.
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}
