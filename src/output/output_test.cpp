// Listings and export files from a small fixed catalogue, driven through the
// virtual console and compared byte for byte with the files in testdata/
// (TVN_UPDATE_GOLDEN=1 rewrites them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "output/covers.h"
#include "output/listing.h"
#include "output/output.h"
#include "output/postscript.h"
#include "output/prtdef.h"
#include "output/vollist.h"
#include "platform/dos.h"
#include "platform/vconsole.h"
#include "selection/select.h"
#include "selection/sort.h"
#include "selection/test_fixture.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

namespace fs = std::filesystem;

namespace {

using fixture::dos_date;

// Drive letters count from 0 for A, so T is 19. SetUp maps it to the test's own folder, and names
// such as T:\LIST.TXT in the typed keys end up there.
const int DRIVE_T = 19;

// Packs a time as DOS does: hour from bit 11, minute from bit 5, seconds halved. 13:45:30 gives
// 26624 + 1440 + 15 = 28079. An odd second would be lost, so the fixtures keep to even ones.
uint16_t dos_time(int h, int m, int s) { return uint16_t((h << 11) | (m << 5) | (s / 2)); }

std::string read_file(const fs::path& p) {
    // Binary, so carriage returns, form feeds and the byte 4 of a PostScript file arrive
    // unchanged. A file that cannot be opened reads as an empty string, so a caller that must tell
    // the two apart checks that the file exists.
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

fs::path golden_dir() { return fs::path(TVN_SOURCE_DIR) / "src" / "output" / "testdata"; }

// Compares text with the golden file, or rewrites it when asked to.
void expect_golden(const std::string& text, const char* name) {
    fs::path g = golden_dir() / name;
    // Any value of the variable counts, even an empty one. The golden file is then written into
    // the source tree and nothing is compared, so such a run passes whatever the text is and the
    // changed files need looking at.
    if (std::getenv("TVN_UPDATE_GOLDEN")) {
        std::ofstream(g, std::ios::binary) << text;
        return;
    }
    ASSERT_TRUE(fs::exists(g)) << g;
    EXPECT_EQ(text, read_file(g)) << "golden file " << name;
}

// DISK1: its .ID entry, README.TXT, \UTIL with its .ID entry, TOOLS.ZIP and
// three members (a blank, a quote and no extension in the names);
// DISK2: a second README.TXT and BIG.DAT.
void build_catalogue() {
    // The order of the file calls fixes the indices that EntryLayout and
    // LongWordMovesWholeThenBreaks use: 0 is the .ID entry of DISK1, 1 README.TXT, 2 the .ID entry
    // of \UTIL, 3 TOOLS.ZIP and 4 its first member. A new entry belongs at the end, and the golden
    // files may change with it.
    fixture::start();
    // The title line prints this date, so it has to be fixed for the golden files to match on
    // another day.
    prog.today = dos_date(1994, 6, 15);
    std::snprintf(prog.database_name, sizeof prog.database_name, "C:\\work\\talvoren.dir");
    uint16_t d1 = fixture::disk("DISK1");
    uint16_t d2 = fixture::disk("DISK2");
    uint16_t root1 = fixture::subdir(d1, "\\");
    uint16_t util = fixture::subdir(d1, "\\UTIL");
    uint16_t root2 = fixture::subdir(d2, "\\");
    // Subdirectory 0 makes this the disk's own .ID entry; the one for \UTIL below names its
    // subdirectory instead. The listing tells them apart as Volume label and Subdirectory.
    fixture::file({"", "ID", d1, 0, false, 0, 0, 0, "Disk one, \"the first\""});
    fixture::file({"README", "TXT", d1, root1, false, 1234567, dos_date(1991, 3, 5), dos_time(13, 45, 30),
                   "Read me first, please", "docs"});
    fixture::file({"", "ID", d1, util, false, 0, 0, 0, "Utilities"});
    uint16_t zip = fixture::file({"TOOLS", "ZIP", d1, util, false, 2048, dos_date(1992, 12, 31), dos_time(8, 5, 2),
                                  "A long comment that goes on and on so that it must wrap onto a continuation line "
                                  "of the listing at a blank"});
    // For a member the place of the subdirectory holds the value returned for its archive and the
    // flag is true, which is how the layout can print \UTIL and TOOLS.ZIP after it.
    fixture::file({"A B", "TXT", d1, zip, true, 10, dos_date(1992, 12, 30), dos_time(23, 59, 58)});
    fixture::file({"Q\"X", "DOC", d1, zip, true, 20, dos_date(1992, 12, 30), dos_time(0, 0, 0), nullptr,
                   "has, comma"});
    fixture::file({"NOEXT", "", d1, zip, true, 30, dos_date(1992, 12, 30), dos_time(1, 2, 4)});
    // Same name, size, date and time as README.TXT on DISK1, with another comment and no category,
    // so the duplicates and unique listings have a pair to work on.
    fixture::file({"README", "TXT", d2, root2, false, 1234567, dos_date(1991, 3, 5), dos_time(13, 45, 30),
                   "Second copy"});
    fixture::file({"BIG", "DAT", d2, root2, false, 123456789, dos_date(1985, 1, 1), dos_time(0, 0, 0)});
    cat.sel_valid = 0;
}

class OutputTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("tvn_output_" + std::to_string(rd()));
        fs::create_directories(dir);
        dos_map_drive(DRIVE_T, dir.c_str());
        output_reset();
        screen_reset();
        keys_reset();
        prompt_reset();
        start_screen(25);
        build_catalogue();
    }
    void TearDown() override {
        // The output is closed before its folder is unmapped and deleted, so a test that stopped
        // half way leaves no open handle behind. TVNDEVICES is emptied since the environment would
        // carry a device mapping over into the next test.
        close_output();
        vcon_detach();
        dos_map_drive(DRIVE_T, nullptr);
        dos_setenv("TVNDEVICES", "");
        fs::remove_all(dir);
        fixture::start();
    }
    // Detaches first, so a test can call it again for another height: the pager tests go from the
    // 25 rows of SetUp to 12. The height goes into cfg and the console before display_setup runs.
    void start_screen(int rows) {
        vcon_detach();
        cfg.screen_height = uint16_t(rows);
        vcon_attach(rows, 80);
        int16_t m = METHOD_VGA;
        display_setup(&m);
        scr_clear(1);
    }
    std::string file(const char* name) { return read_file(dir / name); }
    static bool shows(const char* text) { return vcon_find(text) >= 0; }
};

// ---- Layout helpers ----------------------------------------------------------

TEST_F(OutputTest, NumbersNamesAndWidth) {
    struct row {
        uint32_t value;
        int thousands, width;
        const char* text;
    };
    // The width is a minimum: nine digits in a width of 8 come out whole. The thousands settings
    // 1, 2 and 3 give a comma, a point and a blank, and 0 gives no separator.
    const row rows[] = {
        {1234567, 1, 10, " 1,234,567"}, {1234567, 0, 8, " 1234567"}, {123456789, 0, 8, "123456789"},
        {123, 1, 10, "       123"},     {1000, 2, 10, "     1.000"}, {999999, 3, 10, "   999 999"},
        {0, 0, 8, "       0"},
    };
    for (const row& r : rows) {
        cfg.num[N_THOUSANDS] = uint16_t(r.thousands);
        char b[32];
        format_number(b, sizeof b, r.value, r.width);
        EXPECT_STREQ(b, r.text) << r.value;
    }
    char b[32];
    format_name(b, sizeof b, "NOEXT", "", 1);
    // The joined style keeps its dot even with an empty extension. The padded style fills the name
    // to 8 characters and adds a blank, so the extension starts at column 10.
    EXPECT_STREQ(b, "NOEXT.");
    format_name(b, sizeof b, "A", "TXT", 0);
    EXPECT_STREQ(b, "A        TXT");

    cfg.num[N_THOUSANDS] = 0;
    // The 40 columns before the texts of an entry: name 12, size 8, date 10, time 7 and 3 more for
    // the seconds. The second sum is 41, with 1 for the duplicate flag, 10 for a size with
    // separators, 11 for a date with a month name and no seconds.
    EXPECT_EQ(fixed_width(), 12 + 8 + 10 + 7 + 3);
    cfg.flag[F_DUP_FLAG] = 1;
    cfg.num[N_THOUSANDS] = 1;
    cfg.num[N_DATE_STYLE] = 3;
    cfg.flag[F_SECONDS] = 0;
    EXPECT_EQ(fixed_width(), 12 + 1 + 10 + 11 + 7);
}

