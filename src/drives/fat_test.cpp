// FAT image reader against images made by mkfs.fat and mtools
// (testdata/make_fat_fixtures.sh, clock fixed at 2024-05-17 13:45:30 UTC).
#include "drives/fat.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace {

const std::string data_dir = std::string(TVN_SOURCE_DIR) + "/src/drives/testdata/";

// 2024-05-17 13:45:30 packed the DOS way.
const uint16_t FIX_DATE = (44 << 9) | (5 << 5) | 17;
const uint16_t FIX_TIME = (13 << 11) | (45 << 5) | (30 / 2);

std::vector<uint8_t> load(const std::string& name) {
    std::ifstream f(data_dir + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

int open_mem(fat_volume& v, std::vector<uint8_t> bytes, bool writable = false) {
    return fat_open_source(v, fat_memory_source(std::move(bytes), writable));
}

std::string readme_text() {
    std::string s;
    char line[64];
    for (int i = 0; i < 100; i++) {
        snprintf(line, sizeof line, "line %03d of the readme\r\n", i);
        s += line;
    }
    return s;
}

std::string as_text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// A temporary copy of a fixture on the host, removed at the end.
struct temp_image {
    std::string path;
    explicit temp_image(const std::string& fixture) {
        char tmpl[] = "/tmp/fat_test_XXXXXX";
        int fd = mkstemp(tmpl);
        path = tmpl;
        std::vector<uint8_t> b = load(fixture);
        EXPECT_EQ(write(fd, b.data(), b.size()), ssize_t(b.size()));
        close(fd);
    }
    ~temp_image() { unlink(path.c_str()); }
};

// Run a shell command, return its standard output. mkfs.fat and
// fsck.fat live in sbin, which a user's PATH may lack.
std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(("PATH=\"$PATH:/usr/sbin:/sbin\"; " + cmd).c_str(), "r");
    if (!p) return out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

bool have_tool(const char* name) { return run(std::string("command -v ") + name + " 2>/dev/null").size() > 0; }

// FAT12 entry of cluster c in both FAT copies of the 360K floppy
// (FAT at 512, 2 sectors each).
void set_fat12(std::vector<uint8_t>& img, uint32_t c, uint16_t value) {
    for (uint32_t base : {512u, 1536u}) {
        uint8_t* p = img.data() + base + c + c / 2;
        uint16_t w = get16le(p);
        w = c & 1 ? uint16_t((w & 0x000F) | (value << 4)) : uint16_t((w & 0xF000) | (value & 0xFFF));
        put16le(p, w);
    }
}

const uint32_t ROOT360 = 512 * 5;  // boot sector, two 2-sector FATs
uint8_t* root_entry(std::vector<uint8_t>& img, int slot) { return img.data() + ROOT360 + 32 * slot; }

}  // namespace

TEST(fat, geometry_and_free_space_of_each_fixture) {
    struct row {
        const char* image;
        int bits;
        uint32_t bps, spc, clusters, free_bytes;  // free bytes as mdir shows them
    } rows[] = {
        {"floppy360.img", 12, 512, 2, 354, 347136},
        {"floppy160.img", 12, 512, 1, 313, 159744},
        {"fat16.img", 16, 512, 1, 4317, 2206720},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.image);
        fat_volume v;
        ASSERT_EQ(fat_open_path(v, (data_dir + r.image).c_str()), FAT_OK);
        EXPECT_EQ(v.g.fat_bits, r.bits);
        fat_space s;
        ASSERT_EQ(fat_free_space(v, s), FAT_OK);
        EXPECT_EQ(s.bytes_per_sector, r.bps);
        EXPECT_EQ(s.sectors_per_cluster, r.spc);
        EXPECT_EQ(s.total_clusters, r.clusters);
        EXPECT_EQ(s.free_clusters * s.sectors_per_cluster * s.bytes_per_sector, r.free_bytes);
    }
}

TEST(fat, root_listing_in_directory_order_with_attributes) {
    fat_volume v;
    ASSERT_EQ(fat_open_path(v, (data_dir + "floppy360.img").c_str()), FAT_OK);
    std::vector<fat_entry> list;
    ASSERT_EQ(fat_list_dir(v, "A:\\", list), FAT_OK);
    // The long-name parts of "Long file name.txt" and the deleted
    // KILLED.TMP are not listed; attributes as mattrib set them.
    struct want {
        const char* name;
        uint8_t attr;
        uint32_t size;
    } expect[] = {
        {"TVN_DISK.01", 0x08, 0},  {"README.TXT", 0x20, 2400}, {"FRAG.BIN", 0x20, 5000},
        {"PLAIN.DAT", 0x00, 5},    {"HIDDEN.SYS", 0x26, 11},   {"EMPTY.DAT", 0x21, 0},
        {"LONGFI~1.TXT", 0x20, 18}, {"DOCS", 0x10, 0},
    };
    ASSERT_EQ(list.size(), std::size(expect));
    for (size_t i = 0; i < list.size(); i++) {
        SCOPED_TRACE(expect[i].name);
        EXPECT_EQ(fat_entry_name(list[i]), expect[i].name);
        EXPECT_EQ(list[i].attr, expect[i].attr);
        EXPECT_EQ(list[i].size, expect[i].size);
        EXPECT_EQ(list[i].date, FIX_DATE);
        EXPECT_EQ(list[i].time, FIX_TIME);
    }
    EXPECT_EQ(std::string(list[0].raw, 11), "TVN_DISK01 ");
}

