// ISO 9660 reader against images made by genisoimage
// (testdata/make_iso_fixtures.sh, files dated 2024-05-17 13:45:30 UTC),
// cross-checked with isoinfo's listing of the same images.
#include "drives/iso9660.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "drives/alias.h"
#include "base/bytes.h"

namespace {

// Checks the ISO 9660 reader by opening prepared images in memory and comparing labels, listings,
// file bytes and error codes with values known beforehand. Tests of damage or odd records load an
// image, patch bytes at fixed offsets of the volume descriptor or a directory record, and open the
// result again, so no edit reaches another test. The block numbers written into the patches (23
// for the root, 24 for DOCS, 25 for SUB or MANY) hold only for the present fixtures and must
// follow them if they are regenerated. One test takes its expected values from the isoinfo program
// instead, and is skipped where that is not installed.
const std::string data_dir = std::string(TVN_SOURCE_DIR) + "/src/drives/testdata/";

// Packs a date the DOS way: years since 1980 from bit 9, month from bit 5, day below. 2024-05-17
// gives 44 << 9 | 5 << 5 | 17 = 0x58B1.
uint16_t dos_date(int y, int m, int d) { return uint16_t(((y - 1980) << 9) | (m << 5) | d); }
// Seconds are kept in steps of two, so an odd second is lost; 13:45:30 gives 13 << 11 | 45 << 5 |
// 15 = 0x6DAF.
uint16_t dos_time(int h, int m, int s) { return uint16_t((h << 11) | (m << 5) | (s / 2)); }

// A missing file gives an empty vector and no error here; the test then fails at its open, since
// no bytes at all are ISO_NOT_READY.
std::vector<uint8_t> load(const std::string& name) {
    std::ifstream f(data_dir + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Callers often pass load(...) directly, a temporary gone at the end of the statement. That works
// only because iso_open_memory keeps its own copy, which also means later edits to b need a new
// open.
int open_mem(iso_volume& v, const std::vector<uint8_t>& b) { return iso_open_memory(v, b.data(), b.size()); }

std::string as_text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// The reader converts to local time: the tests run in a fixed zone.
struct in_zone {
    // A copy, because the pointer from getenv may no longer hold after setenv.
    std::string old;
    // Keeps an unset TZ apart from an empty one, so that the destructor restores exactly what was
    // there.
    bool had;
    // Sets the zone for as long as the object lives. It needs a name and a place before the calls
    // that convert dates: an unnamed temporary would restore the old zone at once.
    explicit in_zone(const char* tz) {
        const char* o = getenv("TZ");
        had = o != nullptr;
        if (had) old = o;
        setenv("TZ", tz, 1);
        // The C library must reread TZ before local times follow it.
        tzset();
    }
    ~in_zone() {
        if (had)
            setenv("TZ", old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
};

// Joins the names with single blanks in listing order, so one comparison checks the order and
// catches missing and extra entries.
std::string names_of(const std::vector<iso_entry>& list) {
    std::string s;
    for (const iso_entry& e : list) s += std::string(s.empty() ? "" : " ") + e.name;
    return s;
}

// The pointer leads into list and ends with the next listing into the same vector; nullptr when
// the name is absent.
const iso_entry* entry(const std::vector<iso_entry>& list, const char* name) {
    for (const iso_entry& e : list)
        if (strcmp(e.name, name) == 0) return &e;
    return nullptr;
}

// Byte offset of the record named name in the directory at block lba
// (first sector only), or 0.
size_t record_at(const std::vector<uint8_t>& img, uint32_t lba, const char* name) {
    // Block 23, for example, spans bytes 47104 to 49151.
    size_t pos = size_t(lba) * 2048, end = pos + 2048;
    // A length byte of zero means that no more records follow in this sector.
    while (pos < end && img[pos]) {
        // Byte 32 of a record is the length of its name and the name starts at 33. The whole name
        // must match, so files need their version, as in "README.TXT;1", and directories have
        // none.
        if (img[pos + 32] == strlen(name) && memcmp(&img[pos + 33], name, strlen(name)) == 0) return pos;
        pos += img[pos];
    }
    // No record can sit at 0, which lies in the system area, so 0 is free to mean not found.
    return 0;
}

// Rebuilds the fixture's README: 250 lines of 24 bytes, CR and LF included, make the 6000 bytes
// the tests expect. Another line length or count would break the offsets 2000, 5950 and 6000 used
// below.
std::string readme_text() {
    std::string s;
    char line[64];
    for (int i = 0; i < 250; i++) {
        snprintf(line, sizeof line, "line %03d of the readme\r\n", i);
        s += line;
    }
    return s;
}

// Returns what the command writes to standard output. A command that cannot start gives "", and
// the exit status is dropped, so callers judge by the text alone.
std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

}  // namespace

TEST(iso9660, label_listing_and_attributes_of_a_level1_disc) {
    in_zone utc("UTC");
    iso_volume v;
    ASSERT_EQ(open_mem(v, load("level1.iso")), ISO_OK);
    char label[12];
    uint16_t date, time;
    ASSERT_EQ(iso_read_label(v, label, date, time), ISO_OK);
    // The identifier "TVN CD VOLUME 01" cut to 11 characters.
    EXPECT_STREQ(label, "TVN CD VOLU");
    EXPECT_EQ(date, dos_date(2024, 5, 17));
    EXPECT_EQ(time, dos_time(13, 45, 30));

    std::vector<iso_entry> list;
    ASSERT_EQ(iso_list_dir(v, "\\", list), ISO_OK);
    // The root has no "." and ".." entries, unlike the subdirectory listed below.
    EXPECT_EQ(names_of(list), "DOCS EMPTY.DAT HIDDEN.SYS NOEXT README.TXT");
    struct row {
        const char* name;
        uint8_t attr;
        uint32_t size;
    } rows[] = {
        {"DOCS", ISO_ATTR_DIR, 0},
        {"EMPTY.DAT", ISO_ATTR_READONLY, 0},
        {"HIDDEN.SYS", ISO_ATTR_READONLY | ISO_ATTR_HIDDEN, 11},
        {"NOEXT", ISO_ATTR_READONLY, 12},
        {"README.TXT", ISO_ATTR_READONLY, 6000},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const iso_entry* e = entry(list, r.name);
        // ASSERT rather than EXPECT, as the lines after it follow the pointer.
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->attr, r.attr);
        EXPECT_EQ(e->size, r.size);
        EXPECT_EQ(e->date, dos_date(2024, 5, 17));
        EXPECT_EQ(e->time, dos_time(13, 45, 30));
    }
    ASSERT_EQ(iso_list_dir(v, "\\DOCS", list), ISO_OK);
    EXPECT_EQ(names_of(list), ". .. MEMO.TXT SUB");
    EXPECT_EQ(list[0].attr, ISO_ATTR_DIR);
    EXPECT_EQ(list[1].attr, ISO_ATTR_DIR);
    // The two dot entries take places 0 and 1, so this is MEMO.TXT. Its date differs from the
    // volume's, which shows that dates come from each record.
    EXPECT_EQ(list[2].date, dos_date(1999, 12, 31));
    EXPECT_EQ(list[2].time, dos_time(23, 59, 58));

    iso_space s;
    ASSERT_EQ(iso_free_space(v, s), ISO_OK);
    // Clusters may group several blocks, but on a disc this small the product must still be exact.
    EXPECT_EQ(uint64_t(s.sectors_per_cluster) * s.bytes_per_sector * s.total_clusters, iso_total_bytes(v));
    // 33 blocks of 2048 bytes.
    EXPECT_EQ(iso_total_bytes(v), 67584u);
    EXPECT_EQ(s.free_clusters, 0u);
}

TEST(iso9660, paths_files_and_missing_names) {
    iso_volume v;
    ASSERT_EQ(open_mem(v, load("level1.iso")), ISO_OK);
    std::vector<uint8_t> data;
    ASSERT_EQ(iso_read_file(v, "\\README.TXT", data), ISO_OK);
    EXPECT_EQ(as_text(data), readme_text());
    for (const char* p : {"\\DOCS\\SUB\\DEEP.DAT", "A:\\docs\\sub\\deep.dat", "docs/sub/./deep.dat",
                          "\\DOCS\\SUB\\..\\..\\DOCS\\SUB\\DEEP.DAT", "\\..\\DOCS\\SUB\\DEEP.DAT"}) {
        SCOPED_TRACE(p);
        // The spellings cover a drive letter, lower case, forward slashes, "." and "..", also a
        // ".." at the root, which stays at the root.
        ASSERT_EQ(iso_read_file(v, p, data), ISO_OK);
        EXPECT_EQ(as_text(data), "deep down\n");
    }
    ASSERT_EQ(iso_read_file(v, "\\EMPTY.DAT", data), ISO_OK);
    // data still held the text of DEEP.DAT, so this also shows that a read replaces the old
    // contents.
    EXPECT_TRUE(data.empty());
    ASSERT_EQ(iso_read_file(v, "\\NOEXT", data), ISO_OK);
    EXPECT_EQ(as_text(data), "no extension");

    // Pieces across the sector border at 2048, and past the end.
    iso_file f;
    ASSERT_EQ(iso_file_open(v, "\\README.TXT", f), ISO_OK);
    uint8_t buf[100];
    size_t got;
    // 48 bytes come from the first block and 52 from the second.
    ASSERT_EQ(iso_file_read(v, f, 2000, buf, sizeof buf, got), ISO_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), got), readme_text().substr(2000, 100));
    // Only 50 of the 100 bytes asked for are left before 6000; a short count at the end is still
    // ISO_OK.
    ASSERT_EQ(iso_file_read(v, f, 5950, buf, sizeof buf, got), ISO_OK);
    EXPECT_EQ(got, 50u);
    // An offset equal to the size is no error, just zero bytes.
    ASSERT_EQ(iso_file_read(v, f, 6000, buf, sizeof buf, got), ISO_OK);
    EXPECT_EQ(got, 0u);

    iso_entry e;
    EXPECT_EQ(iso_stat(v, "\\DOCS\\MEMO.TXT", e), ISO_OK);
    EXPECT_EQ(e.size, 25u);
    // A missing last component is ISO_NO_FILE. A missing component before it, or a file used as a
    // folder, is ISO_NO_PATH.
    struct row {
        const char* path;
        int result;
    } rows[] = {
        {"\\MISSING.TXT", ISO_NO_FILE}, {"\\NODIR\\README.TXT", ISO_NO_PATH},
        {"\\README.TXT\\X", ISO_NO_PATH}, {"\\DOCS", ISO_NO_FILE},  // a directory is no file to read
        {"\\DOCS\\..", ISO_NO_FILE},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(iso_read_file(v, r.path, data), r.result);
    }
    std::vector<iso_entry> list;
    EXPECT_EQ(iso_list_dir(v, "\\README.TXT", list), ISO_NO_PATH);
    EXPECT_EQ(iso_list_dir(v, "\\NODIR", list), ISO_NO_PATH);
}

// Level 2 names longer than 8.3 get aliases by the host-name rule; a
// directory whose records fill several sectors lists whole.
TEST(iso9660, long_names_get_aliases) {
    iso_volume v;
    ASSERT_EQ(open_mem(v, load("level2.iso")), ISO_OK);
    char label[12];
    uint16_t date, time;
    // This disc's identifier is blank, which is reported as no label.
    EXPECT_EQ(iso_read_label(v, label, date, time), ISO_NO_FILE);
    std::vector<iso_entry> list;
    ASSERT_EQ(iso_list_dir(v, "\\", list), ISO_OK);
    // The number after ~ grows only when the whole DOS name would clash: the two archives need ~1
    // and ~2, while LONG_F~1.TXT and LONG_F~1 differ by extension and both keep ~1.
    EXPECT_EQ(names_of(list), "ARCHIV~1.ZIP ARCHIV~2.ZIP LONG_F~1.TXT LONG_F~1 MANY");
    std::vector<uint8_t> data;
    ASSERT_EQ(iso_read_file(v, "\\archiv~2.zip", data), ISO_OK);
    EXPECT_EQ(as_text(data), "second archive");
    ASSERT_EQ(iso_read_file(v, "\\LONG_F~1\\INSIDE.TXT", data), ISO_OK);
    EXPECT_EQ(as_text(data), "inside");
    ASSERT_EQ(iso_list_dir(v, "\\MANY", list), ISO_OK);
    // 120 files and the two dot entries.
    ASSERT_EQ(list.size(), 122u);
    for (int i = 1; i <= 120; i++) {
        char name[16], want[16];
        snprintf(name, sizeof name, "FILE%03d.TXT", i);
        snprintf(want, sizeof want, "file %d\n", i);
        // The dot entries shift the files by two and i starts at 1, so FILE001.TXT is at index 2.
        EXPECT_STREQ(list[size_t(i) + 1].name, name);
        ASSERT_EQ(iso_read_file(v, (std::string("\\MANY\\") + name).c_str(), data), ISO_OK);
        EXPECT_EQ(as_text(data), want);
    }
}

// Dates are the records' moments in local time.
TEST(iso9660, dates_in_local_time) {
    // A POSIX zone five hours west of Greenwich without summer time, so 13:45:30 UTC becomes
    // 08:45:30 even in May.
    in_zone est("EST5");
    iso_volume v;
    ASSERT_EQ(open_mem(v, load("level1.iso")), ISO_OK);
    iso_entry e;
    ASSERT_EQ(iso_stat(v, "\\README.TXT", e), ISO_OK);
    EXPECT_EQ(e.date, dos_date(2024, 5, 17));
    EXPECT_EQ(e.time, dos_time(8, 45, 30));
    // A record written in a zone 2 hours east of Greenwich: 13:45 there
    // is 06:45 in EST.
    std::vector<uint8_t> img = load("level1.iso");
    size_t r = record_at(img, 23, "README.TXT;1");
    ASSERT_NE(r, 0u);
    // The seven date bytes start at offset 18 of the record, and the last is the zone in quarter
    // hours: 8 stands for 120 minutes east.
    img[r + 18 + 6] = 8;
    // The volume has its own copy of the image, so an edit shows only after opening again.
    ASSERT_EQ(open_mem(v, img), ISO_OK);
    ASSERT_EQ(iso_stat(v, "\\README.TXT", e), ISO_OK);
    EXPECT_EQ(e.time, dos_time(6, 45, 30));
    // No date recorded: the earliest DOS date.
    memset(&img[r + 18], 0, 7);
    ASSERT_EQ(open_mem(v, img), ISO_OK);
    ASSERT_EQ(iso_stat(v, "\\README.TXT", e), ISO_OK);
    EXPECT_EQ(e.date, dos_date(1980, 1, 1));
}

// A file in two extents (as level 3 stores files over 4 GiB): README's
// record split into one for its first block and one for the rest.
TEST(iso9660, multi_extent_file_reads_as_one) {
    std::vector<uint8_t> img = load("level1.iso");
    size_t r = record_at(img, 23, "README.TXT;1");
    ASSERT_NE(r, 0u);
    size_t len = img[r];
    // The copy made next needs free room behind README; a nonzero byte here would be another
    // record, which it would overwrite.
    ASSERT_EQ(img[r + len], 0);  // README is the last record of the root
    std::copy(img.begin() + long(r), img.begin() + long(r + len), img.begin() + long(r + len));
    // Bit 0x80 of the flags says that the file goes on in the next record. It is set after the
    // copy, so the second record stays unmarked and ends the file.
    img[r + 25] |= 0x80;
    put32le(&img[r + 10], 2048);
    // The second part starts one block further on and holds the other 3952 bytes. Block and length
    // are stored in both byte orders, little-endian first, and only that first form is changed.
    put32le(&img[r + len + 2], get32le(&img[r + 2]) + 1);
    put32le(&img[r + len + 10], 6000 - 2048);
    iso_volume v;
    ASSERT_EQ(open_mem(v, img), ISO_OK);
    std::vector<iso_entry> list;
    ASSERT_EQ(iso_list_dir(v, "\\", list), ISO_OK);
    EXPECT_EQ(names_of(list), "DOCS EMPTY.DAT HIDDEN.SYS NOEXT README.TXT");
    // The sizes of both records added up: 2048 + 3952.
    EXPECT_EQ(list.back().size, 6000u);
    std::vector<uint8_t> data;
    ASSERT_EQ(iso_read_file(v, "\\README.TXT", data), ISO_OK);
    EXPECT_EQ(as_text(data), readme_text());
    iso_file f;
    ASSERT_EQ(iso_file_open(v, "\\README.TXT", f), ISO_OK);
    uint8_t buf[100];
    size_t got;
    // Offset 2000 now crosses from one segment to the other at 2048, so the read must join 48
    // bytes and 52.
    ASSERT_EQ(iso_file_read(v, f, 2000, buf, sizeof buf, got), ISO_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), got), readme_text().substr(2000, 100));
}

