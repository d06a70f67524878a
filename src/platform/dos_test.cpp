// DOS services over host directories and FAT images: aliases, the drive
// map and its errors, the clock, find-first, files by DOS name, free space
// and labels. Devices, the shell and Ctrl-C: dos_device_test.cpp.
#include "platform/dos.h"

#include "drives/alias.h"
#include "drives/host.h"
#include "platform/dos_test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

using namespace dos_test_files;

namespace {

std::map<std::string, dos_dirent> list(const char* mask, int attr) {
    std::map<std::string, dos_dirent> out;
    dos_find f;
    for (int r = dos_findfirst(mask, attr, &f); r == 0; r = dos_findnext(&f)) out[f.e.name] = f.e;
    return out;
}

constexpr uint16_t dos_date(int y, int m, int d) { return uint16_t(((y - 1980) << 9) | (m << 5) | d); }

}  // namespace

TEST(alias, names_for_awkward_host_names) {
    struct row {
        const char* host;
        const char* dos;
    } rows[] = {
        {"README.TXT", "README.TXT"},        // valid upper-case 8.3 stays
        {"readme.txt", "README~1.TXT"},      // its lower-case twin needs an alias
        {"notes.doc", "NOTES.DOC"},          // lower-case 8.3 shown upper case
        {"Long File Name.txt", "LONGFI~1.TXT"},
        {"longfilename.text", "LONGFI~2.TEX"},  // two names that shorten alike
        {".profile", "PROFIL~1"},
        {"caf\xc3\xa9.doc", "CAF_~1.DOC"},    // one UTF-8 character, one '_'
        {"a+b=c.tar.gz", "A_B_CT~1.GZ"},
        {"LONGFI~1.TXT", "LONGFI~1.TXT"},    // a literal alias keeps its name...
        {"NAME.", "NAME~1"},
    };
    std::vector<std::string> hosts;
    for (const row& r : rows) hosts.push_back(r.host);
    std::vector<std::string> got = alias_assign(hosts);
    // ...so the long name that would have had it moves on.
    std::map<std::string, std::string> want;
    for (const row& r : rows) want[r.host] = r.dos;
    want["Long File Name.txt"] = "LONGFI~2.TXT";
    want["longfilename.text"] = "LONGFI~1.TEX";
    for (size_t i = 0; i < hosts.size(); i++) EXPECT_EQ(got[i], want[hosts[i]]) << hosts[i];

    // The same set in another order maps the same way, and no two collide.
    std::vector<std::string> rev(hosts.rbegin(), hosts.rend());
    std::vector<std::string> got2 = alias_assign(rev);
    for (size_t i = 0; i < rev.size(); i++) EXPECT_EQ(got2[i], want[rev[i]]) << rev[i];
    std::vector<std::string> many;
    for (int i = 0; i < 120; i++) many.push_back("a very long name " + std::to_string(i) + ".txt");
    std::vector<std::string> m = alias_assign(many);
    std::sort(m.begin(), m.end());
    EXPECT_EQ(std::adjacent_find(m.begin(), m.end()), m.end());
    for (const std::string& s : m) EXPECT_LE(s.size(), 12u) << s;
}

TEST(alias, thousands_of_names_with_one_basis_number_densely) {
    // Literal aliases in the way keep their names; the long names take
    // every other number from 1 up, with no gaps and no repeats.
    std::vector<std::string> hosts = {"LONGF~12.TXT", "LONG~100.TXT"};
    const int n = 3000;
    for (int i = 0; i < n; i++) hosts.push_back("Long file name " + std::to_string(i) + ".txt");
    std::vector<std::string> got = alias_assign(hosts);
    EXPECT_EQ(got[0], "LONGF~12.TXT");
    EXPECT_EQ(got[1], "LONG~100.TXT");
    std::set<int> numbers;
    for (size_t i = 2; i < got.size(); i++) {
        size_t tilde = got[i].find('~');
        ASSERT_NE(tilde, std::string::npos) << got[i];
        ASSERT_EQ(got[i].substr(got[i].size() - 4), ".TXT") << got[i];
        EXPECT_EQ(got[i].substr(0, tilde), std::string("LONGFILE").substr(0, tilde)) << got[i];
        numbers.insert(std::stoi(got[i].substr(tilde + 1)));
    }
    std::set<int> want;
    for (int k = 1; k <= n + 2; k++)
        if (k != 12 && k != 100) want.insert(k);
    EXPECT_EQ(numbers, want);
}

