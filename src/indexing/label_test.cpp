// Critical errors, drive readiness and volume labels, driven through the
// virtual console on a FAT image drive.
#include "indexing/crit.h"
#include "indexing/label.h"
#include "indexing/readychk.h"

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "indexing/indexing.h"
#include "platform/dos.h"
#include "platform/vconsole.h"
#include "ui/keys.h"
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class label_screen : public testing::Test {
protected:
    std::string img;
    void SetUp() override {
        settings_defaults(false);
        indexing_reset();
        screen_reset();
        keys_reset();
        vcon_attach(25, 80);
        int16_t method = 1;
        display_setup(&method);
        // One image per test and run: ctest runs the tests side by side.
        img = testing::TempDir() + "label_test_" +
              testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
              std::to_string(std::random_device{}()) + ".img";
        std::ifstream in(TVN_SOURCE_DIR "/src/drives/testdata/floppy160.img", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_GT(bytes.size(), 0u);
        std::ofstream(img, std::ios::binary) << bytes;
        dos_map_drive(1, img.c_str());
        cfg.drive[DRV_LABEL] = 'B';
    }
    void TearDown() override {
        dos_hook.crit_prompt = nullptr;
        dos_map_drive(1, nullptr);
        std::string mutable_again = "chattr -i '" + img + "' 2>/dev/null";
        if (std::system(mutable_again.c_str())) {}
        display_leave();
        vcon_detach();
        std::remove(img.c_str());
    }
};

}  // namespace

TEST(crit, installs_nest_and_names_map) {
    void (*before)(int) = dos_hook.on_crit;
    crit_install();
    void (*handler)(int) = dos_hook.on_crit;
    EXPECT_NE(handler, before);
    crit_install();
    crit_remove();
    EXPECT_EQ(dos_hook.on_crit, handler);  // the inner remove leaves the handler
    handler(0x82);                      // the code DOS passes: low 7 bits count
    EXPECT_EQ(crit_error, 3);
    crit_install();                     // every install clears the code
    EXPECT_EQ(crit_error, 0);
    crit_remove();
    crit_remove();
    EXPECT_EQ(dos_hook.on_crit, before);
    crit_remove();                      // one too many changes nothing
    EXPECT_EQ(dos_hook.on_crit, before);
    struct row {
        uint16_t code;
        const char* name;
    } rows[] = {{1, "Write protect"}, {3, "Drive not ready"}, {9, "Sector not found"},
                {10, "Printer out of paper (\?\?\?)"}, {12, "Read fault"}, {13, "General failure"},
                {18, "Sharing buffer overflow"}, {0x41, "Unknown"}};
    for (const row& r : rows) EXPECT_STREQ(crit_name(r.code), r.name) << r.code;
}

TEST_F(label_screen, readychk_asks_to_retry_and_knows_bad_letters) {
    // A path without a drive letter is checked on the current drive (B:
    // here, not the ready C:); Enter is no answer to the retry question.
    ASSERT_EQ(dos_setdrive(1), 0);
    dos_map_drive(1, "/no/such/floppy");
    vcon_keys({K_ENTER, 'n'});
    EXPECT_EQ(Readychk("SUB\\*.*"), 1);
    dos_setdrive(2);
    EXPECT_EQ(vcon_pending(), 0);
    EXPECT_GE(vcon_find("Error reading drive B:, is disk properly inserted?"), 0);
    EXPECT_GE(vcon_find("Hit Y to retry, N to cancel operation:"), 0);
    EXPECT_GE(vcon_find("Y or N answer required: "), 0);

    dos_map_drive(1, img.c_str());
    EXPECT_EQ(Readychk("B:\\*.*"), 0);
    vcon_keys({' '});
    EXPECT_EQ(Readychk("Z:\\"), 1);
    EXPECT_GE(vcon_find("Readychk: Invalid drive mode letter Z:"), 0);
    EXPECT_STREQ(drive_root(DRV_LABEL), "B:\\");
    EXPECT_STREQ(drive_mask(DRV_LABEL), "B:\\*.*");
}

TEST_F(label_screen, label_disk_creates_then_renames) {
    EXPECT_EQ(read_label("B:\\*.*", MODE_INDEX), nullptr);
    EXPECT_EQ(idx.label_date, 0);
    vcon_type("mydisk\r");
    label_disk();
    EXPECT_GE(vcon_find("Disk is not labeled"), 0);
    EXPECT_GE(vcon_find("New volume label MYDISK      written"), 0);
    char* l = read_label("B:\\*.*", MODE_INDEX);
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l, "MYDISK     ");
    EXPECT_EQ(idx.label_date, dos_getdate());
    uint16_t created = idx.label_time;
    std::free(l);

    vcon_type("other\r");
    label_disk();
    EXPECT_GE(vcon_find("Volume name: MYDISK"), 0);
    EXPECT_GE(vcon_find("Volume label changed to OTHER"), 0);
    l = read_label("B:\\*.*", MODE_INDEX);
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l, "OTHER      ");
    EXPECT_EQ(idx.label_time, created);  // a rename keeps the entry's date
    std::free(l);
}