TEST(fat, nested_directories_by_any_spelling_of_the_path) {
    fat_volume v;
    ASSERT_EQ(fat_open_path(v, (data_dir + "floppy360.img").c_str()), FAT_OK);
    for (const char* path : {"\\DOCS\\LETTERS\\OLD", "A:\\docs\\letters\\old\\", "DOCS/LETTERS/OLD",
                             "\\DOCS\\.\\LETTERS\\..\\LETTERS\\OLD", "\\..\\DOCS\\LETTERS\\OLD"}) {
        SCOPED_TRACE(path);
        std::vector<fat_entry> list;
        ASSERT_EQ(fat_list_dir(v, path, list), FAT_OK);
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(fat_entry_name(list[0]), ".");
        EXPECT_EQ(fat_entry_name(list[1]), "..");
        EXPECT_EQ(fat_entry_name(list[2]), "MEMO.TXT");
        EXPECT_EQ(list[2].size, 25u);
    }
    std::vector<fat_entry> list;
    EXPECT_EQ(fat_list_dir(v, "\\DOCS\\NOPE", list), FAT_NO_PATH);
    EXPECT_EQ(fat_list_dir(v, "\\README.TXT", list), FAT_NO_PATH);
    EXPECT_EQ(fat_list_dir(v, "\\TVN_DISK.01", list), FAT_NO_PATH);  // the label is no directory

    fat_volume v16;
    ASSERT_EQ(fat_open_path(v16, (data_dir + "fat16.img").c_str()), FAT_OK);
    std::vector<uint8_t> data;
    ASSERT_EQ(fat_read_file(v16, "\\SUB\\DATA.TXT", data), FAT_OK);
    EXPECT_EQ(as_text(data), "fat16 payload\n");
    ASSERT_EQ(fat_read_file(v16, "README.TXT", data), FAT_OK);
    EXPECT_EQ(as_text(data), readme_text());
}

TEST(fat, tree_walked_from_listed_entries_as_by_path) {
    fat_volume v;
    ASSERT_EQ(fat_open_path(v, (data_dir + "floppy360.img").c_str()), FAT_OK);
    std::vector<fat_entry> root, docs, by_path;
    ASSERT_EQ(fat_list_dir(v, "\\", root), FAT_OK);
    const fat_entry* docs_entry = nullptr;
    const fat_entry* readme = nullptr;
    for (const fat_entry& e : root) {
        if (fat_entry_name(e) == "DOCS") docs_entry = &e;
        if (fat_entry_name(e) == "README.TXT") readme = &e;
    }
    ASSERT_TRUE(docs_entry && readme);
    ASSERT_EQ(fat_list_dir_entry(v, *docs_entry, docs), FAT_OK);
    ASSERT_EQ(fat_list_dir(v, "\\DOCS", by_path), FAT_OK);
    ASSERT_EQ(docs.size(), by_path.size());
    for (size_t i = 0; i < docs.size(); i++) EXPECT_EQ(std::memcmp(docs[i].raw, by_path[i].raw, 11), 0);

    fat_file f;
    ASSERT_EQ(fat_file_open_entry(v, *readme, f), FAT_OK);
    std::vector<uint8_t> buf(f.entry.size);
    size_t got;
    ASSERT_EQ(fat_file_read(v, f, 0, buf.data(), buf.size(), got), FAT_OK);
    EXPECT_EQ(as_text(buf), readme_text());
    // The other kind of entry is refused; a link past the data area is damage.
    EXPECT_EQ(fat_list_dir_entry(v, *readme, docs), FAT_NO_PATH);
    EXPECT_EQ(fat_file_open_entry(v, *docs_entry, f), FAT_NO_FILE);
    fat_entry wild = *docs_entry;
    wild.cluster = 0xFFF0;
    EXPECT_EQ(fat_list_dir_entry(v, wild, docs), FAT_SECTOR_NOT_FOUND);
    wild = *readme;
    wild.cluster = 0xFFF0;
    EXPECT_EQ(fat_file_open_entry(v, wild, f), FAT_SECTOR_NOT_FOUND);
    fat_volume closed;
    EXPECT_EQ(fat_file_open_entry(closed, *readme, f), FAT_NOT_READY);
}