// TVNDRIVES is read afresh at every readiness check: what each letter
// names, and what a letter left out or given no place answers.
TEST(drive_map, tvndrives_parsed_and_read_again) {
    std::string dir = tmpdir("map");
    const char* old = getenv("TVNDRIVES");
    std::string saved = old ? old : "";
    setenv("TVNDRIVES",
           ("b=" + dir + ";;junk;D=;E=/no/such/floppy;F=../drives/testdata/floppy160.img;G" + "=" + dir).c_str(), 1);
    dos_reset();
    struct row {
        int drive;
        int result;       // of dos_freespace
        int total;        // clusters, when checked
    } rows[] = {
        {0, 0, -1},                 // A: the start-up directory unless named
        {1, 0, -1},                 // a lower-case letter
        {3, 0xFFFF, -1},            // no place: no such drive
        {4, -DOSE_CRITICAL, -1},    // a place that is missing: not ready
        {5, 0, 313},                // relative to the start-up directory, an image
        {6, 0, -1},
        {7, 0xFFFF, -1},            // never named
    };
    for (const row& r : rows) {
        dos_space sp;
        dos_last_crit = -1;
        EXPECT_EQ(dos_freespace(r.drive, &sp), r.result) << char('A' + r.drive);
        if (r.result == -DOSE_CRITICAL) {
            EXPECT_EQ(dos_last_crit, CRIT_NOT_READY);
        }
        if (r.total >= 0) {
            EXPECT_EQ(sp.total_clusters, r.total);
        }
    }
    // The next disk: the list changed, the free-space call sees it at once.
    setenv("TVNDRIVES", ("D=" + dir).c_str(), 1);
    dos_space sp;
    EXPECT_EQ(dos_freespace(1, &sp), 0xFFFF);
    EXPECT_EQ(dos_freespace(3, &sp), 0);
    if (old) setenv("TVNDRIVES", saved.c_str(), 1);
    else unsetenv("TVNDRIVES");
    dos_reset();
    rmdir(dir.c_str());
}

TEST(drive_map, host_errors_become_dos_critical_codes) {
    struct row {
        int err, code;
    } rows[] = {
        {ENOENT, CRIT_NOT_READY}, {ENOMEDIUM, CRIT_NOT_READY}, {ENXIO, CRIT_NOT_READY},
        {EROFS, CRIT_WRITE_PROTECT}, {EIO, CRIT_READ_FAULT}, {ENOMEM, CRIT_GENERAL}, {EBADF, CRIT_GENERAL},
        {EPERM, CRIT_GENERAL}, {EACCES, CRIT_GENERAL},
    };
    for (const row& r : rows) EXPECT_EQ(dos_crit_from_errno(r.err), r.code) << r.err;
    // A write the host refuses is a write-protected disk.
    row writes[] = {
        {EPERM, CRIT_WRITE_PROTECT}, {EACCES, CRIT_WRITE_PROTECT}, {EROFS, CRIT_WRITE_PROTECT},
        {EIO, CRIT_WRITE_FAULT}, {ENOENT, CRIT_NOT_READY}, {EFBIG, CRIT_GENERAL},
    };
    for (const row& r : writes) EXPECT_EQ(dos_crit_from_errno(r.err, 1), r.code) << r.err;
}

TEST(host_label, by_label_link_names_decode) {
    struct row {
        const char* link;
        std::string label;
    } rows[] = {
        {"BACKUP", "BACKUP"},
        {"MY\\x20DISK", "MY DISK"},
        {"A\\x2fB\\x5C", "A/B\\"},
        {"END\\x4", "END\\x4"},      // one digit: not an escape, and nothing read past the end
        {"END\\x", "END\\x"},
        {"X\\xZZ", "X\\xZZ"},
    };
    for (const row& r : rows) EXPECT_EQ(dos_unescape_label(r.link), r.label) << r.link;
}

TEST(dos_clock, dates_clamp_to_the_dos_range) {
    uint16_t d, t;
    dos_pack_time(0, &d, &t);  // 1970
    EXPECT_EQ(d, dos_date(1980, 1, 1));
    EXPECT_EQ(t, 0);
    struct row {
        int64_t t;
        uint16_t date;
    } far[] = {
        {int64_t(7258118400) + 86400 * 400, dos_date(2107, 12, 31)},  // 2201
        {int64_t(1) << 62, dos_date(2107, 12, 31)},     // past any broken-down year
        {-(int64_t(1) << 62), dos_date(1980, 1, 1)},
    };
    for (const row& r : far) {
        dos_pack_time(r.t, &d, &t);
        EXPECT_EQ(d, r.date) << r.t;
    }
    dos_clock c;
    dos_getclock(&c);
    EXPECT_GE(c.year, 2024);
    EXPECT_EQ(dos_getdate() >> 9, c.year - 1980);
}