// Entries built straight from the fixture: wrapping, cutting and the
// .ID forms.
TEST_F(OutputTest, EntryLayout) {
    struct row {
        const char* what;
        uint16_t file;
        int width, max_wrap, indent, subdir, volume;
        const char* text;  // WRAP_MARK shown as '|'
    };
    // The fixed part takes 40 columns, so with a width of 60 the cut comment gets two blanks and
    // 18 characters. In the third row the indentation of 30 is held to 29, which leaves one
    // column: the two continuation lines carry A and l.
    const row rows[] = {
        {"wraps at blanks with the indentation", 3, 60, 3, 4, 0, 0,
         "TOOLS    ZIP    2048  12/31/92   8:05:02  A long comment|that goes on and on so that it must wrap "
         "onto a|continuation line of the listing at a blank"},
        {"no continuation lines: cut at the line", 3, 60, 0, 4, 0, 0,
         "TOOLS    ZIP    2048  12/31/92   8:05:02  A long comment tha"},
        {"indentation as wide as the line", 3, 30, 2, 30, 0, 0,
         "TOOLS    ZIP    2048  12/31/92|A|l"},
        {"disk .ID entry with the label", 0, 79, 2, 0, 0, 0,
         "Volume label DISK1                        Disk one, \"the first\""},
        {"subdirectory .ID entry", 2, 79, 2, 0, 0, 0, "Subdirectory \\UTIL                        Utilities"},
        {"member with volume and subdirectory", 4, 79, 2, 0, 1, 1,
         "A B      TXT      10  12/30/92  23:59:58  DISK1        \\UTIL  TOOLS.ZIP"},
    };
    for (const row& r : rows) {
        cfg.num[N_MAX_WRAP] = uint16_t(r.max_wrap);
        cfg.num[N_WRAP_INDENT] = uint16_t(r.indent);
        cfg.flag[F_SUBDIR] = int16_t(r.subdir);
        cfg.flag[F_VOLUME] = int16_t(r.volume);
        lst.volume_field = r.volume;
        lst.line_width = r.width;
        lst.prev = -1;
        int lines = format_entry(r.file);
        std::string t = lst.entry;
        int marks = 0;
        for (char& c : t)
            if (c == WRAP_MARK) c = '|', marks++;
        EXPECT_EQ(t, r.text) << r.what;
        EXPECT_EQ(lines, marks + 1) << r.what;
        // No line may be wider than the room it is printed in.
        size_t start = 0;
        for (int line = 0;; line++) {
            size_t end = t.find('|', start);
            size_t len = (end == std::string::npos ? t.size() : end) - start;
            // The indentation is not part of lst.entry; wrap_blanks adds it when the text is
            // written. A continuation line of width 60 with indentation 4 therefore has room for
            // 56 characters. The limit width - 1 is the same one wrap_blanks keeps.
            int room = r.width - (line > 0 ? std::min(r.indent, r.width - 1) : 0);
            EXPECT_LE(int(len), room) << r.what << " line " << line;
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
}

TEST_F(OutputTest, LongWordMovesWholeThenBreaks) {
    cfg.flag[F_SUBDIR] = 0;
    cfg.flag[F_ARCHIVE_NAME] = 0;
    cfg.flag[F_CATEGORY] = 0;
    cfg.num[N_MAX_WRAP] = 3;
    cfg.num[N_WRAP_INDENT] = 2;
    rec_set_comment(cat.file[1], nullptr);
    int ok = 1;
    // 52 letters without a blank. At width 60 they do not fit after the 40 fixed columns but do
    // fit into the 58 of a continuation line, so the word moves whole. At width 40 that line has
    // 38, and the word breaks after 38 letters, leaving 14 for a third line.
    rec_set_comment(cat.file[1], cat_strdup("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ", &ok));
    lst.volume_field = 0;
    lst.line_width = 60;
    lst.prev = -1;
    EXPECT_EQ(format_entry(1), 2);
    EXPECT_EQ(lst.entry,
              "README   TXT 1234567   3/ 5/91  13:45:30\x01"
              "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ");
    lst.line_width = 40;
    EXPECT_EQ(format_entry(1), 3);
    EXPECT_EQ(lst.entry,
              "README   TXT 1234567   3/ 5/91  13:45:30\x01"
              "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKL\x01MNOPQRSTUVWXYZ");
}

// An entry taller than the room on a fresh page is cut to that room, never
// to less than one line; file and volume listings share the cut.
TEST_F(OutputTest, EntryCutToThePageRoom) {
    struct row { int room; const char* kept; int height; };
    const row rows[] = {{5, "a\x01" "b\x01" "c", 3}, {3, "a\x01" "b\x01" "c", 3},
                        {2, "a\x01" "b", 2},        {1, "a", 1},
                        {0, "a", 1},                 {-4, "a", 1}};
    for (const row& r : rows) {
        // The literals are split after each mark because a hex escape takes in as many hex digits
        // as follow: \x01b would be the one byte 0x1b, not a mark and a b.
        lst.entry = "a\x01" "b\x01" "c";
        EXPECT_EQ(fit_entry_to_page(3, r.room), r.height) << r.room;
        EXPECT_EQ(lst.entry, r.kept) << r.room;
    }
}

TEST_F(OutputTest, ExportQuoting) {
    struct row {
        char sep;
        int quote_all;
        const char* text;
        const char* field;
    };
    const row rows[] = {
        {',', 0, "plain", ",plain"},          {',', 0, "a,b", ",\"a,b\""},
        {',', 0, "say \"hi\"", ",\"say \"\"hi\"\"\""}, {',', 1, "plain", ",\"plain\""},
        {',', 1, "", ",\"\""},               {',', 0, "", ","},
        {' ', 0, "two words", " \"two words\""}, {'\t', 0, "a\tb", "\t\"a\tb\""},
    };
    for (const row& r : rows) {
        out.separator = r.sep;
        out.quote_all = r.quote_all;
        // export_quote adds the text alone, so the separator is put in front here, and the empty
        // text with quote_all, which is not passed to it, gets its two quotes from the test. What
        // the rows check is thus the choice to quote and the doubling of inner quotes.
        std::string f(1, r.sep);
        if (*r.text) export_quote(f, r.text, r.quote_all);
        else if (r.quote_all) f += "\"\"";
        EXPECT_EQ(f, r.field) << r.text;
    }
}

TEST_F(OutputTest, PostScriptEncoding) {
    std::string o;
    for (const char* p = "(x)\\\n\x0c\x01\x80"; *p; p++) ps_put_char(o, (unsigned char)*p, 3);
    // Parentheses and backslash get a backslash. A newline closes the string, shows it with n and
    // opens another; a form feed adds p for the page; the wrap mark acts like a newline followed
    // by the 3 blanks passed in; the byte 0x80 comes out as a question mark.
    EXPECT_EQ(o, "\\(x\\)\\\\) n\n() n p\n() n\n(   ?");
    cfg.flag[F_LANDSCAPE] = 1;
    std::string pro;
    ps_prolog(pro);
    EXPECT_NE(pro.find("\n90 rotate\n"), std::string::npos);
    EXPECT_EQ(pro.substr(0, 5), "\x04\n/p\n");
    // The pitch is negative because y grows upwards in PostScript: the next line lies 12 units
    // lower.
    EXPECT_NE(pro.find("/Courier findfont 10 scalefont setfont\n/linepitch -12 def\n"), std::string::npos);
}

// ---- Whole listings to files ---------------------------------------------------

struct golden_case {
    const char* name;
    int mode;
    const char* keys;
    const char* file;    // the file written on drive T:
    void (*setup)();
};

void no_setup() {}
void wide_setup() {
    cfg.flag[F_DUP_FLAG] = 1;
    cfg.num[N_THOUSANDS] = 1;
    cfg.num[N_DATE_STYLE] = 3;
    apply_date_style();
    cfg.num[N_NAME_STYLE] = 1;
    cfg.num[N_COMMENT_DELIM] = 1;
    cfg.num[N_ARC_DELIM] = 3;
    cfg.num[N_MAX_WRAP] = 3;
    cfg.num[N_WRAP_INDENT] = 4;
    cfg.num[N_PAPER_WIDTH] = 70;
    cfg.num[N_LEFT_MARGIN] = 5;
    cfg.num[N_LINES_BETWEEN_HEADERS] = 1;
    cfg.num[N_LINES_AFTER_HEADER] = 1;
}
void paged_setup() {
    // 12 lines less the margins of 2 and 2 leave 8 to print on, so the small catalogue runs over
    // more than one page, and without form feeds page_header has to fill up the rest of a page
    // with blank lines.
    cfg.num[N_PAPER_LENGTH] = 12;
    cfg.num[N_TOP_MARGIN] = 2;
    cfg.num[N_BOTTOM_MARGIN] = 2;
    cfg.flag[F_FORM_FEEDS] = 0;
    cfg.flag[F_SUBDIR] = 0;
}
void fixed_width_setup() {
    cfg.num[N_COMMENT_WIDTH] = 10;
    cfg.num[N_SUBDIR_WIDTH] = 6;
    cfg.num[N_ARCNAME_WIDTH] = 12;
    cfg.flag[F_NEWLINE_COMMENT] = 1;
    cfg.flag[F_COMMENTS_BEFORE] = 1;
}

TEST_F(OutputTest, ListingsMatchTheGoldenFiles) {
    // In the first row Enter accepts the selection, 3 and Enter give the sort key, D and the name
    // the destination, Y the headers, and the last Enter the number of blank lines. That last
    // question needs a sort key and is not asked for an export, so a row without a key ends
    // sooner.
    const golden_case cases[] = {
        {"sorted by disk, headers, final form feed", LIST_SELECT, "\r3\rDT:\\LIST.TXT\rY\r", "LIST.TXT",
         no_setup},
        {"no headers", LIST_SELECT, "\r\rDT:\\PLAIN.TXT\rN", "PLAIN.TXT", no_setup},
        {"all formats and a left margin", LIST_SELECT, "\r1\rDT:\\WIDE.TXT\rYY\r", "WIDE.TXT", wide_setup},
        {"pages filled without form feeds", LIST_SELECT, "\r\rDT:\\PAGED.TXT\rY", "PAGED.TXT", paged_setup},
        {"fixed widths and new lines for texts", LIST_SELECT, "\r\rDT:\\FIXED.TXT\rY", "FIXED.TXT",
         fixed_width_setup},
        {"duplicates", LIST_DUPLICATES, "\ryyn" "DT:\\DUPS.TXT\rY", "DUPS.TXT", no_setup},
        {"unique", LIST_UNIQUE, "\ryyn" "DT:\\UNIQUE.TXT\rY", "UNIQUE.TXT", no_setup},
        {"not backed up", LIST_UNBACKED, "disk1\r\rDT:\\UNBACKED.TXT\rY", "UNBACKED.TXT", no_setup},
        {"export, comma", LIST_SELECT, "\r\rE,NT:\\EXPORT.CSV\r", "EXPORT.CSV", no_setup},
        {"export, tab, quotes", LIST_SELECT, "\r\rE\tYT:\\EXPORT.TAB\r", "EXPORT.TAB", no_setup},
    };
    for (const golden_case& c : cases) {
        build_catalogue();
        c.setup();
        vcon_type(c.keys);
        EXPECT_EQ(list_files(c.mode), 0) << c.name;
        // No key may be left: together with the golden text this shows that the product asked just
        // the questions the keys answer. The loop then takes out any leftovers, or they would
        // answer the next case.
        EXPECT_EQ(vcon_pending(), 0) << c.name;
        while (vcon_pending()) key_get();
        EXPECT_TRUE(fs::exists(dir / c.file)) << c.name << "\n" << vcon_screen();
        std::string golden = std::string("listing_") + c.file;
        for (char& ch : golden) ch = char(std::tolower((unsigned char)ch));
        expect_golden(file(c.file), golden.c_str());
        // The paging marks never survive a listing.
        for (uint16_t i = 0; i < sel.count; i++) EXPECT_EQ(cat.sel_list[i] & SEL_PAGE_BIT, 0) << c.name;
        EXPECT_EQ(out.handle, -1) << c.name;
    }
}

TEST_F(OutputTest, PagesKeepThePaperLength) {
    paged_setup();
    vcon_type("\r\rDT:\\PAGED.TXT\rY");
    list_files(LIST_SELECT);
    std::string t = file("PAGED.TXT");
    // Every page but the last is exactly "Paper Length" lines.
    std::vector<size_t> titles;
    size_t line = 0, pos = 0;
    while (pos < t.size()) {
        size_t end = t.find('\n', pos);
        // title_text strips the folder and turns the name into capitals, so a line that starts
        // with these 12 characters is the title line of a page.
        if (t.compare(pos, 12, "TALVOREN.DIR") == 0) titles.push_back(line);
        line++;
        pos = end == std::string::npos ? t.size() : end + 1;
    }
    ASSERT_GE(titles.size(), 2u);
    EXPECT_EQ(titles[0], 2u);  // the top margin
    for (size_t i = 1; i < titles.size(); i++) EXPECT_EQ(titles[i] - titles[i - 1], 12u);
}

// An indentation wider than the line: the continuation lines written to the
// file keep the width the entry was laid out for, margin included.
TEST_F(OutputTest, WideIndentationStaysInsideTheLine) {
    // 45 columns less the margin of 3 leave 42. The indentation of 60 is held to 41, and with the
    // margin 44 blanks stand before a single character, which makes the line exactly 45 long. N
    // refuses the headers and Y keeps the margin.
    cfg.num[N_PAPER_WIDTH] = 45;
    cfg.num[N_LEFT_MARGIN] = 3;
    cfg.num[N_WRAP_INDENT] = 60;
    cfg.num[N_MAX_WRAP] = 4;
    cfg.flag[F_SUBDIR] = 0;
    cfg.flag[F_VOLUME] = 0;
    vcon_type("\r\rDT:\\NARROW.TXT\rNY");
    list_files(LIST_SELECT);
    std::string t = file("NARROW.TXT");
    ASSERT_FALSE(t.empty());
    int continuations = 0;
    std::istringstream in(t);
    for (std::string line; std::getline(in, line);) {
        EXPECT_LE(line.size(), 45u) << line;
        if (line.find_first_not_of(' ') == 44) continuations++;  // one column left after the indentation
    }
    EXPECT_GT(continuations, 0);
}

TEST_F(OutputTest, PrinterThroughTheDevice) {
    std::string target = (dir / "printer.out").string();
    dos_setenv("TVNDEVICES", ("PRN=" + target).c_str());
    vcon_type("\r\rP");
    list_files(LIST_SELECT);
    std::string t = read_file(target);
    ASSERT_FALSE(t.empty());
    // choose_output sends a carriage return to a printer as soon as it is open, and end_output
    // closes with a form feed when headers and form feeds are on and the pause between pages is
    // off.
    EXPECT_EQ(t[0], '\r');
    EXPECT_EQ(t.back(), '\x0c');
    expect_golden(t, "listing_printer.txt");
}

TEST_F(OutputTest, ExistingFileOnlyOverwrittenAfterYes) {
    std::ofstream(dir / "OLD.TXT") << "keep";
    // After N the name is asked for again, so the next characters are a second name.
    // check_new_file opens OLD.TXT just for reading, which is why its text survives the question.
    vcon_type("\r\rDT:\\OLD.TXT\rNT:\\NEW.TXT\rY");
    list_files(LIST_SELECT);
    EXPECT_TRUE(shows("File T:\\OLD.TXT already exists, OK to overwrite it (Y/N)? N"));
    EXPECT_EQ(file("OLD.TXT"), "keep");
    EXPECT_FALSE(file("NEW.TXT").empty());
}

// A device name typed as the disk file is no existing file: nothing is
// asked, and its print command runs once, for the output itself, not to
// find out whether the name exists.
TEST_F(OutputTest, DeviceNamesAreNotProbedAsFiles) {
    std::string runs = (dir / "runs").string();
    // The bar makes the device a command. Each start adds one line to the file runs, so the file
    // counts the starts, and cat reads the output to its end so that writing to the pipe does not
    // fail.
    dos_setenv("TVNDEVICES", ("PRN=|echo run >> '" + runs + "' && cat >/dev/null").c_str());
    for (const char* name : {"PRN", "T:\\PRN.TXT"}) {
        std::remove(runs.c_str());
        scr_clear(1);
        std::string keys = std::string("\r\rD") + name + "\rY";
        vcon_type(keys.c_str());
        list_files(LIST_SELECT);
        while (vcon_pending()) key_get();
        EXPECT_FALSE(shows("already exists")) << name;
        EXPECT_EQ(read_file(runs), "run\n") << name;
    }
}

TEST_F(OutputTest, CancelledQuestionsWriteNothing) {
    // Esc at the destination, at the file name, at the separator of an export, and last at the
    // number of blank lines, which is asked when the file is already open.
    const char* const keys[] = {"\r\r\x1b", "\r\rD\x1b", "\r\rE\x1b", "\r3\rDT:\\X.TXT\rY\x1b"};
    for (const char* k : keys) {
        vcon_type(k);
        list_files(LIST_SELECT);
        while (vcon_pending()) key_get();
        // The last question comes after the file was opened: it stays empty.
        EXPECT_TRUE(!fs::exists(dir / "X.TXT") || fs::file_size(dir / "X.TXT") == 0) << k;
        EXPECT_EQ(out.handle, -1) << k;
    }
}

TEST_F(OutputTest, UnwritableDestination) {
    vcon_type("\r\rDQ:\\X.TXT\r");  // unmapped drive
    list_files(LIST_SELECT);
    while (vcon_pending()) key_get();
    EXPECT_EQ(out.handle, -1);
    fs::create_directories(dir / "SUB");
    // Drive T is ready and just the folder NOPE does not exist, so the open itself fails and
    // open_failed names the file. The blank at the end answers its message.
    vcon_type("\r\rDT:\\NOPE\\X.TXT\rY ");
    list_files(LIST_SELECT);
    EXPECT_TRUE(shows("Unable to open T:\\NOPE\\X.TXT for output - hit any key"));
    EXPECT_EQ(out.handle, -1);
}

TEST_F(OutputTest, AbortQuestion) {
    // Esc typed during the output raises the abort request; N goes on, Y ends.
    vcon_type("\r\rDT:\\A.TXT\rY");
    // The first Esc is answered with N, which clears the request and lets the listing go on; the
    // second, answered with Y, ends it.
    vcon_keys({K_ESC, 'N', K_ESC, 'Y'});
    list_files(LIST_SELECT);
    EXPECT_TRUE(shows("Abort printing (Y/N)? ") || vcon_pending() == 0);
    std::string t = file("A.TXT");
    int entries = 0;
    for (size_t p = 0; (p = t.find("\n", p)) != std::string::npos; p++) entries++;
    EXPECT_GT(entries, 2);
    EXPECT_EQ(t.find('\x0c'), std::string::npos);  // no final form feed after Yes
}

// ---- The screen ------------------------------------------------------------------

TEST_F(OutputTest, ScreenPagerForwardBackAndQuit) {
    start_screen(12);
    vcon_type("\r");
    vcon_keys({K_PGDN, K_PGUP, 'q'});
    list_files(LIST_FIND);
    // PgDn and PgUp lead back to where the pager began, so the screen left behind by q is page 1.
    // Keys waiting in kbd are added to those of the console, so a key taken from the one into the
    // other still counts as unused.
    EXPECT_EQ(vcon_pending() + kbd.count, 0);
    expect_golden(vcon_screen(), "screen_find_page1.txt");
    build_catalogue();
    vcon_type("\r");
    vcon_keys({K_PGDN, 'q'});
    list_files(LIST_FIND);
    expect_golden(vcon_screen(), "screen_find_page2.txt");
    build_catalogue();
    vcon_type("\r");
    vcon_keys({K_PGDN, K_HOME, 'Q'});
    list_files(LIST_FIND);
    // Compared directly rather than through expect_golden: Home has to lead to the very page
    // stored above, and with the update variable set it is checked against the file just written.
    EXPECT_EQ(vcon_screen(), read_file(golden_dir() / "screen_find_page1.txt"));
    // Esc typed while the page is written is the abort request, not a pager key.
    build_catalogue();
    vcon_type("\r");
    vcon_keys({K_ESC, 'Y'});
    list_files(LIST_FIND);
    EXPECT_EQ(vcon_pending() + kbd.count, 0);
    EXPECT_TRUE(shows("Abort printing (Y/N)? Y"));
}

TEST_F(OutputTest, ScreenQuickFindAndZippy) {
    vcon_type("README.*\r\r ");
    list_files(LIST_QUICK_FIND);
    EXPECT_EQ(vcon_pending(), 0);
    expect_golden(vcon_screen(), "screen_quick_find.txt");
    build_catalogue();
    // In the catalogue the word stands in small letters inside the comment of TOOLS.ZIP, so a hit
    // depends on the search taking no notice of case. The last blank is the key awaited when the
    // output ends.
    vcon_type("WRAP\r\r ");
    list_files(LIST_ZIPPY);
    EXPECT_EQ(vcon_pending(), 0);
    expect_golden(vcon_screen(), "screen_zippy.txt");
}

// ---- Export read back by Python's csv module ---------------------------------------

TEST_F(OutputTest, ExportFilesReadBackWithCsv) {
    if (std::system("python3 -c 'import csv' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    struct row {
        const char* keys;
        const char* tag;
    };
    // The first key is the separator, the second the answer to the quotes question; a carriage
    // return as separator is what Enter gives there. The tag names the separator for the script,
    // and keys[1] also tells it whether quotes are expected round all strings.
    const row rows[] = {
        {",N", "comma"}, {",Y", "comma"}, {"\tN", "tab"}, {"\tY", "tab"},
        {" N", "space"}, {" Y", "space"}, {";N", "semicolon"}, {"\rN", "cr"}, {"\rY", "cr"},
    };
    int n = 0;
    for (const row& r : rows) {
        build_catalogue();
        cfg.flag[F_DUP_FLAG] = 1;
        std::string name = "E" + std::to_string(n++) + ".TXT";
        vcon_type((std::string("\r1\rE") + r.keys + "T:\\" + name + "\r").c_str());
        list_files(LIST_SELECT);
        while (vcon_pending()) key_get();
        std::string cmd = std::string("python3 ") + TVN_SOURCE_DIR + "/src/output/testdata/check_export.py " +
                          (dir / name).string() + " " + r.tag + " " + (r.keys[1] == 'Y' ? "quoted" : "plain");
        EXPECT_EQ(std::system(cmd.c_str()), 0) << r.tag << " " << r.keys[1];
    }
}

}  // namespace

// ---- Printer definition and multi-column listings -----------------------------------

namespace {

// Everything down to the line of dashes is comment. Then come the printer's name and the label id,
// and after them pairs of a field name and its value, one line each. The cover advance is the
// exception: its value ends in a backslash and so goes on in the next, empty line.
const char* const definition =
    "Test printer definition\n"
    "---- end of comments\n"
    "Plain printer\n"
    "LABEL-1\n"
    "printer 1,2,... init\n\\E 0x40\n"
    "printer label init\n\n"
    "printer cover init\n\n"
    "printer deinit\n\\F\n"
    "label margin\n2\n"
    "label columns\n3 4\n"
    "label width\n30\n"
    "label separation\n1\n"
    "label length\n6\n"
    "label printable length\n5\n"
    "cover margin\n4\n"
    "cover width\n40\n"
    "cover length\n20\n"
    "cover page advance\n\\N\\\n\n"
    "box side\n|\n"
    "box top\n-\n"
    "box upper left\n+\n"
    "box upper right\n+\n"
    "box lower left\n+\n"
    "box lower right\n+\n";

TEST_F(OutputTest, PrinterDefinitionValues) {
    struct row {
        const char* line;
        int result;
        std::vector<int> bytes;
    };
    // The first row writes bytes as decimal, a letter, hexadecimal, octal with a leading 0, and a
    // backslash form. So 019 is refused, 9 being no octal digit, and 256 does not fit a byte. The
    // value 0 is allowed, which is why a length is returned rather than a terminating zero relied
    // on.
    const row rows[] = {
        {"27 E 0x1b 033 \\E", PV_OK, {27, 69, 27, 27, 27}},
        {"ABC,\\c\\s\\7 0", PV_OK, {65, 66, 67, 44, 32, 55, 0}},
        {"", PV_OK, {}},
        {"\\A", PV_INVALID, {}},
        {"019", PV_INVALID, {}},
        {"12A", PV_INVALID, {}},
        {"256", PV_INVALID, {}},
        {"\\X", PV_INVALID, {}},
    };
    for (const row& r : rows) {
        uint8_t b[80];
        int len = 0;
        size_t bad = 0;
        EXPECT_EQ(parse_value(r.line, b, 70, &len, &bad), r.result) << r.line;
        if (r.result == PV_OK) {
            EXPECT_EQ(std::vector<int>(b, b + len), r.bytes) << r.line;
        }
    }
    std::string long_line;
    for (int i = 0; i < 51; i++) long_line += "65 ";
    uint8_t b[80];
    int len;
    size_t bad;
    EXPECT_EQ(parse_value(long_line.c_str(), b, 50, &len, &bad), PV_TOO_LONG);

    EXPECT_EQ(parse_printer_definition(definition, std::strlen(definition)), 0);
    EXPECT_EQ(prt.printer_name, "Plain printer");
    EXPECT_EQ(prt.label_columns, 3);
    EXPECT_EQ(prt.init.len, 2);
    EXPECT_EQ(prt.cover_advance.len, 1);  // a continued line ending in an empty one
    EXPECT_EQ(prt.box_side.bytes[0], '|');
    // Every truncation of the file fails cleanly with a message.
    for (size_t n = 0; n + 1 < std::strlen(definition); n += 7) {
        // Cuts at steps of 7 bytes. The loop stops before a text that lacks just its final
        // newline, so that case is left open.
        EXPECT_EQ(parse_printer_definition(definition, n), 1) << n;
    }
    std::string bad_def = std::string(definition);
    // The first \F in the text is the deinit value; \A is no known form, and the message has to
    // name the field it stood in.
    bad_def.replace(bad_def.find("\\F"), 2, "\\A");
    EXPECT_EQ(parse_printer_definition(bad_def.data(), bad_def.size()), 1);
    EXPECT_TRUE(shows("Error interpreting printer deinit field from printer config file"));
}

// The printer's name ends its line: the product's first question, written
// next, starts on a line of its own.
TEST_F(OutputTest, PrinterNameStandsOnItsOwnLine) {
    std::ofstream(dir / "TVNPRINT.DEF", std::ios::binary) << definition;
    dos_setenv("TVNPRINT", "T:\\TVNPRINT.DEF");
    prt = printer_def{};
    scr_clear(1);
    vcon_type("\r");
    EXPECT_EQ(read_printer_definition(1), 0);
    prompt_puts("How many columns: ");
    bool name_alone = false, question_alone = false;
    for (int r = 0; r < 25; r++) {
        // Whole rows are compared, so a question that ran on behind the name would match neither.
        // The row text comes without trailing blanks, which is why the question lacks its last
        // one.
        name_alone |= vcon_row(r) == "Configured for Plain printer";
        question_alone |= vcon_row(r) == "How many columns:";
    }
    EXPECT_TRUE(name_alone && question_alone) << vcon_screen();
}

// A definition named without a folder: the current folder first, then
// TVNPRINT's folder, then the ones installed with the program (the test
// binary runs from the build folder, laid out as an installed prefix). A
// name with a folder is only looked for there.
TEST_F(OutputTest, DefinitionNamedWithoutFolderIsLookedForInTurn) {
    auto definition_of = [](const char* printer) {
        std::string d = definition;
        // Puts another printer name in place of the 13 characters of Plain printer. The file found
        // then gives away its folder by the name on the screen.
        d.replace(d.find("Plain printer"), 13, printer);
        return d;
    };
    // here puts a file into the current folder of T, in_env_folder one into T:\PRT. In the second
    // row OTHER.DEF does not exist; what counts is the folder in TVNPRINT, and the third row gives
    // that folder alone. The rows whose shown text starts with File are the cases that fail.
    struct row {
        const char* name;
        bool here, in_env_folder;
        const char* env;
        const char* shown;
    } rows[] = {
        {"TVNPRINT.DEF", true, true, "T:\\PRT\\OTHER.DEF", "Configured for Here"},
        {"TVNPRINT.DEF", false, true, "T:\\PRT\\OTHER.DEF", "Configured for Beside TVNPRINT"},
        {"TVNPRINT.DEF", false, true, "T:\\PRT\\", "Configured for Beside TVNPRINT"},
        {"TVNPRINT.DEF", false, true, "", "Configured for Plain text printer, 80 columns"},
        {"TVNPRINT.DEF", false, false, "T:\\PRT\\OTHER.DEF", "Configured for Plain text printer, 80 columns"},
        {"PSPRINT.DEF", false, false, "", "Configured for PostScript printer, Courier"},
        {"NOSUCH.DEF", false, false, "T:\\PRT\\OTHER.DEF", "File NOSUCH.DEF not found"},
        {"T:\\TVNPRINT.DEF", false, true, "T:\\PRT\\OTHER.DEF", "File T:\\TVNPRINT.DEF not found"},
        {"T:\\PRT\\TVNPRINT.DEF", true, true, "", "Configured for Beside TVNPRINT"},
    };
    int drive = dos_getdrive();
    // Names without a folder are looked up on the current drive, so T becomes current for the
    // loop. The drive is put back at the end because the later tests share it.
    ASSERT_EQ(dos_setdrive(DRIVE_T), 0);
    fs::create_directories(dir / "PRT");
    for (const row& r : rows) {
        // Files of the row before would otherwise be found; fs::remove takes a name that does not
        // exist without an error.
        fs::remove(dir / "TVNPRINT.DEF");
        fs::remove(dir / "PRT" / "TVNPRINT.DEF");
        if (r.here) std::ofstream(dir / "TVNPRINT.DEF", std::ios::binary) << definition_of("Here");
        if (r.in_env_folder)
            std::ofstream(dir / "PRT" / "TVNPRINT.DEF", std::ios::binary) << definition_of("Beside TVNPRINT");
        dos_setenv("TVNPRINT", r.env);
        prt = printer_def{};
        prt.default_name = r.name;
        scr_clear(1);
        vcon_type("\r");
        EXPECT_EQ(read_printer_definition(1), std::strstr(r.shown, "Configured") ? 0 : 1) << r.name << " " << r.env;
        EXPECT_TRUE(shows(r.shown)) << r.name << " " << r.env << "\n" << vcon_screen();
    }
    dos_setenv("TVNPRINT", "");
    dos_setdrive(drive);
}

// The one column check of multi-column listings and disk covers: the slot
// (line width + 2) / columns must be 14 or more.
TEST_F(OutputTest, ColumnCheckSharedByListingsAndCovers) {
    struct row { long columns; int line_width, width; };
    // Five columns need 5 * 14 = 70, so a line of 68 is enough with its 2 added and one of 67 is
    // not: 69 / 5 is 13. The row with -1 and -40 is there because the quotient of two negative
    // numbers is positive, -38 / -1 = 38, and would pass without the test of the signs.
    const row rows[] = {
        {1, 79, 79}, {2, 26, 12}, {2, 25, 0}, {5, 68, 12}, {5, 67, 0},
        {0, 79, 0},  {-3, 79, 0}, {1, 0, 0},  {1, -40, 0}, {-1, -40, 0}, {99, 79, 0},
    };
    for (const row& r : rows) {
        scr_clear(1);
        EXPECT_EQ(multi_column_width(r.columns, r.line_width), r.width) << r.columns << " " << r.line_width;
        EXPECT_EQ(shows("Columns too narrow - hit any key"), r.width == 0) << r.columns << " " << r.line_width;
        while (vcon_pending()) key_get();
    }
}

TEST_F(OutputTest, MultiColumnListings) {
    std::ofstream(dir / "TVNPRINT.DEF", std::ios::binary) << definition;
    dos_setenv("TVNPRINT", "T:\\TVNPRINT.DEF");
    prt = printer_def{};
    lst.columns = 1;
    cfg.num[N_PAPER_LENGTH] = 20;
    cfg.flag[F_SUBDIR] = 0;
    cfg.flag[F_VOLUME] = 0;
    cfg.num[N_WRAP_INDENT] = 2;
    // Enter takes the default definition, 2 is the column count, then come the file, the headers,
    // the selection, sort key 3 and the blank lines. The second listing below has no key for the
    // definition, since prt.read is set by then.
    vcon_type("\r2\rDT:\\MULTI.TXT\rY\r3\r\r");
    EXPECT_EQ(multi_column_listing(MULTI_LISTING), 0);
    EXPECT_EQ(vcon_pending(), 0);
    expect_golden(file("MULTI.TXT"), "multi_listing.txt");
    EXPECT_EQ(prt.read, 1);
    EXPECT_EQ(lst.columns, 2);

    build_catalogue();
    cfg.flag[F_SUBDIR] = 0;
    vcon_type("D3\rDT:\\MDUPS.TXT\rY\ryyn\r");
    EXPECT_EQ(multi_column_choice(), 0);
    EXPECT_EQ(vcon_pending(), 0);
    expect_golden(file("MDUPS.TXT"), "multi_duplicates.txt");

    // Slots narrower than 14 columns, and a count of 0.
    for (const char* keys : {"9\rDT:\\N9.TXT\rY ", "0\rDT:\\N0.TXT\rY "}) {
        build_catalogue();
        vcon_type(keys);
        multi_column_listing(MULTI_LISTING);
        EXPECT_TRUE(shows("Columns too narrow - hit any key")) << keys;
        // The width is checked once the line width is known, that is with the file open, so the
        // refusal has to close it.
        EXPECT_EQ(out.handle, -1);
        while (vcon_pending()) key_get();
    }
}

// ---- Volume listing ------------------------------------------------------------------

// Six disks: two named BETA, numbered names out of order, one without digits;
// DISK10 and BETA (the first) carry .ID comments.
void build_volumes() {
    fixture::start();
    prog.today = dos_date(1994, 6, 15);
    std::snprintf(prog.database_name, sizeof prog.database_name, "C:\\work\\talvoren.dir");
    struct disk_row {
        const char* label;
        uint32_t total, free_bytes;
        uint16_t files, subdirs, date;
        char flag;
    };
    // The row number is the volume index, so VolumeSortOrders can name the disks by 0 to 5. The
    // free space, dates and names each give a different order, and two equal dates and two equal
    // labels test the ties.
    const disk_row rows[] = {
        {"DISK100", 1457664, 1024, 120, 3, dos_date(1993, 2, 1), 'Y'},
        {"BETA", 362496, 5000, 4, 0, dos_date(1994, 1, 20), 'N'},
        {"DISK9", 730112, 730112, 0, 0, dos_date(1992, 11, 30), '?'},
        {"ALPHA", 1213952, 99999, 17, 2, dos_date(1991, 7, 4), 'N'},
        {"DISK10", 1457664, 2048000, 33, 1, dos_date(1993, 2, 1), 'Y'},
        {"BETA", 362496, 7000, 5, 1, dos_date(1990, 5, 5), 'N'},
    };
    for (const disk_row& r : rows) {
        uint16_t d = fixture::disk(r.label, r.total, r.date);
        cat.vol[d].free_bytes = r.free_bytes;
        cat.vol[d].file_count = r.files;
        cat.vol[d].subdir_count = r.subdirs;
        cat.vol[d].system_flag = r.flag;
    }
    uint16_t root = fixture::subdir(4, "\\");
    fixture::subdir(1, "\\");
    // Of the three entries on disk 4 this one, with subdirectory 0, is the disk's own comment; the
    // next two would mislead a search that looked at the disk number or at .ID alone.
    fixture::file({"", "ID", 4, 0, false, 0, 0, 0, "Backups of \"the\" tools, and more", "work"});
    fixture::file({"", "ID", 4, 1, false, 0, 0, 0, "a subdirectory comment is not the disk's"});
    fixture::file({"TOOLS", "ZIP", 4, root, false, 10, 0, 0, "a file comment is not the disk's"});
    fixture::file({"", "ID", 1, 0, false, 0, 0, 0, nullptr, "games"});
    // Marks a selection as present, so the tests can see whether a listing drops it or, after an
    // early Esc, keeps it.
    cat.sel_valid = 1;
}

std::vector<std::string> labels_in(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::string l = line.substr(0, 11);
        size_t a = l.find_first_not_of(' ');
        // Keeps the lines of at least 60 characters with something in the first 11 columns. Lines
        // that begin with 11 blanks, the title line with its page number and the heading drop out.
        if (a == std::string::npos || line.size() < 60 || line.find("page") != std::string::npos ||
            line.compare(0, 8, "  Volume") == 0)
            continue;
        out.push_back(l.substr(a, l.find_last_not_of(' ') - a + 1));
    }
    return out;
}

TEST_F(OutputTest, VolumeSortOrders) {
    build_volumes();
    struct row {
        int option;
        std::vector<int> order;
    };
    // By name DISK10 and DISK100 come before DISK9, while option 3 goes by the number and gives 9,
    // 10, 100. In option 2 disks 4 and 0 share a date and follow by name. The two BETA disks stand
    // as 1, 5 where nothing else separates them.
    const row rows[] = {
        {0, {3, 1, 5, 4, 0, 2}},            // by name: ALPHA BETA BETA DISK10 DISK100 DISK9
        {1, {4, 2, 3, 5, 1, 0}},            // most free space first
        {2, {1, 4, 0, 2, 3, 5}},            // newest first, equal dates by name
        {3, {3, 1, 5, 2, 4, 0}},            // no digits first by name, then 9, 10, 100
        {VOL_PURGE_ORDER, {3, 1, 5, 4, 0, 2}},
    };
    for (const row& r : rows) {
        vls.sort_option = r.option;
        std::vector<uint16_t> list = {0, 1, 2, 3, 4, 5};
        qsort(list.data(), uint32_t(list.size()), compare_volumes);
        EXPECT_EQ(std::vector<int>(list.begin(), list.end()), r.order) << "option " << r.option;
    }
}

TEST_F(OutputTest, VolumeListingsMatchTheGoldenFiles) {
    struct row {
        const char* keys;
        const char* file;
        void (*setup)();
    };
    // The first key is the sort option and the second the comment question; neither is followed by
    // Enter. For the exports E is followed by the separator and the answer to the quotes question,
    // and the headers are not asked for.
    const row rows[] = {
        {"3YDT:\\VOLS.TXT\rY", "VOLS.TXT", no_setup},
        {"0NDT:\\VOLWIDE.TXT\rY", "VOLWIDE.TXT", [] {
             cfg.num[N_THOUSANDS] = 1;
             cfg.num[N_DATE_STYLE] = 3;
             apply_date_style();
         }},
        {"UYE,NT:\\VOLS.CSV\r", "VOLS.CSV", no_setup},
        {"1YE;YT:\\VOLQ.CSV\r", "VOLQ.CSV", no_setup},
    };
    for (const row& r : rows) {
        build_volumes();
        r.setup();
        vcon_type(r.keys);
        vollist(VOL_FULL);
        EXPECT_EQ(vcon_pending(), 0) << r.file;
        while (vcon_pending()) key_get();
        EXPECT_EQ(cat.sel_valid, 0) << r.file;  // the previous subset is gone either way
        EXPECT_EQ(out.handle, -1) << r.file;
        std::string golden = std::string("vollist_") + r.file;
        for (char& ch : golden) ch = char(std::tolower((unsigned char)ch));
        expect_golden(file(r.file), golden.c_str());
    }
    // The numeric order with the comments wrapped under their disks.
    build_volumes();
    vcon_type("3NDT:\\ORDER.TXT\rN");
    vollist(VOL_FULL);
    EXPECT_EQ(labels_in(file("ORDER.TXT")),
              (std::vector<std::string>{"ALPHA", "BETA", "BETA", "DISK9", "DISK10", "DISK100"}));
}

TEST_F(OutputTest, VolumeSortQuestion) {
    build_volumes();
    vcon_type("X\x1b");
    vollist(VOL_FULL);
    EXPECT_TRUE(shows("Invalid sort option"));
    EXPECT_TRUE(shows("Enter sort option 0,1,2,3,U or ESC: "));
    // The notice stands alone; the question is asked again on the next line.
    int notice = vcon_find("Invalid sort option");
    EXPECT_EQ(vcon_row(notice), "Invalid sort option") << vcon_screen();
    EXPECT_EQ(vcon_row(notice + 1), "Enter sort option 0,1,2,3,U or ESC:") << vcon_screen();
    EXPECT_EQ(out.handle, -1);
    EXPECT_EQ(vcon_pending(), 0);
    EXPECT_EQ(cat.sel_valid, 1);  // Esc before the comment question keeps the selection

    fixture::start();
    vcon_type(" ");
    vollist(VOL_FULL);
    EXPECT_TRUE(shows("No disks in database"));
}

TEST_F(OutputTest, QuickVolumeListOnTheScreen) {
    build_volumes();
    vcon_type(" ");
    vollist(VOL_QUICK);
    EXPECT_EQ(vcon_pending(), 0);
    expect_golden(vcon_screen(), "screen_volumes.txt");

    // More disks than a page: the pager, Esc asks, No stays, PgDn, then q.
    fixture::start(64);
    // Sixteen disks on 12 rows make more than one page. PgDn and PgUp return to the top, N at the
    // abort question leaves the page where it is, and q ends there, so D100 is in view and D115 is
    // not.
    for (int i = 0; i < 16; i++) fixture::disk(("D" + std::to_string(100 + i)).c_str());
    start_screen(12);
    vcon_type("");
    vcon_keys({K_PGDN, K_PGUP, K_ESC, 'N', 'q'});
    vollist(VOL_QUICK);
    EXPECT_EQ(vcon_pending(), 0);
    EXPECT_TRUE(shows("D100"));
    EXPECT_FALSE(shows("D115"));
    EXPECT_TRUE(shows("---Top: PgDn or Q for menu---"));
}

TEST_F(OutputTest, DuplicateVolumeCheck) {
    build_volumes();
    vcon_type(" ");
    vollist(VOL_DUPLICATES);
    EXPECT_EQ(vcon_pending(), 0);
    EXPECT_TRUE(shows("Duplicate Volume Listing"));
    std::string screen = vcon_screen();
    EXPECT_EQ(labels_in(screen), (std::vector<std::string>{"BETA", "BETA"}));

    fixture::start();
    for (const char* l : {"ALPHA", "BETA", "GAMMA"}) fixture::disk(l);
    // The title of the first listing has to go from the screen, or the last check would find it.
    scr_clear(1);
    vcon_type(" ");
    vollist(VOL_DUPLICATES);
    EXPECT_EQ(vcon_pending(), 0);
    EXPECT_TRUE(shows("No duplicated volume names found"));
    EXPECT_FALSE(shows("Duplicate Volume Listing"));
}

TEST_F(OutputTest, VolumeCommentsWithMoreDisksThanFiles) {
    // Sixteen disks and room for four files: the comment table must not be
    // the sel_list.
    fixture::start(4);
    for (int i = 0; i < 16; i++) fixture::disk(("D" + std::to_string(i)).c_str());
    // The comment belongs to disk 15, far past the four file places; a table indexed by disk but
    // sized by files would not hold it.
    fixture::file({"", "ID", 15, 0, false, 0, 0, 0, "end"});
    prog.today = dos_date(1994, 6, 15);
    vcon_type("UYDT:\\MANY.TXT\rN");
    vollist(VOL_FULL);
    std::string t = file("MANY.TXT");
    EXPECT_NE(t.find("D15"), std::string::npos);
    EXPECT_NE(t.find("  end\n"), std::string::npos);
    // No headers, and the comment on the line of its disk: 16 disks give 16 newlines.
    EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 16);
}

// ---- Disk labels ------------------------------------------------------------------------

void label_definition(int columns, int width, int separation, int length, int printable, const char* id) {
    prt = printer_def{};
    // Marks the definition as read, so the products take the values set here instead of asking for
    // a file.
    prt.read = 1;
    prt.label_columns = uint8_t(columns);
    prt.label_width = uint8_t(width);
    prt.label_separation = uint8_t(separation);
    prt.label_length = uint8_t(length);
    prt.label_printable = uint8_t(printable);
    prt.label_margin = 1;
    prt.label_id = id;
    prt.deinit.len = 1;
    prt.deinit.bytes[0] = '\f';
}

TEST_F(OutputTest, DiskLabelsMatchTheGoldenFile) {
    // Two columns of 35 with 3 between: the second label starts at 38 (+1 margin).
    label_definition(2, 35, 3, 10, 8, "LABEL-1");
    cat.vol[0].free_bytes = 123456;
    cat.vol[0].file_count = 6;
    cat.vol[0].subdir_count = 1;
    cat.vol[0].date_indexed = dos_date(1993, 4, 2);
    vcon_type("\rDT:\\LABELS.TXT\rYYN");
    EXPECT_EQ(print_labels(), 0);
    EXPECT_EQ(vcon_pending(), 0);
    std::string t = file("LABELS.TXT");
    expect_golden(t, "labels.txt");
    EXPECT_EQ(t.substr(0, 6), " TALVO");
    // Margin 1, width 35 and separation 3 put the second label at column 39. The search starts at
    // 2 to step over the first label, which begins at 1.
    EXPECT_EQ(t.find("TALVORENSMP", 2), 39u);
    EXPECT_EQ(t.back(), '\f');
    EXPECT_EQ(out.handle, -1);
}

TEST_F(OutputTest, ShortLabelsNeverOverrunTheirLines) {
    struct row {
        int printable;
        const char* id;
        int labels;  // one line only: .ID entries alone are taken, and DISK2 has none
    };
    // A file must hold labels * printable newlines, for instance 2 * 5 = 10 for the sixth row; the
    // label length equals the printable length here, so no blank lines come between labels.
    const row rows[] = {{1, "ID", 1}, {2, "ID", 2}, {1, "", 1}, {2, "", 2}, {3, "ID", 2}, {5, "", 2}, {6, "ID", 2}};
    int n = 0;
    for (const row& r : rows) {
        build_catalogue();
        label_definition(1, 40, 0, r.printable, r.printable, r.id);
        std::string name = "SHORT" + std::to_string(n++) + ".TXT";
        vcon_type(("\rDT:\\" + name + "\rYN").c_str());
        print_labels();
        while (vcon_pending()) key_get();
        std::string t = file(name.c_str());
        // One label per disk, each exactly its printable lines.
        EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), r.labels * r.printable) << r.printable << " " << r.id;
        if (*r.id && r.printable >= 5) {
            EXPECT_NE(t.find(r.id), std::string::npos) << r.printable;
        }
    }
    // A disk with more files than text lines shows its largest first; the
    // empty id gives the two lines to files.
    build_catalogue();
    label_definition(1, 40, 0, 6, 6, "");
    vcon_type("1\rdisk2\rDT:\\BIG.TXT\rYN");
    print_labels();
    std::string t = file("BIG.TXT");
    EXPECT_LT(t.find("BIG      DAT"), t.find("README   TXT"));
    // Zero columns are refused before anything is asked.
    build_catalogue();
    label_definition(0, 40, 0, 6, 6, "");
    vcon_type(" ");
    print_labels();
    EXPECT_TRUE(shows("Label size of 0 in printer configuration file"));
}

