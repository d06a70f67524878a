// Files installed with the program: the folder found from the program's
// path, and files opened there by name. The test binary runs from the build
// folder's bin/, which is laid out as an installed prefix.
#include "platform/dos.h"

#include "platform/dos_impl.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string read_all(int h) {
    std::string out;
    char chunk[512];
    for (int64_t got; (got = dos_read(h, chunk, sizeof chunk)) > 0;) out.append(chunk, size_t(got));
    return out;
}

}  // namespace

TEST(installed, folder_beside_the_programs_bin_folder) {
    struct row {
        const char* program;
        const char* dir;
    } rows[] = {
        {"/usr/bin/talvoren", "/usr/share/talvoren"},
        {"/home/me/.local/bin/talvorex", "/home/me/.local/share/talvoren"},
        {"/opt/tvn/bin/tvnsplit", "/opt/tvn/share/talvoren"},  // a moved prefix: wherever it is now
        {"/talvoren", ""},
        {"talvoren", ""},
        {"", ""},
    };
    for (const row& r : rows) EXPECT_EQ(installed_data_dir(r.program), r.dir) << r.program;
}

TEST(installed, definitions_open_by_name_alone) {
    std::ifstream src(std::string(TVN_SOURCE_DIR) + "/share/TVNPRINT.DEF", std::ios::binary);
    std::stringstream want;
    want << src.rdbuf();
    ASSERT_FALSE(want.str().empty());
    // Case is ignored, as in every DOS name.
    for (const char* name : {"TVNPRINT.DEF", "tvnprint.def"}) {
        int h = dos_open_installed(name);
        ASSERT_GE(h, 0) << name;
        EXPECT_EQ(read_all(h), want.str()) << name;
        EXPECT_EQ(dos_close(h), 0);
    }
    EXPECT_GE(dos_open_installed("PSPRINT.DEF"), 0);
    dos_state_reset();
    // Only a plain name of that folder: nothing leads out of it.
    for (const char* name : {"", ".", "..", "NOSUCH.DEF", "../talvoren/TVNPRINT.DEF", "C:TVNPRINT.DEF",
                             "\\TVNPRINT.DEF", "/etc/passwd"})
        EXPECT_EQ(dos_open_installed(name), -DOSE_NOT_FOUND) << name;
}
