// Configuration file reader and writer.
//
// Layout, in order (numbers 16-bit little-endian, lines end in one LF):
//   signature   line "TVNCONfig" (only its first 8 characters are compared)
//   drives      3 bytes: indexing drive 1, indexing drive 2, labeling drive
//   macros      26 lines, A..Z, at most 22 characters each
//   flags       45 bytes 'Y'/'N'/'M' (flag_index order), then 0
//   extensions  17 bytes 'Y'/'N'/'M' (ext_index order), then 0
//   numbers     40 x ('V', value16) (number_index order), then 0
//   colours     15 words: style[0..4], foreground[0..4], background[0..4]
//   exceptions  2 lines per entry (name <= 8, extension <= 3), then 2 empty lines
//   texts       4 lines: auto category (25), start directory (66),
//               selection list (32), sort keys (32)
//   sfx flags   3 bytes 'Y'/'N'/'M' (ARJ, LZH, ZIP), then 0; may be missing
// Every list of single entries ends in a 0 byte so that an older reader
// skips entries it does not know and a newer one keeps the defaults of
// entries the file lacks.
#include "config/config_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/settings.h"
#include "base/bytes.h"


namespace {

const char signature[] = "TVNCONfig";
enum { SIGNATURE_COMPARED = 8 };

// Line buffers: the on-disk limit plus the terminator. A longer line fills
// the buffer and its rest is read as the next item.
enum {
    SIG_BUF = 10, MACRO_BUF = MACRO_LEN + 1, NAME_BUF = 9, EXT_BUF = 4,
    AUTO_CAT_BUF = 26, START_DIR_BUF = 67, SELECT_BUF = 33, SORT_BUF = 33,
};

struct reader {
    const uint8_t* p;
    size_t n;
    size_t pos;

    int byte() { return pos < n ? p[pos++] : -1; }
    // Up to size - 1 characters, and the line feed after them when it
    // follows. False at the end of the data.
    bool line(char* dst, size_t size) {
        if (pos >= n) return false;
        size_t k = 0;
        while (k + 1 < size && pos < n && p[pos] != '\n') dst[k++] = char(p[pos++]);
        dst[k] = 0;
        if (pos < n && p[pos] == '\n') pos++;
        return true;
    }
};

// A zero-ended list of flag bytes. count entries at most are stored; a 0
// byte ends the list early; a longer list is skipped to its 0 byte.
// eof_ok: the end of the data ends the list instead of failing.
bool read_flags(reader& r, int16_t* dst, int count, bool eof_ok) {
    for (int i = 0; i < count; i++) {
        int c = r.byte();
        if (c < 0) return eof_ok;
        if (c == 0) return true;
        dst[i] = flag_from_char(c);
    }
    for (;;) {
        int c = r.byte();
        if (c < 0) return eof_ok;
        if (c == 0) return true;
    }
}

bool read_numbers(reader& r) {
    for (int i = 0; i < NUMBER_COUNT; i++) {
        int marker = r.byte();
        if (marker < 0) return false;
        if (marker == 0) return true;
        if (r.n - r.pos < 2) return false;
        cfg.num[i] = get16le(r.p + r.pos);
        r.pos += 2;
    }
    for (;;) {  // a newer writer's extra numbers
        int marker = r.byte();
        if (marker < 0) return false;
        if (marker == 0) return true;
        if (r.n - r.pos < 2) return false;
        r.pos += 2;
    }
}

// Copies at most max characters of s.
void put_line(std::string& out, const char* s, size_t max) {
    out.append(s, strnlen(s, max));
    out += '\n';
}

}  // namespace

int conf_parse(const uint8_t* data, size_t size) {
    reader r{data, size, 0};

    char sig[SIG_BUF];
    if (!r.line(sig, sizeof sig) || std::strncmp(sig, signature, SIGNATURE_COMPARED) != 0)
        return CONF_READ_ERROR;

    for (auto& d : cfg.drive) {
        int c = r.byte();
        if (c < 0) return CONF_READ_ERROR;
        d = char(c);
    }
    for (auto& m : cfg.macro)
        if (!r.line(m, MACRO_BUF)) return CONF_READ_ERROR;

    if (!read_flags(r, cfg.flag, FLAG_COUNT, false)) return CONF_READ_ERROR;
    if (!read_flags(r, cfg.ext_flag, EXT_COUNT, false)) return CONF_READ_ERROR;
    // Numbers read before a damage are kept, but brought into range.
    bool numbers_ok = read_numbers(r);
    settings_check();
    if (!numbers_ok) return CONF_READ_ERROR;

    // The loaded method, rows and columns become the video menu's choices.
    apply_date_style();
    cfg.num[N_VIDEO_SEGMENT] = video_segments[cfg.num[N_SCREEN_METHOD]];
    cfg.screen_method_choice = int16_t(cfg.num[N_SCREEN_METHOD]);
    cfg.screen_height = cfg.num[N_SCREEN_ROWS];
    cfg.screen_width = cfg.num[N_SCREEN_COLS];

    if (r.n - r.pos < sizeof cfg.colour_table) return CONF_READ_ERROR;
    for (auto& w : cfg.colour_table) {
        w = get16le(r.p + r.pos);
        r.pos += 2;
    }
    settings_check();

    cfg.exceptions = spec_list_free(cfg.exceptions);
    spec_node** tail = &cfg.exceptions;
    for (;;) {
        char name[NAME_BUF], ext[EXT_BUF];
        if (!r.line(name, sizeof name) || !r.line(ext, sizeof ext)) return CONF_READ_ERROR;
        if (!name[0] && !ext[0]) break;
        spec_node* node = spec_list_one(name, ext);
        if (!node) return CONF_NO_MEMORY;
        *tail = node;
        tail = &node->next;
    }

    if (!r.line(cfg.auto_category, AUTO_CAT_BUF) || !r.line(cfg.start_dir, START_DIR_BUF) ||
        !r.line(cfg.selection_list, SELECT_BUF) || !r.line(cfg.sort_keys, SORT_BUF)) {
        settings_check();
        return CONF_READ_ERROR;
    }
    settings_check();
    read_flags(r, cfg.sfx_flag, SFX_COUNT, true);
    return CONF_OK;
}

std::string conf_build() {
    std::string out;
    out += signature;
    out += '\n';
    out.append(cfg.drive, DRIVE_COUNT);
    for (auto& m : cfg.macro) put_line(out, m, MACRO_LEN);
    for (int16_t f : cfg.flag) out += flag_to_char(f);
    out += '\0';
    for (int16_t f : cfg.ext_flag) out += flag_to_char(f);
    out += '\0';
    for (uint16_t v : cfg.num) {
        uint8_t b[2];
        put16le(b, v);
        out += 'V';
        out.append(reinterpret_cast<char*>(b), 2);
    }
    out += '\0';
    for (uint16_t w : cfg.colour_table) {
        uint8_t b[2];
        put16le(b, w);
        out.append(reinterpret_cast<char*>(b), 2);
    }
    for (const spec_node* n = cfg.exceptions; n; n = n->next) {
        // A deleted entry (both parts empty) would read back as the end of
        // the list and lose every entry after it.
        if (!n->name[0] && !n->ext[0]) continue;
        put_line(out, n->name, 8);
        put_line(out, n->ext, 3);
    }
    out += "\n\n";
    put_line(out, cfg.auto_category, 25);
    put_line(out, cfg.start_dir, 66);
    put_line(out, cfg.selection_list, 32);
    put_line(out, cfg.sort_keys, 32);
    for (int16_t f : cfg.sfx_flag) out += flag_to_char(f);
    out += '\0';
    return out;
}