// ---- Disk covers ------------------------------------------------------------------------

void pd_set(pd_string& s, const std::string& bytes) {
    // The length is kept beside the bytes and no zero is added, so a string may hold the byte 0.
    // s.bytes must have room for the whole string; the longest one passed in this file is the 8
    // characters of the closing string in cover_definition.
    s.len = uint8_t(bytes.size());
    std::memcpy(s.bytes, bytes.data(), bytes.size());
}

void cover_definition(int margin, int width, int length, const std::string& advance, const char* side = "|") {
    prt = printer_def{};
    prt.read = 1;
    prt.cover_margin = uint8_t(margin);
    prt.cover_width = uint8_t(width);
    prt.cover_length = uint8_t(length);
    pd_set(prt.cover_advance, advance);
    pd_set(prt.box_side, side);
    pd_set(prt.box_top, "-");
    pd_set(prt.box_upper_left, "/");
    pd_set(prt.box_upper_right, "\\");
    pd_set(prt.box_lower_left, "\\");
    pd_set(prt.box_lower_right, "/");
    pd_set(prt.cover_init, "<init>");
    pd_set(prt.deinit, "<deinit>");
}

std::vector<std::string> lines_of(const std::string& t) {
    std::vector<std::string> v;
    std::istringstream in(t);
    std::string l;
    while (std::getline(in, l)) v.push_back(l);
    return v;
}

