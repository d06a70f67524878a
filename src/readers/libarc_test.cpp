// The readers of today's archives and CD images. Their fixtures are made by
// testdata/make_libarc_fixtures.sh, each beside what `bsdtar -tv` lists for
// it; the RAR archives come from libarchive's test suite by way of the
// shared corpora (peers6.tar.gz), read from there.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "platform/dos.h"
#include "platform/term.h"
#include "readers/entry_fixture.h"
#include "readers/libarc.h"
#include "readers/libarc_lib.h"
#include "readers/test_catalogue.h"

namespace {

using bytes = std::vector<uint8_t>;

// Local time is UTC while a test runs, as the listings were made.
struct utc_zone {
    std::string saved;
    bool had;
    utc_zone() {
        const char* old = std::getenv("TZ");
        had = old != nullptr;
        if (had) saved = old;
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    ~utc_zone() {
        if (had) setenv("TZ", saved.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
};

struct member {
    std::string name;  // NAME.EXT
    uint32_t size;
    uint16_t date, time;
    std::string comment;
};

struct run_result {
    int rc;
    const char* why;
    std::vector<member> members;
    std::string archive_comment;
};

// No terminal for the parser's keyboard polls (a slow run, under the
// sanitizers, polls): an input at its end would read as Esc.
struct no_keyboard {
    no_keyboard() { con_choose(&headless_console()); }
    ~no_keyboard() { con_choose(nullptr); }
};

// The archive, as a file of the given DOS name, through the parser.
run_result scan(const bytes& b, const char* dos_name, int comments = 1) {
    no_keyboard quiet;
    test_catalogue tc;
    cfg.flag[F_EXTRACT_ARC_COMMENTS] = int16_t(comments);
    file_rec& a = tc.archive(dos_name);
    a.date = dos_date(2020, 2, 3);
    a.time = dos_time(4, 5, 6);
    member_run r = member_start("libarcadd", 1);
    run_result out{};
    out.why = nullptr;
    byte_source src = memory_source(b.data(), b.size());
    bool iso = std::strstr(dos_name, ".ISO") != nullptr;
    out.rc = iso ? iso_scan(src, r, &out.why) : libarc_scan(src, r, cat.file[r.archive].ext, &out.why);
    for (rec_index i = rec_index(r.archive + 1); i < cat.nf; i++) {
        const file_rec& f = cat.file[i];
        std::string n = f.name;
        if (f.ext[0]) n += std::string(".") + f.ext;
        out.members.push_back({n, f.size, f.date, f.time, rec_comment(f) ? rec_comment(f) : ""});
    }
    if (rec_comment(cat.file[r.archive])) out.archive_comment = rec_comment(cat.file[r.archive]);
    return out;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// One non-directory line of `bsdtar -tv`: size, date and path.
struct listed {
    uint32_t size;
    uint16_t date;
    std::string path;
};

std::vector<listed> bsdtar_listing(const std::string& text) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::vector<listed> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == 'd') continue;
        std::istringstream f(line);
        std::string mode, links, owner, group, mon, year;
        unsigned long size;
        int day;
        f >> mode >> links >> owner >> group >> size >> mon >> day >> year;
        std::string path;
        std::getline(f, path);
        path = path.substr(1);
        for (const char* arrow : {" -> ", " link to "}) {
            size_t at = path.find(arrow);
            if (at != std::string::npos) path.resize(at);
        }
        int m = 0;
        while (m < 12 && mon != months[m]) m++;
        int y = year.find(':') == std::string::npos ? std::atoi(year.c_str()) : 2026;
        out.push_back({uint32_t(size), dos_date(y < 1980 ? 1980 : y, y < 1980 ? 1 : m + 1, y < 1980 ? 1 : day), path});
    }
    return out;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The catalogue holds what bsdtar lists: the 8.3 name of the name after
// the last '/' (an alias or a cut name when it is longer, which then is
// the member's comment, or for a CD image its path in the image), the
// size and the date. The CD image's listing is in another order than its
// directories': members are matched by path there.
void expect_as_listed(const run_result& got, const std::vector<listed>& want, bool by_path, const std::string& what) {
    ASSERT_EQ(got.members.size(), want.size()) << what;
    std::vector<listed> order = want;
    if (by_path) {
        order.clear();
        for (const member& m : got.members) {
            std::string key = m.comment.empty() ? m.name : m.comment;
            for (const listed& l : want) {
                std::string base = l.path.substr(l.path.rfind('/') + 1);
                if (upper(l.path) == upper(key) || (m.comment.empty() && l.path == base && upper(base) == m.name))
                    order.push_back(l);
            }
        }
        ASSERT_EQ(order.size(), want.size()) << what;
    }
    for (size_t i = 0; i < want.size(); i++) {
        const member& m = got.members[i];
        const listed& l = order[i];
        std::string base = l.path.substr(l.path.rfind('/') + 1);
        size_t dot = base.find('.');
        bool fits = (dot == std::string::npos ? base.size() <= 8 : dot <= 8 && base.size() - dot - 1 <= 3) &&
                    base.find('.', dot == std::string::npos ? base.size() : dot + 1) == std::string::npos;
        if (fits) {
            EXPECT_EQ(m.name, upper(base)) << what << ": " << l.path;
        } else {
            std::string tail = m.comment.substr(m.comment.size() - std::min(m.comment.size(), base.size()));
            EXPECT_EQ(upper(tail), upper(base)) << what << ": " << l.path;
        }
        EXPECT_EQ(m.size, l.size) << what << ": " << l.path;
        EXPECT_EQ(m.date, l.date) << what << ": " << l.path;
    }
}

const char* const made[] = {"basic.tar", "basic.tgz", "basic.tbz", "basic.txz", "tarball.zst", "tarball.gz",
                            "basic.7z",  "basic.cab", "basic.cpi", "basic.xar", "basic.iso", "joliet.iso"};

// The DOS name a fixture is catalogued under.
std::string dos_name_of(const std::string& file) { return upper(file); }

TEST(libarc_scan, every_member_as_bsdtar_lists_it) {
    utc_zone utc;
    for (const char* f : made) {
        bytes b = fixture(f);
        ASSERT_FALSE(b.empty()) << f;
        run_result r = scan(b, dos_name_of(f).c_str());
        EXPECT_EQ(r.rc, READ_DONE) << f;
        std::string lst = read_text(std::string(TVN_SOURCE_DIR) + "/src/readers/testdata/" + f + ".lst");
        expect_as_listed(r, bsdtar_listing(lst), std::strstr(f, ".iso") != nullptr, f);
    }
}

// The time too, which bsdtar shows only for recent files: the tree's files
// were dated to the second by the fixture script; DOS keeps even seconds.
TEST(libarc_scan, times_to_two_seconds) {
    utc_zone utc;
    std::map<std::string, uint16_t> want = {
        {"README.TXT", dos_time(12, 30, 44)}, {"EMPTY.DAT", dos_time(0, 0, 0)},
        {"GUIDE.TXT", dos_time(23, 59, 58)},  {"DEEP.BIN", dos_time(3, 4, 6)},
    };
    for (const char* f : made) {
        run_result r = scan(fixture(f), dos_name_of(f).c_str());
        for (const member& m : r.members) {
            if (want.count(m.name)) {
                EXPECT_EQ(m.time, want[m.name]) << f << ": " << m.name;
            }
        }
    }
}

// A compressed file that holds one file: its name and date from the gzip
// header, else the archive's name and date; its size decompressed.
TEST(libarc_scan, single_compressed_files) {
    utc_zone utc;
    struct row {
        const char* file;
        const char* dos;
        const char* name;
        uint16_t date, time;
    } rows[] = {
        {"notes.gz", "NOTES.GZ", "NOTES.TXT", dos_date(2002, 6, 7), dos_time(10, 11, 12)},
        {"notes.bz2", "NOTES.BZ2", "NOTES", dos_date(2020, 2, 3), dos_time(4, 5, 6)},
        {"notes.xz", "NOTES.XZ", "NOTES", dos_date(2020, 2, 3), dos_time(4, 5, 6)},
    };
    for (const row& w : rows) {
        run_result r = scan(fixture(w.file), w.dos);
        EXPECT_EQ(r.rc, READ_DONE) << w.file;
        ASSERT_EQ(r.members.size(), 1u) << w.file;
        EXPECT_EQ(r.members[0].name, w.name) << w.file;
        EXPECT_EQ(r.members[0].size, 50u * 40) << w.file;
        EXPECT_EQ(r.members[0].date, w.date) << w.file;
        EXPECT_EQ(r.members[0].time, w.time) << w.file;
    }
    // Only a compressed file's own extensions hold a single file: a .TGZ
    // or .7Z holding no archive is not one.
    for (const char* dos : {"NOTES.TGZ", "NOTES.7Z", "NOTES.TAR"}) {
        run_result r = scan(fixture("notes.gz"), dos);
        EXPECT_EQ(r.rc, READ_CORRUPTED) << dos;
        EXPECT_TRUE(r.members.empty()) << dos;
    }
    // Nor is a file that is not compressed at all.
    bytes text(2000, 'x');
    EXPECT_EQ(scan(text, "PLAIN.GZ").rc, READ_CORRUPTED);
}

// A truncated copy: corrupted, and the members read before the cut stay,
// the same as in the whole archive.
TEST(libarc_scan, truncated_copies_are_corrupted_and_keep_what_was_read) {
    utc_zone utc;
    std::vector<std::string> files(std::begin(made), std::end(made));
    for (const char* f : {"notes.gz", "notes.bz2", "notes.xz"}) files.push_back(f);
    for (const std::string& f : files) {
        bytes whole = fixture(f.c_str());
        run_result all = scan(whole, dos_name_of(f).c_str());
        for (size_t cut : {whole.size() / 3, whole.size() / 2, whole.size() * 2 / 3}) {
            // A tar's trailing blocks of zeros are no member's: cut before them.
            if (f == "basic.tar" && cut > 6656) cut = 6656 - 100;
            bytes b(whole.begin(), whole.begin() + long(cut));
            run_result r = scan(b, dos_name_of(f).c_str());
            EXPECT_EQ(r.rc, READ_CORRUPTED) << f << " cut at " << cut;
            ASSERT_LE(r.members.size(), all.members.size()) << f;
            for (size_t i = 0; i < r.members.size(); i++) EXPECT_EQ(r.members[i].name, all.members[i].name) << f;
        }
    }
    // Members before the cut are kept where the archive lists them ahead
    // of the damage.
    bytes tar = fixture("basic.tar");
    tar.resize(3000);
    EXPECT_EQ(scan(tar, "BASIC.TAR").members.size(), 3u);
}

// A CD image is damaged where something it lists lies past the file's end,
// not where only its padding is missing: the volume size still counts the
// padding sectors a copy left out, and an empty file's extent may point
// anywhere (nothing of it is read). A cut through a file's data is damage.
TEST(libarc_scan, cd_images_without_their_padding_are_whole) {
    utc_zone utc;
    enum { SECTOR = 2048, PVD_VOLUME_BLOCKS = 16 * SECTOR + 80, PAD = 150 };
    auto put_both_endian = [](bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) {
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
            b[at + 7 - size_t(i)] = uint8_t(v >> (8 * i));
        }
    };
    auto unpadded = [&](const char* f) {
        bytes b = fixture(f);
        put_both_endian(b, PVD_VOLUME_BLOCKS, uint32_t(b.size() / SECTOR + PAD));
        return b;
    };
    // basic.iso: DEEP.BIN, the last file, holds 3000 bytes from sector 29.
    const size_t deep_end = 29 * SECTOR + 3000;
    bytes empty_far = unpadded("basic.iso");
    const char empty_name[] = "EMPTY.DAT;1";
    auto at = std::search(empty_far.begin() + 23 * SECTOR, empty_far.begin() + 24 * SECTOR, empty_name,
                          empty_name + std::strlen(empty_name));
    ASSERT_NE(at, empty_far.begin() + 24 * SECTOR);
    put_both_endian(empty_far, size_t(at - empty_far.begin()) - 33 + 2, 100);  // inside the volume, past the file
    bytes cut_data = unpadded("basic.iso");
    cut_data.resize(deep_end - 1000);
    bytes cut_after_data = unpadded("basic.iso");
    cut_after_data.resize(deep_end);
    struct row { const char* what; const bytes* image; const char* dos; const char* whole; int rc; };
    const bytes basic = unpadded("basic.iso"), joliet = unpadded("joliet.iso");
    const row rows[] = {
        {"padding missing", &basic, "BASIC.ISO", "basic.iso", READ_DONE},
        {"padding missing, Joliet names", &joliet, "JOLIET.ISO", "joliet.iso", READ_DONE},
        {"an empty file's extent past the end", &empty_far, "BASIC.ISO", "basic.iso", READ_DONE},
        {"the last sector cut after its file's data", &cut_after_data, "BASIC.ISO", "basic.iso", READ_DONE},
        {"cut through the last file's data", &cut_data, "BASIC.ISO", "basic.iso", READ_CORRUPTED},
    };
    for (const row& t : rows) {
        run_result all = scan(fixture(t.whole), t.dos);
        ASSERT_EQ(all.rc, READ_DONE) << t.whole;
        run_result r = scan(*t.image, t.dos);
        EXPECT_EQ(r.rc, t.rc) << t.what;
        if (t.rc != READ_DONE) continue;
        ASSERT_EQ(r.members.size(), all.members.size()) << t.what;
        for (size_t i = 0; i < r.members.size(); i++) {
            EXPECT_EQ(r.members[i].name, all.members[i].name) << t.what;
            EXPECT_EQ(r.members[i].comment, all.members[i].comment) << t.what;
        }
    }
}

// The gzip header's comment is the archive's comment, when comments are
// taken; the member's name longer than 8.3 is its comment.
TEST(libarc_scan, comments_and_long_names) {
    utc_zone utc;
    // gzip writes no comment: one is put in its header (flag 10h, after the name).
    bytes gz = fixture("notes.gz");
    ASSERT_EQ(gz[3], 0x08);
    gz[3] |= 0x10;
    const char text[] = "Kept\r\nnotes";
    gz.insert(gz.begin() + 10 + long(std::strlen("notes.txt")) + 1, text, text + sizeof text);
    EXPECT_EQ(scan(gz, "NOTES.GZ").archive_comment, "Kept  notes");
    EXPECT_EQ(scan(gz, "NOTES.GZ", 0).archive_comment, "");
    EXPECT_EQ(scan(gz, "NOTES.GZ").members[0].name, "NOTES.TXT");
    // A name of several read blocks: cut to the work buffer, and the
    // comment after it still read whole.
    bytes longer = fixture("notes.gz");
    longer[3] |= 0x10;
    size_t nul = 10 + std::strlen("notes.txt");
    longer.insert(longer.begin() + long(nul), 9000, 'n');
    const char after[] = "After a long name";
    longer.insert(longer.begin() + long(nul + 9000 + 1), after, after + sizeof after);
    run_result l = scan(longer, "NOTES.GZ");
    EXPECT_EQ(l.rc, READ_DONE);
    EXPECT_EQ(l.archive_comment, "After a long name");
    ASSERT_EQ(l.members.size(), 1u);
    EXPECT_EQ(l.members[0].name, "NOTES.TXT");
    EXPECT_EQ(l.members[0].comment.substr(0, 12), "notes.txtnnn");
    run_result t = scan(fixture("basic.tgz"), "BASIC.TGZ");
    bool seen = false;
    for (const member& m : t.members)
        if (m.name == "LONGFILE.TEX") {
            EXPECT_EQ(m.comment, "longfilename.text");
            seen = true;
        } else {
            EXPECT_EQ(m.comment, "") << m.name;
        }
    EXPECT_TRUE(seen);
    // The CD image's folders are in the long name.
    run_result iso = scan(fixture("basic.iso"), "BASIC.ISO");
    std::vector<std::string> comments;
    for (const member& m : iso.members) comments.push_back(m.name + "=" + m.comment);
    EXPECT_EQ(comments, (std::vector<std::string>{"EMPTY.DAT=", "README.TXT=", "GUIDE.TXT=DOCS/GUIDE.TXT",
                                                  "LONGFI~1.TEX=DOCS/LONGFILENAME.TEXT",
                                                  "DEEP.BIN=DOCS/SUB/DEEP.BIN"}));
    // With Joliet names, the disc's own names make the path where they are
    // more than the 8.3 name in another case.
    run_result j = scan(fixture("joliet.iso"), "JOLIET.ISO");
    comments.clear();
    for (const member& m : j.members) comments.push_back(m.name + "=" + m.comment);
    EXPECT_EQ(comments, (std::vector<std::string>{"EMPTY.DAT=", "README.TXT=", "GUIDE.TXT=DOCS/GUIDE.TXT",
                                                  "LONGFILE.TEX=DOCS/longfilename.text",
                                                  "DEEP.BIN=DOCS/SUB/DEEP.BIN"}));
}

// A path longer than a kilobyte is a sound tar's (pax keeps any length):
// the member is recorded by the name after its last '/', and the members
// after it too.
TEST(libarc_scan, long_paths_are_members_like_any) {
    std::string deep;
    for (int i = 0; i < 12; i++) deep += std::string(100, char('a' + i)) + "/";
    deep += "report_for_the_year.txt";
    bytes tar(64 * 1024);
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_open_memory(a, tar.data(), tar.size(), &used);
    for (const std::string& path : {deep, std::string("after.txt")}) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, path.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_size(e, 2);
        archive_write_header(a, e);
        archive_write_data(a, "hi", 2);
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    tar.resize(used);
    run_result r = scan(tar, "DEEP.TAR");
    EXPECT_EQ(r.rc, READ_DONE);
    ASSERT_EQ(r.members.size(), 2u);
    EXPECT_EQ(r.members[0].name, "REPORT_F.TXT");
    EXPECT_EQ(r.members[0].comment, "report_for_the_year.txt");
    EXPECT_EQ(r.members[1].name, "AFTER.TXT");
    // So in a CD image: Rock Ridge names six folders deep.
    utc_zone utc;
    run_result iso = scan(fixture("deep.iso"), "DEEP.ISO");
    EXPECT_EQ(iso.rc, READ_DONE);
    ASSERT_EQ(iso.members.size(), 2u);
    EXPECT_EQ(iso.members[0].name, "TOP.TXT");
    EXPECT_EQ(iso.members[1].name, "THE_FILE.TXT");
    EXPECT_EQ(iso.members[1].comment.substr(0, 8), "aaaaaaaa");  // the path, cut to a comment's length
    EXPECT_EQ(iso.members[1].date, dos_date(2020, 1, 2));
}

TEST(libarc_scan, encrypted_list_of_members) {
    run_result r = scan(fixture("enchdr.7z"), "ENCHDR.7Z");
    EXPECT_EQ(r.rc, READ_CORRUPTED);
    EXPECT_STREQ(r.why, LIBARC_ENCRYPTED);
    EXPECT_TRUE(r.members.empty());
}

// ---- RAR, and the corpora's damaged and partial archives -------------------------

// The files of the shared corpora's peers6.tar.gz, by their path in it;
// empty when the corpora are not beside the project.
std::map<std::string, bytes> peers6() {
    std::map<std::string, bytes> out;
    std::string path = std::string(TVN_SOURCE_DIR) + "/../shared/corpora/peers6.tar.gz";
    archive* a = archive_read_new();
    archive_read_support_filter_gzip(a);
    archive_read_support_format_tar(a);
    if (archive_read_open_filename(a, path.c_str(), 65536) == ARCHIVE_OK) {
        archive_entry* e;
        while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
            bytes b(size_t(archive_entry_size(e)));
            if (!b.empty()) archive_read_data(a, b.data(), b.size());
            out[archive_entry_pathname(e)] = std::move(b);
        }
    }
    archive_read_free(a);
    return out;
}

// What `bsdtar -tv` lists for the RAR archives (TZ=UTC): the RAR test
// archive of libarchive's suite (test_read_format_rar.rar), RAR 5 with
// Windows attributes, and RAR 4 with Unicode names.
const char LRAR_LIST[] =
    "-rw-r--r--  0 0      0          20 Jun 26  2011 test.txt\n"
    "lrwxrwxrwx  0 0      0           0 Jun 24  2011 testlink -> test.txt\n"
    "-rw-r--r--  0 0      0          20 Jun 26  2011 testdir/test.txt\n"
    "drwxr-xr-x  0 0      0           0 Jun 26  2011 testdir\n"
    "drwxr-xr-x  0 0      0           0 Jun 21  2011 testemptydir\n";
const char LR5WIN_LIST[] =
    "drwxr-xr-x  0 0      0           0 May  3  2019 testdir\n"
    "-rw-r--r--  0 0      0        1200 Oct  2  2018 test.bin\n"
    "-rw-r--r--  0 0      0        4096 Oct  2  2018 test1.bin\n"
    "-r--r--r--  0 0      0        4096 Oct  2  2018 test2.bin\n"
    "-rw-r--r--  0 0      0        4096 Oct  2  2018 test3.bin\n"
    "-rw-r--r--  0 0      0        4096 Oct  2  2018 test4.bin\n"
    "-rw-r--r--  0 0      0        4096 Oct  2  2018 test5.bin\n"
    "-rw-r--r--  0 0      0        4096 Oct  2  2018 test6.bin\n";

TEST(libarc_scan, rar_archives_from_the_corpora) {
    utc_zone utc;
    std::map<std::string, bytes> c = peers6();
    if (c.empty()) GTEST_SKIP() << "no shared corpora beside the project";
    run_result r = scan(c["out/arc6/pub/LRAR.RAR"], "LRAR.RAR");
    EXPECT_EQ(r.rc, READ_DONE);
    expect_as_listed(r, bsdtar_listing(LRAR_LIST), false, "LRAR.RAR");
    run_result w = scan(c["out/arc6/pub/LR5WIN.RAR"], "LR5WIN.RAR");
    EXPECT_EQ(w.rc, READ_DONE);
    expect_as_listed(w, bsdtar_listing(LR5WIN_LIST), false, "LR5WIN.RAR");
    // UTF-16 names: the 8.3 name from their characters, the long name whole.
    run_result u = scan(c["out/arc6/pub/LRARUNI.RAR"], "LRARUNI.RAR");
    EXPECT_EQ(u.rc, READ_DONE);
    ASSERT_GE(u.members.size(), 2u);
    EXPECT_EQ(u.members[1].name, "________.TXT");
    EXPECT_EQ(u.members[1].size, 5u);

    struct row {
        const char* path;
        const char* why;
        size_t members;
    } rows[] = {
        {"out/arc6/pubx/LRARENCH/LRARENCH.RAR", LIBARC_ENCRYPTED, 0},  // RAR 4, headers encrypted
        {"out/arc6/pubx/LR5ENCH/LR5ENCH.RAR", LIBARC_ENCRYPTED, 0},    // RAR 5, headers encrypted
        {"out/arc6/pubx/L7ENCHDR/L7ENCHDR.7Z", LIBARC_ENCRYPTED, 0},   // 7z, headers encrypted
        {"out/arc6/pubx/LR5MV01/LR5MV01.RAR", LIBARC_VOLUME, 1},       // first of a RAR 5 set
        {"out/arc6/pubx/LRARMV1/LRARMV1.RAR", LIBARC_VOLUME, 1},       // first of a RAR 4 set
        {"out/arc6/pubx/LCABMP1/LCABMP1.CAB", LIBARC_VOLUME, 0},       // one cabinet of a set
        {"out/arc6/pubx/XR5SOLID/XR5SOLID.RAR", LIBARC_CORRUPT, 2},    // solid RAR 5 cut at 2/3
        {"out/arc6/pubx/XR5WIN/XR5WIN.RAR", LIBARC_CORRUPT, 5},
        {"out/arc6/pubx/XRARWIN/XRARWIN.RAR", LIBARC_CORRUPT, 3},
        {"out/arc6/pubx/XCAB2/XCAB2.CAB", LIBARC_CORRUPT, 4},
        {"out/arc6/pubx/X7SOLID/X7SOLID.7Z", LIBARC_CORRUPT, 0},
        // A solid RAR 4 whose second header lies where only decompressing
        // the first member reaches: what was read stays.
        {"out/arc6/pubx/LRAR4SOL/LRAR4SOL.RAR", LIBARC_CORRUPT, 1},
    };
    for (const row& w : rows) {
        ASSERT_TRUE(c.count(w.path)) << w.path;
        std::string dos = std::string(w.path).substr(std::string(w.path).rfind('/') + 1);
        run_result x = scan(c[w.path], dos.c_str());
        EXPECT_EQ(x.rc, READ_CORRUPTED) << w.path;
        EXPECT_STREQ(x.why, w.why) << w.path;
        EXPECT_EQ(x.members.size(), w.members) << w.path;
    }
}

// ---- Through the entry points, as the walk calls them ----------------------------

class libarc_entry : public reader_entry_fixture {};

TEST_F(libarc_entry, corrupted_message_and_result) {
    bytes b = fixture("basic.cab");
    b.resize(b.size() / 2);
    put("HALF.CAB", b);
    EXPECT_EQ(run(libarcadd, "HALF.CAB"), READ_CORRUPTED);
    EXPECT_GE(vcon_find("A:\\HALF.CAB is corrupted or not an archive"), 0) << vcon_screen();
    put("BASIC.ISO", fixture("basic.iso"));
    EXPECT_EQ(run(isoadd, "BASIC.ISO"), READ_DONE);
    EXPECT_EQ(members(), 5u + 5u);
    EXPECT_EQ(run(libarcadd, "NONE.7Z"), READ_CANNOT_OPEN);
}

// Without libarchive (not installed, or a copy lacking a function the
// reader calls) its archives are plain files: nothing recorded after them,
// one message for the run naming the library, nothing asked; once it can be
// loaded again the same archive is read.
TEST_F(libarc_entry, without_the_library_archives_are_plain_files) {
    struct forget {
        ~forget() { libarc_reset(); }
    } after;
    put("BASIC.7Z", fixture("basic.7z"));
    put("BASIC.TGZ", fixture("basic.tgz"));
    cfg.flag[F_ASK_EXTRACT] = 1;  // no question comes: the test would hang at it
    for (const char* missing : {"libtvn-absent.so.0", "libz.so.1"}) {
        libarc_reset();
        la.soname = missing;
        scr_clear(1);
        size_t before = members();
        EXPECT_EQ(run(libarcadd, "BASIC.7Z"), READ_NOT_THIS_FORMAT) << missing;
        EXPECT_EQ(run(libarcadd, "BASIC.TGZ"), READ_NOT_THIS_FORMAT) << missing;
        EXPECT_EQ(members(), before) << missing;
        std::string screen = vcon_screen(), text = std::string("Cannot load ") + missing + ": 7z, RAR, tar, CAB";
        size_t at = screen.find(text);
        EXPECT_NE(at, std::string::npos) << screen;
        EXPECT_EQ(screen.find("Cannot load", at + 1), std::string::npos) << screen;
        // The parser alone, as the fuzz target calls it.
        bytes b = fixture("basic.7z");
        tc->archive("BASIC.7Z");
        EXPECT_EQ(libarc_scan(memory_source(b.data(), b.size()), member_start("libarcadd", 1), "7Z"),
                  READ_NOT_THIS_FORMAT)
            << missing;
        EXPECT_EQ(members(), before) << missing;
    }
    libarc_reset();
    cfg.flag[F_ASK_EXTRACT] = 0;
    size_t before = members();
    EXPECT_EQ(run(libarcadd, "BASIC.7Z"), READ_DONE);
    EXPECT_GT(members(), before);
}

// A zstd frame of the bytes, made by libarchive's writer.
bytes zstd_frame(const bytes& data) {
    archive* a = archive_write_new();
    archive_write_add_filter_zstd(a);
    archive_write_set_format_raw(a);
    archive_write_set_bytes_in_last_block(a, 1);
    bytes out(data.size() / 64 + 65536);
    size_t used = 0;
    archive_write_open_memory(a, out.data(), out.size(), &used);
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, "data");
    archive_entry_set_filetype(e, AE_IFREG);
    archive_write_header(a, e);
    archive_write_data(a, data.data(), data.size());
    archive_write_close(a);
    archive_entry_free(e);
    archive_write_free(a);
    out.resize(used);
    return out;
}