// Every directory isoinfo lists, with the same names (through the alias
// rule), sizes, dates and hidden flags.
TEST(iso9660, agrees_with_isoinfo) {
    if (run("command -v isoinfo 2>/dev/null").empty()) GTEST_SKIP() << "isoinfo not installed";
    in_zone utc("UTC");
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (const char* image : {"level1.iso", "level2.iso"}) {
        SCOPED_TRACE(image);
        iso_volume v;
        ASSERT_EQ(open_mem(v, load(image)), ISO_OK);
        std::istringstream in(run("TZ=UTC isoinfo -l -i '" + data_dir + image + "'"));
        std::string line, dir;
        // isoinfo path -> our DOS path, filled as directories are listed.
        std::map<std::string, std::string> dos_dir{{"/", "\\"}};
        std::vector<std::string> names;
        std::vector<std::string> lines;
        int dirs = 0;
        // Compares the directory collected so far with the reader's listing. An ASSERT in here
        // leaves only the lambda, so the parsing loop carries on with the next directory.
        auto check = [&]() {
            // No directory has been collected yet when the first heading arrives.
            if (dir.empty()) return;
            dirs++;
            std::vector<iso_entry> list;
            ASSERT_EQ(iso_list_dir(v, dos_dir[dir].c_str(), list), ISO_OK) << dir;
            // Aliases depend on the other names in the directory, so the whole list is converted
            // at once and in order.
            std::vector<std::string> dos = alias_assign(names);
            // The dot entries are left out of names, but the reader gives them in every directory
            // except the root.
            size_t skip = dir == "/" ? 0 : 2;
            ASSERT_EQ(list.size(), names.size() + skip) << dir;
            for (size_t i = 0; i < names.size(); i++) {
                const iso_entry& e = list[i + skip];
                std::istringstream f(lines[i]);
                std::string mode, a, b, c, mon;
                unsigned long size;
                int day, year;
                f >> mode >> a >> b >> c >> size >> mon >> day >> year;
                SCOPED_TRACE(lines[i]);
                EXPECT_EQ(e.name, dos[i]);
                bool is_dir = mode[0] == 'd';
                EXPECT_EQ(bool(e.attr & ISO_ATTR_DIR), is_dir);
                // isoinfo prints the length of a directory's records, where the reader gives 0.
                EXPECT_EQ(e.size, is_dir ? 0 : size);
                EXPECT_EQ(std::string(months[((e.date >> 5) & 15) - 1]), mon);
                EXPECT_EQ(e.date & 31, day);
                EXPECT_EQ((e.date >> 9) + 1980, year);
                // The two characters before "]" are the record's flags in hexadecimal; bit 0 is
                // hidden.
                std::string flags = lines[i].substr(lines[i].find(']') - 2, 2);
                EXPECT_EQ(bool(e.attr & ISO_ATTR_HIDDEN), (std::stoi(flags, nullptr, 16) & 1) != 0);
                // Records where a child is found: "/" with DOCS gives "/DOCS/" -> "\DOCS", and SUB
                // in it "/DOCS/SUB/" -> "\DOCS\SUB". A parent must therefore be checked before its
                // children are looked up.
                if (is_dir) dos_dir[dir + names[i] + "/"] = dos_dir[dir] + (dir == "/" ? "" : "\\") + e.name;
            }
        };
        while (std::getline(in, line)) {
            if (line.rfind("Directory listing of ", 0) == 0) {
                // A new heading ends the previous directory, which must be compared before dir and
                // the lists are replaced.
                check();
                // The heading text before the path is 21 characters long.
                dir = line.substr(21);
                names.clear();
                lines.clear();
                continue;
            }
            size_t k = line.find("]  ");
            if (k == std::string::npos) continue;
            std::string name = line.substr(k + 3);
            while (!name.empty() && name.back() == ' ') name.pop_back();
            if (name == "." || name == "..") continue;
            if (line[0] != 'd') {
                // Files lose their version and then a bare final dot, as the reader's names do:
                // "NOEXT.;1" becomes "NOEXT".
                name = name.substr(0, name.rfind(';'));
                while (!name.empty() && name.back() == '.') name.pop_back();
            }
            names.push_back(name);
            lines.push_back(line);
        }
        // No heading follows the last directory, so it is compared here.
        check();
        EXPECT_EQ(dirs, 3);  // both images have three directories
    }
}

