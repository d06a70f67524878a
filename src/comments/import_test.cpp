// Comment import: the line reader and field cutter on byte arrays, and whole
// runs of tvnimport on files of a mapped drive through the virtual console.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "comments/comments.h"
#include "platform/dos.h"
#include "platform/vconsole.h"
#include "selection/sort.h"
#include "selection/test_fixture.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace {

// A null text becomes "(none)", so a file without a comment can be told apart from one whose
// comment is the empty string.
std::string text_of(const char* s) { return s ? s : "(none)"; }

// Runs the reader to its end with the full line capacity and returns the lines in order. The strip
// argument goes straight to read_text_line.
std::vector<std::string> lines_of(const std::string& bytes, int strip = 0) {
    text_file f;
    // The length is passed along with the pointer, so a zero byte inside the input reaches the
    // reader instead of ending it.
    text_open_bytes(&f, bytes.data(), bytes.size());
    std::vector<std::string> out;
    char buf[IMPORT_LINE_CAP];
    while (read_text_line(buf, IMPORT_LINE_CAP, &f, strip)) out.push_back(buf);
    // Each line was copied as a C string, so a zero byte left in the buffer would have cut it
    // short. The NUL row gets "A B" only if the reader puts a blank in its place.
    return out;
}

using L = std::vector<std::string>;

// Tabs advance to the next multiple of 8 counted from 0: in "A\tB\t\tC" the B lands at 8, the next
// two tabs reach 16 and 24, and C stands at 24. With 254 x's before "!rest", only the "!" is lost
// and "rest" comes back as a line of its own.
TEST(ReadTextLine, SplitsExpandsAndCuts) {
    struct row {
        const char* what;
        // A std::string rather than a C string, because the NUL row needs a zero byte in the
        // middle and gives its length of 3 explicitly.
        std::string in;
        L out;
    } rows[] = {
        {"line feeds, CR before LF dropped", "AB\r\nCD\nEF", {"AB", "CD", "EF"}},
        {"empty lines stay", "\n\nX\n", {"", "", "X"}},
        {"tabs to multiples of 8", "A\tB\t\tC", {"A       B               C"}},
        {"Ctrl-Z ends the file", "A\nB\x1a" "C\nD\n", {"A", "B"}},
        {"NUL keeps its column", std::string("A\0B", 3), {"A B"}},
        {"lone CR is kept", "A\rB\n", {"A\rB"}},
        {"254 characters fit", std::string(254, 'x') + "\nY", {std::string(254, 'x'), "Y"}},
        {"the 255th is dropped", std::string(254, 'x') + "!rest\n", {std::string(254, 'x'), "rest"}},
        {"tab expansion stops at the limit", std::string(250, 'x') + "\t\tZ\n",
         {std::string(250, 'x') + "    "}},
    };
    for (const row& r : rows) EXPECT_EQ(lines_of(r.in), r.out) << r.what;
}

TEST(ReadTextLine, StripClearsBitSevenBeforeTabs) {
    // With bit 7 cleared, 0xC1 becomes 'A' (0x41) and 0x89 becomes a tab (0x09), which then has to
    // expand to column 8. The literal is split because B is a hex digit and would otherwise be
    // read as part of the escape.
    EXPECT_EQ(lines_of("\xC1\x89" "B\n", 1), (L{"A       B"}));
    EXPECT_EQ(lines_of("\xC1\n", 0), (L{"\xC1"}));
}

