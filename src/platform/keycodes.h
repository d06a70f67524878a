// PC key codes as the whole program uses them: an ordinary character is
// its code 1..255, an extended key its scan code * 256. The terminal
// decoder produces them, the keyboard layer above reads them.
#pragma once
#include <cstdint>

enum key_code : uint16_t {
    K_CTRL_C = 3,
    K_BACKSPACE = 8,
    K_TAB = 9,
    K_LINEFEED = 10,
    K_ENTER = 13,
    K_CTRL_R = 18,
    K_CTRL_S = 19,
    K_ESC = 27,
    K_SPACE = 32,
    K_F1 = 0x3B00, K_F2 = 0x3C00, K_F3 = 0x3D00, K_F4 = 0x3E00, K_F5 = 0x3F00,
    K_F6 = 0x4000, K_F7 = 0x4100, K_F8 = 0x4200, K_F9 = 0x4300, K_F10 = 0x4400,
    K_HOME = 0x4700,
    K_UP = 0x4800,
    K_PGUP = 0x4900,
    K_LEFT = 0x4B00,
    K_RIGHT = 0x4D00,
    K_END = 0x4F00,
    K_DOWN = 0x5000,
    K_PGDN = 0x5100,
    K_INS = 0x5200,
    K_DEL = 0x5300,
    K_CTRL_LEFT = 0x7300,
    K_CTRL_RIGHT = 0x7400,
    K_CTRL_END = 0x7500,
    // F1..F10 with a shift key: the F1 code plus (n - 1) * 256.
    K_F1_SHIFT = 0x5400,
    K_F1_CTRL = 0x5E00,
    K_F1_ALT = 0x6800,
    K_ALT_FIRST = 0x1000,  // Alt+Q; Alt+letter scan codes lie in 0x10..0x32
    K_ALT_LAST = 0x3200,   // Alt+M
};

// Scan codes of the letter keys A..Z on the PC keyboard (Alt+letter).
inline constexpr uint8_t letter_scan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                            0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                            0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