// Times of one minute in a row, the next minute, then another zone: each
// packs as its own moment.
TEST(dos_clock, times_follow_the_second_and_the_zone) {
    const char* old = getenv("TZ");
    std::string saved = old ? old : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    constexpr int64_t base = 1000000000;  // 2001-09-09 01:46:40 UTC
    auto packed_time = [](int h, int m, int s) { return uint16_t(h << 11 | m << 5 | s / 2); };
    struct row {
        int64_t t;
        uint16_t date, time;
    } rows[] = {
        {base, dos_date(2001, 9, 9), packed_time(1, 46, 40)},
        {base + 13, dos_date(2001, 9, 9), packed_time(1, 46, 53)},
        {base - 40, dos_date(2001, 9, 9), packed_time(1, 46, 0)},
        {base - 41, dos_date(2001, 9, 9), packed_time(1, 45, 59)},
        {base + 20, dos_date(2001, 9, 9), packed_time(1, 47, 0)},
        {base + 19, dos_date(2001, 9, 9), packed_time(1, 46, 59)},
    };
    for (const row& r : rows) {
        uint16_t d, t;
        dos_pack_time(r.t, &d, &t);
        EXPECT_EQ(d, r.date) << r.t;
        EXPECT_EQ(t, r.time) << r.t;
    }
    setenv("TZ", "EST5", 1);
    tzset();
    uint16_t d, t;
    dos_pack_time(base, &d, &t);
    EXPECT_EQ(d, dos_date(2001, 9, 8));
    EXPECT_EQ(t, packed_time(20, 46, 40));
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

class host_drive : public testing::Test {
protected:
    std::string root;
    void SetUp() override {
        dos_state_reset();
        root = tmpdir("host");
        write_file(root + "/README.TXT", "hello");
        write_file(root + "/Long File Name.txt", "long");
        write_file(root + "/.hidden", "h");
        mkdir((root + "/Sub Dir").c_str(), 0755);
        write_file(root + "/Sub Dir/inner.txt", "inner");
        mkdir((root + "/locked").c_str(), 0755);
        write_file(root + "/locked/secret.txt", "s");
        chmod((root + "/locked").c_str(), 0);
        mkfifo((root + "/FIFO").c_str(), 0644);
        symlink("loop", (root + "/loop").c_str());
        symlink("Sub Dir", (root + "/dirlink").c_str());
        symlink("README.TXT", (root + "/filelink.txt").c_str());
        write_file(root + "/old.txt", "o");
        struct timeval tv[2] = {{100000, 0}, {100000, 0}};  // 1970
        utimes((root + "/old.txt").c_str(), tv);
        write_file(root + "/future.txt", "f");
        struct timeval fut[2] = {{int64_t(8000000000), 0}, {int64_t(8000000000), 0}};  // 2223
        utimes((root + "/future.txt").c_str(), fut);
        int fd = open((root + "/huge.bin").c_str(), O_CREAT | O_WRONLY, 0644);
        EXPECT_EQ(ftruncate(fd, int64_t(5) << 30), 0);  // sparse 5 GiB
        close(fd);
        write_file(root + "/ro.txt", "r");
        chmod((root + "/ro.txt").c_str(), 0444);
        dos_map_drive(0, root.c_str());
    }
    void TearDown() override {
        chmod((root + "/locked").c_str(), 0755);
        dos_map_drive(0, nullptr);
        std::string cmd = "rm -rf '" + root + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
};

TEST_F(host_drive, find_lists_dos_names_and_attributes) {
    auto all = list("A:\\*.*", DOS_A_HIDDEN | DOS_A_SYSTEM | DOS_A_DIR);
    std::vector<std::string> names;
    for (auto& [n, e] : all) names.push_back(n);
    // No FIFO, no looping link, no link to a directory.
    EXPECT_EQ(names, (std::vector<std::string>{"FILELINK.TXT", "FUTURE.TXT", "HIDDEN~1", "HUGE.BIN", "LOCKED", "LONGFI~1.TXT",
                                               "OLD.TXT", "README.TXT", "RO.TXT", "SUBDIR~1"}));
    EXPECT_EQ(all["README.TXT"].attr, DOS_A_ARCHIVE);
    EXPECT_EQ(all["README.TXT"].size, 5u);
    EXPECT_EQ(all["HIDDEN~1"].attr, DOS_A_ARCHIVE | DOS_A_HIDDEN);
    EXPECT_EQ(all["SUBDIR~1"].attr, DOS_A_DIR);
    EXPECT_EQ(all["FILELINK.TXT"].size, 5u);
    EXPECT_EQ(all["HUGE.BIN"].size, 0xFFFFFFFFu);
    EXPECT_EQ(all["OLD.TXT"].date, dos_date(1980, 1, 1));
    EXPECT_EQ(all["FUTURE.TXT"].date, dos_date(2107, 12, 31));
    if (geteuid() != 0) {
        EXPECT_EQ(all["RO.TXT"].attr, DOS_A_ARCHIVE | DOS_A_RDONLY);
    }

    // Without the hidden and directory bits only plain files come back.
    auto plain = list("A:\\*.*", 0);
    EXPECT_EQ(plain.count("HIDDEN~1"), 0u);
    EXPECT_EQ(plain.count("SUBDIR~1"), 0u);
    EXPECT_EQ(plain.count("README.TXT"), 1u);
    EXPECT_EQ(list("a:\\*.txt", 0).size(), 6u);
    EXPECT_EQ(list("A:\\R*.*", 0).size(), 2u);

    // Subdirectories list . and .. first; an unreadable one is empty.
    auto sub = list("A:\\SUBDIR~1\\*.*", DOS_A_DIR);
    EXPECT_EQ(sub.size(), 3u);
    EXPECT_EQ(sub.count(".."), 1u);
    EXPECT_EQ(sub.count("INNER.TXT"), 1u);
    if (geteuid() != 0) {
        EXPECT_EQ(list("A:\\LOCKED\\*.*", 0).size(), 0u);
    }
    dos_find f;
    EXPECT_EQ(dos_findfirst("A:\\NOPE\\*.*", 0, &f), -DOSE_NO_PATH);
    EXPECT_EQ(dos_findfirst("A:\\*.XYZ", 0, &f), -DOSE_NOT_FOUND);
}

// A search tells the identity of each directory it lists, the same as
// looking the directory up by name; files have none.
TEST_F(host_drive, find_gives_the_identity_of_directories) {
    write_file(root + "/Sub Dir/deeper.txt", "d");
    mkdir((root + "/Sub Dir/Inner Dir").c_str(), 0755);
    for (const char* dir : {"A:\\", "A:\\SUBDIR~1\\"}) {
        std::string mask = std::string(dir) + "*.*";
        dos_find f;
        int dirs = 0;
        for (int r = dos_findfirst(mask.c_str(), DOS_A_DIR | DOS_A_HIDDEN, &f); r == 0; r = dos_findnext(&f)) {
            std::string got, want;
            bool is_dir = (f.e.attr & DOS_A_DIR) && f.e.name[0] != '.';
            SCOPED_TRACE(std::string(dir) + f.e.name);
            if (!is_dir) {
                EXPECT_EQ(dos_find_id(&f, &got), -DOSE_NOT_FOUND);
                continue;
            }
            dirs++;
            ASSERT_EQ(dos_find_id(&f, &got), 0);
            ASSERT_EQ(dos_file_id((std::string(dir) + f.e.name).c_str(), &want), 0);
            EXPECT_EQ(got, want);
            EXPECT_FALSE(got.empty());
        }
        EXPECT_GE(dirs, 1);
    }
}

TEST_F(host_drive, files_by_dos_name) {
    char buf[16] = {};
    int h = dos_open("a:\\longfi~1.txt", DOS_READ);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_read(h, buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "long");
    EXPECT_EQ(dos_seek(h, 1, DOS_SEEK_SET), 1);
    EXPECT_EQ(dos_read(h, buf, 2), 2);
    EXPECT_EQ(dos_close(h), 0);
    ASSERT_GE(h = dos_open("A:\\SubDir~1\\INNER.TXT", DOS_READ), 0);
    dos_close(h);

    EXPECT_EQ(dos_open("A:\\MISSING.TXT", DOS_READ), -DOSE_NOT_FOUND);
    EXPECT_EQ(dos_open("A:\\NODIR\\X.TXT", DOS_READ), -DOSE_NO_PATH);
    EXPECT_EQ(dos_open("A:\\SUBDIR~1", DOS_READ), -DOSE_DENIED);
    EXPECT_EQ(dos_open("A:\\FIFO", DOS_READ), -DOSE_NOT_FOUND);  // never opened

    // A created file gets the DOS name asked for.
    ASSERT_GE(h = dos_create("A:\\new.dat"), 0);
    EXPECT_EQ(dos_write(h, "abc", 3), 3);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(read_host(root + "/NEW.DAT"), "abc");
    EXPECT_EQ(dos_create("A:\\FIFO"), -DOSE_DENIED);  // the hidden FIFO is not opened either

    EXPECT_EQ(dos_rename("A:\\NEW.DAT", "A:\\README.TXT"), -DOSE_EXISTS);
    EXPECT_EQ(dos_rename("A:\\NEW.DAT", "A:\\NEW.BAK"), 0);
    EXPECT_EQ(read_host(root + "/NEW.BAK"), "abc");
    EXPECT_EQ(dos_samefile("A:\\NEW.BAK", "a:\\new.bak"), 1);
    EXPECT_EQ(dos_samefile("A:\\NEW.BAK", "A:\\README.TXT"), 0);
    EXPECT_EQ(dos_delete("A:\\NEW.BAK"), 0);
    EXPECT_EQ(dos_delete("A:\\NEW.BAK"), -DOSE_NOT_FOUND);

    // .. never leaves the drive root.
    ASSERT_GE(h = dos_open("A:\\..\\..\\README.TXT", DOS_READ), 0);
    dos_close(h);
    EXPECT_EQ(dos_chdir("A:\\SUBDIR~1"), 0);
    ASSERT_GE(h = dos_open("A:INNER.TXT", DOS_READ), 0);
    dos_close(h);
    char cwd[80];
    EXPECT_EQ(dos_getcwd(0, cwd, sizeof cwd), 0);
    EXPECT_STREQ(cwd, "\\SUBDIR~1");
    EXPECT_EQ(dos_chdir("A:\\"), 0);
}

// Overwriting a file the user was asked about: emptied and written while it
// is that file (through the user's link too), refused untouched once
// another file or a link to one holds the name.
TEST_F(host_drive, overwrite_only_the_file_asked_about) {
    std::string id, link_id;
    write_file(root + "/LIST.TXT", "old listing");
    ASSERT_EQ(dos_file_id("A:\\LIST.TXT", &id), 0);
    int h = dos_overwrite("A:\\LIST.TXT", id.c_str());
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_write(h, "new", 3), 3);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(read_host(root + "/LIST.TXT"), "new");

    ASSERT_EQ(dos_file_id("A:\\FILELINK.TXT", &link_id), 0);  // the user's link to README.TXT
    ASSERT_GE(h = dos_overwrite("A:\\FILELINK.TXT", link_id.c_str()), 0);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(read_host(root + "/README.TXT"), "");

    write_file(root + "/victim", "someone else's");
    for (bool as_link : {false, true}) {
        // Put in its place while the old one still exists, so it cannot
        // take the old one's inode number.
        if (as_link) {
            ASSERT_EQ(symlink("victim", (root + "/LIST.NEW").c_str()), 0);
        } else {
            write_file(root + "/LIST.NEW", "another file");
        }
        ASSERT_EQ(rename((root + "/LIST.NEW").c_str(), (root + "/LIST.TXT").c_str()), 0);
        dos_reset();  // the folder is read again
        EXPECT_EQ(dos_overwrite("A:\\LIST.TXT", id.c_str()), -DOSE_EXISTS) << as_link;
        EXPECT_EQ(read_host(root + "/victim"), "someone else's");
        if (!as_link) EXPECT_EQ(read_host(root + "/LIST.TXT"), "another file");
    }
    unlink((root + "/LIST.TXT").c_str());
    dos_reset();
    EXPECT_EQ(dos_overwrite("A:\\LIST.TXT", id.c_str()), -DOSE_NOT_FOUND);
    EXPECT_EQ(dos_overwrite("NUL", id.c_str()), -DOSE_EXISTS);
}

// A folder large enough to be searched through its index of DOS names:
// every name found, aliases and lower case too, a missing one not, and a
// name made afterwards found once the folder is read again.
TEST_F(host_drive, files_by_dos_name_in_a_large_folder) {
    mkdir((root + "/BIG").c_str(), 0755);
    for (int i = 0; i < 150; i++) {
        char name[48];
        std::snprintf(name, sizeof name, i % 3 ? "/BIG/F%03d.DAT" : "/BIG/a long name %03d.txt", i);
        write_file(root + name, std::to_string(i));
    }
    mkdir((root + "/BIG/ZSUB").c_str(), 0755);
    write_file(root + "/BIG/ZSUB/IN.TXT", "in");
    char buf[8] = {};
    for (int i = 1; i < 150; i += 3) {
        char dos[32];
        std::snprintf(dos, sizeof dos, i % 2 ? "A:\\BIG\\F%03d.DAT" : "a:\\big\\f%03d.dat", i);
        int h = dos_open(dos, DOS_READ);
        ASSERT_GE(h, 0) << dos;
        std::memset(buf, 0, sizeof buf);
        EXPECT_EQ(dos_read(h, buf, sizeof buf - 1), int(std::to_string(i).size())) << dos;
        EXPECT_EQ(std::string(buf), std::to_string(i)) << dos;
        dos_close(h);
    }
    int h = dos_open("A:\\BIG\\ALONGN~1.TXT", DOS_READ);
    ASSERT_GE(h, 0);
    dos_close(h);
    ASSERT_GE(h = dos_open("A:\\BIG\\ZSUB\\IN.TXT", DOS_READ), 0);
    dos_close(h);
    EXPECT_EQ(dos_open("A:\\BIG\\F150.DAT", DOS_READ), -DOSE_NOT_FOUND);
    EXPECT_EQ(dos_open("A:\\BIG\\F00.DAT", DOS_READ), -DOSE_NOT_FOUND);
    EXPECT_EQ(dos_open("A:\\BIG\\NOSUB\\IN.TXT", DOS_READ), -DOSE_NO_PATH);
    ASSERT_GE(h = dos_create("A:\\BIG\\AAA.NEW"), 0);
    dos_close(h);
    ASSERT_GE(h = dos_open("A:\\BIG\\AAA.NEW", DOS_READ), 0);
    dos_close(h);
    ASSERT_GE(h = dos_open("A:\\BIG\\F149.DAT", DOS_READ), 0);
    dos_close(h);
}

// Stretches handed to the disk while the file is still being written (a
// sync of them may still be under way when the next write comes, or when
// the file is closed) leave exactly the bytes written, and the close waits
// for the sync: its result is the close's. Other handles take it as nothing.
TEST_F(host_drive, write_behind_keeps_the_bytes_and_close_waits_for_it) {
    for (int every : {1, 3}) {
        SCOPED_TRACE(every);
        int h = dos_create("A:\BEHIND.DAT");
        ASSERT_GE(h, 0);
        std::string want;
        uint64_t handed = 0;
        for (int i = 0; i < 24; ++i) {
            std::string chunk(40000 + 977 * i, char('a' + i));
            ASSERT_EQ(dos_write(h, chunk.data(), chunk.size()), int64_t(chunk.size()));
            want += chunk;
            if (i % every == 0) {
                dos_write_behind(h, handed, want.size() - handed);
                handed = want.size();
            }
        }
        dos_write_behind(h, handed, 0);  // an empty stretch
        EXPECT_EQ(dos_close(h), 0);
        EXPECT_TRUE(read_host(root + "/BEHIND.DAT") == want);
    }
    int h = dos_open("NUL", DOS_WRITE);
    ASSERT_GE(h, 0);
    dos_write_behind(h, 0, 100);
    EXPECT_EQ(dos_close(h), 0);
    dos_write_behind(h, 0, 100);  // closed
    dos_write_behind(-1, 0, 100);
}

// Room taken ahead grows the file to cover it; the writes land in it and
// the file is then cut to what was written. A device takes no room.
TEST_F(host_drive, room_taken_ahead_then_the_file_cut_to_its_bytes) {
    int h = dos_create("A:\\AHEAD.DAT");
    ASSERT_GE(h, 0);
    if (dos_reserve(h, 0, 1 << 20) != 0) {
        dos_close(h);
        GTEST_SKIP() << "this file system takes no room ahead";
    }
    EXPECT_EQ(dos_filesize(h), 1 << 20);
    std::string want(300001, 'r');
    ASSERT_EQ(dos_write(h, want.data(), want.size()), int64_t(want.size()));
    ASSERT_EQ(dos_reserve(h, 1 << 20, 1 << 20), 0);
    EXPECT_EQ(dos_set_size(h, want.size()), 0);
    EXPECT_EQ(dos_filesize(h), int64_t(want.size()));
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_TRUE(read_host(root + "/AHEAD.DAT") == want);
    h = dos_open("NUL", DOS_WRITE);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_reserve(h, 0, 100), -1);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(dos_reserve(h, 0, 100), -1);  // closed
    EXPECT_LT(dos_set_size(h, 0), 0);
}