TEST(fat, files_read_whole_and_in_pieces) {
    fat_volume v;
    ASSERT_EQ(fat_open_path(v, (data_dir + "floppy360.img").c_str()), FAT_OK);
    std::vector<uint8_t> data;
    ASSERT_EQ(fat_read_file(v, "\\README.TXT", data), FAT_OK);
    EXPECT_EQ(as_text(data), readme_text());
    ASSERT_EQ(fat_read_file(v, "frag.bin", data), FAT_OK);  // chain jumps over PLAIN.DAT's cluster
    EXPECT_EQ(as_text(data), std::string(5000, 'F'));
    ASSERT_EQ(fat_read_file(v, "\\DOCS\\LETTERS\\OLD\\MEMO.TXT", data), FAT_OK);
    EXPECT_EQ(as_text(data), "memo in the old letters\r\n");
    ASSERT_EQ(fat_read_file(v, "\\EMPTY.DAT", data), FAT_OK);
    EXPECT_TRUE(data.empty());
    ASSERT_EQ(fat_read_file(v, "\\LONGFI~1.TXT", data), FAT_OK);
    EXPECT_EQ(as_text(data), "named the long way");

    // Across a cluster border and past the end.
    fat_file f;
    ASSERT_EQ(fat_file_open(v, "\\README.TXT", f), FAT_OK);
    uint8_t buf[64];
    size_t got;
    ASSERT_EQ(fat_file_read(v, f, 1000, buf, 50, got), FAT_OK);
    EXPECT_EQ(std::string((char*)buf, got), readme_text().substr(1000, 50));
    ASSERT_EQ(fat_file_read(v, f, 2390, buf, 64, got), FAT_OK);
    EXPECT_EQ(got, 10u);
    ASSERT_EQ(fat_file_read(v, f, 2400, buf, 64, got), FAT_OK);
    EXPECT_EQ(got, 0u);

    EXPECT_EQ(fat_read_file(v, "\\NOPE.TXT", data), FAT_NO_FILE);
    EXPECT_EQ(fat_read_file(v, "\\KILLED.TMP", data), FAT_NO_FILE);  // deleted
    EXPECT_EQ(fat_read_file(v, "\\DOCS", data), FAT_NO_FILE);
    EXPECT_EQ(fat_read_file(v, "\\TVN_DISK.01", data), FAT_NO_FILE);
    EXPECT_EQ(fat_read_file(v, "\\NODIR\\MEMO.TXT", data), FAT_NO_PATH);
}

TEST(fat, label_with_its_entry_date_and_time) {
    struct row {
        const char* image;
        int result;
        const char* label;
    } rows[] = {
        {"floppy360.img", FAT_OK, "TVN_DISK01 "},
        {"fat16.img", FAT_OK, "FAT16 DISK "},
        {"floppy160.img", FAT_NO_FILE, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.image);
        fat_volume v;
        ASSERT_EQ(fat_open_path(v, (data_dir + r.image).c_str()), FAT_OK);
        char label[12];
        uint16_t date = 1, time = 1;
        ASSERT_EQ(fat_read_label(v, label, date, time), r.result);
        EXPECT_STREQ(label, r.label);
        EXPECT_EQ(date, r.result == FAT_OK ? FIX_DATE : 0);
        EXPECT_EQ(time, r.result == FAT_OK ? FIX_TIME : 0);
    }
}

// The label written is the one the real tools then see; a rename keeps
// the entry's date, a new entry takes the date given.
TEST(fat, written_label_is_what_mlabel_reports) {
    if (!have_tool("mlabel")) GTEST_SKIP() << "mlabel not installed";
    const uint16_t new_date = (45 << 9) | (1 << 5) | 2, new_time = (8 << 11) | (9 << 5) | 5;
    struct row {
        const char* image;
        const char* label;
        uint16_t date, time;  // of the entry afterwards
    } rows[] = {
        {"floppy360.img", "RENAMED    ", FIX_DATE, FIX_TIME},
        {"floppy160.img", "FRESH DISK ", new_date, new_time},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.image);
        temp_image tmp(r.image);
        {
            fat_volume v;
            ASSERT_EQ(fat_open_path(v, tmp.path.c_str()), FAT_OK);
            ASSERT_TRUE(fat_writable(v));
            ASSERT_EQ(fat_write_label(v, r.label, new_date, new_time), FAT_OK);
            char label[12];
            uint16_t date, time;
            ASSERT_EQ(fat_read_label(v, label, date, time), FAT_OK);
            EXPECT_STREQ(label, r.label);
            EXPECT_EQ(date, r.date);
            EXPECT_EQ(time, r.time);
        }
        EXPECT_EQ(run("MTOOLS_SKIP_CHECK=1 mlabel -s -i " + tmp.path + " ::"),
                  std::string(" Volume label is ") + r.label + "\n");
        if (have_tool("fsck.fat")) {
            EXPECT_EQ(run("fsck.fat -n " + tmp.path + " >/dev/null 2>&1; echo $?"), "0\n");
        }
    }
}

