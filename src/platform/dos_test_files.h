// Scratch folders and files for the DOS service tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace dos_test_files {

// Gives a test a new directory of its own and moves whole files in and out in binary mode, so
// contents can be compared byte for byte.
inline std::string tmpdir(const char* tag) {
    std::string t = testing::TempDir() + "dos_" + tag + "_XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs a writable copy ending in NUL.
    std::vector<char> b(t.begin(), t.end());
    b.push_back(0);
    return mkdtemp(b.data());
}

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_host(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace dos_test_files
