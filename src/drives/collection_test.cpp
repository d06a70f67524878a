// Collections of disk images: natural order, patterns over a folder of
// fixture images and other files, the cursor and its status text.
#include "drives/collection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace {

const std::string data_dir = std::string(TVN_SOURCE_DIR) + "/src/drives/testdata/";

// A fixture that cannot be opened gives an empty vector and no error here; the test then fails
// later, where the image is not recognised.
std::vector<uint8_t> load(const std::string& name) {
    std::ifstream f(data_dir + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// A scratch folder of files, removed at the end.
struct scratch {
    std::string dir;
    scratch() {
        // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/collection_test_XXXXXX";
        dir = mkdtemp(tmpl);
    }
    // Runs also when an ASSERT leaves the test early, so the folder does not outlive a failed
    // test.
    ~scratch() { EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0); }
    void put(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream f(dir + "/" + name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

std::vector<uint8_t> raw720() {
    std::vector<uint8_t> b = load("raw720.img");
    // Raw formats are matched by exact size, here 1440 sectors of 512 bytes, so the fixture is
    // brought to that length with zeros.
    b.resize(737280, 0);
    return b;
}

// The 360K floppy as the first partition of a hard-disk image.
std::vector<uint8_t> hard_disk() {
    // The partition starts at sector 63, byte 32256; the sectors between the partition table and
    // it stay zero.
    std::vector<uint8_t> part = load("floppy360.img"), disk(63 * 512 + part.size(), 0);
    std::copy(part.begin(), part.end(), disk.begin() + 63 * 512);
    // The first of the four partition entries: boot flag 80h, type 01h (FAT12), then first sector
    // and sector count. The count must not be zero, or the entry is passed over.
    uint8_t* e = disk.data() + 0x1BE;
    e[0] = 0x80;
    e[4] = 0x01;
    put32le(e + 8, 63);
    put32le(e + 12, uint32_t(part.size() / 512));
    // Without this signature the partition table is not looked at, and the image would count as no
    // disk image.
    disk[510] = 0x55;
    disk[511] = 0xAA;
    return disk;
}

std::vector<std::string> base_names(const collection& c) {
    std::vector<std::string> out;
    for (const std::string& p : c.images) out.push_back(p.substr(p.rfind('/') + 1));
    return out;
}

}  // namespace

// Covers digit runs of different widths, ties in value or case, prefixes and very long numbers,
// which are ordered by digit count without conversion to an integer.
TEST(collection, natural_order) {
    std::vector<std::string> names = {"DISK10.IMG", "disk2.img", "DISK1.IMG", "DISK002.IMG", "DISK2.IMG",
                                      "disk",       "DISK01.IMG", "A9Z",      "a10",         "A9",
                                      "X99999999999999999999.IMG", "X100000000000000000000.IMG"};
    std::sort(names.begin(), names.end(), natural_less);
    // DISK01 precedes DISK1 and DISK2 precedes disk2 only by the byte-order fallback; A9Z precedes
    // a10 because 9 is less than 10, before the Z is reached.
    std::vector<std::string> want = {"A9",         "A9Z",       "a10",        "disk",
                                     "DISK01.IMG", "DISK1.IMG", "DISK002.IMG", "DISK2.IMG",
                                     "disk2.img",  "DISK10.IMG", "X99999999999999999999.IMG",
                                     "X100000000000000000000.IMG"};
    EXPECT_EQ(names, want);
    for (const std::string& a : want) EXPECT_FALSE(natural_less(a, a)) << a;
}

// The last row has its wildcard in the folder part, which makes it an ordinary path.
TEST(collection, pattern_syntax) {
    struct row {
        const char* path;
        bool pattern;
    } rows[] = {
        {"/srv/floppies/*.img", true}, {"/srv/floppies/*", true},   {"DISK?.IMA", true},
        {"/srv/floppies", false},      {"/srv/disk07.img", false}, {"/srv/*/disk.img", false},
    };
    for (const row& r : rows) EXPECT_EQ(collection_is_pattern(r.path), r.pattern) << r.path;
}

TEST(collection, images_of_a_folder_by_content_in_natural_order) {
    scratch s;
    s.put("DISK10.IMG", raw720());  // no parameter block: known by its size
    s.put("disk2.img", load("floppy360.img"));
    s.put("disk1.ima", load("floppy160.img"));
    s.put("CD.ISO", load("level1.iso"));
    s.put("HD.IMG", hard_disk());
    // At 100 bytes this is shorter than a boot sector, so the FAT test rejects it at once.
    s.put("README.TXT", std::vector<uint8_t>(100, 'x'));
    // The size is that of a 1.44M floppy, but neither FAT copy begins with F0h FFh FFh, so size
    // alone must not make it an image.
    s.put("zeros.img", std::vector<uint8_t>(1474560, 0));
    s.put(".hidden.img", load("floppy360.img"));
    // The name matches *.img, yet a folder must be neither listed nor counted as skipped.
    ASSERT_EQ(mkdir((s.dir + "/folder.img").c_str(), 0755), 0);

    collection c;
    ASSERT_EQ(collection_open(c, s.dir + "/*.img"), 0);
    EXPECT_EQ(base_names(c), (std::vector<std::string>{"disk2.img", "DISK10.IMG", "HD.IMG"}));
    EXPECT_EQ(c.skipped, 1u);  // zeros.img; the folder is no file
    EXPECT_EQ(c.kinds, (std::vector<int>{IMAGE_FAT, IMAGE_FAT, IMAGE_FAT}));

    ASSERT_EQ(collection_open(c, s.dir + "/*"), 0);
    EXPECT_EQ(base_names(c), (std::vector<std::string>{"CD.ISO", "disk1.ima", "disk2.img", "DISK10.IMG", "HD.IMG"}));
    EXPECT_EQ(c.kinds[0], IMAGE_ISO9660);
    // README.TXT joins zeros.img now that the pattern admits every extension.
    EXPECT_EQ(c.skipped, 2u);

    // The pattern also matches "." and "..", which the listing drops by name.
    ASSERT_EQ(collection_open(c, s.dir + "/.*"), 0);  // dot files only when asked for
    EXPECT_EQ(base_names(c), (std::vector<std::string>{".hidden.img"}));

    ASSERT_EQ(collection_open(c, s.dir + "/*.vfd"), 0);  // nothing matches: an empty drive
    EXPECT_EQ(collection_current(c), nullptr);
    EXPECT_EQ(collection_status(c), "");
    // The same collection was listed just before, so this also checks that a failed open clears
    // that state.
    EXPECT_EQ(collection_open(c, s.dir + "/missing/*.img"), -1);
    EXPECT_FALSE(c.listed);

    EXPECT_EQ(image_kind_of_path((s.dir + "/CD.ISO").c_str()), IMAGE_ISO9660);
    EXPECT_EQ(image_kind_of_path((s.dir + "/README.TXT").c_str()), IMAGE_NONE);
    EXPECT_EQ(image_kind_of_path((s.dir + "/folder.img").c_str()), IMAGE_NONE);
    EXPECT_EQ(image_kind_of_path((s.dir + "/nothing").c_str()), IMAGE_NONE);
}

// The cursor: the first image is in the drive after opening, each next
// inserts the following one, and after the last the drive is empty.
TEST(collection, cursor_inserts_one_image_after_another) {
    scratch s;
    // The files are created out of order, so the expected sequence has to come from the sort.
    for (int i : {12, 1, 3, 100, 2}) {
        char name[32];
        snprintf(name, sizeof name, "DISK%03d.IMG", i);
        s.put(name, load("floppy160.img"));
    }
    collection c;
    // The lower-case pattern must find the upper-case names.
    ASSERT_EQ(collection_open(c, s.dir + "/disk*.img"), 0);
    // The number is the place in the list and not the one in the name: DISK012 is 4 of 5.
    const char* want[] = {"DISK001.IMG, 1 of 5", "DISK002.IMG, 2 of 5", "DISK003.IMG, 3 of 5",
                          "DISK012.IMG, 4 of 5", "DISK100.IMG, 5 of 5"};
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        ASSERT_NE(collection_current(c), nullptr);
        EXPECT_EQ(collection_status(c), want[i]);
        EXPECT_EQ(collection_current_kind(c), IMAGE_FAT);
        // The first 11 characters of the status are the file name, as in "DISK001.IMG".
        EXPECT_EQ(std::string(collection_current(c)), s.dir + "/" + std::string(want[i]).substr(0, 11));
        // The fifth call moves pos to 5, the number of images, and so reports an empty drive.
        EXPECT_EQ(collection_next(c), i < 4 ? 1 : 0);
    }
    EXPECT_EQ(collection_current(c), nullptr);
    EXPECT_EQ(collection_current_kind(c), IMAGE_NONE);
    EXPECT_EQ(collection_next(c), 0);  // stays empty
    EXPECT_EQ(collection_status(c), "");
    collection_reset(c);
    EXPECT_FALSE(c.listed);
    EXPECT_TRUE(c.images.empty());
    EXPECT_EQ(c.pos, 0u);
}