// Names DOS cannot hold are refused before anything is made on the host;
// over-long parts are cut to 8.3 by every call alike, as DOS cuts them.
TEST_F(host_drive, names_that_are_not_dos_names) {
    auto host_names = [&] {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(root)) names.insert(e.path().filename().string());
        return names;
    };
    const std::set<std::string> before = host_names();
    const char* refused[] = {
        "A:\\T2.DIREN.$$$", "A:\\NAME..", "A:\\.PROFILE", "A:\\A B.TXT", "A:\\A*.TXT", "A:\\A?",
        "A:\\A+B",          "A:\\A;B",    "A:\\A,B",      "A:\\A=B",    "A:\\A[B]",   "A:\\A<B>",
        "A:\\A|B",          "A:\\A\"B",   "A:\\A\x01" "B", "A:\\\xc3\xa9T\xc3\xa9.TXT",
    };
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(dos_create(name), -DOSE_NO_PATH);
        EXPECT_EQ(dos_rename("A:\\README.TXT", name), -DOSE_NO_PATH);
        EXPECT_EQ(dos_open(name, DOS_READ), -DOSE_NOT_FOUND);
    }
    EXPECT_EQ(host_names(), before);
    EXPECT_EQ(read_host(root + "/README.TXT"), "hello");

    // Create, open, stat, rename and delete all take the cut name.
    int h = dos_create("A:\\LongerName.Text");
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_write(h, "cut", 3), 3);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(read_host(root + "/LONGERNA.TEX"), "cut");
    ASSERT_GE(h = dos_open("A:\\LONGERNAMES.TEXTS", DOS_READ), 0);
    dos_close(h);
    dos_dirent e;
    ASSERT_EQ(dos_stat("A:\\LONGERNA.TEX", &e), 0);
    EXPECT_STREQ(e.name, "LONGERNA.TEX");
    EXPECT_EQ(dos_rename("A:\\LONGERNAME.TEXT", "A:\\ANOTHERNAME.DOCS"), 0);
    EXPECT_EQ(read_host(root + "/ANOTHERN.DOC"), "cut");
    EXPECT_EQ(dos_delete("A:\\ANOTHERNAMED.DOCUMENT"), 0);
    EXPECT_EQ(host_names(), before);

    // A trailing dot is no extension; directories are cut the same way.
    ASSERT_GE(h = dos_create("A:\\TRAIL."), 0);
    dos_close(h);
    EXPECT_EQ(read_host(root + "/TRAIL"), "");
    EXPECT_EQ(dos_delete("A:\\TRAIL"), 0);
    ASSERT_GE(h = dos_open("A:\\SUBDIR~1X\\INNER.TXT", DOS_READ), 0);
    dos_close(h);
    EXPECT_EQ(host_names(), before);
}

