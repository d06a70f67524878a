// Replacing a file in one step on a host drive: the new copy takes the
// name (the host spelling of an existing name kept), the old one keeps a
// second name, and nothing is ever put over a directory.
#include "platform/replace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/dos.h"

namespace fs = std::filesystem;

namespace {

struct scratch_drive {
    fs::path dir;
    scratch_drive() {
        dir = fs::temp_directory_path() / ("tvnreplace_" + std::to_string(std::random_device{}()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        dos_map_drive(3, dir.c_str());  // D:
    }
    ~scratch_drive() {
        dos_map_drive(3, nullptr);
        fs::remove_all(dir);
    }
    void put(const char* name, const char* text) const { std::ofstream(dir / name, std::ios::binary) << text; }
    std::string get(const char* name) const {
        std::ifstream f(dir / name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return f ? s.str() : "<none>";
    }
    std::string listing() const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        std::string all;
        for (auto& n : names) all += n + " ";
        return all;
    }
};

}  // namespace

TEST(replace, new_copy_takes_the_name_in_one_step) {
    struct row { const char* old_host; const char* want_listing; };
    const row rows[] = {
        {nullptr, "T.DIR "},
        {"T.DIR", "T.DIR "},
        {"t.dir", "t.dir "},  // the host spelling of the existing file stays
    };
    for (const row& t : rows) {
        scratch_drive d;
        if (t.old_host) d.put(t.old_host, "old");
        d.put("T.$$$", "new");
        ASSERT_EQ(dos_sync("D:\\T.$$$"), 0);
        ASSERT_EQ(dos_replace("D:\\T.$$$", "D:\\T.DIR"), 0);
        EXPECT_EQ(d.listing(), t.want_listing);
        EXPECT_EQ(d.get(t.want_listing[0] == 't' ? "t.dir" : "T.DIR"), "new");
    }
}

TEST(replace, refusals_leave_both_files) {
    scratch_drive d;
    d.put("T.$$$", "new");
    fs::create_directory(d.dir / "T.DIR");
    EXPECT_EQ(dos_replace("D:\\T.$$$", "D:\\T.DIR"), -DOSE_DENIED);
    EXPECT_EQ(d.get("T.$$$"), "new");
    EXPECT_EQ(dos_replace("D:\\NONE.$$$", "D:\\X.DIR"), -DOSE_NOT_FOUND);
    EXPECT_EQ(dos_sync("D:\\NONE.$$$"), -DOSE_NOT_FOUND);
    EXPECT_EQ(dos_keep_old("D:\\NONE.DIR", "D:\\NONE.BAK"), -DOSE_NOT_FOUND);
}

TEST(replace, old_file_keeps_a_second_name) {
    scratch_drive d;
    d.put("T.DIR", "old");
    ASSERT_EQ(dos_keep_old("D:\\T.DIR", "D:\\T.BAK"), 0);
    EXPECT_EQ(d.get("T.DIR"), "old");
    EXPECT_EQ(d.get("T.BAK"), "old");
    // An existing .BAK is never overwritten here: the caller erases it first.
    d.put("U.DIR", "other");
    EXPECT_EQ(dos_keep_old("D:\\U.DIR", "D:\\T.BAK"), -DOSE_EXISTS);
    EXPECT_EQ(d.get("T.BAK"), "old");
    // Once the new copy has taken the name, the two are separate files.
    d.put("T.$$$", "new");
    ASSERT_EQ(dos_replace("D:\\T.$$$", "D:\\T.DIR"), 0);
    EXPECT_EQ(d.get("T.DIR"), "new");
    EXPECT_EQ(d.get("T.BAK"), "old");
}
