// DESCRIPT.ION: file and subdirectory descriptions become comments.
#include "indexing/descript.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "indexing/indexing.h"
#include "platform/dos.h"
#include "ui/prompt.h"

namespace {

bool line_end(uint8_t c) { return c == '\n' || c == '\r' || c == 0x04 || c == 0x1A; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// A description file larger than this is read only this far: no real one
// comes near it, and a hostile one must not exhaust memory.
constexpr size_t DESC_FILE_MAX = 8u << 20;

}  // namespace

int desc_next_line(const uint8_t* buf, size_t n, int64_t* pos, size_t max_len, desc_line* line) {
    if (*pos < 0 || size_t(*pos) >= n) return 0;
    size_t p = size_t(*pos);
    // Each line is judged on one read of at most 134 bytes, as on disk.
    size_t w = n - p < size_t(DESC_READ_SIZE) ? n - p : size_t(DESC_READ_SIZE);
    const uint8_t* b = buf + p;

    // Name scan: a blank ends the name, each dot starts the extension anew.
    // The scan stops at a line end and at the end of what was read, so a
    // bare name never swallows the next line.
    char part[2][DESC_NAME_SCAN + 1] = {};
    int which = 0;
    size_t plen = 0;
    size_t i = 0;
    size_t desc_start;
    bool quoted = b[0] == '"';
    if (quoted) i = 1;  // a quoted name runs to the closing quote
    bool ended = false;
    size_t scan_max = quoted ? w : (w < size_t(DESC_NAME_SCAN) ? w : size_t(DESC_NAME_SCAN));
    for (; i < scan_max; i++) {
        uint8_t c = b[i];
        if (line_end(c)) { ended = true; break; }
        if (quoted ? c == '"' : c == ' ') break;
        if (c == '.') {
            which = 1;
            plen = 0;
            part[1][0] = 0;
            continue;
        }
        if (plen < DESC_NAME_SCAN) {
            part[which][plen++] = upper(char(c));
            part[which][plen] = 0;
        }
    }
    bool bad_name = false;
    if (ended) {
        desc_start = i;  // a name alone: empty description
    } else if (i < scan_max) {
        desc_start = i + 1;  // past the blank (or the closing quote)
        if (quoted && desc_start < w && b[desc_start] == ' ') desc_start++;
    } else {
        desc_start = i;  // no blank within 13 characters: matches nothing
        bad_name = true;
    }
    std::memcpy(line->name, part[0], sizeof line->name);
    std::memcpy(line->ext, part[1], sizeof line->ext);
    if (bad_name) line->name[0] = '\x01';  // never equal to a DOS name

    size_t d = desc_start;
    while (d < w && !line_end(b[d])) d++;
    line->text = reinterpret_cast<const char*>(b + desc_start);
    line->text_len = d - desc_start;
    if (line->text_len > max_len) line->text_len = max_len;

    // Skip to the end of the line; it may lie beyond the 134-byte window.
    size_t q = p + d;
    while (q < n && buf[q] != '\n' && buf[q] != '\r' && buf[q] != 0x1A) q++;
    if (q >= n || buf[q] == 0x1A) {
        *pos = -1;
    } else {
        q++;
        if (q < n && (buf[q] == '\n' || buf[q] == '\r')) q++;  // CR LF is one line end
        *pos = int64_t(q);
    }
    return 1;
}

namespace {

// Reads the whole description file of dir; false when there is none.
bool read_desc_file(const char* dir, std::vector<uint8_t>* out) {
    std::string path = std::string(dir) + "DESCRIPT.ION";
    int h = dos_open_disk_file(path.c_str(), DOS_READ);
    if (h < 0) return false;
    uint8_t chunk[4096];
    for (;;) {
        int64_t got = dos_read(h, chunk, sizeof chunk);
        if (got <= 0) break;
        out->insert(out->end(), chunk, chunk + got);
        if (out->size() >= DESC_FILE_MAX) break;
    }
    dos_close(h);
    return true;
}

bool same_entry(const desc_line& l, const char* name, const char* ext) {
    return std::strcmp(l.name, name) == 0 && std::strcmp(l.ext, ext) == 0;
}

// Replaces a comment with a copy of the description; false when no memory.
bool give_comment(file_rec& f, const desc_line& l) {
    if (l.text_len == 0) return true;  // an empty text is never stored
    char* c = static_cast<char*>(std::malloc(l.text_len + 1));
    if (!c) return false;
    std::memcpy(c, l.text, l.text_len);
    c[l.text_len] = 0;
    // A NUL inside the line would leave an empty text behind.
    if (!c[0]) {
        std::free(c);
        return true;
    }
    return rec_set_comment(f, c) == 0;
}

int out_of_memory() {
    stop_flag = 1;
    message("Out of memory while processing 4/NDOS descriptions", 0);
    return 1;
}

}  // namespace

int descript_ion(const char* dir, rec_index first, const char* subdir) {
    if (!cfg.flag[F_DESCRIPT_ION]) return 0;
    std::vector<uint8_t> buf;
    if (!read_desc_file(dir, &buf)) return 0;
    return desc_attach(buf.data(), buf.size(), first, subdir);
}

int desc_attach(const uint8_t* data, size_t size, uint16_t first, const char* subdir) {
    size_t max_len = cfg.num[N_MAX_COMMENT];
    int64_t pos = 0;
    desc_line l;
    bool sub = subdir && subdir[0];
    while (desc_next_line(data, size, &pos, max_len, &l)) {
        if (sub) {
            std::string joined = l.name;
            if (l.ext[0]) joined += std::string(".") + l.ext;
            if (joined == subdir) {
                if (!give_comment(cat.file[first], l)) return out_of_memory();
                return 0;
            }
            continue;
        }
        for (uint32_t i = first; i < cat.nf; i++) {
            file_rec& f = cat.file[i];
            if (is_member(f) || is_id_entry(f)) continue;
            if (!same_entry(l, f.name, f.ext)) continue;
            if (!give_comment(f, l)) return out_of_memory();
            break;
        }
    }
    return 0;
}
