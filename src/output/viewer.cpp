// The file viewer of the comment editor (the text of a catalogued file from
// the disk in the first indexing drive, in the lower part of the screen),
// the "--More--" pause and the line cleaning they share.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "indexing/crit.h"
#include "indexing/label.h"
#include "indexing/readychk.h"
#include "output/listing.h"
#include "platform/dos.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

namespace {

enum {
    VIEW_TOP = 14,         // first row of the view area
    VIEW_LINE_MAX = 80,    // characters of a file line shown on one screen line
    // Drive root, the longest subdirectory path the walk stores, a
    // backslash and an 8.3 name: no catalogued file needs more.
    VIEW_PATH_MAX = 3 + 254 + 1 + 12,
};

const char* const view_help = "HOME for top-of-file, F10 to return, any other to continue";
const char* const view_end = "At end-of-file, HOME for top-of-file or F10 to return";

// Lines of at most VIEW_LINE_MAX characters from an open file.
struct view_reader {
    int handle;
    uint8_t buf[1024];
    size_t pos, len;
    bool ended;
};

int next_byte(view_reader& r) {
    if (r.pos == r.len) {
        if (r.ended) return -1;
        int64_t n = dos_read(r.handle, r.buf, sizeof r.buf);
        if (n <= 0) {
            r.ended = true;  // a read error ends the text like the end of the file
            return -1;
        }
        r.pos = 0;
        r.len = size_t(n);
    }
    return r.buf[r.pos++];
}

int peek_byte(view_reader& r) {
    int c = next_byte(r);
    if (c >= 0) r.pos--;
    return c;
}

void rewind_reader(view_reader& r) {
    dos_seek(r.handle, 0, DOS_SEEK_SET);
    r.pos = r.len = 0;
    r.ended = false;
}

// false at the end of the file. A longer line goes on as the next one.
bool read_line(view_reader& r, char line[VIEW_LINE_MAX + 1], int strip) {
    size_t n = 0;
    int c = next_byte(r);
    if (c < 0) return false;
    while (c >= 0 && c != '\n') {
        if (strip) c &= 0x7F;
        line[n++] = char(c);
        if (n == VIEW_LINE_MAX) {
            // A line break right after the 80th character belongs to this line.
            int p = peek_byte(r);
            if (p == '\n') {
                next_byte(r);
            } else if (p == '\r') {
                next_byte(r);
                if (peek_byte(r) == '\n') next_byte(r);
                else r.pos--;  // a lone carriage return stays text of the next line
            }
            break;
        }
        c = next_byte(r);
    }
    if (n > 0 && line[n - 1] == '\r') n--;
    line[n] = 0;
    return true;
}

// A stored path part the file may be opened through: no "." or "..", no
// drive, no separator of the host, no wildcard or control character.
bool safe_part(const char* s, size_t n) {
    if (n == 0) return false;
    if ((n == 1 && s[0] == '.') || (n == 2 && s[0] == '.' && s[1] == '.')) return false;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)s[i];
        if (c < 32 || c == 127 || std::strchr("/\\:*?\"<>|", c)) return false;
    }
    return true;
}

}  // namespace

// The path of a catalogued file on the disk in the first indexing drive,
// built from the record's own subdirectory and 8.3 name only. false when
// the catalogue's text would lead anywhere else, or is too long; path then
// holds what was built so far for the message.
bool view_path(const file_rec& f, std::string& path) {
    path = drive_root(DRV_INDEX1);
    rec_index sub = file_subdir(f);
    bool ok = true;
    if (sub != 0 && cat.subdir_name && cat.subdir_name[sub]) {
        const char* s = cat.subdir_name[sub];
        if (*s != '\\') ok = false;
        path.resize(2);  // the stored path brings its own leading backslash
        path += s;
        // Each part between backslashes; a trailing backslash (the root) adds none.
        for (const char* p = s; *p;) {
            while (*p == '\\') p++;
            const char* e = p;
            while (*e && *e != '\\') e++;
            if (e > p && !safe_part(p, size_t(e - p))) ok = false;
            p = e;
        }
        while (path.size() > 3 && path.back() == '\\') path.pop_back();
        if (path.back() != '\\') path += '\\';
    }
    const size_t nlen = strnlen(f.name, sizeof f.name - 1);
    const size_t elen = strnlen(f.ext, sizeof f.ext - 1);
    path.append(f.name, nlen);
    if (!safe_part(f.name, nlen) || std::memchr(f.name, '.', nlen)) ok = false;
    if (elen) {
        path += '.';
        path.append(f.ext, elen);
        if (!safe_part(f.ext, elen) || std::memchr(f.ext, '.', elen)) ok = false;
    }
    if (path.size() > VIEW_PATH_MAX) ok = false;
    return ok;
}