TEST_F(host_drive, space_labels_and_missing_drives) {
    dos_space s;
    ASSERT_EQ(dos_freespace(0, &s), 0);
    EXPECT_EQ(s.bytes_per_sector, 512);
    EXPECT_GT(s.total_clusters, 0);
    // The host file system in 16-bit clusters, or, when even the largest
    // cluster cannot make it fit, 65535 total and nothing free.
    struct statvfs v;
    ASSERT_EQ(statvfs(root.c_str(), &v), 0);
    uint64_t total = uint64_t(v.f_blocks) * v.f_frsize;
    uint64_t cluster = uint64_t(s.sectors_per_cluster) * s.bytes_per_sector;
    if (total > 65535ull * 65536) {
        EXPECT_EQ(s.total_clusters, 65535);
        EXPECT_EQ(s.free_clusters, 0);
    } else {
        EXPECT_EQ(s.total_clusters, total / cluster);
        EXPECT_LE(s.free_clusters, s.total_clusters);
    }
    EXPECT_EQ(dos_freespace(25, &s), 0xFFFF);  // Z: unmapped

    char label[12];
    uint16_t d, t;
    EXPECT_EQ(dos_getlabel(0, label, &d, &t), -DOSE_NOT_FOUND);  // not a mount root
    EXPECT_EQ(dos_label_create(0, "X"), -DOSE_DENIED);

    dos_crit_fn saved = dos_crit_set([](int code) { dos_last_crit = code + 100; });
    dos_map_drive(1, (root + "/no-such-place").c_str());
    EXPECT_EQ(dos_freespace(1, &s), -DOSE_CRITICAL);
    EXPECT_EQ(dos_last_crit, CRIT_NOT_READY + 100);
    dos_crit_restore(saved);
    EXPECT_EQ(dos_open("B:\\X", DOS_READ), -DOSE_CRITICAL);
    EXPECT_EQ(dos_last_crit, CRIT_NOT_READY);
    dos_map_drive(1, nullptr);
    EXPECT_EQ(dos_open("Q:\\X", DOS_READ), -DOSE_BAD_DRIVE);
}