// The covers of a file: each from its top edge to its bottom edge.
std::vector<std::vector<std::string>> covers_in(const std::string& t) {
    std::vector<std::vector<std::string>> covers;
    bool in = false;
    for (std::string l : lines_of(t)) {
        // The init string and the page advance run into the top edge.
        for (const char* lead : {"\f", "<init>"})
            if (l.rfind(lead, 0) == 0) l.erase(0, std::strlen(lead));
        // A slash alone is not enough, since dates such as 12/31/92 hold it too; a dash before a
        // backslash marks the end of a top edge. The closing test is made after the line is added,
        // so a cover counts both its edges.
        if (l.find('/') != std::string::npos && l.find("-\\") != std::string::npos) {
            covers.push_back({});
            in = true;
        }
        if (in) covers.back().push_back(l);
        if (l.find("\\-") != std::string::npos && l.find("-/") != std::string::npos) in = false;
    }
    return covers;
}

TEST_F(OutputTest, DiskCoversMatchTheGoldenFile) {
    cover_definition(2, 40, 14, "\f");
    cat.vol[0].free_bytes = 123456;
    cat.vol[0].file_count = 6;
    cat.vol[0].subdir_count = 1;
    cat.vol[0].date_indexed = dos_date(1993, 4, 2);
    cfg.flag[F_SUBDIR] = 0;
    lst.columns = 1;
    vcon_type("2\rDT:\\COVERS.TXT\rY\r\r");
    // vcon.starved must stand still and no key may be left: together they show that the typed
    // answers are neither too few nor too many.
    const int starved = vcon.starved;
    EXPECT_EQ(print_covers(), 0);
    EXPECT_EQ(vcon.starved, starved);
    EXPECT_EQ(vcon_pending(), 0) << vcon_screen();
    std::string t = file("COVERS.TXT");
    expect_golden(t, "covers.txt");
    EXPECT_EQ(t.substr(0, 6), "<init>");
    EXPECT_EQ(t.substr(t.size() - 8), "<deinit>");
    EXPECT_EQ(lst.columns, 2);
    auto covers = covers_in(t);
    // DISK1 fills both columns and goes on on a second cover; DISK2 has its own.
    ASSERT_EQ(covers.size(), 3u);
    for (const auto& c : covers) {
        EXPECT_EQ(c.size(), 14u);  // exactly "cover length" lines
        for (const std::string& l : c) EXPECT_EQ(l.size(), 40u) << l;  // the cover width: margin, then W + 4
    }
    EXPECT_NE(covers[0][1].find("DISK1"), std::string::npos);
    EXPECT_NE(covers[0][4].find("Disk one, \"the first\""), std::string::npos);  // the disk's own comment
    EXPECT_NE(covers[1][1].find("DISK1"), std::string::npos);
    EXPECT_NE(covers[2][1].find("DISK2"), std::string::npos);
    // The disk's own .ID entry is no file line; a subdirectory's is.
    int volume_lines = 0;
    for (const std::string& l : lines_of(t)) volume_lines += l.find("Volume label") != std::string::npos;
    EXPECT_EQ(volume_lines, 0);
    EXPECT_EQ(out.handle, -1);
}

