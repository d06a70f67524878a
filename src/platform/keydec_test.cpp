// Key decoding from terminal bytes, and the code page 437 tables.
#include "platform/keydec.h"
#include "platform/term.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {

struct seq_case {
    const char* bytes;
    uint16_t key;
};

// xterm, tmux/screen, rxvt and Linux console variants.
const seq_case sequences[] = {
    {"\033OP", 0x3B00}, {"\033OQ", 0x3C00}, {"\033OR", 0x3D00}, {"\033OS", 0x3E00},
    {"\033[11~", 0x3B00}, {"\033[12~", 0x3C00}, {"\033[13~", 0x3D00}, {"\033[14~", 0x3E00},
    {"\033[[A", 0x3B00}, {"\033[[E", 0x3F00},
    {"\033[15~", 0x3F00}, {"\033[17~", 0x4000}, {"\033[18~", 0x4100}, {"\033[19~", 0x4200},
    {"\033[20~", 0x4300}, {"\033[21~", 0x4400},
    {"\033[A", 0x4800}, {"\033[B", 0x5000}, {"\033[C", 0x4D00}, {"\033[D", 0x4B00},
    {"\033OA", 0x4800}, {"\033OB", 0x5000}, {"\033OC", 0x4D00}, {"\033OD", 0x4B00},
    {"\033[H", 0x4700}, {"\033[F", 0x4F00}, {"\033OH", 0x4700}, {"\033OF", 0x4F00},
    {"\033[1~", 0x4700}, {"\033[4~", 0x4F00}, {"\033[7~", 0x4700}, {"\033[8~", 0x4F00},
    {"\033[2~", 0x5200}, {"\033[3~", 0x5300}, {"\033[5~", 0x4900}, {"\033[6~", 0x5100},
    {"\033[1;5D", 0x7300}, {"\033[1;5C", 0x7400}, {"\033[1;5F", 0x7500},
    {"\033Od", 0x7300}, {"\033Oc", 0x7400}, {"\033[8^", 0x7500}, {"\033[4;5~", 0x7500},
    {"\033[1;2A", 0x4800},  // Shift+Up is Up
    // Function keys with Shift, Ctrl and Alt: xterm/tmux CSI forms, the old
    // SS3 form, and the combinations (Alt wins over Ctrl over Shift).
    {"\033[1;2P", 0x5400}, {"\033[1;3P", 0x6800}, {"\033[1;5P", 0x5E00},
    {"\033[1;2Q", 0x5500}, {"\033[1;3S", 0x6B00}, {"\033[11;2~", 0x5400},
    {"\033[15;2~", 0x5800}, {"\033[21;2~", 0x5D00}, {"\033[21;3~", 0x7100},
    {"\033[17;5~", 0x6300}, {"\033[20;3~", 0x7000},
    {"\033[1;4P", 0x6800}, {"\033[1;6P", 0x5E00}, {"\033[1;7P", 0x6800},
    {"\033O2P", 0x5400}, {"\033O3P", 0x6800}, {"\033O1;2P", 0x5400},
    {"\033[1;3D", 0x4B00},  // Alt+Left stays Left
    {"\033a", 0x1E00}, {"\033A", 0x1E00}, {"\033q", 0x1000}, {"\033m", 0x3200}, {"\033z", 0x2C00},
    {"\r", 13}, {"\n", 10}, {"\t", 9}, {"\x7f", 8}, {"\b", 8}, {"\x03", 3}, {"\x13", 19},
    {"a", 'a'}, {"~", '~'},
    {"\xc3\xa9", 0x82},           // e acute
    {"\xe2\x95\x94", 0xC9},       // double-line top-left corner
};

TEST(KeyDecode, SequencesGiveTheirKeyAndUseAllBytes) {
    for (const seq_case& c : sequences) {
        size_t n = std::strlen(c.bytes);
        key_decoded d{};
        ASSERT_EQ(key_decode((const uint8_t*)c.bytes, n, 0, &d), KD_KEY) << c.bytes + 1;
        EXPECT_EQ(d.key, c.key) << c.bytes + 1;
        EXPECT_EQ(d.used, (int)n) << c.bytes + 1;
        // Every proper prefix of an escape sequence waits for more; none crashes.
        for (size_t k = 1; k < n && c.bytes[0] == 27; k++) {
            if (k == 1 || c.bytes[1] == '[' || c.bytes[1] == 'O') {
                EXPECT_EQ(key_decode((const uint8_t*)c.bytes, k, 0, &d), KD_NEED_MORE) << c.bytes + 1 << " " << k;
            }
        }
    }
}