// A damaged image whose DOCS\LETTERS entry points back at DOCS's own
// cluster: the tree walk asks dos_samefile whether it is inside DOCS
// already, and must hear yes instead of descending for ever.
TEST(image_drive, directory_entry_leading_to_an_ancestor_is_the_same_directory) {
    std::string bytes = read_host("../drives/testdata/floppy360.img");
    const size_t root = 512 * 5, data = root + 112 * 32, cluster_bytes = 1024;
    auto find = [&](size_t from, size_t n, const char* name) {
        for (size_t i = from; i + 32 <= from + n; i += 32)
            if (bytes.compare(i, 11, name) == 0) return i;
        return std::string::npos;
    };
    size_t docs = find(root, 112 * 32, "DOCS       ");
    ASSERT_NE(docs, std::string::npos);
    uint8_t lo = uint8_t(bytes[docs + 26]), hi = uint8_t(bytes[docs + 27]);
    size_t docs_data = data + ((lo | hi << 8) - 2) * cluster_bytes;
    size_t letters = find(docs_data, cluster_bytes, "LETTERS    ");
    ASSERT_NE(letters, std::string::npos);
    bytes[letters + 26] = char(lo);
    bytes[letters + 27] = char(hi);

    std::string dir = tmpdir("loop");
    std::string img = dir + "/disk.img";
    write_file(img, bytes);
    dos_map_drive(1, img.c_str());
    EXPECT_EQ(dos_samefile("B:\\DOCS", "B:\\DOCS\\LETTERS"), 1);
    EXPECT_EQ(dos_samefile("B:\\DOCS\\LETTERS", "B:\\DOCS\\LETTERS\\LETTERS"), 1);
    EXPECT_EQ(dos_samefile("B:\\", "B:\\DOCS"), 0);
    EXPECT_EQ(dos_samefile("B:\\DOCS", "B:\\README.TXT"), 0);
    dos_map_drive(1, nullptr);
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
}