// A ustar header block for a file of the given size.
bytes tar_header(const char* name, uint64_t size) {
    bytes h(512, 0);
    char* c = reinterpret_cast<char*>(h.data());
    std::memcpy(c, name, std::strlen(name));
    std::snprintf(c + 100, 8, "%07o", 0644);
    std::snprintf(c + 108, 8, "%07o", 0);
    std::snprintf(c + 116, 8, "%07o", 0);
    std::snprintf(c + 124, 12, "%011llo", static_cast<unsigned long long>(size));
    std::snprintf(c + 136, 12, "%011o", 1700000000u);
    std::memset(c + 148, ' ', 8);
    c[156] = '0';
    std::memcpy(c + 257, "ustar", 6);
    std::memcpy(c + 263, "00", 2);
    unsigned sum = 0;
    for (uint8_t b : h) sum += b;
    std::snprintf(c + 148, 8, "%06o", sum);
    c[155] = ' ';
    return h;
}

// A few kilobytes that decompress to 4 GiB take a while to pass over: Esc
// or Ctrl-C typed meanwhile stops the run, inside a compressed tar (a
// member's data passed over) and in a single compressed file (counted).
TEST_F(libarc_entry, a_long_decompression_stops_at_ctrl_c) {
    bytes a_run = zstd_frame(bytes(64u << 20, 'A'));
    bytes runs;
    for (int i = 0; i < 64; i++) runs.insert(runs.end(), a_run.begin(), a_run.end());
    bytes tail = tar_header("after.txt", 3);
    tail.resize(512 + 512 + 1024, 0);
    std::memcpy(tail.data() + 512, "hi\n", 3);
    bytes tar = zstd_frame(tar_header("big.bin", uint64_t(64) * (64u << 20)));
    tar.insert(tar.end(), runs.begin(), runs.end());
    bytes end = zstd_frame(tail);
    tar.insert(tar.end(), end.begin(), end.end());
    struct {
        const char* dos;
        const bytes& data;
        size_t members;  // recorded before the stop
    } cases[] = {{"BOMB.ZST", tar, 1}, {"ONE.ZST", runs, 0}};
    for (const auto& k : cases) {
        stop_flag = 0;
        user_break = 0;
        size_t before = members();
        put(k.dos, k.data);
        vcon_key(K_CTRL_C);
        EXPECT_EQ(run(libarcadd, k.dos), READ_STOPPED) << k.dos;
        EXPECT_EQ(members() - before, k.members) << k.dos;
        EXPECT_TRUE(stop_flag) << k.dos;
    }
    stop_flag = 0;
    user_break = 0;
}

TEST(extra_reader, extensions_and_the_classic_switch) {
    for (const char* e : {"7Z", "RAR", "TAR", "TGZ", "TBZ", "TXZ", "TZ", "GZ", "BZ2", "XZ", "ZST", "CAB", "CPI", "XAR"})
        EXPECT_EQ(extra_reader(e), libarcadd) << e;
    EXPECT_EQ(extra_reader("ISO"), isoadd);
    for (const char* e : {"ZIP", "TXT", "", "Z", "T"}) EXPECT_EQ(extra_reader(e), nullptr) << e;
    EXPECT_TRUE(extra_archive_ext("RAR"));
    setenv("TVNCLASSIC", "1", 1);
    EXPECT_EQ(extra_reader("7Z"), nullptr);
    EXPECT_EQ(extra_reader("ISO"), nullptr);
    EXPECT_FALSE(extra_archive_ext("RAR"));
    unsetenv("TVNCLASSIC");
}

}  // namespace