TEST(iso9660, files_that_are_no_cd_image) {
    std::vector<uint8_t> good = load("level1.iso");
    struct row {
        const char* what;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"empty", {}},
        {"a short text", std::vector<uint8_t>(1000, 'x')},
        {"zeros past the descriptors", std::vector<uint8_t>(40000, 0)},
        {"a FAT floppy", load("floppy360.img")},
        {"CD001 misspelt", good},
        {"block size 300", good},
        {"no volume blocks", good},
        {"cut before the descriptor ends", std::vector<uint8_t>(good.begin(), good.begin() + 32768 + 1000)},
    };
    // The indexes here and below follow the order of rows. Sector 16 begins at 32768 with a type
    // byte, then "CD001", so this makes it "CDX01".
    rows[4].bytes[32769 + 2] = 'X';
    // Offset 128 of the descriptor holds the logical block size, and offset 80 the volume's size
    // in blocks.
    put16le(rows[5].bytes.data() + 32768 + 128, 300);
    put32le(rows[6].bytes.data() + 32768 + 80, 0);
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        iso_volume v;
        EXPECT_EQ(open_mem(v, r.bytes), ISO_NOT_READY);
        EXPECT_STREQ(v.why, "not a disk image");
        std::vector<iso_entry> list;
        // After a failed open, calls must answer ISO_NOT_READY and not work on leftovers.
        EXPECT_EQ(iso_list_dir(v, "\\", list), ISO_NOT_READY);
    }
    EXPECT_TRUE(iso_probe(good.data(), good.size()));
    EXPECT_FALSE(iso_probe(rows[4].bytes.data(), rows[4].bytes.size()));

    iso_volume v;
    EXPECT_EQ(iso_open_path(v, "/nonexistent/disc.iso"), ISO_NOT_READY);
    EXPECT_STREQ(v.why, "cannot open the image file");
    // A path that exists but is a directory counts as no image, not as a file that cannot be
    // opened.
    EXPECT_EQ(iso_open_path(v, data_dir.c_str()), ISO_NOT_READY);
    EXPECT_STREQ(v.why, "not a disk image");
    int fd = open((data_dir + "level1.iso").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(iso_open_fd(v, fd), ISO_OK);  // the volume owns fd now
    std::vector<uint8_t> data;
    ASSERT_EQ(iso_read_file(v, "\\DOCS\\SUB\\DEEP.DAT", data), ISO_OK);
    EXPECT_EQ(as_text(data), "deep down\n");
    iso_close(v);
    // Closing must also drop what was kept from the earlier read, or the file might still be
    // found.
    EXPECT_EQ(iso_read_file(v, "\\DOCS\\SUB\\DEEP.DAT", data), ISO_NOT_READY);
}