TEST(image_drive, files_and_labels_through_dos_calls) {
    std::string dir = tmpdir("img");
    std::string img = dir + "/disk.img";
    write_file(img, read_host("../drives/testdata/floppy360.img"));
    dos_map_drive(1, img.c_str());
    char label[12];
    uint16_t d, t;
    ASSERT_EQ(dos_getlabel(1, label, &d, &t), 0);
    EXPECT_STREQ(label, "TVN_DISK01 ");
    EXPECT_EQ(d, dos_date(2024, 5, 17));
    auto vol = list("B:\\*.*", DOS_A_VOLUME);
    ASSERT_EQ(vol.size(), 1u);
    EXPECT_EQ(vol.begin()->first, "TVN_DISK01");
    auto files = list("B:\\*.*", 0);
    EXPECT_EQ(files.size(), 5u);  // not HIDDEN.SYS, not DOCS
    EXPECT_EQ(files.count("HIDDEN.SYS"), 0u);
    EXPECT_EQ(files["PLAIN.DAT"].attr, 0);
    EXPECT_EQ(files["EMPTY.DAT"].attr, DOS_A_ARCHIVE | DOS_A_RDONLY);
    {
        dos_find f;
        ASSERT_EQ(dos_findfirst("B:\\DOCS\\*.*", DOS_A_DIR, &f), 0);
        int dirs = 0;
        do {
            std::string got, want;
            if (!(f.e.attr & DOS_A_DIR) || f.e.name[0] == '.') {
                EXPECT_EQ(dos_find_id(&f, &got), -DOSE_NOT_FOUND) << f.e.name;
                continue;
            }
            dirs++;
            ASSERT_EQ(dos_find_id(&f, &got), 0);
            ASSERT_EQ(dos_file_id((std::string("B:\\DOCS\\") + f.e.name).c_str(), &want), 0);
            EXPECT_EQ(got, want);
        } while (dos_findnext(&f) == 0);
        EXPECT_EQ(dirs, 1);  // LETTERS
    }
    int h = dos_open("b:\\docs\\letters\\old\\memo.txt", DOS_READ);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_filesize(h), 25);
    char buf[4000];
    EXPECT_EQ(dos_read(h, buf, sizeof buf), 25);
    EXPECT_EQ(std::string(buf, 25), "memo in the old letters\r\n");
    dos_close(h);
    dos_space s;
    ASSERT_EQ(dos_freespace(1, &s), 0);
    EXPECT_EQ(uint32_t(s.free_clusters) * s.sectors_per_cluster * s.bytes_per_sector, 347136u);

    EXPECT_EQ(dos_label_create(1, "OTHER"), -DOSE_DENIED);  // it has one
    ASSERT_EQ(dos_label_rename(1, "RENAMED"), 0);
    ASSERT_EQ(dos_getlabel(1, label, &d, &t), 0);
    EXPECT_STREQ(label, "RENAMED    ");
    EXPECT_EQ(d, dos_date(2024, 5, 17));  // the rename keeps the date

    // Swap the image behind the letter: the next readiness check sees it.
    write_file(img, read_host("../drives/testdata/floppy160.img"));
    ASSERT_EQ(dos_freespace(1, &s), 0);
    EXPECT_EQ(dos_getlabel(1, label, &d, &t), -DOSE_NOT_FOUND);
    ASSERT_EQ(dos_label_create(1, "FRESH"), 0);
    ASSERT_EQ(dos_getlabel(1, label, &d, &t), 0);
    EXPECT_EQ(d, dos_getdate());

    // Damage: a garbage image is not ready; a cut one is a read fault.
    write_file(img, std::string(4096, 'z'));
    EXPECT_EQ(dos_freespace(1, &s), -DOSE_CRITICAL);
    EXPECT_EQ(dos_last_crit, CRIT_NOT_READY);
    std::string cut = read_host("../drives/testdata/floppy360.img").substr(0, 1600);
    write_file(img, cut);
    dos_reset();
    dos_find f;
    EXPECT_EQ(dos_findfirst("B:\\*.*", 0, &f), -DOSE_CRITICAL);
    EXPECT_EQ(dos_last_crit, CRIT_READ_FAULT);
    dos_map_drive(1, nullptr);
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
}

