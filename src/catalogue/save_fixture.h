// Saving on real files in the tests: drive C: as a fresh temporary
// directory holding a one-disk catalogue, and whole files read and written.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "platform/dos.h"

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void put(const std::filesystem::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary);
    f << text;
}

// Drive C: is a fresh temporary directory holding a one-disk catalogue.
struct drive_c {
    std::filesystem::path dir;
    drive_c() {
        // One directory per test: ctest runs the tests in parallel processes.
        const auto* t = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              (std::string("tvnsave_") + t->name() + "_" + std::to_string(std::random_device{}()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        dos_map_drive(2, dir.c_str());
        settings_defaults(false);
        EXPECT_EQ(cat_allocate(100, 10, 10), 0);
        vol_rec& v = cat.vol[cat.nv++];
        pad_label(v.label, "NEW");
        cat.unsaved = 1;
    }
    ~drive_c() {
        cat_release();
        dos_map_drive(2, nullptr);
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(dir);
    }
    std::string listing() const {
        std::string names;
        for (auto& e : std::filesystem::directory_iterator(dir)) names += e.path().filename().string() + " ";
        return names;
    }
};
