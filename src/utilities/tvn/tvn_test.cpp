// tvn run in-process on temporary folders and databases: the quoting of the
// outputs, indexing and replacing, the refusals that leave a file alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/database.h"
#include "config/config_file.h"
#include "config/settings.h"
#include "utilities/tvn/tvn.h"

namespace fs = std::filesystem;

namespace {

struct temp_dir {
    fs::path root;
    temp_dir() {
        char tmpl[] = "/tmp/tvntestXXXXXX";
        root = mkdtemp(tmpl);
    }
    ~temp_dir() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void file(const std::string& rel, const std::string& body) const {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel, std::ios::binary) << body;
    }
    std::string read(const std::string& rel) const {
        std::ifstream in(root / rel, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string path(const std::string& rel) const { return (root / rel).string(); }
};

int tvn(std::initializer_list<std::string> args) {
    std::vector<std::string> keep{"tvn"};
    keep.insert(keep.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : keep) argv.push_back(a.data());
    argv.push_back(nullptr);
    return tvn_main(int(keep.size()), argv.data());
}

// A small folder: two files, a folder with one, and an empty folder.
void small_tree(const temp_dir& t, const std::string& at) {
    t.file(at + "/README.TXT", "hello");
    t.file(at + "/DOCS/NOTE.TXT", "note");
    fs::create_directories(t.root / at / "EMPTY");
}

}  // namespace

TEST(TvnText, QuotingAndDates) {
    // Code page 437 decoded: 0x81 is u with diaeresis, 0xE1 sharp s.
    EXPECT_EQ(tvn_utf8("M\x81ller \xE1"), "M\xC3\xBCller \xC3\x9F");
    struct { const char* in; const char* csv; const char* json; } cases[] = {
        {"plain", "plain", "\"plain\""},
        {"a,b", "\"a,b\"", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \\\"hi\\\"\""},
        {"line\nbreak", "\"line\nbreak\"", "\"line\\u000abreak\""},
        {"back\\slash", "back\\slash", "\"back\\\\slash\""},
    };
    for (auto& c : cases) {
        std::string csv, json;
        tvn_csv_append(csv, c.in);
        tvn_json_append(json, c.in);
        EXPECT_EQ(csv, c.csv) << c.in;
        EXPECT_EQ(json, c.json) << c.in;
    }
    std::string html;
    tvn_html_append(html, "<a href=\"x\">&'");
    EXPECT_EQ(html, "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
    // 1994-03-01 12:30:10; no date; month 13 is no date.
    EXPECT_EQ(tvn_iso_date(uint16_t((14 << 9) | (3 << 5) | 1), uint16_t((12 << 11) | (30 << 5) | 5)),
              "1994-03-01T12:30:10");
    EXPECT_EQ(tvn_iso_date(0, 0), "");
    EXPECT_EQ(tvn_iso_date(uint16_t((14 << 9) | (13 << 5) | 1), 0), "");
}

TEST(TvnIndex, NewFileFindExportAndExitStatuses) {
    temp_dir t;
    small_tree(t, "DISK1");
    std::string db = t.path("CAT.DIR");
    ASSERT_EQ(tvn({"index", "-d", db, t.path("DISK1")}), 0);
    EXPECT_EQ(t.read("CAT.DIR").substr(0, 9), "TALVOREN\n");  // a new file is standard
    EXPECT_EQ(tvn({"find", "-d", db, "-o", t.path("hits"), "*.txt"}), 0);
    std::string hits = t.read("hits");
    EXPECT_NE(hits.find("DISK1\t\\README.TXT\t5\t"), std::string::npos) << hits;
    EXPECT_NE(hits.find("DISK1\t\\DOCS\\NOTE.TXT\t4\t"), std::string::npos) << hits;
    EXPECT_EQ(tvn({"find", "-d", db, "-o", t.path("none"), "*.ZIP"}), 1);
    EXPECT_EQ(tvn({"find", "-d", db, "--text", "-o", t.path("words"), "note"}), 0);
    EXPECT_NE(t.read("words").find("NOTE.TXT"), std::string::npos);
    EXPECT_EQ(tvn({"export", "-d", db, "-o", t.path("all.csv")}), 0);
    EXPECT_EQ(t.read("all.csv").substr(0, 12), "disk,path,na");
    EXPECT_EQ(tvn({"ls", "-d", db, "-o", t.path("ls"), "nosuch"}), 1);
    EXPECT_EQ(tvn({"frobnicate"}), 2);
    EXPECT_EQ(tvn({"find", "--bogus"}), 2);
    EXPECT_EQ(tvn({"find", "-d", t.path("MISSING.DIR"), "*.*"}), 2);
    EXPECT_EQ(tvn({"index", "--help"}), 0);
}

TEST(TvnIndex, SameFolderAgainReplacesTheDiskAndKeepsAComment) {
    temp_dir t;
    small_tree(t, "DISK1");
    std::string db = t.path("CAT.DIR");
    ASSERT_EQ(tvn({"index", "-d", db, t.path("DISK1")}), 0);
    // Give README.TXT a comment, as the comment editor would, and save.
    // The catalogue a run leaves in memory (du loads it whole): edited and
    // saved as the comment editor and the save command would.
    ASSERT_EQ(tvn({"du", "-d", db, "-o", t.path("x")}), 0);
    uint32_t readme = cat.nf;
    for (uint32_t i = 0; i < cat.nf; ++i)
        if (std::string(cat.file[i].name) == "README") readme = i;
    ASSERT_LT(readme, cat.nf);
    int ok = 1;
    ASSERT_EQ(rec_set_comment(cat.file[readme], cat_strdup("kept across indexing", &ok)), 0);
    {
        std::FILE* f = std::fopen(db.c_str(), "wb");
        ASSERT_TRUE(f);
        std::unique_ptr<db_out> out(new db_out);
        db_out_init(out.get(), [](void* ctx, const uint8_t* d, size_t n) {
            return std::fwrite(d, 1, n, static_cast<std::FILE*>(ctx)) == n ? 0 : -1;
        }, f);
        ASSERT_EQ(db_write_catalogue(out.get(), DB_STANDARD), 0);
        std::fclose(f);
    }
    t.file("DISK1/NEW.TXT", "new");
    ASSERT_EQ(tvn({"index", "-d", db, t.path("DISK1")}), 0);
    EXPECT_EQ(cat.nv, 1u);  // replaced, not added
    ASSERT_EQ(tvn({"find", "-d", db, "-o", t.path("hits"), "*.TXT"}), 0);
    std::string hits = t.read("hits");
    EXPECT_NE(hits.find("\\README.TXT\t5\t"), std::string::npos);
    EXPECT_NE(hits.find("kept across indexing"), std::string::npos) << hits;
    EXPECT_NE(hits.find("\\NEW.TXT"), std::string::npos);
    EXPECT_TRUE(fs::exists(t.path("CAT.BAK")));
}

TEST(TvnIndex, RefusalsLeaveTheFileAsItWas) {
    temp_dir t;
    small_tree(t, "DISK1");
    std::string db = t.path("CAT.DIR");
    ASSERT_EQ(tvn({"index", "-d", db, t.path("DISK1")}), 0);
    std::string whole = t.read("CAT.DIR");
    // Cut short, foreign, read-only: refused, the file unchanged, no .BAK.
    struct { const char* what; std::string body; mode_t mode; } cases[] = {
        {"truncated", whole.substr(0, whole.size() - 7), 0644},
        {"foreign", "NOT A DATABASE\n" + whole, 0644},
        {"read-only", whole, 0444},
    };
    for (auto& c : cases) {
        fs::remove(t.path("CAT.BAK"));
        t.file("CAT.DIR", c.body);
        chmod(db.c_str(), c.mode);
        EXPECT_EQ(tvn({"index", "-d", db, t.path("DISK1")}), 2) << c.what;
        EXPECT_EQ(t.read("CAT.DIR"), c.body) << c.what;
        EXPECT_FALSE(fs::exists(t.path("CAT.BAK"))) << c.what;
        if (std::string(c.what) != "read-only") {
            EXPECT_EQ(tvn({"find", "-d", db, "*.*"}), 2) << c.what;
        }
        chmod(db.c_str(), 0644);
    }
    // A source that does not exist: nothing written.
    t.file("CAT.DIR", whole);
    EXPECT_EQ(tvn({"index", "-d", db, t.path("NOWHERE")}), 2);
    EXPECT_EQ(t.read("CAT.DIR"), whole);
}

TEST(TvnIndex, OutgrowingTheStandardFormNamesExtended) {
    temp_dir t;
    // More files than the standard form holds.
    fs::create_directories(t.root / "BIG");
    for (int i = 0; i < 16400; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "BIG/F%05d.DAT", i);
        std::ofstream(t.root / name);
    }
    small_tree(t, "DISK1");
    std::string db = t.path("CAT.DIR");
    ASSERT_EQ(tvn({"index", "-d", db, t.path("DISK1")}), 0);
    std::string before = t.read("CAT.DIR");
    testing::internal::CaptureStderr();
    EXPECT_EQ(tvn({"index", "-d", db, t.path("BIG")}), 2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("--extended"), std::string::npos) << err;
    EXPECT_EQ(t.read("CAT.DIR"), before);
    // With --extended the same catalogue is written in the extended form,
    // and later runs keep that form.
    ASSERT_EQ(tvn({"index", "--extended", "-d", db, t.path("BIG")}), 0);
    EXPECT_EQ(t.read("CAT.DIR").substr(0, 9), "TVNEXTND\n");
    ASSERT_EQ(tvn({"index", "-d", db, t.path("DISK1")}), 0);
    EXPECT_EQ(t.read("CAT.DIR").substr(0, 9), "TVNEXTND\n");
    ASSERT_EQ(tvn({"find", "-d", db, "-o", t.path("hits"), "F16399.DAT"}), 0);
    EXPECT_NE(t.read("hits").find("BIG\t\\F16399.DAT"), std::string::npos);
}

namespace {

// Writes the catalogue in memory over the database file, as a save would.
void write_back(const std::string& db) {
    std::FILE* f = std::fopen(db.c_str(), "wb");
    ASSERT_TRUE(f);
    std::unique_ptr<db_out> out(new db_out);
    db_out_init(out.get(), [](void* ctx, const uint8_t* d, size_t n) {
        return std::fwrite(d, 1, n, static_cast<std::FILE*>(ctx)) == n ? 0 : -1;
    }, f);
    ASSERT_EQ(db_write_catalogue(out.get(), DB_STANDARD), 0);
    std::fclose(f);
}

int lines_of(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

// The outputs read a file record by record while the loader would take it
// as it stands; a record it would cut or repair hands the rest over to the
// loader, and every record still comes out once, as the loader has it.
TEST(TvnStream, TheLoaderTakesOverWhereItWouldChangeARecord) {
    temp_dir t;
    for (int i = 0; i < 40; ++i) t.file("DISK1/F" + std::to_string(i) + ".TXT", std::string(size_t(i), 'x'));
    std::string db = t.path("CAT.DIR");
    ASSERT_EQ(tvn({"index", "-d", db, t.path("DISK1")}), 0);
    ASSERT_EQ(tvn({"export", "-d", db, "--format", "jsonl", "-o", t.path("before")}), 0);
    std::string before = t.read("before");
    ASSERT_EQ(tvn({"du", "-d", db, "-o", t.path("du")}), 0);  // du loads the whole catalogue
    ASSERT_EQ(lines_of(before), int(cat.nf));
    // A comment longer than "Longest allowed Comment" (64) on the 20th record.
    int ok = 1;
    ASSERT_EQ(rec_set_comment(cat.file[20], cat_strdup(std::string(100, 'c').c_str(), &ok)), 0);
    write_back(db);
    testing::internal::CaptureStderr();
    ASSERT_EQ(tvn({"export", "-d", db, "--format", "jsonl", "-o", t.path("after")}), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("long comment(s) were found and truncated"), std::string::npos) << err;
    std::string after = t.read("after");
    EXPECT_EQ(lines_of(after), lines_of(before));
    EXPECT_NE(after.find("\"comment\":\"" + std::string(64, 'c') + "\""), std::string::npos);
    EXPECT_EQ(after.find(std::string(65, 'c')), std::string::npos);
    // Apart from that comment the records are the same, in the same order.
    std::istringstream a(after), b(before);
    std::string la, lb;
    int differ = 0;
    while (std::getline(a, la) && std::getline(b, lb)) differ += la != lb;
    EXPECT_EQ(differ, 1);
    // find takes over the same way.
    ASSERT_EQ(tvn({"find", "-d", db, "-o", t.path("hits"), "F3*.TXT"}), 0);
    EXPECT_EQ(lines_of(t.read("hits")), 11);  // F3 and F30 .. F39
}

// The configuration file's settings are the indexing's: "Create .BAK
// files" off keeps no .BAK; a damaged configuration is an error, and
// nothing is indexed.
TEST(TvnIndex, SettingsComeFromTheConfigurationFile) {
    temp_dir t;
    small_tree(t, "DISK1");
    std::string db = t.path("CAT.DIR"), cnf = t.path("MY.CNF");
    settings_defaults(false);
    cfg.flag[F_CREATE_BAK] = 0;
    t.file("MY.CNF", conf_build());
    ASSERT_EQ(tvn({"index", "-c", cnf, "-d", db, t.path("DISK1")}), 0);
    ASSERT_EQ(tvn({"index", "-c", cnf, "-d", db, t.path("DISK1")}), 0);
    EXPECT_FALSE(fs::exists(t.path("CAT.BAK")));
    ASSERT_EQ(tvn({"index", "-d", db, t.path("DISK1")}), 0);  // no -c, none here: the defaults
    EXPECT_TRUE(fs::exists(t.path("CAT.BAK")));
    std::string before = t.read("CAT.DIR");
    t.file("BAD.CNF", "not a configuration");
    EXPECT_EQ(tvn({"index", "-c", t.path("BAD.CNF"), "-d", db, t.path("DISK1")}), 2);
    EXPECT_EQ(tvn({"index", "-c", t.path("NONE.CNF"), "-d", db, t.path("DISK1")}), 2);
    EXPECT_EQ(t.read("CAT.DIR"), before);
}

namespace {

std::string source_file(const std::string& rel) {
    std::ifstream in(fs::path(TVN_SOURCE_DIR) / rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct run_output {
    int rc;
    std::string out, err;
};

run_output tvn_captured(std::initializer_list<std::string> args) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run_output r;
    r.rc = tvn(args);
    std::fflush(stdout);
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

}  // namespace

// A damaged archive on a disk that reads whole: the reader's message on
// standard error, the disk indexed, exit 0.
TEST(TvnIndex, DamagedArchivesAreToldOnStandardError) {
    temp_dir t;
    t.file("D/HALF.7Z", source_file("src/readers/testdata/basic.7z").substr(0, 200));
    t.file("D/HALF.TGZ", source_file("src/readers/testdata/basic.tgz").substr(0, 150));
    t.file("D/FINE.TXT", "fine");
    run_output r = tvn_captured({"index", "-d", t.path("CAT.DIR"), t.path("D")});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.err.find("tvn: A:\\HALF.7Z is corrupted or not an archive\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tvn: A:\\HALF.TGZ is corrupted"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("1 of 1 disk(s) indexed, 3 files"), std::string::npos) << r.out;
}

// An image whose tree breaks partway (a folder record pointing at its
// parent): what was read is saved as "Sick Disk", as the menu keeps it;
// the per-disk line and the summary both say so, and the exit status is 2
// because the disk was not read whole.
TEST(TvnIndex, ADiskErrorPartwayIsKeptAsSickDiskAndToldSo) {
    temp_dir t;
    std::string img = source_file("src/drives/testdata/level1.iso");
    ASSERT_GT(img.size(), 25u * 2048);
    size_t sub = 0;
    for (size_t pos = 24 * 2048; pos < 25 * 2048 && img[pos];) {
        if (uint8_t(img[pos + 32]) == 3 && img.compare(pos + 33, 3, "SUB") == 0) sub = pos;
        pos += uint8_t(img[pos]);
    }
    ASSERT_NE(sub, 0u);
    img[sub + 2] = 24;  // SUB's extent: DOCS, its parent
    img[sub + 3] = img[sub + 4] = img[sub + 5] = 0;
    t.file("DAG.ISO", img);
    t.file("GOOD/README.TXT", "hello");
    std::string db = t.path("CAT.DIR");
    run_output r = tvn_captured({"index", "-d", db, t.path("GOOD"), t.path("DAG.ISO")});
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.out.find("tvn: 2 of 2 disk(s) indexed (1 with a disk error), "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("error reading disk\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(t.path("DAG.ISO") + " indexed with a disk error: what was read is kept as \"Sick Disk\"\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("not indexed"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("volume \"Sick Disk\""), std::string::npos) << r.err;
    ASSERT_EQ(tvn({"ls", "-d", db, "-o", t.path("ls")}), 0);
    std::string ls = t.read("ls");
    EXPECT_NE(ls.find("Sick Disk"), std::string::npos) << ls;
    EXPECT_NE(ls.find("GOOD"), std::string::npos) << ls;
}
