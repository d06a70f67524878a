// The critical-error facility: a handler installed around disk operations
// that records the DOS error of a failed call, and the names of the errors.
#pragma once
#include <cstdint>

struct vol_rec;

struct crit_state {
    // 0: no critical error since the last crit_install; else the DOS code + 1.
    uint16_t error;
    // What the handler answers: 3 (fail the call) on DOS 3 and later, else 0
    // (ignore). Set at start-up by crit_setup.
    uint16_t action;
    int depth;                    // crit_install calls not yet undone
    void (*saved)(int code);      // the hook in place before the outermost install
};
extern crit_state crit;
// The names the rest of the program uses.
inline uint16_t& crit_error = crit.error;
inline uint16_t& crit_action = crit.action;

// Back to the start-up state: no error, no handler installed by us.
void crit_reset();

enum { CRIT_NAMES = 18 };
extern const char* const crit_names[CRIT_NAMES];  // indexed by crit_error - 1

// DOS's own question when a critical error meets no handler ("Label disk"
// writes the label without one): the start-up puts it in
// dos_hook.crit_prompt. Abort fails the call as Fail does.
int crit_dos_prompt(int code, int drive, int writing, int can_retry);
// crit_action from the DOS version.
void crit_setup();
void crit_install();  // nests: only the outermost one puts the handler in place
void crit_remove();   // undoes one crit_install
// The error name for crit_error (above 18, or 0: "Unknown").
const char* crit_name(uint16_t code);

// Reports the critical error that stopped reading a disk. listing 1: wait
// for a key; listing 0: the disk v (at cat.nv) becomes "Sick Disk  " and is
// counted.
void disk_error_report(int listing, vol_rec* v);