// Damage in a good image: each row breaks level1.iso one way and names the
// call that must then fail, and how. Root at block 23, DOCS 24, SUB 25.
TEST(iso9660, damaged_images_give_critical_errors) {
    // Names the call at which each row's damage must show; calls before it have to succeed.
    enum op { OPEN, LIST_ROOT, LIST_DOCS, LIST_SUB, LIST_EMPTY, READ_README, READ_DEEP };
    using damage = void (*)(std::vector<uint8_t>&);
    // The patches use the fixed places in a directory record: first block at 2, data length at 10,
    // flags at 25, interleave unit at 26, name length at 32. The root's own record is at offset
    // 156 of the volume descriptor.
    struct row {
        const char* what;
        damage hurt;
        op at;
        int result;
    } rows[] = {
        {"root outside the volume", [](std::vector<uint8_t>& b) { put32le(&b[32768 + 156 + 2], 5000); }, OPEN,
         ISO_SECTOR_NOT_FOUND},
        {"cut before the root", [](std::vector<uint8_t>& b) { b.resize(23 * 2048 + 100); }, OPEN, ISO_READ_FAULT},
        {"cut inside README", [](std::vector<uint8_t>& b) { b.resize(29 * 2048); }, READ_README, ISO_READ_FAULT},
        {"DOCS points at the root",
         [](std::vector<uint8_t>& b) { put32le(&b[record_at(b, 23, "DOCS") + 2], 23); }, LIST_DOCS,
         ISO_SECTOR_NOT_FOUND},
        {"SUB points at its parent DOCS",
         [](std::vector<uint8_t>& b) { put32le(&b[record_at(b, 24, "SUB") + 2], 24); }, LIST_SUB,
         ISO_SECTOR_NOT_FOUND},
        {"SUB points at the root", [](std::vector<uint8_t>& b) { put32le(&b[record_at(b, 24, "SUB") + 2], 23); },
         READ_DEEP, ISO_SECTOR_NOT_FOUND},
        {"EMPTY.DAT made a second name of DOCS beside it, EMPTY",
         [](std::vector<uint8_t>& b) {
             size_t at = record_at(b, 23, "EMPTY.DAT;1");
             // Bit 0x02 marks a directory, and a name length of 5 cuts "EMPTY.DAT;1" to "EMPTY".
             // With DOCS's block and length, the record becomes a second name for the same
             // directory.
             b[at + 25] |= 0x02;
             b[at + 32] = 5;
             put32le(&b[at + 2], 24);
             put32le(&b[at + 10], 2048);
         },
         LIST_EMPTY, ISO_SECTOR_NOT_FOUND},
        {"DOCS of 1 GiB",
         [](std::vector<uint8_t>& b) { put32le(&b[record_at(b, 23, "DOCS") + 10], 1u << 30); }, LIST_DOCS,
         ISO_SECTOR_NOT_FOUND},
        {"DOCS of no bytes: an empty folder",
         [](std::vector<uint8_t>& b) { put32le(&b[record_at(b, 23, "DOCS") + 10], 0); }, LIST_DOCS, ISO_OK},
        {"DOCS past the end of the image",
         [](std::vector<uint8_t>& b) {
             // Block 900 must lie within the claimed volume, or the range check would answer
             // ISO_SECTOR_NOT_FOUND before the missing bytes are noticed.
             put32le(&b[32768 + 80], 1000);  // the volume claims more than the file holds
             put32le(&b[record_at(b, 23, "DOCS") + 2], 900);
         },
         LIST_DOCS, ISO_READ_FAULT},
        {"README outside the volume",
         [](std::vector<uint8_t>& b) { put32le(&b[record_at(b, 23, "README.TXT;1") + 2], 0xFFFFFFF0u); },
         READ_README, ISO_SECTOR_NOT_FOUND},
        {"README interleaved", [](std::vector<uint8_t>& b) { b[record_at(b, 23, "README.TXT;1") + 26] = 1; },
         READ_README, ISO_SECTOR_NOT_FOUND},
        {"README of 4 GiB",
         [](std::vector<uint8_t>& b) { put32le(&b[record_at(b, 23, "README.TXT;1") + 10], 0xFFFFFFFFu); },
         READ_README, ISO_SECTOR_NOT_FOUND},
        {"a record shorter than its header",
         [](std::vector<uint8_t>& b) { b[record_at(b, 23, "NOEXT.;1")] = 20; }, LIST_ROOT, ISO_SECTOR_NOT_FOUND},
        {"a name longer than its record",
         [](std::vector<uint8_t>& b) { b[record_at(b, 23, "NOEXT.;1") + 32] = 200; }, LIST_ROOT,
         ISO_SECTOR_NOT_FOUND},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<uint8_t> img = load("level1.iso");
        r.hurt(img);
        iso_volume v;
        int res = open_mem(v, img);
        if (r.at == OPEN) {
            EXPECT_EQ(res, r.result);
            EXPECT_NE(v.why, nullptr);
            continue;
        }
        // Damage below the root's own record must not stop the disc from opening; it shows only
        // when the damaged part is used.
        ASSERT_EQ(res, ISO_OK);
        std::vector<iso_entry> list;
        std::vector<uint8_t> data;
        switch (r.at) {
            case LIST_ROOT: EXPECT_EQ(iso_list_dir(v, "\\", list), r.result); break;
            case LIST_DOCS: EXPECT_EQ(iso_list_dir(v, "\\DOCS", list), r.result); break;
            case LIST_SUB: EXPECT_EQ(iso_list_dir(v, "\\DOCS\\SUB", list), r.result); break;
            case LIST_EMPTY:
                // DOCS comes first in the root and keeps block 24; only the second name for it is
                // refused.
                EXPECT_EQ(iso_list_dir(v, "\\DOCS", list), ISO_OK);
                EXPECT_EQ(iso_list_dir(v, "\\EMPTY", list), r.result);
                break;
            case READ_README: EXPECT_EQ(iso_read_file(v, "\\README.TXT", data), r.result); break;
            case READ_DEEP: EXPECT_EQ(iso_read_file(v, "\\DOCS\\SUB\\DEEP.DAT", data), r.result); break;
            default: break;
        }
    }
    // Records never cross a sector: the last record of the first sector
    // of MANY (block 25 of level2.iso), made longer, would.
    std::vector<uint8_t> img = load("level2.iso");
    size_t pos = 25 * 2048, last = 0;
    while (img[pos]) last = pos, pos += img[pos];
    // Makes sure that 64 more bytes carry the last record over the sector's end, so that the patch
    // tests what it is meant to.
    ASSERT_GT(last + img[last], 25 * 2048 + 2048 - 64);
    img[last] += 64;
    iso_volume v;
    ASSERT_EQ(open_mem(v, img), ISO_OK);
    std::vector<iso_entry> list;
    EXPECT_EQ(iso_list_dir(v, "\\MANY", list), ISO_SECTOR_NOT_FOUND);
}