TEST(fat, label_write_refusals) {
    // A read-only image is write-protected, and stays unchanged.
    std::vector<uint8_t> img = load("floppy360.img");
    fat_volume v;
    ASSERT_EQ(open_mem(v, img, false), FAT_OK);
    EXPECT_FALSE(fat_writable(v));
    EXPECT_EQ(fat_write_label(v, "NEW LABEL  ", 0, 0), FAT_WRITE_PROTECT);
    EXPECT_EQ(*fat_memory_bytes(v.src.get()), img);

    if (geteuid() != 0) {  // root may write any file
        temp_image tmp("floppy360.img");
        chmod(tmp.path.c_str(), 0444);
        fat_volume f;
        ASSERT_EQ(fat_open_path(f, tmp.path.c_str()), FAT_OK);
        EXPECT_FALSE(fat_writable(f));
        EXPECT_EQ(fat_write_label(f, "NEW LABEL  ", 0, 0), FAT_WRITE_PROTECT);
    }

    // An unlabelled disk whose 64 root entries are all in use.
    std::vector<uint8_t> full = load("floppy160.img");
    const uint32_t root160 = 512 * 3;
    for (int i = 0; i < 64; i++) {
        uint8_t* d = full.data() + root160 + 32 * i;
        if (d[0] != 0) continue;
        char name[12];
        snprintf(name, sizeof name, "F%07d   ", i);
        memcpy(d, name, 11);
    }
    fat_volume u;
    ASSERT_EQ(open_mem(u, full, true), FAT_OK);
    EXPECT_EQ(fat_write_label(u, "NEW LABEL  ", 0, 0), FAT_DIR_FULL);

    // A deleted entry is reused; the directory after it reads as before.
    full[root160 + 32 * 10] = 0xE5;
    ASSERT_EQ(open_mem(u, full, true), FAT_OK);
    ASSERT_EQ(fat_write_label(u, "NEW LABEL  ", FIX_DATE, FIX_TIME), FAT_OK);
    std::vector<fat_entry> list;
    ASSERT_EQ(fat_list_dir(u, "\\", list), FAT_OK);
    ASSERT_EQ(list.size(), 64u);
    EXPECT_EQ(list[10].attr, FAT_ATTR_LABEL);
    EXPECT_EQ(std::string(list[10].raw, 11), "NEW LABEL  ");
}

