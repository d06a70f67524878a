// The drive and device lists of the environment.
#include "platform/envmap.h"

#include <gtest/gtest.h>

namespace {

// Feeds literal lists to the two parsers and checks which items count, including malformed, empty
// and repeated ones and a null list.
TEST(EnvMap, DriveListItems) {
    std::string map[26];
    map[2] = "/start";
    // "=x" has no '=' in second place, "1=/no" has one but no letter before it, and "CC=/no" must
    // not reach the preset entry for C.
    envmap_drives("a=/media/floppy;B=disk.img;;=x;1=/no;CC=/no;D=;b=/later;Z=/z;", map);
    EXPECT_EQ(map[0], "/media/floppy");
    EXPECT_EQ(map[1], "/later");  // the later item wins
    EXPECT_EQ(map[2], "/start");  // untouched
    EXPECT_EQ(map[3], "");
    EXPECT_EQ(map[25], "/z");
    envmap_drives(nullptr, map);
    EXPECT_EQ(map[0], "/media/floppy");
}

TEST(EnvMap, DeviceTargets) {
    struct row {
        const char* list;
        const char* dev;
        const char* want;
    } rows[] = {
        {"PRN=|lp;LPT2=/tmp/lpt2.txt", "PRN", "|lp"},
        {"PRN=|lp;LPT2=/tmp/lpt2.txt", "LPT2", "/tmp/lpt2.txt"},
        {"prn=|lp -d x=y", "PRN", "|lp -d x=y"},  // any case; '=' in the command stays
        {"PRN=first;PRN=second", "PRN", "first"},
        {"LPT1=/a", "PRN", ""},
        {"PRN", "PRN", ""},
        {";;PRN=;", "PRN", ""},
        {"", "PRN", ""},
        {nullptr, "PRN", ""},
    };
    // All rows share this assertion, so the list is printed to tell which one failed.
    for (const row& r : rows) EXPECT_EQ(envmap_device(r.list, r.dev), r.want) << (r.list ? r.list : "(none)");
}

}  // namespace
