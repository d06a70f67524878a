// Member recording shared by the archive and image readers.
#include "readers/member.h"

#include <cstdlib>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "platform/dos.h"
#include "platform/term.h"
#include "ui/prompt.h"
#include "ui/screen.h"

namespace {
// Turns what a reader has parsed into catalogue records and supplies the file access, messages and
// text cleaning around that. A reader calls member_start while its archive is still the last
// record, then for each member member_new, member_full and member_commit in that order: member_new
// only fills the slot after the last record, and member_commit hands it to add_file. The path, the
// full mark and the scratch buffer are shared in ms, so one reader's file is handled at a time.
enum { FREE_MEMORY_FLOOR = 4096 };
}  // namespace

member_state ms;

void member_reset() {
    std::memset(ms.path, 0, sizeof ms.path);
    ms.dir_len = 0;
    ms.full = 0;
    std::vector<uint8_t>().swap(ms.scratch);
    std::vector<member_state::long_mark>().swap(ms.long_names);
}

// The buffer only grows and keeps its old contents. A later, larger request or member_reset
// invalidates the pointer returned here.
uint8_t* scan_buffer(size_t n) {
    if (ms.scratch.size() < n) {
        try {
            ms.scratch.resize(n);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return ms.scratch.data();
}

// ---- Byte source -------------------------------------------------------------

byte_source memory_source(const uint8_t* data, size_t n) {
    // A non-null pointer even for an empty array, so it never means "file".
    static const uint8_t none = 0;
    return byte_source{data ? data : &none, -1, n};
}

byte_source file_source(int handle) {
    // A failed size query counts as size 0, so reads from the source return no bytes.
    int64_t n = dos_filesize(handle);
    return byte_source{nullptr, handle, n > 0 ? uint64_t(n) : 0};
}

// Returns the bytes read, fewer at the end of the source, or -1 when a seek or read fails. With
// size 100, asking for 20 bytes at 90 gives 10.
int64_t src_read(const byte_source& s, uint64_t pos, void* buf, size_t n) {
    if (pos >= s.size || n == 0) return 0;
    // Comparing n with what is left avoids computing pos + n, which could overflow.
    uint64_t left = s.size - pos;
    if (n > left) n = size_t(left);
    if (s.data) {
        std::memcpy(buf, s.data + pos, n);
        return int64_t(n);
    }
    if (dos_seek(s.handle, int64_t(pos), DOS_SEEK_SET) != int64_t(pos)) return -1;
    size_t got = 0;
    while (got < n) {
        int64_t r = dos_read(s.handle, static_cast<uint8_t*>(buf) + got, n - got);
        if (r < 0) return -1;
        if (r == 0) break;
        got += size_t(r);
    }
    return int64_t(got);
}

// A request for 0 bytes succeeds at any position, so an empty stored name is no error. On failure
// buf may be partly filled.
bool src_read_all(const byte_source& s, uint64_t pos, void* buf, size_t n) {
    return src_read(s, pos, buf, n) == int64_t(n);
}

// ---- The reader's file ---------------------------------------------------------

int ask_extract(const char* name) {
    if (!cfg.flag[F_ASK_EXTRACT]) return 1;
    char text[64];
    std::snprintf(text, sizeof text, "Extract file/comment info from %.13s? ", name);
    prompt_puts(text);
    return ask_yn(1);
}

int open_member_file(const char* mask, const char* name) {
    // The directory part: the mask without its trailing "*.*".
    size_t m = std::strlen(mask);
    size_t dir = m >= 3 && std::strcmp(mask + m - 3, "*.*") == 0 ? m - 3 : m;
    size_t n = std::strlen(name);
    int fits = dir + n < sizeof ms.path;
    if (fits) {
        std::memcpy(ms.path, mask, dir);
        std::memcpy(ms.path + dir, name, n + 1);
        ms.dir_len = dir;
    } else {
        // Too deep for the path buffer: report it as unopenable rather than
        // opening a cut-down name that may be a different file.
        std::snprintf(ms.path, sizeof ms.path, "%.*s%s", int(sizeof ms.path - 14), mask, name);
        ms.dir_len = 0;
    }
    int h = fits ? dos_open_disk_file(ms.path, DOS_READ) : -1;
    if (h < 0) {
        member_report("Unable to open ", ms.path, "\n");
        return -1;
    }
    return h;
}

const char* member_path() { return ms.path; }

int member_reopen() {
    int h = dos_open_disk_file(ms.path, DOS_READ);
    return h < 0 ? -1 : h;
}

void member_close(int handle) {
    if (handle >= 0) dos_close(handle);
}

void member_report(const char* lead, const char* path, const char* text) {
    if (prm.unattended) {
        // Nobody reads the prompt lines: the line goes to the notice hook
        // whole, so a script learns which file could not be read.
        std::string line = std::string(lead) + path + text;
        line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return c == '\v' || c == '\f'; }),
                   line.end());
        message(line.c_str(), MSG_NO_WAIT);
        return;
    }
    prompt_puts(lead);
    prompt_puts(path);
    prompt_puts(text);
}

