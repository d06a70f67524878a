// HYPER archive reader: the parser behind hypadd, fed a byte source.
#pragma once
#include "readers/member.h"

// Records the members of the archive in s after the archive record of r.
// Returns a reader result; READ_CORRUPTED without showing the message.
int hyp_scan(const byte_source& s, const member_run& r);
