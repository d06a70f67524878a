// Wildcard rule and file-spec splitting.
#include "config/filespec.h"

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

}  // namespace