int member_corrupt(const char* text) {
    member_report("\v", ms.path, text);
    return READ_CORRUPTED;
}

// ---- Member records ----------------------------------------------------------------

member_run member_start(const char* reader, int setting) {
    member_run r;
    r.reader = reader;
    r.setting = setting;
    r.comments = cfg.flag[F_EXTRACT_ARC_COMMENTS] != 0;
    r.archive = cat.nf > 0 ? rec_index(cat.nf - 1) : 0;
    r.shift_jis = !dos_classic();
    ms.full = 0;
    return r;
}

// Splits at the first dot and drops what exceeds 8 and 3 characters: "LONGFILENAME.TEXT" gives
// LONGFILE and TEX. Later dots stay in the extension, so "A.B.C" gives A and "B.C".
void member_split(const char* base, size_t len, int upper, char name[9], char ext[4]) {
    size_t i = 0, k = 0;
    auto put = [upper](char c) -> char {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return '_';
        if (upper && u >= 'a' && u <= 'z') return char(u - 'a' + 'A');
        return c;
    };
    // Runs on past the eighth character so that i still lands on the dot.
    for (; i < len && base[i] != '.' && base[i] != '\0'; i++)
        if (k < 8) name[k++] = put(base[i]);
    name[k] = '\0';
    k = 0;
    if (i < len && base[i] == '.')
        for (i++; i < len && base[i] != '\0' && k < 3; i++) ext[k++] = put(base[i]);
    ext[k] = '\0';
}

file_rec* member_new(const member_run& r, const char* stored, size_t len, int upper,
                     uint16_t date, uint16_t time, uint32_t size) {
    size_t n = strnlen(stored, len);
    size_t start = member_base(stored, n, r.shift_jis);
    if (start == n) return nullptr;  // a directory entry: nothing to record
    if (cat.nf >= cat.max_files) {
        // No slot to fill: let the limit check report it and stop.
        if (add_file()) tell_limit(LIMIT_FILES);
        ms.full = 1;
        return nullptr;
    }
    file_rec& f = cat.file[cat.nf];
    f = file_rec{};
    member_split(stored + start, n - start, upper, f.name, f.ext);
    f.date = date;
    f.time = time;
    f.size = size;
    f.volume = rec_index(cat.nv | MEMBER_BIT);
    f.parent = r.archive;
    return &f;
}

int member_full() { return ms.full; }

void tell_limit(cat_limit which) {
    static const char* const what[] = {"files", "subdirectories", "disks"};
    const unsigned limit = which == LIMIT_FILES     ? cat.max_files
                           : which == LIMIT_SUBDIRS ? cat.max_subdirs
                                                    : cat.max_disks;
    char text[80];
    std::snprintf(text, sizeof text, "Reached limit of %u %s", limit, what[which]);
    message(text, 0);
}

// At the limit add_file ends the disk's indexing; the message is told here.
int member_commit() {
    if (add_file() == 0) return 0;
    tell_limit(LIMIT_FILES);
    return 1;
}

int member_memory_low() {
    if (dos_free_memory() >= FREE_MEMORY_FLOOR) return 0;
    message("Almost out of memory, directory partially processed", 0);
    stop_flag = 1;
    return 1;
}

int member_out_of_memory(const member_run& r) {
    char text[48];
    std::snprintf(text, sizeof text, "Out of memory in %s", r.reader);
    message(text, 0);
    stop_flag = 1;
    return READ_STOPPED;
}

// ---- Comments ----------------------------------------------------------------------

size_t clean_text(char* text, size_t len) {
    // Works in place, as out never passes i. Leading gaps vanish and a longer run of unprintable
    // bytes or blanks shrinks to two spaces, which may also remain at the end.
    enum { LEADING, TEXT, ONE_GAP, GAP } state = LEADING;
    size_t out = 0;
    for (size_t i = 0; i < len; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool printable = (c >= 0x21 && c <= 0x7E) || (c >= 0x80 && c <= 0xAF) || (c >= 0xE0 && c <= 0xFE);
        if (printable) {
            text[out++] = char(c);
            state = TEXT;
        } else if (state == TEXT) {
            text[out++] = ' ';
            state = ONE_GAP;
        } else if (state == ONE_GAP) {
            text[out++] = ' ';
            state = GAP;
        }
    }
    return out;
}

