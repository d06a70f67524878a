// Decoding of terminal input bytes into key codes, as a pure function so the
// sequences of xterm, tmux, screen and rxvt can be tested from byte arrays.
#pragma once
#include <cstddef>
#include <cstdint>

enum key_decode_result {
    KD_KEY = 1,    // *key set, *used bytes consumed
    KD_MOUSE,      // SGR mouse report: *mx, *my (1-based cells), *mb button code, *mpress
    KD_NEED_MORE,  // a prefix of a sequence: wait for more bytes (or the Esc time-out)
    KD_SKIP,       // *used bytes of an unknown sequence or invalid UTF-8 to drop
};

struct key_decoded {
    uint16_t key;
    int used;
    int mx, my, mb, mpress;
};

// final: no more bytes will come soon (the Esc time-out passed), so a
// prefix is decoded as what it stands for (a lone Esc, Alt+[ ...).
int key_decode(const uint8_t* bytes, size_t n, int final, key_decoded* out);

// After a lone Esc was decided by the Esc time-out, the rest of a sequence
// split in transit may still come: '[' with parameter and intermediate bytes
// and a final byte (CSI), or 'O' with digits and a final byte (SS3). Returns
// the length of such a tail at bytes, 0 when the bytes do not start one
// (they are typed keys), -1 when they are a prefix of one and final is 0;
// with final set a CSI prefix is a tail cut short (its length, to drop).
// An SS3 tail counts only when whole, since a typed 'O' is common.
int key_sequence_tail(const uint8_t* bytes, size_t n, int final);