// Cut the image at every 512 bytes: every call ends with success or a
// clear error, and the whole image reads.
TEST(iso9660, truncated_at_every_length) {
    std::vector<uint8_t> img = load("level1.iso");
    // Steps of a quarter block also cut inside blocks. The bound is inclusive, so an image made of
    // whole sectors is also tried uncut.
    for (size_t len = 0; len <= img.size(); len += 512) {
        SCOPED_TRACE(len);
        iso_volume v;
        int r = iso_open_memory(v, img.data(), len);
        if (r != ISO_OK) {
            EXPECT_TRUE(r == ISO_NOT_READY || r == ISO_READ_FAULT) << r;
            continue;
        }
        std::vector<iso_entry> list;
        for (const char* dir : {"\\", "\\DOCS", "\\DOCS\\SUB"}) {
            r = iso_list_dir(v, dir, list);
            // A cut leaves the records intact, so a listing may run out of bytes but must not
            // report a damaged structure.
            EXPECT_TRUE(r == ISO_OK || r == ISO_READ_FAULT) << r;
        }
        std::vector<uint8_t> data;
        for (const char* file : {"\\README.TXT", "\\DOCS\\MEMO.TXT", "\\DOCS\\SUB\\DEEP.DAT"}) {
            r = iso_read_file(v, file, data);
            EXPECT_TRUE(r == ISO_OK || r == ISO_READ_FAULT || r == ISO_NO_PATH) << r;
            // Without this, an error from the uncut image would pass as one of the accepted
            // results.
            if (len == img.size()) {
                EXPECT_EQ(r, ISO_OK);
            }
        }
    }
}

