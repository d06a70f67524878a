// CD-ROM images and collections of images as drives, through the DOS
// services: find-first/next, files, labels and free space on an ISO 9660
// drive (fixtures of src/drives/testdata/make_iso_fixtures.sh, dated 2024-05-17
// 13:45:30 UTC), refused writes, damaged images, and a collection drive's
// images inserted one after another until it is empty.
#include "platform/dos.h"

#include "platform/dos_test_files.h"
#include "drives/iso9660.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace dos_test_files;

namespace {

const std::string data_dir = std::string(TVN_SOURCE_DIR) + "/src/drives/testdata/";

constexpr uint16_t dos_date(int y, int m, int d) { return uint16_t(((y - 1980) << 9) | (m << 5) | d); }
constexpr uint16_t dos_time(int h, int m, int s) { return uint16_t((h << 11) | (m << 5) | (s / 2)); }

std::vector<dos_dirent> listing(const char* mask, int attr) {
    std::vector<dos_dirent> out;
    dos_find f;
    for (int r = dos_findfirst(mask, attr, &f); r == 0; r = dos_findnext(&f)) out.push_back(f.e);
    return out;
}

std::string names(const std::vector<dos_dirent>& v) {
    std::string s;
    for (const dos_dirent& e : v) s += (s.empty() ? "" : " ") + std::string(e.name);
    return s;
}

std::string label_of(int drive) {
    char l[12];
    uint16_t d, t;
    int r = dos_getlabel(drive, l, &d, &t);
    if (r != 0) return "(" + std::to_string(r) + ")";
    std::string s = l;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Local time is UTC while a test runs, so the fixtures' dates read as made.
class utc_drive : public testing::Test {
protected:
    std::string saved_tz;
    bool had_tz = false;
    std::string dir;
    void SetUp() override {
        if (const char* tz = getenv("TZ")) {
            had_tz = true;
            saved_tz = tz;
        }
        setenv("TZ", "UTC0", 1);
        tzset();
        dos_state_reset();
        dir = tmpdir("image");
    }
    void TearDown() override {
        dos_map_drive(0, nullptr);
        dos_state_reset();
        if (had_tz) setenv("TZ", saved_tz.c_str(), 1);
        else unsetenv("TZ");
        tzset();
        EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
    }
    // A copy of a fixture, cut (or padded with zeros) to `keep` bytes when given.
    std::string copy(const std::string& fixture, const std::string& as, size_t keep = 0) const {
        std::string bytes = read_host(data_dir + fixture);
        if (keep) bytes.resize(keep);
        write_file(dir + "/" + as, bytes);
        return dir + "/" + as;
    }
};

using iso_drive = utc_drive;

TEST_F(iso_drive, lists_names_attributes_dates_and_the_label) {
    dos_map_drive(0, (data_dir + "level1.iso").c_str());
    auto root = listing("A:\\*.*", DOS_A_HIDDEN | DOS_A_SYSTEM | DOS_A_DIR);
    EXPECT_EQ(names(root), "DOCS EMPTY.DAT HIDDEN.SYS NOEXT README.TXT");
    std::map<std::string, dos_dirent> by;
    for (const dos_dirent& e : root) by[e.name] = e;
    EXPECT_EQ(by["DOCS"].attr, DOS_A_DIR);
    EXPECT_EQ(by["README.TXT"].attr, DOS_A_RDONLY);
    EXPECT_EQ(by["README.TXT"].size, 6000u);
    EXPECT_EQ(by["README.TXT"].date, dos_date(2024, 5, 17));
    EXPECT_EQ(by["README.TXT"].time, dos_time(13, 45, 30));
    EXPECT_EQ(by["HIDDEN.SYS"].attr, DOS_A_RDONLY | DOS_A_HIDDEN);
    EXPECT_EQ(by["EMPTY.DAT"].size, 0u);
    // Hidden entries only when asked for; directories likewise.
    EXPECT_EQ(names(listing("A:\\*.*", 0)), "EMPTY.DAT NOEXT README.TXT");
    EXPECT_EQ(names(listing("A:\\*.TXT", 0)), "README.TXT");

    auto docs = listing("A:\\DOCS\\*.*", DOS_A_DIR);
    EXPECT_EQ(names(docs), ". .. MEMO.TXT SUB");
    EXPECT_EQ(docs[2].date, dos_date(1999, 12, 31));
    EXPECT_EQ(docs[2].time, dos_time(23, 59, 58));
    dos_find f;
    EXPECT_EQ(dos_findfirst("A:\\NOPE\\*.*", 0, &f), -DOSE_NO_PATH);

    // The label: the volume identifier cut to 11 characters.
    auto label = listing("A:\\*.*", DOS_A_VOLUME);
    ASSERT_EQ(label.size(), 1u);
    EXPECT_STREQ(label[0].name, "TVN CD VOLU");
    EXPECT_EQ(label[0].date, dos_date(2024, 5, 17));
    char l[12];
    uint16_t date, time;
    ASSERT_EQ(dos_getlabel(0, l, &date, &time), 0);
    EXPECT_STREQ(l, "TVN CD VOLU");
    EXPECT_EQ(date, dos_date(2024, 5, 17));

    // A current directory and a relative search.
    ASSERT_EQ(dos_chdir("A:\\DOCS\\SUB"), 0);
    EXPECT_EQ(names(listing("A:*.*", 0)), "DEEP.DAT");
    dos_dirent st;
    ASSERT_EQ(dos_stat("A:\\DOCS\\MEMO.TXT", &st), 0);
    EXPECT_EQ(st.size, 25u);
    EXPECT_EQ(dos_stat("A:\\DOCS\\NONE.TXT", &st), -DOSE_NOT_FOUND);
    EXPECT_EQ(dos_chdir("A:\\README.TXT"), -DOSE_NO_PATH);
}

TEST_F(iso_drive, long_names_get_aliases_and_an_unlabelled_disc_offers_its_file_name) {
    dos_map_drive(0, copy("level2.iso", "cd-rom of 1997.iso").c_str());
    EXPECT_EQ(names(listing("A:\\*.*", DOS_A_DIR)), "ARCHIV~1.ZIP ARCHIV~2.ZIP LONG_F~1.TXT LONG_F~1 MANY");
    EXPECT_EQ(listing("A:\\MANY\\*.TXT", 0).size(), 120u);
    EXPECT_EQ(label_of(0), "(" + std::to_string(-DOSE_NOT_FOUND) + ")");
    EXPECT_TRUE(listing("A:\\*.*", DOS_A_VOLUME).empty());
    char name[12];
    ASSERT_EQ(dos_disk_name(0, name), 0);
    EXPECT_STREQ(name, "CD-ROM OF 1");
    // A host directory is no image.
    dos_map_drive(0, dir.c_str());
    EXPECT_EQ(dos_disk_name(0, name), -1);
}

TEST_F(iso_drive, files_read_as_on_any_drive) {
    dos_map_drive(0, (data_dir + "level1.iso").c_str());
    int h = dos_open_disk_file("A:\\README.TXT", DOS_READ);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_filesize(h), 6000);
    std::string all(7000, '\0');
    EXPECT_EQ(dos_read(h, all.data(), all.size()), 6000);
    all.resize(6000);
    EXPECT_EQ(all.substr(0, 24), "line 000 of the readme\r\n");
    EXPECT_EQ(all.substr(6000 - 24), "line 249 of the readme\r\n");
    char c;
    EXPECT_EQ(dos_read(h, &c, 1), 0);  // at the end
    EXPECT_EQ(dos_seek(h, -24, DOS_SEEK_END), 6000 - 24);
    char tail[5] = {};
    EXPECT_EQ(dos_read(h, tail, 4), 4);
    EXPECT_STREQ(tail, "line");
    EXPECT_EQ(dos_seek(h, 10000, DOS_SEEK_SET), 10000);
    EXPECT_EQ(dos_read(h, &c, 1), 0);  // past the end
    EXPECT_EQ(dos_close(h), 0);

    h = dos_open("A:\\DOCS\\SUB\\DEEP.DAT", DOS_READ);
    ASSERT_GE(h, 0);
    char deep[16] = {};
    EXPECT_EQ(dos_read(h, deep, sizeof deep), 10);
    EXPECT_STREQ(deep, "deep down\n");
    dos_close(h);
    EXPECT_EQ(dos_open("A:\\DOCS", DOS_READ), -DOSE_NOT_FOUND);
    EXPECT_EQ(dos_open("A:\\MISSING.TXT", DOS_READ), -DOSE_NOT_FOUND);

    // Two names of one file are the same file; two files are not.
    EXPECT_EQ(dos_samefile("A:\\DOCS\\MEMO.TXT", "a:\\docs\\memo.txt"), 1);
    EXPECT_EQ(dos_samefile("A:\\DOCS\\MEMO.TXT", "A:\\README.TXT"), 0);
}

// A CD-ROM is write protected for everything that would change it.
TEST_F(iso_drive, every_change_is_refused_as_write_protect) {
    dos_map_drive(0, (data_dir + "level1.iso").c_str());
    struct row {
        const char* what;
        int result;
    } rows[] = {
        {"open for writing", dos_open("A:\\README.TXT", DOS_WRITE)},
        {"open read-write", dos_open_disk_file("A:\\README.TXT", DOS_RW)},
        {"create", dos_create("A:\\NEW.TXT")},
        {"rename", dos_rename("A:\\README.TXT", "A:\\OTHER.TXT")},
        {"delete", dos_delete("A:\\README.TXT")},
        {"label create", dos_label_create(0, "NEW LABEL  ")},
        {"label rename", dos_label_rename(0, "NEW LABEL  ")},
    };
    for (const row& r : rows) {
        dos_last_crit = -1;
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.result, -DOSE_CRITICAL);
    }
    dos_last_crit = -1;
    EXPECT_EQ(dos_delete("A:\\README.TXT"), -DOSE_CRITICAL);
    EXPECT_EQ(dos_last_crit, CRIT_WRITE_PROTECT);
    int h = dos_open("A:\\README.TXT", DOS_READ);
    ASSERT_GE(h, 0);
    dos_last_crit = -1;
    EXPECT_EQ(dos_write(h, "x", 1), -DOSE_CRITICAL);
    EXPECT_EQ(dos_last_crit, CRIT_WRITE_PROTECT);
    dos_close(h);
    EXPECT_EQ(label_of(0), "TVN CD VOLU");  // unchanged
}