// Damage in the image: each row breaks a good 360K image one way and
// names the operation that must then fail, and how.
TEST(fat, damaged_images_give_critical_errors) {
    enum op { OPEN, LIST_ROOT, LIST_DOCS, READ_README, READ_MEMO, LABEL };
    struct row {
        const char* what;
        void (*damage)(std::vector<uint8_t>&);
        op at;
        int result;
    } rows[] = {
        {"empty image", [](std::vector<uint8_t>& b) { b.clear(); }, OPEN, FAT_NOT_READY},
        {"half a boot sector", [](std::vector<uint8_t>& b) { b.resize(300); }, OPEN, FAT_NOT_READY},
        {"cut inside the FAT", [](std::vector<uint8_t>& b) { b.resize(1000); }, OPEN, FAT_READ_FAULT},
        {"cut inside the root", [](std::vector<uint8_t>& b) { b.resize(ROOT360 + 100); }, LIST_ROOT, FAT_READ_FAULT},
        {"cut inside the root (label)", [](std::vector<uint8_t>& b) { b.resize(ROOT360 + 100); }, LABEL, FAT_READ_FAULT},
        {"cut inside README", [](std::vector<uint8_t>& b) { b.resize(512 * 12 + 1500); }, READ_README, FAT_READ_FAULT},
        {"cut before DOCS", [](std::vector<uint8_t>& b) { b.resize(512 * 20); }, LIST_DOCS, FAT_READ_FAULT},
        // A 360K image with a bad parameter block would still open by its
        // media byte as DOS 1.x did (see floppy_without_parameter_block),
        // so these rows also change the media byte in the FAT.
        {"bytes per sector 300", [](std::vector<uint8_t>& b) { put16le(b.data() + 11, 300); b[512] = 0xF9; }, OPEN,
         FAT_NOT_READY},
        {"3 sectors per cluster", [](std::vector<uint8_t>& b) { b[13] = 3; b[512] = 0xF9; }, OPEN, FAT_NOT_READY},
        {"no reserved sector", [](std::vector<uint8_t>& b) { put16le(b.data() + 14, 0); b[512] = 0xF9; }, OPEN,
         FAT_NOT_READY},
        {"3 FATs", [](std::vector<uint8_t>& b) { b[16] = 3; b[512] = 0xF9; }, OPEN, FAT_NOT_READY},
        {"no root entries", [](std::vector<uint8_t>& b) { put16le(b.data() + 17, 0); b[512] = 0xF9; }, OPEN,
         FAT_NOT_READY},
        {"no sectors", [](std::vector<uint8_t>& b) { put16le(b.data() + 19, 0); b[512] = 0xF9; }, OPEN,
         FAT_NOT_READY},
        {"media byte F1h", [](std::vector<uint8_t>& b) { b[21] = 0xF1; b[512] = 0xF9; }, OPEN, FAT_NOT_READY},
        {"FAT32-sized volume",
         [](std::vector<uint8_t>& b) {
             put16le(b.data() + 19, 0);
             put32le(b.data() + 32, 2000000);
             b[13] = 1;
             b[512] = 0xF9;
         },
         OPEN, FAT_NOT_READY},
        {"README chain loops", [](std::vector<uint8_t>& b) { set_fat12(b, 3, 2); }, READ_README, FAT_SECTOR_NOT_FOUND},
        {"README chain leaves the FAT", [](std::vector<uint8_t>& b) { set_fat12(b, 3, 0xFF0); }, READ_README,
         FAT_SECTOR_NOT_FOUND},
        {"README chain too short", [](std::vector<uint8_t>& b) { set_fat12(b, 3, 0xFFF); }, READ_README,
         FAT_SECTOR_NOT_FOUND},
        {"README chain hits a free cluster", [](std::vector<uint8_t>& b) { set_fat12(b, 3, 0); }, READ_README,
         FAT_SECTOR_NOT_FOUND},
        {"README chain hits a bad cluster", [](std::vector<uint8_t>& b) { set_fat12(b, 3, 0xFF7); }, READ_README,
         FAT_SECTOR_NOT_FOUND},
        {"README starts past the end", [](std::vector<uint8_t>& b) { put16le(root_entry(b, 1) + 26, 400); },
         READ_README, FAT_SECTOR_NOT_FOUND},
        {"README of 4 GiB", [](std::vector<uint8_t>& b) { put32le(root_entry(b, 1) + 28, 0xFFFFFFFF); }, READ_README,
         FAT_SECTOR_NOT_FOUND},
        {"DOCS cluster past the end", [](std::vector<uint8_t>& b) { put16le(root_entry(b, 10) + 26, 0xFF0); },
         LIST_DOCS, FAT_SECTOR_NOT_FOUND},
        {"DOCS cluster 0", [](std::vector<uint8_t>& b) { put16le(root_entry(b, 10) + 26, 0); }, LIST_DOCS,
         FAT_SECTOR_NOT_FOUND},
        {"DOCS chain loops on itself", [](std::vector<uint8_t>& b) { set_fat12(b, 14, 14); }, LIST_DOCS,
         FAT_SECTOR_NOT_FOUND},
        {"DOCS chain loops below MEMO", [](std::vector<uint8_t>& b) { set_fat12(b, 14, 14); }, READ_MEMO,
         FAT_SECTOR_NOT_FOUND},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<uint8_t> img = load("floppy360.img");
        ASSERT_EQ(img.size(), 368640u);
        ASSERT_EQ(root_entry(img, 10)[0], 'D');  // the DOCS entry the rows edit
        r.damage(img);
        fat_volume v;
        int res = open_mem(v, img);
        if (r.at == OPEN) {
            EXPECT_EQ(res, r.result);
            continue;
        }
        ASSERT_EQ(res, FAT_OK);
        std::vector<fat_entry> list;
        std::vector<uint8_t> data;
        char label[12];
        uint16_t date, time;
        switch (r.at) {
        case LIST_ROOT: res = fat_list_dir(v, "\\", list); break;
        case LIST_DOCS: res = fat_list_dir(v, "\\DOCS", list); break;
        case READ_README: res = fat_read_file(v, "\\README.TXT", data); break;
        case READ_MEMO: res = fat_read_file(v, "\\DOCS\\LETTERS\\OLD\\MEMO.TXT", data); break;
        case LABEL: res = fat_read_label(v, label, date, time); break;
        case OPEN: break;
        }
        EXPECT_EQ(res, r.result);
        EXPECT_TRUE(fat_is_crit(res));
    }
}

// Cut the image at every sector border: every call ends with success or a
// critical error, never anything else.
TEST(fat, truncated_at_every_sector) {
    std::vector<uint8_t> img = load("floppy360.img");
    for (size_t len = 0; len <= img.size(); len += 512) {
        SCOPED_TRACE(len);
        fat_volume v;
        int r = open_mem(v, std::vector<uint8_t>(img.begin(), img.begin() + len));
        if (r != FAT_OK) {
            EXPECT_TRUE(r == FAT_NOT_READY || r == FAT_READ_FAULT) << r;
            continue;
        }
        std::vector<fat_entry> list;
        std::vector<uint8_t> data;
        for (const char* dir : {"\\", "\\DOCS", "\\DOCS\\LETTERS\\OLD"}) {
            r = fat_list_dir(v, dir, list);
            EXPECT_TRUE(r == FAT_OK || r == FAT_READ_FAULT) << r;
        }
        for (const char* file : {"\\README.TXT", "\\FRAG.BIN", "\\DOCS\\LETTERS\\OLD\\MEMO.TXT"}) {
            r = fat_read_file(v, file, data);
            EXPECT_TRUE(r == FAT_OK || r == FAT_READ_FAULT) << r;
            if (len == img.size()) {
                EXPECT_EQ(r, FAT_OK);
            }
        }
    }
}

