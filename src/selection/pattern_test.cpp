// Wildcard rule, file-spec splitting and the prompt parsers.
#include "selection/select.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct match_case {
    const char* pattern;
    const char* text;
    bool match;
};

TEST(PatternMatch, Table) {
    const match_case cases[] = {
        {"README", "README", true},
        {"README", "readme", true},     // text is upper-cased, pattern is not
        {"readme", "README", false},    // patterns are entered in upper case
        {"READ", "README", false},      // pattern ends first
        {"README", "READ", false},      // text ends first
        {"READ*", "README", true},
        {"READ*XYZ", "READQQQ", true},  // everything after '*' is ignored
        {"*", "", true},
        {"*", "ANY", true},
        {"", "", true},                 // an empty extension pattern matches no extension
        {"", "TXT", false},
        {"?", "", true},                // '?' matches the end of the text
        {"AB?", "AB", true},
        {"AB?", "ABC", true},
        {"AB?", "ABCD", false},
        {"?B", "XB", true},
        {"DISK?      ", "DISK1      ", true},
        {"DISK?      ", "DISKA      ", true},
        {"DISK?      ", "DISK10     ", false},
        {"*ISK", "MY DISK 2", true},    // leading '*' then text: substring
        {"*ISK", "isk", true},
        {"*ISK", "IS", false},
        {"*ISK", "", false},
        {"*A?C", "XA?CX", true},        // '?' is literal inside the substring test
        {"*A?C", "XABCX", false},
        {"*a", "A", false},
        {nullptr, "A", false},
        {"A", nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pattern_match(c.pattern, c.text), c.match)
            << (c.pattern ? c.pattern : "(null)") << " vs " << (c.text ? c.text : "(null)");
    }
}

TEST(ContainsMatch, EmptyTextNeverMatches) {
    EXPECT_FALSE(contains_match("A", ""));
    EXPECT_TRUE(contains_match("BC", "abcd"));
    EXPECT_FALSE(contains_match("ABCDE", "ABCD"));
}

TEST(SplitFilespec, Table) {
    struct row { const char* spec; const char* name; const char* ext; };
    const row rows[] = {
        {"*", "*", "*"},
        {"READ*", "READ*", "*"},
        {"READ", "READ", ""},
        {"*.TXT", "*", "TXT"},
        {"READ.ME", "READ", "ME"},
        {"A.LONGER", "A", "LON"},
        {".ZIP", "", "ZIP"},
        {"LONGFILENAME.TXT", "LONGFILE", "TXT"},  // name cut at 8, extension still found
        {"ABCDEFGH*", "ABCDEFGH", "*"},           // the '*' right after the 8 kept
        {"ABCDEFGHIJ*", "ABCDEFGH", ""},
        {"*.", "*", ""},
        {"", "", ""},
    };
    for (const auto& r : rows) {
        char name[9], ext[4];
        std::memset(name, 'x', sizeof name);
        std::memset(ext, 'x', sizeof ext);
        split_filespec(r.spec, name, ext);
        EXPECT_STREQ(name, r.name) << r.spec;
        EXPECT_STREQ(ext, r.ext) << r.spec;
    }
}

TEST(DiskNameNumber, Table) {
    EXPECT_EQ(disk_name_number("DISK12     "), 12u);
    EXPECT_EQ(disk_name_number("A1B2       "), 1u);
    EXPECT_EQ(disk_name_number("NO DIGITS  "), 0u);
    EXPECT_EQ(disk_name_number("007        "), 7u);
    EXPECT_EQ(disk_name_number("99999999999"), 0x7FFFFFFFu);  // saturates, no wrap
}

TEST(ParseNumberList, Tokens) {
    int16_t out[SEL_MAX_OPTIONS];
    int n = -1;
    char bad[80] = "";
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