namespace {

// "NAME.EXT=long name" for each entry with a long name, in listing order.
std::string long_names_of(iso_volume& v, const char* path) {
    std::vector<iso_entry> list;
    std::vector<std::string> longs;
    // Cannot be mistaken for a result, since each pair contains "=".
    if (iso_list_dir(v, path, list, nullptr, &longs) != ISO_OK) return "error";
    // The reader gives either one long name per entry or none at all; the loop below relies on the
    // matching indexes.
    EXPECT_TRUE(longs.empty() || longs.size() == list.size());
    std::string s;
    for (size_t i = 0; i < longs.size(); i++)
        if (!longs[i].empty()) s += std::string(s.empty() ? "" : "|") + list[i].name + "=" + longs[i];
    return s;
}

// UTF-8 for e acute and e grave. A hexadecimal escape runs on over any hexadecimal digits, so the
// blank and the "m" that follow are what end these two.
const char CAFE[] = "caf\xC3\xA9 cr\xC3\xA8me.txt";

// Long names from the Joliet tree (genisoimage -J -R) or, without one,
// from Rock Ridge (-R alone); only when asked for; an 8.3 name in another
// case is none. Folders are matched across the trees by their files, the
// empty one as the one left over.
TEST(iso9660, long_names_from_joliet_and_rock_ridge) {
    std::string root = std::string("ANNUAL_R.PDF=Annual Report 2024.pdf|CAF___CR.TXT=") + CAFE +
                       "|EMPTY_FI.DAT=empty file.dat|EMPTY_FO=Empty Folder|INSTALLA.TXT=Installation Guide.txt"
                       "|LONG_FOL=Long Folder Name";
    for (const char* image : {"joliet.iso", "rockridge.iso"}) {
        iso_volume v;
        ASSERT_EQ(open_mem(v, load(image)), ISO_OK) << image;
        EXPECT_EQ(long_names_of(v, "\\"), "") << image;  // not asked for
        // Listings are kept once read, and the one above was made without long names, so the flag
        // is set on a freshly opened volume before anything is listed.
        iso_close(v);
        ASSERT_EQ(open_mem(v, load(image)), ISO_OK);
        v.long_names = true;
        // Opening alone settles this, before any directory is listed.
        EXPECT_EQ(v.joliet, std::string(image) == "joliet.iso");
        EXPECT_EQ(long_names_of(v, "\\"), root) << image;
        EXPECT_EQ(long_names_of(v, "\\LONG_FOL"), "INSIDE_F.TXT=inside file.txt") << image;
        EXPECT_EQ(long_names_of(v, "\\EMPTY_FO"), "") << image;
    }
}

// A damaged supplementary descriptor is no Joliet tree: the Rock Ridge
// names stand, and without them the primary names alone, with no error.
TEST(iso9660, damaged_joliet_descriptor_falls_back) {
    std::vector<uint8_t> img = load("joliet.iso");
    size_t svd = 0;
    // Descriptors follow each other a sector apart, and the search starts after the primary one.
    // Type 2 is a supplementary descriptor; svd stays 0 when none is found.
    for (size_t at = 32768 + 2048; at + 2048 <= img.size(); at += 2048)
        if (img[at] == 2 && memcmp(&img[at + 1], "CD001", 5) == 0) svd = at;
    ASSERT_NE(svd, 0u);
    put32le(&img[svd + 156 + 2], 0x7FFFFFF0);  // the Joliet root: outside the volume
    iso_volume v;
    ASSERT_EQ(open_mem(v, img), ISO_OK);
    v.long_names = true;
    // The open succeeds all the same; only the Joliet tree is given up.
    EXPECT_FALSE(v.joliet);
    EXPECT_NE(long_names_of(v, "\\").find("INSTALLA.TXT=Installation Guide.txt"), std::string::npos);

    // A Joliet root whose records are garbage: no names from it, the primary ones stand.
    img = load("rockridge.iso");
    iso_volume w;
    ASSERT_EQ(open_mem(w, img), ISO_OK);
    w.long_names = true;
    // Set by hand, since opening this image finds no Joliet tree.
    w.joliet = true;
    w.joliet_root = iso_segment{0, 2048};  // the system area: zeros, no records
    EXPECT_NE(long_names_of(w, "\\").find("INSTALLA.TXT=Installation Guide.txt"), std::string::npos);
}

}  // namespace