int attach_comment(char* text, size_t len, file_rec* rec) {
    len = clean_text(text, len);
    size_t limit = cfg.num[N_MAX_COMMENT];
    if (len > limit) len = limit;
    while (len > 0 && text[len - 1] == ' ') len--;
    if (len == 0) return 0;
    char* copy = static_cast<char*>(std::malloc(len + 1));
    if (!copy) return 1;
    std::memcpy(copy, text, len);
    copy[len] = '\0';
    return rec_set_comment(*rec, copy) != 0 ? 1 : 0;
}

uint16_t dos_date_of_day(int64_t days_since_1970) {
    enum : uint16_t { DOS_DATE_1980 = 0x0021, DOS_DATE_LAST = 0xFF9F };  // 1 Jan 1980, 31 Dec 2107
    // Civil from days: eras of 400 years (146097 days) counted from 1 March
    // of year 0, so the leap day falls last in each computed year.
    int64_t z = days_since_1970 + 719468;
    // Rounds down for negative z too, where plain division would round towards zero: z = -1 gives
    // era -1.
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // Takes out the leap days so that dividing by 365 gives the year within the era. For 1 January
    // 1994, day 8766, doe is 143846 and yoe 393, hence y = 1993, doy = 306, mp = 10, and finally
    // month 1, day 1.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a year that began in March, so 1993 becomes 1994 in that example.
    if (m <= 2) y++;
    if (y < 1980) return DOS_DATE_1980;
    // The year has 7 bits in a DOS date, and 1980 + 127 is 2107.
    if (y > 2107) return DOS_DATE_LAST;
    return uint16_t(((y - 1980) << 9) | (m << 5) | d);
}

// ---- Long names ------------------------------------------------------------------

namespace {

// Latin letters with the accents a name may carry as separate combining
// characters (as some systems store names): the letter, then the
// precomposed character, per accent.
struct accent_row {
    uint16_t mark;
    const char* letters;
    const char* composed;  // Latin-1 code points, one byte each
};
const accent_row accents[] = {
    {0x0300, "AEIOUaeiou", "\xC0\xC8\xCC\xD2\xD9\xE0\xE8\xEC\xF2\xF9"},
    {0x0301, "AEIOUYaeiouy", "\xC1\xC9\xCD\xD3\xDA\xDD\xE1\xE9\xED\xF3\xFA\xFD"},
    {0x0302, "AEIOUaeiou", "\xC2\xCA\xCE\xD4\xDB\xE2\xEA\xEE\xF4\xFB"},
    {0x0303, "ANOano", "\xC3\xD1\xD5\xE3\xF1\xF5"},
    {0x0308, "AEIOUaeiouy", "\xC4\xCB\xCF\xD6\xDC\xE4\xEB\xEF\xF6\xFC\xFF"},
    {0x030A, "Aa", "\xC5\xE5"},
    {0x0327, "Cc", "\xC7\xE7"},
};

// The precomposed form of letter + combining accent, or 0.
uint32_t compose(uint32_t letter, uint32_t mark) {
    for (const accent_row& a : accents) {
        if (a.mark != mark) continue;
        const char* p = letter < 0x80 ? std::strchr(a.letters, int(letter)) : nullptr;
        return p && letter ? uint8_t(a.composed[p - a.letters]) : 0;
    }
    return 0;
}

// One UTF-8 character at in[0..n): its code point and length, or length 1
// and code point -1 for a byte that starts no valid character.
int64_t utf8_next(const uint8_t* in, size_t n, size_t* len) {
    *len = 1;
    uint8_t b = in[0];
    if (b < 0x80) return b;
    size_t k;
    uint32_t cp, least;
    if (b >= 0xC2 && b <= 0xDF) k = 2, cp = b & 0x1F, least = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) k = 3, cp = b & 0x0F, least = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) k = 4, cp = b & 0x07, least = 0x10000;
    else return -1;
    if (k > n) return -1;
    for (size_t i = 1; i < k; i++) {
        if ((in[i] & 0xC0) != 0x80) return -1;
        cp = cp << 6 | (in[i] & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    *len = k;
    return cp;
}

// A Shift-JIS first byte, and a byte that may follow one.
bool sjis_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool sjis_trail(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// True when every byte of s is Shift-JIS and some two-byte character ends
// in '\\': only then is the name read by characters.
bool sjis_hides_separator(const uint8_t* s, size_t n) {
    bool hidden = false;
    for (size_t i = 0; i < n; i++) {
        uint8_t b = s[i];
        if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) continue;
        if (!sjis_lead(b) || i + 1 >= n || !sjis_trail(s[i + 1])) return false;
        if (s[++i] == '\\') hidden = true;
    }
    return hidden;
}

uint8_t ascii_upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }

// True when the name is the record's 8.3 name but for ASCII case.
bool is_record_name(const file_rec& rec, const char* s, size_t n) {
    char dos[13];
    size_t k = std::strlen(rec.name);
    std::memcpy(dos, rec.name, k);
    if (rec.ext[0]) {
        dos[k++] = '.';
        size_t e = std::strlen(rec.ext);
        std::memcpy(dos + k, rec.ext, e);
        k += e;
    }
    if (k != n) return false;
    for (size_t i = 0; i < n; i++)
        if (ascii_upper(uint8_t(s[i])) != ascii_upper(uint8_t(dos[i]))) return false;
    return true;
}

}  // namespace

size_t member_base(const char* stored, size_t n, int shift_jis) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(stored);
    bool by_chars = shift_jis && sjis_hides_separator(s, n);
    size_t start = 0;
    for (size_t i = 0; i < n; i++) {
        if (by_chars && sjis_lead(s[i])) {
            i++;  // the second byte is part of the character
            continue;
        }
        if (s[i] == '/' || s[i] == '\\') start = i + 1;
    }
    return start;
}

size_t utf8_to_cp437(const char* in, size_t n, char* out, char missing) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(in);
    size_t o = 0;
    uint32_t last = 0;  // the code point written last, for a combining accent after it
    for (size_t i = 0; i < n;) {
        if (s[i] < 0x80) {
            // Code page 437 keeps ASCII as it is: most of a name, most names.
            last = s[i];
            out[o++] = char(s[i++]);
            continue;
        }
        size_t len;
        int64_t cp = utf8_next(s + i, n - i, &len);
        i += len;
        if (cp >= 0x0300 && cp <= 0x036F && o > 0) {
            uint32_t c = compose(last, uint32_t(cp));
            int b = c ? unicode_to_cp437(c) : -1;
            if (b >= 0) {
                out[o - 1] = char(b);
                last = c;
                continue;
            }
        }
        int b = cp >= 0 ? unicode_to_cp437(uint32_t(cp)) : -1;
        out[o++] = b >= 0 ? char(b) : missing;
        last = cp >= 0 ? uint32_t(cp) : 0;
    }
    return o;
}

namespace {
int attach_long_text(file_rec* rec, const char* name, size_t len, int utf8, bool whole_path) {
    if (rec_comment(*rec)) return 0;
    len = strnlen(name, len);
    size_t start = whole_path ? 0 : member_base(name, len, !utf8);
    name += start;
    len -= start;
    if (len == 0) return 0;
    // Most names are short: converted on the stack, not on the heap.
    char small[256];
    std::vector<char> large;
    char* text = small;
    if (len > sizeof small) {
        try {
            large.resize(len);
        } catch (const std::bad_alloc&) {
            return 1;
        }
        text = large.data();
    }
    if (utf8) len = utf8_to_cp437(name, len, text, '?');
    else std::memcpy(text, name, len);
    if (is_record_name(*rec, text, len) || dos_classic()) return 0;
    if (attach_comment(text, len, rec)) return 1;
    if (!rec_comment(*rec)) return 0;
    rec_index i = rec_index(rec - cat.file);
    auto& v = ms.long_names;
    try {
        if (v.empty() || v.back().rec < i) {
            v.push_back({i, rec_comment(*rec)});
        } else {
            auto at = std::lower_bound(v.begin(), v.end(), i,
                                       [](const member_state::long_mark& m, rec_index k) { return m.rec < k; });
            if (at != v.end() && at->rec == i) at->comment = rec_comment(*rec);
            else v.insert(at, {i, rec_comment(*rec)});
        }
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

}  // namespace

int attach_long_name(file_rec* rec, const char* name, size_t len, int utf8) {
    return attach_long_text(rec, name, len, utf8, false);
}

int attach_long_path(file_rec* rec, const char* path, size_t len, int utf8) {
    return attach_long_text(rec, path, len, utf8, true);
}

int comment_is_long_name(const file_rec* rec) {
    if (!rec_comment(*rec) || ms.long_names.empty()) return 0;
    rec_index i = rec_index(rec - cat.file);
    auto at = std::lower_bound(ms.long_names.begin(), ms.long_names.end(), i,
                               [](const member_state::long_mark& m, rec_index k) { return m.rec < k; });
    return at != ms.long_names.end() && at->rec == i && at->comment == rec_comment(*rec);
}

void long_names_forget() { ms.long_names.clear(); }