TEST_F(iso_drive, free_space_is_none_and_the_total_is_the_volume) {
    std::string path = data_dir + "level1.iso";
    dos_map_drive(0, path.c_str());
    dos_space s;
    ASSERT_EQ(dos_freespace(0, &s), 0);
    EXPECT_EQ(s.free_clusters, 0);
    EXPECT_EQ(s.bytes_per_sector, 2048);
    iso_volume v;
    ASSERT_EQ(iso_open_path(v, path.c_str()), ISO_OK);
    EXPECT_EQ(uint64_t(s.total_clusters) * s.sectors_per_cluster * s.bytes_per_sector, iso_total_bytes(v));
}

// Images that cannot be read: the drive is not ready, and the platform
// says why.
TEST_F(utc_drive, damaged_images_are_not_ready_with_a_reason) {
    write_file(dir + "/notes.img", "these are notes, not a disk\n");
    struct row {
        std::string path;
        const char* why;
    } rows[] = {
        {copy("level1.iso", "CUT.ISO", 40000), "CUT.ISO: disk image truncated"},
        {copy("floppy360.img", "CUT.IMG", 1000), "CUT.IMG: disk image truncated"},
        {dir + "/notes.img", "notes.img: not a disk image"},
        {dir + "/none.img", ""},  // missing: DOS's own words suffice
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.path);
        dos_map_drive(0, r.path.c_str());
        dos_space s;
        dos_last_crit = -1;
        EXPECT_EQ(dos_freespace(0, &s), -DOSE_CRITICAL);
        EXPECT_NE(dos_last_crit, -1);
        EXPECT_EQ(dos_not_ready_why(0), r.why);
        dos_find f;
        EXPECT_EQ(dos_findfirst("A:\\*.*", 0, &f), -DOSE_CRITICAL);
    }
}