TEST(TakeField, CutsAtColumnsAndLimits) {
    struct row {
        const char* line;
        // Columns count from 0 here, unlike the prompts of tvnimport, which count from 1. In "NAME
        // abcdef" the 'a' is at 9, so 9 to 11 gives "abc". An end of 9999 lies past every line in
        // the table and so sets no limit.
        int start, end, max;
        const char* out;
    } rows[] = {
        {"NAME     some text  ", 9, 9999, 64, "some text"},
        {"NAME        lead", 5, 9999, 4, "lead"},      // leading blanks do not count
        {"NAME     abcdef", 9, 11, 64, "abc"},         // end column inclusive
        {"NAME     abcdef", 9, 9999, 2, "ab"},
        {"NAME", 9, 9999, 64, ""},                     // shorter than the start
        {"NAME     ", 9, 9999, 64, ""},
        {"NAME          x", 9, 11, 64, ""},            // blanks up to the end column
        {"NAME     a\x0c" "b\x7f\xff\x01", 9, 9999, 64, "a b"},  // control bytes never stored
        {"NAME     \x01" "wrapped", 9, 9999, 64, "wrapped"},          // nor lead the text
        {"NAME      \x1b\x7f \xff\x0c" "abc", 9, 9999, 3, "abc"},   // nor count towards the limit
        {"NAME     \x01\x01\x01", 9, 9999, 64, ""},
        {"X", -1, 9999, 64, ""},
    };
    for (const row& r : rows) {
        // Has to hold the largest max in the table, 64, plus the terminator.
        char out[80];
        int n = take_field(out, r.line, r.start, r.end, r.max);
        EXPECT_STREQ(out, r.out) << r.line;
        // The return value is the length actually stored, after trailing blanks are trimmed.
        EXPECT_EQ(n, int(std::strlen(r.out)));
    }
}

// A line of a listing: name in columns 1-8, extension 10-12, the comment
// from column 40, a category from column 60.
std::string listing_line(const char* name, const char* ext, const char* comment, const char* category = "") {
    // The name overwrites the start of 8 blanks, so a short one stays padded: "GAME" is followed
    // by four blanks. A name over 8 characters would push the extension out of column 10.
    std::string s(8, ' ');
    s.replace(0, std::strlen(name), name);
    s += ' ';
    s += ext;
    // Padding to 39 characters puts the comment at index 39, which is column 40 in the answers
    // typed at the prompts.
    s.resize(39, ' ');
    s += comment;
    if (*category) {
        // This resize also cuts: a comment of more than 20 characters would lose its tail when a
        // category is given, since 59 - 39 = 20.
        s.resize(59, ' ');
        s += category;
    }
    return s + "\n";
}

// DISK1..DISK3 each hold README.TXT; DISK1 also NOTES (no extension) and
// GAME.EXE with comment "kept" and category "OLD".
class ImportTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        fixture::start();
        cfg.screen_height = 200;
        // 200 rows leave room for a whole dialogue, so the checks after a run can still find its
        // first prompts.
        vcon_attach(200, 80);
        int16_t m = METHOD_VGA;
        display_setup(&m);
        for (const char* d : {"DISK1", "DISK2", "DISK3"}) fixture::disk(d);
        // The order of these calls fixes the indexes the tests use: README is 0, 3 and 4 on the
        // three disks, NOTES 1, GAME 2 and the nameless ID file 5.
        fixture::file({"README", "TXT", 0});
        fixture::file({"NOTES", "", 0});
        fixture::file({"GAME", "EXE", 0, 0, false, 0, 0, 0, "kept", "OLD"});
        fixture::file({"README", "TXT", 1});
        fixture::file({"README", "TXT", 2});
        fixture::file({"", "ID", 0});
        // Cleared after the files are added, so that a later nonzero value comes from the import
        // alone.
        cat.unsaved = 0;
        // The test name and a random number keep runs at the same time out of each other's
        // directory.
        dir = std::filesystem::temp_directory_path() /
              ("tvn_import_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(std::random_device{}()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Drive numbers count from 0 for A, so Q is 16. A typed "Q:\\LIST.TXT" then opens LIST.TXT
        // in dir.
        dos_map_drive('Q' - 'A', dir.c_str());
    }
    void TearDown() override {
        dos_map_drive('Q' - 'A', nullptr);
        std::filesystem::remove_all(dir);
        vcon_detach();
        fixture::start();
    }
    // Binary mode keeps CR, LF and control bytes as given. The temporary stream closes at the end
    // of the statement, so the file is complete before tvnimport opens it.
    void write(const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    static bool shows(const char* text) { return vcon_find(text) >= 0; }
    static std::string comment(int i) { return text_of(rec_comment(cat.file[i])); }
    static std::string category(int i) { return text_of(rec_category(cat.file[i])); }
};

