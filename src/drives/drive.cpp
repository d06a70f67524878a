// The DOS vocabulary shared by the drive back ends: packed times and
// upper-case names (dos_types.h).
#include "drives/dos_types.h"

#include <cstdlib>
#include <ctime>

std::string dos_upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

void dos_pack_time(int64_t t, uint16_t* date, uint16_t* time) { dos_pack_time_tz(t, getenv("TZ"), date, time); }

void dos_pack_time_tz(int64_t t, const char* tz, uint16_t* date, uint16_t* time) {
    // The files of a tree mostly share a few minutes: the local minute last
    // converted is kept, with the zone it was read in. Zone offsets change
    // only on whole minutes.
    static struct {
        bool valid = false;
        int64_t minute_start = 0;  // the first second of that local minute
        bool tz_set = false;
        std::string tz;
        struct tm tm = {};
    } last;
    struct tm tm;
    if (last.valid && t >= last.minute_start && t - last.minute_start < 60 && last.tz_set == (tz != nullptr) &&
        (!tz || last.tz == tz)) {
        tm = last.tm;
        tm.tm_sec = int(t - last.minute_start);
    } else {
        time_t tt = time_t(t);
        if (!localtime_r(&tt, &tm)) {
            // Beyond what a broken-down year holds: far outside the DOS
            // range, on the side the sign says.
            tm = {};
            tm.tm_year = t < 0 ? -1900 : 3000;
            last.valid = false;
        } else {
            last.valid = tm.tm_sec >= 0 && tm.tm_sec < 60;  // not a leap second
        }
        last.minute_start = t - tm.tm_sec;
        last.tz_set = tz != nullptr;
        last.tz = tz ? tz : "";
        last.tm = tm;
    }
    int year = tm.tm_year + 1900;
    if (year < 1980) {
        *date = (0 << 9) | (1 << 5) | 1;
        *time = 0;
        return;
    }
    if (year > 2107) {
        *date = uint16_t((127 << 9) | (12 << 5) | 31);
        *time = uint16_t((23 << 11) | (59 << 5) | 29);
        return;
    }
    *date = uint16_t(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    *time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}
