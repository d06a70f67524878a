// Test helper of the reader entry tests: a drive mapped to a temporary
// folder, the virtual console for the messages, and a catalogue to record
// into, as the indexing walk leaves them when it calls a reader.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "platform/dos.h"
#include "platform/vconsole.h"
#include "readers/readers.h"
#include "readers/test_catalogue.h"
#include "ui/screen.h"

class reader_entry_fixture : public testing::Test {
protected:
    std::filesystem::path dir;
    test_catalogue* tc = nullptr;
    void SetUp() override {
        tc = new test_catalogue;
        vcon_attach(25, 80);
        int16_t method = 1;
        display_setup(&method);
        // One folder per test and run: ctest runs the tests side by side.
        const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::path(testing::TempDir()) / (std::string(t->test_suite_name()) + "_" + t->name() +
                                                           "_" + std::to_string(std::random_device{}()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        dos_map_drive(0, dir.c_str());
    }
    void TearDown() override {
        dos_map_drive(0, nullptr);
        display_leave();
        vcon_detach();
        std::filesystem::remove_all(dir);
        cat.nv = 0;  // no "Freeing" notice on release
        delete tc;
    }
    void put(const char* dos_name, const std::vector<uint8_t>& b) {
        std::ofstream(dir / dos_name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), long(b.size()));
    }
    // Records the file as the walk does, then calls the reader.
    int run(reader_fn reader, const char* dos_name, int setting = 1) {
        tc->archive(dos_name);
        return reader("A:\\*.*", dos_name, setting);
    }
    size_t members() const {
        size_t n = 0;
        for (rec_count i = 0; i < cat.nf; i++) n += is_member(cat.file[i]);
        return n;
    }
};