// Six lines, of which four have both a name and a comment: BLANK has only blanks in the comment
// column and "short" ends before it. MISSING has both but matches no file in the catalogue.
std::string sample() {
    return listing_line("README", "TXT", "Read this first") + listing_line("NOTES", "", "   Loose notes  ") +
           listing_line("GAME", "EXE", "A game") + listing_line("MISSING", "DOC", "Nobody") +
           listing_line("BLANK", "TXT", "      ") + "short\n";
}

// Answers: strip Y (Enter), fn.ext N, filename 1, extension 10, comments 40,
// categories 0, common category none, replace N, no more passes.
const char* fixed_answers = "\rn\r10\r40\r\r\rn\r";

TEST_F(ImportTest, FixedLayoutListingImports) {
    write("LIST.TXT", sample());
    // Keys are queued before the run and tvnimport takes them as it prompts, so their order must
    // match the prompts exactly.
    vcon_type("Q:\\LIST.TXT\r");
    vcon_type(fixed_answers);
    tvnimport();
    EXPECT_EQ(comment(0), "Read this first");
    EXPECT_EQ(comment(3), "Read this first");  // every disk
    EXPECT_EQ(comment(4), "Read this first");
    EXPECT_EQ(comment(1), "Loose notes");
    EXPECT_EQ(comment(2), "kept");             // no replace: kept, not counted
    EXPECT_EQ(comment(5), "(none)");
    EXPECT_EQ(cat.unsaved, 1);
    EXPECT_TRUE(shows("Beginning lines of comment file (and ruler):"));
    std::string first = listing_line("README", "TXT", "Read this first");
    // The line feed is taken off, as it is not part of the text shown on a console row.
    EXPECT_TRUE(shows(first.substr(0, first.size() - 1).c_str()));
    EXPECT_TRUE(shows("....+....1....+....2....+....3....+....4....+....5"));
    // The longest sample line has 39 + 16 = 55 characters, and the ruler must stop short of column
    // 60.
    EXPECT_FALSE(shows("....+....6"));
    EXPECT_TRUE(shows("Enter starting column for filename: 1"));
    EXPECT_TRUE(shows("Enter starting column for extension: 10"));
    EXPECT_TRUE(shows("Enter starting column for comments (0 if none): 40"));
    EXPECT_TRUE(shows("Sorting..."));
    EXPECT_TRUE(shows("6 input lines"));
    EXPECT_TRUE(shows("4 appeared to have a filename and comment"));
    // Not the same four as above: README is stored on three disks and NOTES once, while GAME keeps
    // its old comment and MISSING finds no file.
    EXPECT_TRUE(shows("4 comments added to database"));
    EXPECT_TRUE(shows("0 categories added to database"));
    EXPECT_TRUE(shows("Do you want to make another pass? (Y/N): N"));
    // An empty queue shows that no prompt was skipped and no answer left over.
    EXPECT_EQ(vcon_pending(), 0);
    // The sel_list now holds every file by name and extension.
    EXPECT_EQ(sel.count, cat.nf);
    EXPECT_EQ(sel.key[0], 1);
    EXPECT_EQ(sel.key[1], 2);
    EXPECT_EQ(cat.sel_valid, 0);
}

TEST_F(ImportTest, ReplaceAndCategoryColumn) {
    write("LIST.TXT", listing_line("GAME", "EXE", "New text", "Arcade") +
                          listing_line("README", "TXT", "", "Docs"));
    vcon_type("Q:\\LIST.TXT\r");
    // Giving a category column removes the common category prompt, so the answer after 60 is
    // already the one for replace.
    vcon_type("\rn\r10\r40\r60\ry\r");
    tvnimport();
    EXPECT_EQ(comment(2), "New text");
    EXPECT_EQ(category(2), "Arcade");
    EXPECT_EQ(category(0), "Docs");
    EXPECT_EQ(comment(0), "(none)");
    EXPECT_TRUE(shows("1 comments added to database"));
    // One for GAME and three for README, whose line counts although its comment field is blank.
    EXPECT_TRUE(shows("4 categories added to database"));
    EXPECT_FALSE(shows("Enter common category"));
}

