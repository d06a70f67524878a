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
}
