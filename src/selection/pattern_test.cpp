// The prompt parsers.
#include "selection/select.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// These tests call the parsing and classifying functions directly, without a console or catalog.
// Each one feeds literal input and checks the returned value and, for the parsers, what was
// written through the output pointers. They pin down the limits the prompts rely on: saturation,
// the 16-bit range, the room in the option array and the meaning of two-digit years.
TEST(DiskNameNumber, Table) {
    EXPECT_EQ(disk_name_number("DISK12     "), 12u);
    // The first run of digits ends at the B, so the 2 is not appended.
    EXPECT_EQ(disk_name_number("A1B2       "), 1u);
    EXPECT_EQ(disk_name_number("NO DIGITS  "), 0u);
    EXPECT_EQ(disk_name_number("007        "), 7u);
    EXPECT_EQ(disk_name_number("99999999999"), 0x7FFFFFFFu);  // saturates, no wrap
}

TEST(ParseNumberList, Tokens) {
    int16_t out[SEL_MAX_OPTIONS];
    // Starts at -1 so that the count checked below must have been written by the call.
    int n = -1;
    char bad[80] = "";
    // Blanks and commas both separate and a run of them counts once, so ",," adds no empty entry.
    EXPECT_EQ(parse_number_list(" 1, -2 ,,3  19", out, SEL_MAX_OPTIONS, &n, bad), PARSE_OK);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], -2);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(out[3], 19);

    EXPECT_EQ(parse_number_list("", out, SEL_MAX_OPTIONS, &n, bad), PARSE_OK);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(parse_number_list(" , ", out, SEL_MAX_OPTIONS, &n, bad), PARSE_OK);
    EXPECT_EQ(n, 0);

    // Each list fails for its own reason: a letter first, a letter after a digit, a value beyond
    // int16_t, and signs without digits. The whole token is reported, "5x" and not just "x".
    const char* bads[] = {"1,X2", "1 5x", "70000", "-", "1,+"};
    const char* tokens[] = {"X2", "5x", "70000", "-", "+"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(parse_number_list(bads[i], out, SEL_MAX_OPTIONS, &n, bad), PARSE_BAD) << bads[i];
        EXPECT_STREQ(bad, tokens[i]);
    }
    EXPECT_EQ(parse_number_list("-32768 32767", out, SEL_MAX_OPTIONS, &n, bad), PARSE_OK);
    EXPECT_EQ(out[0], -32768);
    EXPECT_EQ(out[1], 32767);
}

TEST(ParseNumberList, ThirtyFitThirtyOneRefusedBeforeStoring) {
    std::string thirty, thirty_one;
    for (int i = 0; i < 30; ++i) thirty += "0,";
    // The text for thirty ends in a comma, which adds no entry, so one more "0" makes exactly 31.
    thirty_one = thirty + "0";
    int16_t out[SEL_MAX_OPTIONS + 1];
    out[SEL_MAX_OPTIONS] = 12345;  // guard just past the list's room
    int n;
    char bad[80];
    EXPECT_EQ(parse_number_list(thirty.c_str(), out, SEL_MAX_OPTIONS, &n, bad), PARSE_OK);
    EXPECT_EQ(n, 30);
    EXPECT_EQ(parse_number_list(thirty_one.c_str(), out, SEL_MAX_OPTIONS, &n, bad), PARSE_TOO_MANY);
    EXPECT_EQ(out[SEL_MAX_OPTIONS], 12345);
}

TEST(ParseDate, StylesAndYears) {
    // The expected date is packed as (year - 1980) << 9, month << 5 and day, so 1 January 1980 is
    // 0 + 32 + 1 = 0x0021.
    struct row { const char* text; int style; bool ok; uint16_t date; };
    const row rows[] = {
        {"01/01/80", 0, true, 0x0021},
        {"1/1/1980", 0, true, 0x0021},
        {"12/31/99", 0, true, uint16_t((19 << 9) | (12 << 5) | 31)},
        {"31/12/99", 1, true, uint16_t((19 << 9) | (12 << 5) | 31)},
        {"31/12/99", 3, true, uint16_t((19 << 9) | (12 << 5) | 31)},  // prompts as dd/mm/yy
        {"99/12/31", 2, true, uint16_t((19 << 9) | (12 << 5) | 31)},
        {"1/2/05", 0, true, uint16_t((25 << 9) | (1 << 5) | 2)},       // below 80: 2000s
        {"1/2/2005", 0, true, uint16_t((25 << 9) | (1 << 5) | 2)},
        {"1/2", 0, false, 0},
        {"1", 0, false, 0},
        {"a/b/c", 0, false, 0},
    };
    for (const auto& r : rows) {
        uint16_t d = 0;
        EXPECT_EQ(parse_date(r.text, r.style, &d), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(d, r.date) << r.text;
        }
    }
}

TEST(DiskSizeClass, Boundaries) {
    EXPECT_EQ(disk_size_class(362496), SIZE_525);
    // The classes do not simply rise with size: 700000 starts a 3.5 band that has ended by 740000,
    // and 1213952 is 5.25 again.
    EXPECT_EQ(disk_size_class(699999), SIZE_525);
    EXPECT_EQ(disk_size_class(700000), SIZE_35);
    EXPECT_EQ(disk_size_class(730112), SIZE_35);
    EXPECT_EQ(disk_size_class(740000), SIZE_OTHER);
    EXPECT_EQ(disk_size_class(1213952), SIZE_525);
    EXPECT_EQ(disk_size_class(1457664), SIZE_35);
    EXPECT_EQ(disk_size_class(3000000), SIZE_OTHER);
    EXPECT_EQ(disk_size_class(40000000), SIZE_OTHER);
}

}  // namespace