// Replacing the texts of a loaded catalogue, which lie in the text arena.
TEST_F(ImportTest, ReplaceOverLoadedTexts) {
    fixture::texts_to_arena();
    write("LIST.TXT", listing_line("GAME", "EXE", "New text", "Arcade"));
    vcon_type("Q:\\LIST.TXT\r");
    vcon_type("\rn\r10\r40\r60\ry\r");
    tvnimport();
    EXPECT_EQ(comment(2), "New text");
    EXPECT_EQ(category(2), "Arcade");
    // The replacement must be stored outside the arena that holds the loaded texts.
    EXPECT_FALSE(cat_in_arena(rec_comment(cat.file[2])));
}

TEST_F(ImportTest, CommonCategoryFollowsTheReplaceFlag) {
    write("LIST.TXT", listing_line("GAME", "EXE", "Text") + listing_line("NOTES", "", "Text"));
    vcon_type("Q:\\LIST.TXT\r");
    vcon_type("\rn\r10\r40\r\rmisc\ry\r");  // replace Y
    tvnimport();
    EXPECT_EQ(category(2), "misc");
    EXPECT_EQ(category(1), "misc");
    // The first run has overwritten GAME's texts, so the catalogue is rebuilt to give it "kept"
    // and "OLD" again before the run without replace.
    fixture::start();
    SetUp();
    write("LIST.TXT", listing_line("GAME", "EXE", "Text") + listing_line("NOTES", "", "Text"));
    vcon_type("Q:\\LIST.TXT\r");
    vcon_type("\rn\r10\r40\r\rmisc\rn\r");  // replace N: GAME keeps its comment
    tvnimport();
    EXPECT_EQ(category(2), "OLD");
    EXPECT_EQ(category(1), "misc");
}

TEST_F(ImportTest, FnExtFormat) {
    // All three comments start in column 13. The lower-case name must still find README.TXT, and
    // LONGNAMES has its period after 9 characters, too late for an 8-character name.
    write("LIST.TXT", "readme.txt  Dotted name\nNOTES       No period here\nLONGNAMES.X Period too late\n");
    vcon_type("Q:\\LIST.TXT\r");
    vcon_type("\ry\r13\r\r\rn\r");  // fn.ext Y, filename 1, comments 13
    tvnimport();
    EXPECT_EQ(comment(0), "Dotted name");
    EXPECT_EQ(comment(1), "No period here");  // looked up with an empty extension
    EXPECT_FALSE(shows("Enter starting column for extension"));
    EXPECT_TRUE(shows("3 appeared to have a filename and comment"));
    // README on three disks and NOTES once; the LONGNAMES line counts as having a name and comment
    // but matches no file.
    EXPECT_TRUE(shows("4 comments added to database"));
}

TEST_F(ImportTest, EightCharacterNameWithExtension) {
    fixture::file({"ABCDEFGH", "TXT", 0});
    write("LIST.TXT", "ABCDEFGH.TXT Eight\n");
    vcon_type("Q:\\LIST.TXT\r");
    vcon_type("\ry\r14\r\r\rn\r");
    tvnimport();
    // SetUp fills indexes 0 to 5, so the file added here is 6.
    EXPECT_EQ(comment(6), "Eight");
}

TEST_F(ImportTest, CommentLimitCutsAfterLeadingBlanks) {
    cfg.num[N_MAX_COMMENT] = 5;
    write("LIST.TXT", listing_line("README", "TXT", "    abcdefgh"));
    vcon_type("Q:\\LIST.TXT\r");
    vcon_type(fixed_answers);
    tvnimport();
    // The four leading blanks must be skipped before the limit of 5 applies; if they counted, only
    // "a" would be left.
    EXPECT_EQ(comment(0), "abcde");
}

