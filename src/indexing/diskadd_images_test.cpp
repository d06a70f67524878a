// Indexing runs over a drive that holds a collection of disk images,
// driven through the virtual console: Space inserts the next image, an
// unlabelled one offers its file name, a CD-ROM is a read-only disk with
// no free space, an image that cannot be read is not ready with its
// reason, and after the last image the drive is empty.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "indexing/indexing.h"
#include "platform/dos.h"
#include "platform/vconsole.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace fs = std::filesystem;

namespace {

const fs::path data_dir = fs::path(TVN_SOURCE_DIR) / "src/drives/testdata";

struct image_folder {
    fs::path root;
    image_folder() {
        char tmpl[] = "/tmp/tvnimgXXXXXX";
        root = mkdtemp(tmpl);
    }
    ~image_folder() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // A copy of a fixture, cut to keep bytes when given.
    void put(const std::string& fixture, const std::string& as, size_t keep = 0) const {
        std::ifstream in(data_dir / fixture, std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        if (keep) bytes.resize(keep);
        std::ofstream(root / as, std::ios::binary) << bytes;
    }
};

struct session {
    explicit session(const std::string& drive_a) {
        settings_defaults(false);
        EXPECT_EQ(cat_allocate(200, 50, 10), 0);
        vcon_attach(25, 80);
        int16_t m = 1;
        display_setup(&m);
        dos_map_drive(0, drive_a.c_str());
        stop_flag = 0;
        user_break = 0;
    }
    ~session() {
        dos_map_drive(0, nullptr);
        vcon_detach();
        cat_release();
    }
};

std::string label(uint16_t v) { return std::string(cat.vol[v].label, LABEL_LEN); }

}  // namespace

TEST(DiskaddImages, CollectionIndexedImageAfterImageUntilEmpty) {
    image_folder f;
    f.put("floppy360.img", "DISK1.IMG");           // labelled TVN_DISK01
    f.put("floppy160.img", "disk2.img");           // unlabelled
    f.put("level1.iso", "DISK10.ISO");             // a CD-ROM, after DISK2 in natural order
    f.put("level1.iso", "DISK11.ISO", 40000);      // a CD-ROM cut short
    std::ofstream(f.root / "NOTES.TXT") << "not an image";
    session s((f.root / "*").string());

    // Space for each image; E and Enter take the unlabelled image's file
    // name; the cut CD-ROM is not ready and N ends the run.
    vcon_keys({' ', ' ', 'E', K_ENTER, ' ', ' ', 'N'});
    diskadd(MODE_INDEX);
    EXPECT_EQ(vcon_pending(), 0);
    ASSERT_EQ(cat.nv, 3);
    EXPECT_EQ(label(0), "TVN_DISK01 ");
    EXPECT_EQ(label(1), "DISK2.IMG  ");
    EXPECT_EQ(label(2), "TVN CD VOLU");
    EXPECT_EQ(cat.vol[2].free_bytes, 0u);
    EXPECT_EQ(cat.vol[2].total_bytes, fs::file_size(data_dir / "level1.iso"));
    // README.TXT, EMPTY.DAT, NOEXT (not the hidden file), MEMO.TXT, DEEP.DAT.
    EXPECT_EQ(cat.vol[2].file_count, 5);
    EXPECT_EQ(cat.vol[2].subdir_count, 2);
    std::string screen = vcon_screen();
    EXPECT_NE(screen.find("Disk image in drive A: DISK10.ISO, 3 of 4"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Volume name: TVN CD VOLU"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Error reading drive A:, is disk properly inserted?\nDISK11.ISO: disk image truncated"),
              std::string::npos)
        << screen;

    // The next run goes on past the image that was refused: the drive is
    // empty, and N ends the run with nothing added.
    vcon_keys({' ', 'N'});
    diskadd(MODE_INDEX);
    EXPECT_EQ(vcon_pending(), 0);
    EXPECT_EQ(cat.nv, 3);
    screen = vcon_screen();
    EXPECT_NE(screen.find("no more disk images: all 4 have been read"), std::string::npos) << screen;
}

TEST(DiskaddImages, AnImageListedOrLeftStaysUntilRead) {
    image_folder f;
    f.put("floppy160.img", "A1.IMG");  // unlabelled
    f.put("floppy360.img", "A2.IMG");
    session s((f.root / "*.img").string());
    // D lists the disk and asks again for the same drive: Space there
    // keeps the image, and any other key at the options ends the run.
    vcon_keys({' ', 'D', ' ', 'x'});
    diskadd(MODE_INDEX);
    EXPECT_EQ(vcon_pending(), 0);
    EXPECT_EQ(cat.nv, 0);
    // The next run finds the same image, still unread.
    vcon_keys({' ', 'E', K_ENTER, ' ', ' ', 'N'});
    diskadd(MODE_INDEX);
    EXPECT_EQ(vcon_pending(), 0);
    ASSERT_EQ(cat.nv, 2);
    EXPECT_EQ(label(0), "A1.IMG     ");
    EXPECT_EQ(label(1), "TVN_DISK01 ");
}

// A CD-ROM whose volume name is longer than its 11-character label keeps
// the whole name as the comment of the disk's .ID entry; not with
// TVNCLASSIC=1, and not on a disk whose name is its label whole.
TEST(DiskaddImages, LongVolumeNameOnTheDisksIdEntry) {
    image_folder f;
    f.put("level1.iso", "DISK1.ISO");   // "TVN CD VOLUME 01"
    f.put("joliet.iso", "DISK2.ISO");   // "LONG NAMES" fits
    for (int classic = 0; classic <= 1; classic++) {
        SCOPED_TRACE(classic ? "TVNCLASSIC=1" : "long names");
        if (classic) setenv("TVNCLASSIC", "1", 1);
        session s((f.root / "*.ISO").string());
        cfg.flag[F_MAKE_ID] = 1;
        vcon_keys({' ', ' ', ' ', 'N'});
        diskadd(MODE_INDEX);
        unsetenv("TVNCLASSIC");
        ASSERT_EQ(cat.nv, 2);
        const file_rec& first = cat.file[0];
        ASSERT_TRUE(is_id_entry(first));
        EXPECT_EQ(first.parent, 0);
        EXPECT_EQ(rec_comment(first) ? std::string(rec_comment(first)) : "-", classic ? "-" : "TVN CD VOLUME 01");
        for (uint32_t i = 1; i < cat.nf; i++)
            if (is_id_entry(cat.file[i]) && cat.file[i].parent == 0 && cat.file[i].volume == 1)
                EXPECT_EQ(rec_comment(cat.file[i]), nullptr);
    }
}
