// Hints to the host about large, long-lived arrays (the catalogue's
// record arrays in the extended edition).
#pragma once
#include <cstddef>

// Asks for large pages under an array of `bytes` bytes at p: a catalogue
// of a million records then takes a few dozen page faults instead of
// thousands. Small arrays and hosts without the service are left alone.
void mem_hint_large(void* p, size_t bytes);