TEST_F(OutputTest, DiskCoverShapes) {
    struct row {
        const char* name;
        int length;
        std::string advance;
        const char* side;
        const char* keys;        // after the column count and the destination
        int disk1, disk2;        // lines of each cover of the two disks
    };
    // In the first row 8 lines are two edges, five header lines and one row of files; DISK2 has no
    // comment and gets by with three header lines, 2 + 3 + 1 = 6. So a cover grows past its length
    // of 4 rather than show no files. The advance of one zero byte needs std::string(1, '\0'), as
    // a literal would end before it.
    const row rows[] = {
        // Edges, the header (DISK1's has its comment) and one cut row.
        {"header taller than the cover", 4, "\f", "|", "Y\r\r", 8, 6},
        {"no headers", 5, "\f", "|", "N\r\r", 5, 5},
        {"advance of the single byte 0", 14, std::string(1, '\0'), "|", "Y\r\r", 14, 14},
        {"blank sides", 14, "\f", " ", "Y\r\r", 0, 0},
    };
    int n = 0;
    for (const row& r : rows) {
        build_catalogue();
        cover_definition(2, 40, r.length, r.advance, r.side);
        lst.columns = 2;
        std::string name = "COV" + std::to_string(n++) + ".TXT";
        vcon_type(("\rDT:\\" + name + "\r" + r.keys).c_str());
        const int starved = vcon.starved;
        EXPECT_EQ(print_covers(), 0) << r.name;
        EXPECT_EQ(vcon_pending(), 0) << r.name << "\n" << vcon_screen();
        EXPECT_EQ(vcon.starved, starved) << r.name;
        while (vcon_pending()) key_get();
        std::string t = file(name.c_str());
        ASSERT_FALSE(t.empty()) << r.name;
        for (const char* f : {"README", "NOEXT", "BIG", "TOOLS"}) EXPECT_NE(t.find(f), std::string::npos) << r.name << f;
        if (*r.side == ' ') {
            // No side characters: the text starts two blanks after the margin.
            for (const std::string& l : lines_of(t)) {
                if (l.find("README") != std::string::npos) {
                    EXPECT_EQ(l.substr(0, 10), "    README") << l;
                }
            }
            continue;
        }
        auto covers = covers_in(t);
        ASSERT_GE(covers.size(), 2u) << r.name;
        for (const auto& c : covers) {
            // A cover without headers has no label, so DISK2 is also known by its own file BIG or
            // by the comment Second copy.
            bool disk2 = false;
            for (const std::string& l : c)
                for (const char* w : {"DISK2", "BIG", "Second"}) disk2 = disk2 || l.find(w) != std::string::npos;
            EXPECT_EQ(int(c.size()), disk2 ? r.disk2 : r.disk1) << r.name << "\n" << t;
        }
        if (r.advance.size() == 1 && r.advance[0] == 0) {
            // A single zero byte stands for no advance: neither a form feed nor the zero itself
            // may reach the file.
            EXPECT_EQ(t.find('\f'), std::string::npos) << r.name;
            EXPECT_EQ(t.find('\0'), std::string::npos) << r.name;
        } else {
            EXPECT_EQ(std::count(t.begin(), t.end(), '\f'), int(covers.size())) << r.name;
        }
    }
}

