// File names completed from defaults.
#include "config/file_name.h"

#include <gtest/gtest.h>

#include <string>

TEST(FileName, Complete) {
    struct row { const char* given; const char* dir; const char* dflt; const char* want; };
    const row rows[] = {
        {nullptr, "C:\\WORK\\", "TALVOREN.DIR", "C:\\WORK\\TALVOREN.DIR"},
        {"D:\\DATA\\", "C:\\WORK\\", "TALVOREN.DIR", "D:\\DATA\\TALVOREN.DIR"},  // directory only
        {"B:OLD", "C:\\TALVOREN.DIR", "", "B:\\OLD.DIR"},
        {"MY.CNF", "C:\\WORK\\TALVOREN.CNF", "", "C:\\WORK\\MY.CNF"},
        {"X.Y", "C:\\", "TALVOREN.DIR", "C:\\X.Y"},
    };
    for (const row& t : rows) {
        char out[FILE_NAME_MAX + 1] = "unchanged";
        ASSERT_EQ(complete(out, t.given, t.dir, t.dflt), 0) << t.want;
        EXPECT_STREQ(out, t.want);
    }
    std::string deep = "C:\\" + std::string(70, 'D') + "\\";
    char out[FILE_NAME_MAX + 1] = "kept";
    EXPECT_EQ(complete(out, deep.c_str(), "C:\\", "TALVOREN.DIR"), -1);  // never cut silently
    EXPECT_STREQ(out, "kept");
    // A part one or two characters over the limit on its own: refused too,
    // not cut to a name that fits.
    for (size_t n : {61, 62, 70}) {
        std::string base(n, 'B');
        EXPECT_EQ(complete(out, base.c_str(), "", ""), -1) << n;
        std::string dir = std::string(n - 1, 'D') + "\\";
        EXPECT_EQ(complete(out, nullptr, dir.c_str(), ""), -1) << n;
    }
    EXPECT_STREQ(out, "kept");
}