TEST_F(ImportTest, SecondPassDoesNotSortAgain) {
    write("A.TXT", listing_line("README", "TXT", "First"));
    write("B.TXT", listing_line("NOTES", "", "Second"));
    vcon_type("Q:\\A.TXT\r\rn\r10\r40\r\r\rn");
    // No Enter follows, since this prompt takes the single key; an extra one would go to the file
    // name prompt of the second pass.
    vcon_type("y");  // another pass
    vcon_type("Q:\\B.TXT\r\rn\r10\r40\r\r\rn\r");
    tvnimport();
    EXPECT_EQ(comment(0), "First");
    EXPECT_EQ(comment(1), "Second");
    int sorting = 0;
    for (int r = 0; r < 200; ++r)
        if (vcon_row(r).find("Sorting...") != std::string::npos) ++sorting;
    // Both passes share one console, so a second sort would leave another row with this text.
    EXPECT_EQ(sorting, 1);
}

TEST_F(ImportTest, BadColumnsKeepTheDefault) {
    // 0 and -3 are no filename column, 300 is past any line: alarm, default.
    write("LIST.TXT", listing_line("README", "TXT", "Text"));
    int bells = vcon.bells;
    vcon_type("Q:\\LIST.TXT\r\rn");
    vcon_type("0\r300\r40\r-3\r");  // filename 0 -> 1, extension 300 -> 10, categories -3 -> 0
    // A refused column is not asked for again, so these keys answer the common category, replace
    // and another pass prompts.
    vcon_type("\rn\r");
    tvnimport();
    // At least one bell for each of the three refused columns; the count is a difference because
    // vcon.bells keeps running.
    EXPECT_GE(vcon.bells - bells, 3);
    EXPECT_EQ(comment(0), "Text");
}

TEST_F(ImportTest, OpenFailureAsksAgainAndEscEnds) {
    // The blank after Enter answers "hit any key"; the Esc queued next then meets the repeated
    // file name prompt.
    vcon_type("Q:\\NONE.TXT\r ");
    vcon_key(K_ESC);
    tvnimport();
    EXPECT_TRUE(shows("Can't open Q:\\NONE.TXT - hit any key"));
    EXPECT_EQ(vcon_pending(), 0);
    EXPECT_EQ(cat.unsaved, 0);
}

TEST_F(ImportTest, EscAtAColumnPromptEndsTheRun) {
    write("LIST.TXT", listing_line("README", "TXT", "Text"));
    vcon_type("Q:\\LIST.TXT\r\rn");
    // Enter and n have answered the strip and fn.ext prompts, so Esc arrives at the filename
    // column, before any line is processed.
    vcon_key(K_ESC);
    tvnimport();
    EXPECT_EQ(comment(0), "(none)");
    EXPECT_FALSE(shows("Processing..."));
    EXPECT_EQ(vcon_pending(), 0);
}

TEST_F(ImportTest, NoFilesShowsTheMessage) {
    // Empties the catalogue that SetUp has filled.
    fixture::start();
    vcon_type(" ");
    tvnimport();
    EXPECT_TRUE(shows("No files in database"));
    EXPECT_FALSE(shows("Enter/edit name of file containing comments:"));
}

TEST_F(ImportTest, BinaryFileStoresOnlyPrintableText) {
    // Bytes that strip to a line feed, markup bytes, NULs and long binary runs.
    std::string junk = listing_line("README", "TXT", "ok\x8a" "part\x0c" "two");
    // The explicit length of 4 keeps the two zero bytes, and the 600 Z's run well past the 254
    // characters a line can hold.
    junk += std::string("\0\0\xff\xfe", 4) + std::string(1000, '\x8a') + std::string(600, 'Z') + "\n";
    for (int i = 0; i < 256; ++i) junk += char(i);
    write("BIN.DAT", junk);
    vcon_type("Q:\\BIN.DAT\r");
    vcon_type(fixed_answers);
    tvnimport();
    EXPECT_EQ(comment(0), "ok part two");
    // Checks the texts of all files, not only README, in case junk matched another entry. The cast
    // to uint8_t keeps bytes from 128 up from comparing as negative.
    for (uint16_t i = 0; i < cat.nf; ++i)
        for (const char* t : {rec_comment(cat.file[i]), rec_category(cat.file[i])})
            for (const char* p = t; p && *p; ++p) EXPECT_GE(uint8_t(*p), 32u) << i;
    EXPECT_TRUE(shows("Do you want to make another pass?"));
}

}  // namespace