TEST_F(OutputTest, DiskCoverColumnsAndSortKeys) {
    // DISK1 needs both columns of its cover; DISK2 starts a new cover and
    // leaves its second column empty.
    cover_definition(0, 44, 10, "\f");
    cfg.flag[F_SUBDIR] = 0;
    lst.columns = 2;
    vcon_type("\rDT:\\COLS.TXT\rN\r\r");
    print_covers();
    auto covers = covers_in(file("COLS.TXT"));
    ASSERT_EQ(covers.size(), 2u);
    bool second_column_used = false;
    for (const std::string& l : covers[0]) second_column_used = second_column_used || l.find("NOEXT") > 20;
    EXPECT_TRUE(second_column_used);
    // Rows are "| ", the first column and its two blanks, the second column.
    for (const std::string& l : covers[1]) {
        if (l[0] == '|') {
            // 44 wide without margin leaves 40 between the sides and their blanks. Two columns
            // take (40 + 2) / 2 = 21 each, 19 of them text, so the second starts at 2 + 19 + 2 =
            // 23 and is 19 long.
            EXPECT_EQ(l.substr(23, 19).find_first_not_of(' '), std::string::npos) << l;
        }
    }

    // A key added after the fixed "3," asks for the group gaps and orders
    // the files within each disk.
    build_catalogue();
    cover_definition(0, 44, 30, "\f");
    lst.columns = 1;
    vcon_type("\rDT:\\SORTED.TXT\rN\r-6\r0\r");
    print_covers();
    EXPECT_EQ(vcon_pending(), 0) << vcon_screen();
    EXPECT_TRUE(shows("3,-6"));
    EXPECT_TRUE(shows("How many blank lines do you want when first sort key changes? "));
    std::string t = file("SORTED.TXT");
    // Within a disk the larger file comes first: README before TOOLS on DISK1, BIG before README
    // on DISK2. rfind is needed for the second check since README is on both disks.
    EXPECT_LT(t.find("README"), t.find("TOOLS"));
    EXPECT_LT(t.find("BIG"), t.rfind("README"));
    EXPECT_EQ(sel.key_count, 1);

    // Columns narrower than 14 are refused before the disks are asked for.
    build_catalogue();
    cover_definition(0, 20, 30, "\f");
    // 20 less 4 for sides and blanks leaves 16, and (16 + 2) / 2 = 9 is below 14.
    vcon_type("2\rDT:\\NARROW.TXT\rN ");
    print_covers();
    EXPECT_TRUE(shows("Columns too narrow - hit any key"));
    EXPECT_EQ(out.handle, -1);
}