// An image that cannot be written, whether it was so when opened or became
// so afterwards (chattr +i while mapped): the label write raises "Write
// protect", not a write fault and not a silent failure.
TEST(image_drive, label_on_an_image_that_cannot_be_written_is_write_protect) {
    std::string dir = tmpdir("wp");
    std::string img = dir + "/disk.img";
    write_file(img, read_host("../drives/testdata/floppy360.img"));
    dos_map_drive(1, img.c_str());  // opened for writing
    std::string immutable = "chattr +i '" + img + "' 2>/dev/null";
    bool sealed = std::system(immutable.c_str()) == 0;
    if (!sealed) chmod(img.c_str(), 0444);
    if (!sealed && access(img.c_str(), W_OK) == 0) {
        dos_map_drive(1, nullptr);
        GTEST_SKIP() << "no way to make the image unwritable here";
    }
    for (bool reopened : {false, true}) {
        if (reopened) dos_reset();  // opened afresh, read-only now
        dos_last_crit = -1;
        EXPECT_EQ(dos_label_rename(1, "NEW LABEL  "), -DOSE_CRITICAL) << reopened;
        EXPECT_EQ(dos_last_crit, CRIT_WRITE_PROTECT) << reopened;
        if (!sealed) break;  // a mode change does not reach the open file
    }
    char label[12];
    uint16_t d, t;
    EXPECT_EQ(dos_getlabel(1, label, &d, &t), 0);
    EXPECT_STREQ(label, "TVN_DISK01 ");
    dos_map_drive(1, nullptr);
    std::string cmd = "chattr -i '" + img + "' 2>/dev/null; rm -rf '" + dir + "'";
    std::system(cmd.c_str());
}

// With no hook in place the label calls put a critical error to the
// prompt DOS would show; Retry runs the call again on the medium as it is
// now, so lifting the protection at the question lets the write through.
namespace {
struct prompt_log {
    std::vector<std::string> asked;  // "code drive writing can_retry"
    std::string unseal;              // run at the second question
} plog;

int log_prompt(int code, int drive, int writing, int can_retry) {
    plog.asked.push_back(std::to_string(code) + " " + std::to_string(drive) + " " + std::to_string(writing) + " " +
                         std::to_string(can_retry));
    if (plog.asked.size() == 2 && std::system(plog.unseal.c_str())) {}
    return plog.asked.size() <= 2;  // Retry twice, then Fail
}
void ignore_code(int) {}
}  // namespace

TEST(image_drive, label_write_with_no_hook_asks_and_retries) {
    std::string dir = tmpdir("ask");
    std::string img = dir + "/disk.img";
    write_file(img, read_host("../drives/testdata/floppy360.img"));
    std::string immutable = "chattr +i '" + img + "' 2>/dev/null";
    if (std::system(immutable.c_str()) != 0) {
        std::string cmd = "rm -rf '" + dir + "'";
        std::system(cmd.c_str());
        GTEST_SKIP() << "chattr refused here";
    }
    dos_map_drive(1, img.c_str());
    plog = prompt_log{};
    plog.unseal = "chattr -i '" + img + "'";
    dos_hook.crit_prompt = log_prompt;

    // A hook in place answers for the user: nobody is asked.
    dos_crit_fn before = dos_crit_set(ignore_code);
    EXPECT_EQ(dos_label_rename(1, "HOOKED"), -DOSE_CRITICAL);
    dos_crit_restore(before);
    EXPECT_TRUE(plog.asked.empty());
    // Another call than a label call is not asked about.
    EXPECT_EQ(dos_create("B:\\NEW.TXT"), -DOSE_CRITICAL);
    EXPECT_TRUE(plog.asked.empty());

    // Asked, Retry on the sealed image; asked again, the image unsealed,
    // Retry: the write goes through on the image opened afresh.
    EXPECT_EQ(dos_label_rename(1, "AFTER"), 0);
    EXPECT_EQ(plog.asked, (std::vector<std::string>{"0 1 1 1", "0 1 1 1"}));
    char label[12];
    uint16_t d, t;
    ASSERT_EQ(dos_getlabel(1, label, &d, &t), 0);
    EXPECT_STREQ(label, "AFTER      ");

    dos_hook.crit_prompt = nullptr;
    dos_map_drive(1, nullptr);
    std::string cmd = "chattr -i '" + img + "' 2>/dev/null; rm -rf '" + dir + "'";
    std::system(cmd.c_str());
}
