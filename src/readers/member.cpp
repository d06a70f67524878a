// Member recording shared by the archive and image readers.
#include "readers/member.h"

#include <cstdlib>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "platform/dos.h"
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
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(ms.scratch);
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
    // The mask "A:\*.*" has 6 characters, so dir is 3 and the name is joined to "A:\".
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
        prompt_puts("Unable to open ");
        prompt_puts(ms.path);
        prompt_puts("\n");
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

int member_corrupt(const char* text) {
    prompt_puts("\v");
    prompt_puts(ms.path);
    prompt_puts(text);
    return READ_CORRUPTED;
}

// ---- Member records ----------------------------------------------------------------

member_run member_start(const char* reader, int setting) {
    member_run r;
    r.reader = reader;
    r.setting = setting;
    r.comments = cfg.flag[F_EXTRACT_ARC_COMMENTS] != 0;
    // Members get this index as their parent, so it must be taken before the first one is added.
    r.archive = cat.nf > 0 ? rec_index(cat.nf - 1) : 0;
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

// Null means either nothing to record or no room left; member_full tells the two apart.
file_rec* member_new(const member_run& r, const char* stored, size_t len, int upper,
                     uint16_t date, uint16_t time, uint32_t size) {
    // The stored name need not be zero-terminated; len bounds the search.
    size_t n = strnlen(stored, len);
    size_t start = 0;
    for (size_t i = 0; i < n; i++)
        if (stored[i] == '/' || stored[i] == '\\') start = i + 1;
    // Also true for an empty name, where both are 0.
    if (start == n) return nullptr;  // a directory entry: nothing to record
    if (cat.nf >= cat.max_files) {
        // No slot to fill: let the limit check report it and stop.
        add_file();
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

// At the limit add_file shows its message and ends the disk's indexing.
int member_commit() { return add_file(); }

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
    // Cutting comes before trimming, so a cut just after a space leaves no trailing blank.
    size_t limit = cfg.num[N_MAX_COMMENT];
    if (len > limit) len = limit;
    while (len > 0 && text[len - 1] == ' ') len--;
    if (len == 0) return 0;
    // The copy is made before the old comment is freed, so running out of memory leaves the record
    // unchanged.
    char* copy = static_cast<char*>(std::malloc(len + 1));
    if (!copy) return 1;
    std::memcpy(copy, text, len);
    copy[len] = '\0';
    cat_free_text(rec->comment);
    rec->comment = copy;
    return 0;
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