TEST_F(OutputTest, DiskCoversOnThePrinterPauseWithoutAnAdvance) {
    std::string target = (dir / "printer.out").string();
    dos_setenv("TVNDEVICES", ("PRN=" + target).c_str());
    cover_definition(0, 44, 30, "");
    lst.columns = 1;
    // The pause before the output, then one before each of the two covers.
    vcon_type("\rP\r\r   ");
    const int starved = vcon.starved;
    print_covers();
    EXPECT_EQ(vcon_pending(), 0) << vcon_screen();
    EXPECT_EQ(vcon.starved, starved);
    std::string t = read_file(target);
    EXPECT_EQ(covers_in(t).size(), 2u);
    // With an empty advance the pauses alone separate the covers, so both have to arrive without a
    // form feed.
    EXPECT_EQ(t.find('\f'), std::string::npos);
}

}  // namespace

// The sample definition shipped for a plain text printer: the reader takes
// it, and the labels and covers it gives fit 80-column paper.
TEST_F(OutputTest, SamplePrinterDefinitionFitsEightyColumns) {
    std::string def = read_file(fs::path(TVN_SOURCE_DIR) / "share" / "TVNPRINT.DEF");
    ASSERT_FALSE(def.empty());
    prt = printer_def{};
    ASSERT_EQ(parse_printer_definition(def.data(), def.size()), 0) << vcon_screen();
    EXPECT_EQ(prt.printer_name, "Plain text printer, 80 columns");
    EXPECT_EQ(prt.label_id, "");
    for (const pd_string* s : {&prt.init, &prt.label_init, &prt.cover_init, &prt.deinit}) EXPECT_EQ(s->len, 0);
    // In order margin, columns, width, separation, length and printable length. Two labels across
    // end at 2 + 35 + 3 + 35 = 75, inside the 80 columns.
    const int label[] = {prt.label_margin, prt.label_columns, prt.label_width, prt.label_separation,
                         prt.label_length, prt.label_printable};
    EXPECT_EQ(std::vector<int>(label, label + 6), (std::vector<int>{2, 2, 35, 3, 9, 8}));
    const int cover[] = {prt.cover_margin, prt.cover_width, prt.cover_length};
    EXPECT_EQ(std::vector<int>(cover, cover + 3), (std::vector<int>{2, 76, 60}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(prt.cover_advance.bytes), prt.cover_advance.len), "\f");
    for (const pd_string* s : {&prt.box_side, &prt.box_top, &prt.box_upper_left, &prt.box_upper_right,
                               &prt.box_lower_left, &prt.box_lower_right})
        EXPECT_EQ(s->len, 1);
    EXPECT_EQ(prt.box_side.bytes[0], '|');
    prt.read = 1;

    // Labels: two across, every row 9 lines, no line past column 80.
    vcon_type("\rDT:\\SLABELS.TXT\rYN");
    EXPECT_EQ(print_labels(), 0);
    while (vcon_pending()) key_get();
    std::string t = file("SLABELS.TXT");
    // A row of labels is 9 lines, 8 printed and 1 between, and a whole number of rows has to come
    // out.
    EXPECT_EQ(std::count(t.begin(), t.end(), '\n') % 9, 0);
    for (const std::string& l : lines_of(t)) EXPECT_LE(l.size(), 80u) << l;
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(lines_of(t)[0].substr(40, 5), "DISK2");  // the second label: margin 2 + 35 + 3

    // Covers: one to a page, each 60 lines of the full 76 columns.
    build_catalogue();
    prt.read = 1;
    lst.columns = 1;
    vcon_type("2\rDT:\\SCOVERS.TXT\rY\r\r");
    EXPECT_EQ(print_covers(), 0);
    while (vcon_pending()) key_get();
    t = file("SCOVERS.TXT");
    int pages = 0;
    // Cuts the file at its form feeds. A cover without one behind it fails the check; after the
    // last, at equals the size and the loop ends.
    for (size_t at = 0; at < t.size();) {
        size_t ff = t.find('\f', at);
        ASSERT_NE(ff, std::string::npos) << "a cover ends in a page advance";
        std::vector<std::string> page = lines_of(t.substr(at, ff - at));
        EXPECT_EQ(page.size(), 60u);
        for (const std::string& l : page) EXPECT_EQ(l.size(), 76u) << l;
        pages++;
        at = ff + 1;
    }
    EXPECT_EQ(pages, 2);  // DISK1 and DISK2
}