// A 24 KiB image whose parameter block claims 8190 clusters of 512 KiB
// and whose one file, with a whole valid chain, says it is almost 4 GiB:
// the file cannot be larger than the image, so it is a read fault before
// anything of that size is allocated.
TEST(fat, file_larger_than_the_image_is_a_read_fault) {
    const uint32_t bps = 4096, fat_sectors = 4, clusters = 8190;
    std::vector<uint8_t> img(bps * (1 + fat_sectors + 1), 0);
    put16le(img.data() + 11, uint16_t(bps));
    img[13] = 128;                           // sectors per cluster
    put16le(img.data() + 14, 1);             // reserved
    img[16] = 1;                             // one FAT
    put16le(img.data() + 17, 128);           // root entries: one sector
    put32le(img.data() + 32, 1 + fat_sectors + 1 + (clusters + 10) * 128);
    img[21] = 0xF8;
    put16le(img.data() + 22, uint16_t(fat_sectors));
    uint8_t* fat = img.data() + bps;
    put16le(fat, 0xFFF8);
    put16le(fat + 2, 0xFFFF);
    for (uint32_t c = 2; c < clusters + 1; c++) put16le(fat + 2 * c, uint16_t(c + 1));
    put16le(fat + 2 * (clusters + 1), 0xFFFF);
    uint8_t* e = img.data() + bps * (1 + fat_sectors);
    std::memcpy(e, "BIG     BIN", 11);
    e[11] = FAT_ATTR_ARCHIVE;
    put16le(e + 26, 2);
    put32le(e + 28, 0xFFF00000u);

    fat_volume v;
    ASSERT_EQ(open_mem(v, img), FAT_OK);
    ASSERT_EQ(v.g.cluster_count, clusters);
    fat_file f;
    ASSERT_EQ(fat_file_open(v, "\\BIG.BIN", f), FAT_OK);  // the chain itself is sound
    std::vector<uint8_t> data;
    EXPECT_EQ(fat_read_file(v, "\\BIG.BIN", data), FAT_READ_FAULT);
    EXPECT_TRUE(data.empty());
}

// DOS 1.x floppies have no parameter block: the image size and the media
// byte at the start of the FAT give the layout.
TEST(fat, floppy_without_parameter_block) {
    struct row {
        const char* image;
        const char* file;
    } rows[] = {{"floppy160.img", "\\PLAIN.DAT"}, {"floppy360.img", "\\README.TXT"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.image);
        std::vector<uint8_t> img = load(r.image);
        memset(img.data(), 0, 512);
        fat_volume v;
        ASSERT_EQ(open_mem(v, img), FAT_OK);
        EXPECT_EQ(v.g.fat_bits, 12);
        EXPECT_FALSE(v.g.has_ext_label);
        std::vector<uint8_t> data;
        EXPECT_EQ(fat_read_file(v, r.file, data), FAT_OK);
        // Same size with a foreign media byte: not a disk DOS knew.
        img[512] = 0xF9;
        EXPECT_EQ(open_mem(v, img), FAT_NOT_READY);
    }
}

// Every standard floppy size, its parameter block wiped after mkfs.fat
// made it (testdata/make_raw_fixtures.sh): the layout comes from the size,
// and free space and the file agree with what mdir showed before the wipe.
TEST(fat, raw_floppy_sizes) {
    struct row {
        uint32_t kib;
        uint32_t sectors_per_cluster, root_entries, free_bytes;
    } rows[] = {
        {180, 1, 64, 179200},    {320, 2, 112, 321536},   {720, 2, 112, 729088},   {1200, 1, 224, 1213440},
        {1440, 1, 224, 1457152}, {1680, 4, 16, 1714176}, {2880, 2, 240, 2930688},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.kib);
        std::vector<uint8_t> img = load("raw" + std::to_string(r.kib) + ".img");
        ASSERT_FALSE(img.empty());
        img.resize(r.kib * 1024, 0);
        fat_volume v;
        ASSERT_EQ(open_mem(v, img), FAT_OK);
        EXPECT_EQ(v.why, nullptr);
        EXPECT_EQ(v.g.sectors_per_cluster, r.sectors_per_cluster);
        EXPECT_EQ(v.g.root_entries, r.root_entries);
        EXPECT_EQ(v.g.total_sectors * 512, r.kib * 1024);
        fat_space sp;
        ASSERT_EQ(fat_free_space(v, sp), FAT_OK);
        EXPECT_EQ(sp.free_clusters * sp.sectors_per_cluster * sp.bytes_per_sector, r.free_bytes);
        std::vector<fat_entry> list;
        ASSERT_EQ(fat_list_dir(v, "\\", list), FAT_OK);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(fat_entry_name(list[0]), "RAW.TXT");
        EXPECT_EQ(list[0].date, FIX_DATE);
        std::vector<uint8_t> data;
        ASSERT_EQ(fat_read_file(v, "\\RAW.TXT", data), FAT_OK);
        EXPECT_EQ(as_text(data), "raw floppy payload\r\n");
    }
}