// What the label reader hands back and prints: the stored bytes cleaned
// (cut at CR or LF, FFh a blank, padded), and in listing mode the line only.
TEST_F(label_screen, read_label_cleans_and_lists) {
    struct row {
        const char* stored;  // written raw; null: no label
        const char* got;     // returned outside listing mode
        const char* listed;  // the line in listing mode
    } rows[] = {
        {nullptr, nullptr, "Volume is not labeled"},
        {"TVN DISK 01", "TVN DISK 01", "Volume label is TVN DISK 01"},
        {"AB\xFF" "CD\rEFGH", "AB CD      ", "Volume label is AB"},
        {"LINE\nTWO  ", "LINE       ", "Volume label is LINE"},
        {"           ", "           ", "Volume label is"},
    };
    for (const row& r : rows) {
        TearDown();  // a fresh unlabeled image and screen
        SetUp();
        if (r.stored) {
            ASSERT_EQ(dos_label_create(1, r.stored), 0);
        }
        crit_install();
        char* l = read_label("B:\\*.*", MODE_INDEX);
        crit_remove();
        if (!r.got) {
            EXPECT_EQ(l, nullptr);
            EXPECT_EQ(idx.label_date, 0);
        } else {
            ASSERT_NE(l, nullptr) << r.got;
            EXPECT_STREQ(l, r.got);
            EXPECT_EQ(idx.label_date, dos_getdate());
        }
        std::free(l);
        EXPECT_EQ(read_label("B:\\*.*", MODE_LIST), nullptr);
        EXPECT_GE(vcon_find(r.listed), 0) << r.listed;
    }
}

TEST_F(label_screen, write_protected_image_refuses_the_label) {
    chmod(img.c_str(), 0444);
    // Root writes read-only files: an immutable image is refused to it too.
    std::string immutable = "chattr +i '" + img + "' 2>/dev/null";
    if (access(img.c_str(), W_OK) == 0 && std::system(immutable.c_str()) != 0)
        GTEST_SKIP() << "running as a user who may write read-only files";
    dos_map_drive(1, img.c_str());  // opened again, now read-only
    crit_install();
    vcon_type("name\r");
    EXPECT_EQ(write_label("B:\\"), nullptr);
    crit_remove();
    EXPECT_EQ(crit_error, 1);  // Write protect
    EXPECT_GE(vcon_find("Unable to write volume name"), 0);
}

// "Label disk" holds no handler while it writes, so on a write-protected
// disk DOS's own question comes before the command's message: Retry tries
// again, Fail (or Abort) lets the write fail.
TEST_F(label_screen, label_disk_on_write_protected_image_asks_as_dos_does) {
    struct row {
        const char* label;    // on the disk before; null: none
        const char* refused;  // the command's message after Fail
    } rows[] = {
        {"OLD NAME", "Unable to change volume name"},
        {nullptr, "Unable to write volume name"},
    };
    for (const row& r : rows) {
        TearDown();  // a fresh image and screen
        SetUp();
        crit_setup();
        dos_hook.crit_prompt = crit_dos_prompt;
        if (r.label) {
            ASSERT_EQ(dos_label_create(1, r.label), 0);
        }
        chmod(img.c_str(), 0444);
        std::string immutable = "chattr +i '" + img + "' 2>/dev/null";
        if (access(img.c_str(), W_OK) == 0 && std::system(immutable.c_str()) != 0)
            GTEST_SKIP() << "running as a user who may write read-only files";
        dos_map_drive(1, img.c_str());  // opened again, now read-only
        vcon_type("name\r");
        vcon_keys({'x', 'r', 'f', ' '});  // no answer, Retry, Fail, the message's key
        label_disk();
        EXPECT_EQ(vcon_pending(), 0);
        std::vector<std::string> want = {"Write protect error writing drive B", "Abort, Retry, Fail? X",
                                         "Abort, Retry, Fail? R", "Write protect error writing drive B",
                                         "Abort, Retry, Fail? F", r.refused};
        std::string screen = vcon_screen();
        size_t at = 0;
        for (const std::string& w : want) {
            at = screen.find(w, at);
            ASSERT_NE(at, std::string::npos) << w << " in order, on\n" << screen;
            at += w.size();
        }
        dos_hook.crit_prompt = nullptr;
        char* l = read_label("B:\\*.*", MODE_INDEX);
        if (r.label) {
            ASSERT_NE(l, nullptr);
            EXPECT_STREQ(l, "OLD NAME   ");
        } else {
            EXPECT_EQ(l, nullptr);
        }
        std::free(l);
    }
}

TEST_F(label_screen, disk_error_report_in_both_forms) {
    crit_install();
    crit_error = 0x41;  // a code DOS does not name
    vcon_keys({' '});
    vol_rec scratch{};
    disk_error_report(1, &scratch);
    EXPECT_GE(vcon_find("Unknown error reading disk."), 0);

    crit_install();
    crit_error = 3;
    uint16_t nv = cat.nv;
    vol_rec v{};
    vcon_keys({' '});
    disk_error_report(0, &v);
    EXPECT_STREQ(v.label, "Sick Disk  ");
    EXPECT_EQ(cat.nv, nv + 1);
    EXPECT_GE(vcon_find("Drive not ready error reading disk."), 0);
    EXPECT_GE(vcon_find("volume \"Sick Disk\""), 0);
    cat.nv = nv;
}