// The sample definition for a PostScript printer: with PostScript on, every
// printed product is a program Ghostscript runs to the end without an
// error, and the text it sets is the catalogue's.
TEST_F(OutputTest, PostScriptSampleRendersInGhostscript) {
    if (std::system("gs --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gs (Debian's ghostscript)";
    std::string def = read_file(fs::path(TVN_SOURCE_DIR) / "share" / "PSPRINT.DEF");
    ASSERT_FALSE(def.empty());
    struct product {
        const char* file;
        const char* keys;
        int (*run)();
    } products[] = {
        {"PSLIST.TXT", "\r3\rDT:\\PSLIST.TXT\rY\r", [] { return list_files(LIST_SELECT); }},
        {"PSMULTI.TXT", "\r2\rDT:\\PSMULTI.TXT\rY\r3\r\r", [] { return multi_column_listing(MULTI_LISTING); }},
        {"PSLABELS.TXT", "\rDT:\\PSLABELS.TXT\rYN", [] { return print_labels(); }},
        {"PSCOVERS.TXT", "2\rDT:\\PSCOVERS.TXT\rY\r\r", [] { return print_covers(); }},
    };
    for (const product& p : products) {
        build_catalogue();
        // Both settings are needed: a disk file is written as PostScript only when the second
        // allows it, while a printer goes by the first alone.
        cfg.flag[F_USE_POSTSCRIPT] = 1;
        cfg.flag[F_DISK_POSTSCRIPT] = 1;
        prt = printer_def{};
        ASSERT_EQ(parse_printer_definition(def.data(), def.size()), 0) << vcon_screen();
        prt.read = 1;
        lst.columns = 1;
        vcon_type(p.keys);
        EXPECT_EQ(p.run(), 0) << p.file;
        while (vcon_pending()) key_get();
        ASSERT_TRUE(fs::exists(dir / p.file)) << p.file << "\n" << vcon_screen();
        EXPECT_EQ(file(p.file).substr(0, 4), "\x04\n/p") << p.file;  // the prolog: it is PostScript

        fs::path log = dir / "gs.log", text = dir / "gs.txt";
        // The txtwrite device turns the pages back into text, so the check can look for a disk
        // label in what Ghostscript set. Messages go to the log, which is searched for Error
        // beside the exit status.
        std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile='" + text.string() +
                          "' '" + (dir / p.file).string() + "' >'" + log.string() + "' 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << p.file << "\n" << read_file(log);
        EXPECT_EQ(read_file(log).find("Error"), std::string::npos) << p.file << "\n" << read_file(log);
        EXPECT_NE(read_file(text).find("DISK1"), std::string::npos) << p.file << "\n" << read_file(text);
    }
}