// Files that are no disk image: refused as such, never opened with a
// layout guessed from their size.
TEST(fat, not_a_disk_image) {
    std::vector<uint8_t> raw1440 = load("raw1440.img");
    raw1440.resize(1474560, 0);
    struct row {
        const char* what;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"a short text", std::vector<uint8_t>(1000, 'x')},
        {"1.44M of zeros", std::vector<uint8_t>(1474560, 0)},
        {"1.44M of F0h FFh", std::vector<uint8_t>(1474560, 0xFF)},
        {"a raw 1.44M floppy one byte longer", raw1440},
        {"a raw 1.44M floppy without its second FAT", raw1440},
        {"a raw 1.44M floppy with a 720K media byte", raw1440},
        {"an odd size", std::vector<uint8_t>(1474560 - 512, 0)},
    };
    rows[3].bytes.push_back(0);
    memset(rows[4].bytes.data() + 512 * 10, 0, 3);
    rows[5].bytes[512] = rows[5].bytes[512 * 10] = 0xF9;
    memcpy(rows[6].bytes.data() + 512, raw1440.data() + 512, 512 * 10);
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fat_volume v;
        EXPECT_EQ(open_mem(v, r.bytes), FAT_NOT_READY);
        EXPECT_STREQ(v.why, "not a disk image");
    }
    fat_volume v;
    ASSERT_EQ(open_mem(v, raw1440), FAT_OK);  // the untouched image does open
    EXPECT_EQ(fat_open_path(v, "/nonexistent/disk.img"), FAT_NOT_READY);
    EXPECT_STREQ(v.why, "cannot open the image file");
    EXPECT_EQ(fat_open_path(v, data_dir.c_str()), FAT_NOT_READY);
    EXPECT_STREQ(v.why, "not a disk image");
    std::vector<uint8_t> cut = load("floppy360.img");
    cut.resize(1000);  // inside the FAT
    EXPECT_EQ(open_mem(v, cut), FAT_READ_FAULT);
    EXPECT_STREQ(v.why, "disk image truncated");
}

TEST(fat, results_map_to_dos_codes) {
    struct row {
        int result, crit, code;
    } rows[] = {
        {FAT_WRITE_PROTECT, 1, 0x00}, {FAT_NOT_READY, 1, 0x02}, {FAT_SECTOR_NOT_FOUND, 1, 0x08},
        {FAT_WRITE_FAULT, 1, 0x0A},   {FAT_READ_FAULT, 1, 0x0B}, {FAT_NO_FILE, 0, 2},
        {FAT_NO_PATH, 0, 3},          {FAT_DIR_FULL, 0, 5},
    };
    EXPECT_FALSE(fat_is_crit(FAT_OK));
    for (const row& r : rows) {
        EXPECT_EQ(fat_is_crit(r.result), r.crit) << r.result;
        EXPECT_EQ(r.crit ? fat_crit_code(r.result) : fat_dos_error(r.result), r.code) << r.result;
    }
}

TEST(fat, host_paths_that_are_no_image) {
    fat_volume v;
    EXPECT_EQ(fat_open_path(v, "/nonexistent/disk.img"), FAT_NOT_READY);
    EXPECT_EQ(fat_open_path(v, data_dir.c_str()), FAT_NOT_READY);  // a directory
    EXPECT_EQ(fat_open_path(v, (data_dir + "make_fat_fixtures.sh").c_str()), FAT_NOT_READY);
    std::vector<fat_entry> list;
    EXPECT_EQ(fat_list_dir(v, "\\", list), FAT_NOT_READY);  // nothing open
}

// A hard-disk image: a partition table in the first sector and the
// 360K floppy as a partition further in.
std::vector<uint8_t> with_partition_table(const std::vector<uint8_t>& part, uint32_t lba,
                                          std::initializer_list<uint8_t> types) {
    std::vector<uint8_t> disk(size_t(lba) * 512, 0);
    disk.insert(disk.end(), part.begin(), part.end());
    int i = 0;
    for (uint8_t t : types) {
        uint8_t* e = disk.data() + 0x1BE + 16 * i++;
        e[0] = i == 1 ? 0x80 : 0x00;
        e[4] = t;
        put32le(e + 8, lba);
        put32le(e + 12, uint32_t(part.size() / 512));
    }
    disk[510] = 0x55;
    disk[511] = 0xAA;
    return disk;
}

TEST(fat, hard_disk_image_opens_its_first_fat_partition) {
    std::vector<uint8_t> floppy = load("floppy360.img");
    for (uint8_t type : {0x01, 0x04, 0x06, 0x0E}) {
        SCOPED_TRACE(int(type));
        fat_volume v;
        // A Linux partition before it is passed over.
        ASSERT_EQ(open_mem(v, with_partition_table(floppy, 63, {0x83, type}), true), FAT_OK);
        std::vector<uint8_t> body;
        ASSERT_EQ(fat_read_file(v, "\\README.TXT", body), FAT_OK);
        EXPECT_EQ(as_text(body), readme_text());
        fat_space s;
        ASSERT_EQ(fat_free_space(v, s), FAT_OK);
        EXPECT_EQ(s.total_clusters, 354u);
        // A label written lands in the partition, not in the partition table.
        ASSERT_EQ(fat_write_label(v, "HARD DISK  ", FIX_DATE, FIX_TIME), FAT_OK);
        const std::vector<uint8_t>& disk = *fat_memory_bytes(v.src.get());
        EXPECT_EQ(disk[510], 0x55);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(disk.data()) + 63 * 512 + ROOT360, 11), "HARD DISK  ");
    }
}