// Damage inside a CD-ROM that opens: the DOS call that meets it raises
// "Sector not found" and nothing crashes. Root at block 23, DOCS 24.
TEST_F(utc_drive, damaged_records_on_a_cd_rom_are_sector_not_found) {
    // The record whose identifier is name, in the directory at block.
    auto record = [](std::string& b, size_t block, const std::string& name) {
        size_t at = b.find(name, block * 2048);
        EXPECT_LT(at, (block + 1) * 2048) << name;
        return at - 33;
    };
    auto put32 = [](std::string& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) b[at + i] = char(v >> (8 * i));
    };
    struct row {
        const char* what;
        void (*hurt)(std::string&, decltype(record)&, decltype(put32)&);
        int (*call)();
    } rows[] = {
        {"SUB points at the root", [](std::string& b, auto& rec, auto& put) { put(b, rec(b, 24, "SUB") + 2, 23); },
         [] {
             dos_find f;
             return dos_findfirst("A:\\DOCS\\SUB\\*.*", 0, &f);
         }},
        {"README outside the volume",
         [](std::string& b, auto& rec, auto& put) { put(b, rec(b, 23, "README.TXT;1") + 2, 0xFFFFFFF0u); },
         [] { return dos_open("A:\\README.TXT", DOS_READ); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::string bytes = read_host(data_dir + "level1.iso");
        r.hurt(bytes, record, put32);
        write_file(dir + "/hurt.iso", bytes);
        dos_map_drive(0, (dir + "/hurt.iso").c_str());
        dos_space s;
        ASSERT_EQ(dos_freespace(0, &s), 0);  // the disc opens
        dos_last_crit = -1;
        EXPECT_EQ(r.call(), -DOSE_CRITICAL);
        EXPECT_EQ(dos_last_crit, CRIT_SECTOR_NOT_FOUND);
    }
}

class collection_drive : public utc_drive {
protected:
    void SetUp() override {
        utc_drive::SetUp();
        copy("floppy360.img", "DISK1.IMG");
        copy("floppy160.img", "disk2.img");  // unlabelled
        copy("level1.iso", "DISK3.ISO", 40000);  // a CD-ROM cut short
        copy("raw720.img", "DISK10.IMG", 720 * 1024);  // no parameter block: known by its size
        copy("level1.iso", "DISK11.ISO");
        write_file(dir + "/READ.ME", "not an image");
        mkdir((dir + "/SUB").c_str(), 0755);
        dos_map_drive(0, (dir + "/*").c_str());
    }
    // What a readiness check finds: the image and its label, or "empty".
    std::string in_drive() {
        dos_space s;
        if (dos_freespace(0, &s) != 0) return "not ready";
        return dos_disk_status(0) + " " + label_of(0);
    }
};

TEST_F(collection_drive, images_go_in_one_after_another_until_the_drive_is_empty) {
    const std::string none = "(" + std::to_string(-DOSE_NOT_FOUND) + ")";
    EXPECT_EQ(in_drive(), "DISK1.IMG, 1 of 5 TVN_DISK01");
    // Asking again before the image has been read keeps it; so does every
    // re-read of the drive map.
    EXPECT_EQ(dos_next_disk(0), 1);
    dos_reset();
    dos_reset();
    EXPECT_EQ(in_drive(), "DISK1.IMG, 1 of 5 TVN_DISK01");

    dos_disk_done(0);
    EXPECT_EQ(in_drive(), "DISK1.IMG, 1 of 5 TVN_DISK01");  // until the next is asked for
    EXPECT_EQ(dos_next_disk(0), 1);
    EXPECT_EQ(in_drive(), "disk2.img, 2 of 5 " + none);
    char name[12];
    ASSERT_EQ(dos_disk_name(0, name), 0);
    EXPECT_STREQ(name, "DISK2.IMG");

    dos_disk_done(0);
    EXPECT_EQ(dos_next_disk(0), 1);
    // The cut CD-ROM is not ready, with its reason; being refused counts
    // as read, so the next request goes on.
    EXPECT_EQ(in_drive(), "not ready");
    EXPECT_EQ(dos_not_ready_why(0), "DISK3.ISO: disk image truncated");
    EXPECT_EQ(dos_disk_status(0), "DISK3.ISO, 3 of 5");
    EXPECT_EQ(dos_next_disk(0), 1);
    EXPECT_EQ(in_drive(), "DISK10.IMG, 4 of 5 " + none);

    dos_disk_done(0);
    EXPECT_EQ(dos_next_disk(0), 1);
    EXPECT_EQ(in_drive(), "DISK11.ISO, 5 of 5 TVN CD VOLU");
    EXPECT_EQ(names(listing("A:\\DOCS\\*.*", 0)), "MEMO.TXT");

    dos_disk_done(0);
    EXPECT_EQ(dos_next_disk(0), 0);
    dos_last_crit = -1;
    EXPECT_EQ(in_drive(), "not ready");
    EXPECT_EQ(dos_last_crit, CRIT_NOT_READY);
    EXPECT_EQ(dos_disk_status(0), "");
    EXPECT_EQ(dos_not_ready_why(0), "no more disk images: all 5 have been read");
    EXPECT_EQ(dos_next_disk(0), 0);  // and stays empty
    EXPECT_EQ(dos_disk_name(0, name), -1);
}

TEST_F(collection_drive, a_new_pattern_starts_again_and_other_drives_hold_no_collection) {
    dos_disk_done(0);
    dos_next_disk(0);
    EXPECT_EQ(in_drive(), "disk2.img, 2 of 5 (" + std::to_string(-DOSE_NOT_FOUND) + ")");
    dos_map_drive(0, (dir + "/*.img").c_str());  // any case
    EXPECT_EQ(in_drive(), "DISK1.IMG, 1 of 3 TVN_DISK01");

    dos_map_drive(0, (dir + "/*.nothing").c_str());
    EXPECT_EQ(in_drive(), "not ready");
    EXPECT_EQ(dos_not_ready_why(0), "no disk image matches " + dir + "/*.nothing");
    dos_map_drive(0, (dir + "/missing/*").c_str());
    EXPECT_EQ(in_drive(), "not ready");
    EXPECT_EQ(dos_not_ready_why(0), "cannot read the folder " + dir + "/missing");

    dos_map_drive(0, (dir + "/DISK1.IMG").c_str());
    EXPECT_EQ(dos_next_disk(0), -1);
    EXPECT_EQ(dos_disk_status(0), "");
    EXPECT_EQ(dos_next_disk(25), -1);
    EXPECT_EQ(dos_next_disk(-1), -1);
}

}  // namespace