TEST(KeyDecode, LoneEscAfterTimeoutAndEscBeforeOtherBytes) {
    key_decoded d{};
    EXPECT_EQ(key_decode((const uint8_t*)"\033", 1, 0, &d), KD_NEED_MORE);
    ASSERT_EQ(key_decode((const uint8_t*)"\033", 1, 1, &d), KD_KEY);
    EXPECT_EQ(d.key, 27);
    ASSERT_EQ(key_decode((const uint8_t*)"\033\033[A", 4, 0, &d), KD_KEY);
    EXPECT_EQ(d.key, 27);
    EXPECT_EQ(d.used, 1);
    ASSERT_EQ(key_decode((const uint8_t*)"\0331", 2, 0, &d), KD_KEY);
    EXPECT_EQ(d.key, 27);
    EXPECT_EQ(d.used, 1);
    // Esc [ with nothing after it once the pause is over: Esc first.
    ASSERT_EQ(key_decode((const uint8_t*)"\033[", 2, 1, &d), KD_KEY);
    EXPECT_EQ(d.key, 27);
}

TEST(KeyDecode, JunkIsSkippedNeverLooped) {
    const char* junk[] = {"\033[99~", "\033[1;5Z", "\xff", "\xc3(", "\033[<0;1;1X", "\033O9"};
    for (const char* j : junk) {
        key_decoded d{};
        int r = key_decode((const uint8_t*)j, std::strlen(j), 1, &d);
        EXPECT_EQ(r, KD_SKIP) << j + 1;
        EXPECT_GT(d.used, 0);
    }
    // A long unterminated CSI is dropped rather than waited on for ever.
    std::string longseq = "\033[" + std::string(60, '1');
    key_decoded d{};
    EXPECT_EQ(key_decode((const uint8_t*)longseq.data(), longseq.size(), 0, &d), KD_SKIP);
    // A truncated UTF-8 character waits, then is dropped.
    EXPECT_EQ(key_decode((const uint8_t*)"\xe2\x95", 2, 0, &d), KD_NEED_MORE);
    EXPECT_EQ(key_decode((const uint8_t*)"\xe2\x95", 2, 1, &d), KD_SKIP);
}

TEST(KeyDecode, SgrMouseReports) {
    key_decoded d{};
    ASSERT_EQ(key_decode((const uint8_t*)"\033[<0;12;5M", 11, 0, &d), KD_MOUSE);
    EXPECT_EQ(d.mb, 0);
    EXPECT_EQ(d.mx, 12);
    EXPECT_EQ(d.my, 5);
    EXPECT_EQ(d.mpress, 1);
    ASSERT_EQ(key_decode((const uint8_t*)"\033[<35;40;20m", 12, 0, &d), KD_MOUSE);
    EXPECT_EQ(d.mb, 35);
    EXPECT_EQ(d.mpress, 0);
    EXPECT_EQ(key_decode((const uint8_t*)"\033[<0;12", 7, 0, &d), KD_NEED_MORE);
}

// The rest of a sequence that arrives after its Esc was taken as a lone
// Esc: dropped when it is a CSI or SS3 tail, typed keys otherwise.
TEST(KeyDecode, SequenceTailsAfterADecidedEsc) {
    struct { const char* bytes; int final; int tail; } cases[] = {
        {"[A", 0, 2},      {"[1;5D", 0, 5},  {"[21~x", 0, 4},  {"[<0;3;4M", 0, 8}, {"OA", 0, 2},
        {"O1;2P", 0, 5},   {"[[B", 0, 3},    {"[ q", 0, 3},
        {"[", 0, -1},      {"[1;", 0, -1},   {"[[", 0, -1},    // wait for the rest
        {"[", 1, 1},       {"[1;", 1, 3},    {"[[", 1, 2},     // cut short: dropped
        {"O", 0, 0},       {"O", 1, 0},      {"Ox", 0, 2},      // SS3 with a final
        {"O\r", 0, 0},     {"a", 0, 0},      {"\033[A", 0, 0}, {"[\r", 0, 0},  {"[[Z", 0, 0},
        {"", 0, -1},       {"", 1, 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(key_sequence_tail((const uint8_t*)c.bytes, std::strlen(c.bytes), c.final), c.tail)
            << c.bytes << " final " << c.final;
    std::string longseq = "[" + std::string(60, '1');
    EXPECT_EQ(key_sequence_tail((const uint8_t*)longseq.data(), longseq.size(), 0), 0);
}

TEST(Cp437, TablesRoundTripAndBoxCharactersAreUtf8) {
    for (int i = 0x80; i < 256; i++) EXPECT_EQ(unicode_to_cp437(cp437_unicode[i]), i) << i;
    char u[4];
    ASSERT_EQ(cp437_utf8(0xCD, u), 3);
    EXPECT_EQ(std::string(u, 3), "\xe2\x95\x90");  // double horizontal line
    ASSERT_EQ(cp437_utf8('A', u), 1);
    EXPECT_EQ(u[0], 'A');
    ASSERT_EQ(cp437_utf8(0, u), 1);
    EXPECT_EQ(u[0], ' ');
    EXPECT_EQ(unicode_to_cp437(0x4E00), -1);  // no CJK in code page 437
}

}  // namespace