TEST(fat, partition_tables_without_a_usable_fat_partition) {
    std::vector<uint8_t> floppy = load("floppy360.img");
    std::vector<uint8_t> linux_only = with_partition_table(floppy, 63, {0x83});
    std::vector<uint8_t> past_end = with_partition_table(floppy, 63, {0x06});
    put32le(past_end.data() + 0x1BE + 8, 100000);
    std::vector<uint8_t> bad_flag = with_partition_table(floppy, 63, {0x06});
    bad_flag[0x1BE] = 0x12;
    std::vector<uint8_t> no_signature = with_partition_table(floppy, 63, {0x06});
    no_signature[511] = 0;
    // The partition is no FAT volume: its sectors are zero.
    std::vector<uint8_t> blank_part = with_partition_table(std::vector<uint8_t>(floppy.size(), 0), 63, {0x06});
    for (const std::vector<uint8_t>* img : {&linux_only, &past_end, &bad_flag, &no_signature, &blank_part}) {
        fat_volume v;
        EXPECT_EQ(open_mem(v, *img), FAT_NOT_READY);
    }
}

namespace {

// "NAME.EXT=long name" for each entry of a directory with a long name.
std::string long_names_of(fat_volume& v, const char* path) {
    std::vector<fat_entry> list;
    std::vector<std::string> longs;
    if (fat_list_dir(v, path, list, longs) != FAT_OK) return "error";
    EXPECT_TRUE(longs.empty() || longs.size() == list.size());
    std::string s;
    for (size_t i = 0; i < longs.size(); i++)
        if (!longs[i].empty()) s += std::string(s.empty() ? "" : "|") + fat_entry_name(list[i]) + "=" + longs[i];
    return s;
}

// Where the long-name parts of the entry named name83 (11 bytes) begin,
// and how many there are.
size_t chain_of(const std::vector<uint8_t>& img, const char* name83, size_t* parts) {
    size_t root = 512 + 2 * 512 * get16le(&img[22]);  // one reserved sector, two FATs
    for (size_t at = root; at < root + 64 * 32; at += 32) {
        if (memcmp(&img[at], name83, 11) != 0) continue;
        size_t k = 0;
        while (at >= root + 32 * (k + 1) && img[at - 32 * (k + 1) + 11] == 0x0F) k++;
        *parts = k;
        return at - 32 * k;
    }
    return 0;
}

// VFAT long names as mcopy writes them (one to three parts, accents, a
// folder), and none for names whose chain is broken: a wrong checksum,
// parts out of order, a chain cut short. Broken chains are no error.
TEST(fat_long_names, chains_whole_and_broken) {
    std::vector<uint8_t> img = load("lfn160.img");
    fat_volume v;
    ASSERT_EQ(open_mem(v, img), FAT_OK);
    EXPECT_EQ(long_names_of(v, "\\"),
              "CAF\x90" "CR~1.TXT=caf\xC3\xA9 cr\xC3\xA8me.txt|INSTAL~1.TXT=Installation Guide.txt"
              "|ANNUAL~1.PDF=Annual Report 2024 final version.pdf|LONGFO~1=Long Folder Name");
    EXPECT_EQ(long_names_of(v, "\\LONGFO~1"), "INSIDE~1.TXT=inside file.txt");

    size_t parts = 0;
    size_t a = chain_of(img, "ANNUAL~1PDF", &parts);
    ASSERT_NE(a, 0u);
    ASSERT_EQ(parts, 3u);
    struct damage {
        const char* what;
        size_t offset;  // within the chain
        uint8_t value;
    } cases[] = {
        {"checksum", 32 + 13, 0x00},
        {"order", 32, 0x03},       // the middle part says it is the third
        {"cut short", 0, 0xE5},   // the last part deleted: an orphaned rest
        {"no last flag", 0, 0x03},
    };
    for (const damage& d : cases) {
        std::vector<uint8_t> bad = img;
        bad[a + d.offset] = d.value;
        if (d.offset == 32 + 13 && bad[a + d.offset] == img[a + d.offset]) bad[a + d.offset] ^= 1;
        fat_volume w;
        ASSERT_EQ(open_mem(w, bad), FAT_OK);
        std::string got = long_names_of(w, "\\");
        EXPECT_EQ(got.find("ANNUAL~1.PDF="), std::string::npos) << d.what;
        EXPECT_NE(got.find("INSTAL~1.TXT=Installation Guide.txt"), std::string::npos) << d.what;
        std::vector<fat_entry> list;
        ASSERT_EQ(fat_list_dir(w, "\\", list), FAT_OK) << d.what;
        EXPECT_EQ(list.size(), 6u) << d.what;  // label and five entries, as without long names
    }
}

}  // namespace
