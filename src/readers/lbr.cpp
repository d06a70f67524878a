// LBR library reader: the directory at the start of the library lists every
// member; member data is never read.
//
// Directory entry, 32 bytes, four to a 128-byte sector:
//    0  1  status: 00h active, FFh free (ends the directory), else deleted
//    1  8  name, blank-padded       9  3  extension, blank-padded
//   12  2  index: first sector      14  2  length in sectors
//   16 16  "********DIR" libraries: date and time as text
//   18  2  creation date, days since 31 December 1977
//   22  2  creation time, DOS packed
//   26  1  pad count: unused bytes of the last sector
// The first entry is the directory itself: status 0, index 0, its length
// in sectors (not 0), and a name field of eleven blanks or "********DIR".
#include "readers/lbr.h"

#include <cstdio>
#include <cstring>

#include "catalogue/catalogue.h"
#include "base/bytes.h"
#include "readers/archive.h"
#include "readers/member.h"
#include "readers/readers.h"

namespace {

enum {
    ENTRY_LEN = 32,
    SECTOR = 128,
    E_STATUS = 0,
    E_NAME = 1,
    E_EXT = 9,
    E_INDEX = 12,
    E_LENGTH = 14,
    E_TEXT_DATE = 16,
    E_TEXT_DATE_LEN = 16,
    E_DAYS = 18,
    E_TIME = 22,
    E_PAD = 26,
    ST_ACTIVE = 0x00,
    ST_FREE = 0xFF,
    DAYS_1970_TO_1978 = 2922,  // eight years, 1972 and 1976 leap
};

const char PLAIN_LIBRARY[] = "           ";
const char TEXT_DATE_LIBRARY[] = "********DIR";

// The text date "mm/dd/yy hh:mm:ss" of a "********DIR" library. The year is
// the calendar year's last two digits: 80-99 are 1980-1999, 00-79 2000-2079.
void text_date(const uint8_t* field, uint16_t* date, uint16_t* time) {
    char text[E_TEXT_DATE_LEN + 1];
    std::memcpy(text, field, E_TEXT_DATE_LEN);
    text[E_TEXT_DATE_LEN] = '\0';
    short v[6] = {0, 0, 0, 0, 0, 0};
    std::sscanf(text, "%hd/%hd/%2hd%hd:%hd:%2hd", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    int year = v[2] >= 80 && v[2] <= 99 ? v[2] - 80 : v[2] >= 0 && v[2] < 80 ? v[2] + 20 : 0;
    // Each number is kept to its field so a bad one cannot spill into the next.
    *date = uint16_t((year << 9) | ((v[0] & 15) << 5) | (v[1] & 31));
    *time = uint16_t(((v[3] & 31) << 11) | ((v[4] & 63) << 5) | ((v[5] / 2) & 31));
}

// A blank-padded field with its trailing blanks dropped, in the case stored;
// control bytes become '_' like every member name, and a NUL ends it.
void fixed_field(const uint8_t* field, size_t width, char* out) {
    size_t n = width;
    while (n > 0 && field[n - 1] == ' ') n--;
    size_t k = 0;
    for (; k < n && field[k] != 0; k++)
        out[k] = field[k] < 0x20 || field[k] == 0x7F ? '_' : char(field[k]);
    out[k] = '\0';
}

}  // namespace

uint16_t lbr_day_date(uint16_t days) {
    return dos_date_of_day(DAYS_1970_TO_1978 + int64_t(days) - 1);
}

int lbr_scan(const byte_source& s, const member_run& r) {
    uint8_t e[ENTRY_LEN];
    if (!src_read_all(s, 0, e, ENTRY_LEN)) return READ_CORRUPTED;
    int text_dates;
    if (std::memcmp(e + E_NAME, PLAIN_LIBRARY, 11) == 0)
        text_dates = 0;
    else if (std::memcmp(e + E_NAME, TEXT_DATE_LIBRARY, 11) == 0)
        text_dates = 1;
    else
        return READ_CORRUPTED;
    uint32_t sectors = get16le(e + E_LENGTH);
    if (e[E_STATUS] != ST_ACTIVE || get16le(e + E_INDEX) != 0 || sectors == 0) return READ_CORRUPTED;

    uint32_t entries = sectors * (SECTOR / ENTRY_LEN);
    for (uint32_t i = 1; i < entries; i++) {
        if (!src_read_all(s, uint64_t(i) * ENTRY_LEN, e, ENTRY_LEN)) return READ_CORRUPTED;
        if (e[E_STATUS] == ST_FREE) return READ_DONE;
        if (e[E_STATUS] != ST_ACTIVE) continue;

        uint32_t length = get16le(e + E_LENGTH);
        uint32_t pad = e[E_PAD];
        uint32_t size = length * SECTOR >= pad ? length * SECTOR - pad : 0;
        // Only the directory is read: a member whose data would lie past the
        // end of a cut-short library is listed all the same, as the
        // directory gives it.

        uint16_t date, time;
        if (text_dates) {
            text_date(e + E_TEXT_DATE, &date, &time);
        } else {
            date = lbr_day_date(get16le(e + E_DAYS));
            time = get16le(e + E_TIME);
        }
        char base[9], ext[4];
        fixed_field(e + E_NAME, 8, base);
        fixed_field(e + E_EXT, 3, ext);
        if (base[0] == '\0') continue;  // nothing to list it by
        file_rec* m = member_new(r, base, sizeof base, MEMBER_KEEP_CASE, date, time, size);
        if (member_full()) return READ_STOPPED;
        if (!m) continue;
        // The fixed fields are the name and extension: no split at a dot.
        std::memcpy(m->name, base, sizeof base);
        std::memcpy(m->ext, ext, sizeof ext);
        if (member_commit()) return READ_STOPPED;
    }
    return READ_DONE;
}

// ---- Entry point ---------------------------------------------------------------------

int lbradd(const char* mask, const char* name, int setting) {
    return archive_add(mask, name, setting, "lbradd", lbr_scan, " is not a valid Vasrenko .LBR file\n");
}
