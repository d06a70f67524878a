// Hints to the host about large, long-lived arrays (the catalogue's
// record arrays in the extended edition).
#pragma once
#include <cstddef>

// Asks for large pages under an array of `bytes` bytes at p: a catalogue
// of a million records then takes a few dozen page faults instead of
// thousands. Small arrays and hosts without the service are left alone.
void mem_hint_large(void* p, size_t bytes);

// Maps the pages under [p, p + bytes) now, in one call, for a range the
// caller is about to write whole (a load's records): one pass in the
// kernel instead of a fault per page. The contents are unchanged. Small
// ranges and hosts without the service are left to fault as usual.
void mem_populate(void* p, size_t bytes);