namespace {

// The volume's name where the label cannot hold it: the Joliet name, else
// the whole primary identifier; none when the label holds it.
TEST(iso9660, long_volume_label) {
    iso_volume v;
    ASSERT_EQ(open_mem(v, load("level1.iso")), ISO_OK);
    // At 16 characters it does not fit the 11 of the label, so the whole identifier is returned.
    EXPECT_EQ(iso_long_label(v), "TVN CD VOLUME 01");
    iso_volume j;
    std::vector<uint8_t> img = load("joliet.iso");
    ASSERT_EQ(open_mem(j, img), ISO_OK);
    EXPECT_EQ(iso_long_label(j), "");  // "LONG NAMES" fits
    size_t svd = 0;
    for (size_t at = 32768 + 2048; at + 2048 <= img.size(); at += 2048)
        if (img[at] == 2 && memcmp(&img[at + 1], "CD001", 5) == 0) svd = at;
    ASSERT_NE(svd, 0u);
    const char name[] = "Long Names Disc ";  // 16 UCS-2 characters fill the field
    // The name field is 32 bytes at offset 40, each character stored high byte first.
    for (int i = 0; i < 16; i++) img[svd + 40 + 2 * i] = 0, img[svd + 40 + 2 * i + 1] = uint8_t(name[i]);
    img[svd + 40 + 2 * 3] = 0x00, img[svd + 40 + 2 * 3 + 1] = 0xE9;  // "Lon\u00e9..."
    iso_volume k;
    ASSERT_EQ(open_mem(k, img), ISO_OK);
    // The final blank is trimmed, and the character 0x00E9 comes back as the two UTF-8 bytes C3
    // A9.
    EXPECT_EQ(iso_long_label(k), "Lon\xC3\xA9 Names Disc");
}

}  // namespace
