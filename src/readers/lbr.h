// LBR library reader: the parser behind lbradd, fed a byte source.
#pragma once
#include "readers/member.h"

// Records the active entries of the library directory in s after the
// archive record of r. Returns a reader result; READ_CORRUPTED without
// showing the message.
int lbr_scan(const byte_source& s, const member_run& r);

// A day count (day 1 = 1 January 1978) as a DOS date; days before 1980
// give 1 January 1980.
uint16_t lbr_day_date(uint16_t days);