void squeeze_blanks(char* text) {
    if (!text) return;
    char* out = text;
    bool started = false;
    int blanks = 0;
    for (const char* p = text; *p; p++) {
        unsigned c = (unsigned char)*p;
        bool printable = (c >= 33 && c <= 126) || (c >= 128 && c <= 175) || (c >= 224 && c <= 254);
        if (printable) {
            started = true;
            blanks = 0;
            *out++ = char(c);
        } else if (started && blanks < 2) {
            // After the text has begun, anything unprintable stands for a blank.
            blanks++;
            *out++ = ' ';
        }
    }
    *out = 0;
}

void more_pause() {
    message("--More--", MSG_LAST_ROW | MSG_NO_ALARM);
    scr_clear(1);
}

namespace {

void view_footer(const char* text) {
    scr_goto(0, scr.rows - 1, 1);
    scr_clear_eol(1);
    scr_goto(10, scr.rows - 1, 1);
    scr_puts(text, 1);
}

void show_text(view_reader& r) {
    const int last = scr.rows - 2;
    const int per_screen = scr.rows - 16 > 0 ? scr.rows - 16 : 1;
    const int strip = cfg.flag[F_STRIP_HIGH] != 0;
    char line[VIEW_LINE_MAX + 1];
    for (;;) {
        scr_clear_lines(VIEW_TOP, last);
        view_footer(view_help);
        int shown = 0;
        bool restart = false;
        while (!restart) {
            if (!read_line(r, line, strip)) {
                view_footer(view_end);
                for (;;) {
                    uint16_t key = key_get();
                    if (key == K_F10) return;
                    if (key == K_HOME) break;
                }
                rewind_reader(r);
                restart = true;
                break;
            }
            squeeze_blanks(line);
            scr_goto(0, VIEW_TOP + shown, 1);
            scr_field(int(std::strlen(line)) < scr.columns ? int(std::strlen(line)) : scr.columns, line, 1);
            shown++;
            if (shown < per_screen) continue;
            uint16_t key = key_get();
            if (key == K_F10) return;
            if (key == K_HOME) {
                rewind_reader(r);
                restart = true;
            } else {
                scr_clear_lines(VIEW_TOP, last);
                view_footer(view_help);
                shown = 0;
            }
        }
    }
}

}  // namespace

void view_file(rec_index n) {
    if (n >= cat.nf) return;
    const file_rec& f = cat.file[n];
    if (is_member(f)) {
        message("Sorry, viewing member of archive members not implemented", MSG_LAST_ROW);
        return;
    }
    if (Readychk(drive_root(DRV_INDEX1))) return;
    crit_install();
    char* label = read_label(drive_mask(DRV_INDEX1), 0);
    crit_remove();
    if (label) {
        const vol_rec& v = cat.vol[file_disk(f)];
        const bool same = std::strncmp(label, v.label, LABEL_LEN) == 0;
        if (!same) {
            for (size_t i = std::strlen(label); i > 0 && label[i - 1] == ' '; i--) label[i - 1] = 0;
            std::snprintf(prog.work_buffer, WORK_BUFFER_SIZE, "Wrong disk, label is %s", label);
            std::free(label);
            message(prog.work_buffer, MSG_LAST_ROW);
            return;
        }
        std::free(label);
    }
    std::string path;
    int h = -1;
    crit_install();
    // A path the catalogue text would lead off the file's own place is
    // never opened; it is reported like a missing file.
    if (view_path(f, path)) h = dos_open_disk_file(path.c_str(), DOS_READ);
    if (h < 0) {
        crit_remove();
        std::snprintf(prog.work_buffer, WORK_BUFFER_SIZE, "File %.300s not found", path.c_str());
        message(prog.work_buffer, MSG_LAST_ROW);
        return;
    }
    view_reader r;
    r.handle = h;
    r.pos = r.len = 0;
    r.ended = false;
    show_text(r);
    dos_close(h);
    crit_remove();
}
