// Every selection and rejection option against a small catalogue of three
// disks, and the previous-subset options.
#include "selection/select.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "selection/test_fixture.h"

namespace {

using fixture::dos_date;
using fixture::selected;
using V = std::vector<int>;

// Disks DISK1 (0), DISK10 (1) and MYDISK 2 (2):
//  0 .ID entry of DISK1, comment "first disk"
//  1 COMMAND.COM   DISK1 root        25000  1990-01-01
//  2 README.TXT    DISK1 \DOS          100  1991-06-15  comment "read me first"
//  3 TOOLS.ZIP     DISK1 \DOS         5000  1992-03-01
//  4   MAIN.C      member of 3         900  1992-02-01
//  5   LIST.H      member of 3         300  1992-02-02
//  6 .ID entry of DISK10
//  7 README.TXT    DISK10 \UTIL        100  1993-01-01  category "docs"
//  8 ZAP.EXE       DISK10 root     2000000  1994-01-01
//  9 MAIN.C        MYDISK 2 root       900  1995-01-01
class SelectTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture::start();
        fixture::disk("DISK1");
        fixture::disk("DISK10");
        fixture::disk("MYDISK 2");
        uint16_t dos = fixture::subdir(0, "\\DOS");
        uint16_t util = fixture::subdir(1, "\\UTIL");
        fixture::file({"", "ID", 0, 0, false, 0, dos_date(1989, 1, 1), 0, "first disk"});
        fixture::file({"COMMAND", "COM", 0, 0, false, 25000, dos_date(1990, 1, 1)});
        fixture::file({"README", "TXT", 0, dos, false, 100, dos_date(1991, 6, 15), 0, "read me first"});
        fixture::file({"TOOLS", "ZIP", 0, dos, false, 5000, dos_date(1992, 3, 1)});
        fixture::file({"MAIN", "C", 0, 3, true, 900, dos_date(1992, 2, 1)});
        fixture::file({"LIST", "H", 0, 3, true, 300, dos_date(1992, 2, 2)});
        fixture::file({"", "ID", 1, 0});
        fixture::file({"README", "TXT", 1, util, false, 100, dos_date(1993, 1, 1), 0, nullptr, "docs"});
        fixture::file({"ZAP", "EXE", 1, 0, false, 2000000, dos_date(1994, 1, 1)});
        fixture::file({"MAIN", "C", 2, 0, false, 900, dos_date(1995, 1, 1)});
    }
    void TearDown() override { fixture::start(); }

    V run(std::initializer_list<int16_t> options) {
        sel.option_count = 0;
        for (int16_t o : options) sel.option[sel.option_count++] = o;
        run_selection();
        return selected();
    }
    void text(int option, const char* t) {
        std::snprintf(sel.p.text[option < 0 ? 1 : 0][option < 0 ? -option : option], SEL_TEXT_LEN + 1, "%s", t);
    }
};

TEST_F(SelectTest, AllFilesAndExcludeId) {
    EXPECT_EQ(run({0}), (V{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    sel.exclude_id = 1;
    EXPECT_EQ(run({0}), (V{1, 2, 3, 4, 5, 7, 8, 9}));
}

TEST_F(SelectTest, MemberWithEmptyNameIsNoIdEntry) {
    fixture::file({"", "PRO", 0, 3, true});  // 10: a ".profile" member
    sel.exclude_id = 1;
    EXPECT_EQ(run({0}), (V{1, 2, 3, 4, 5, 7, 8, 9, 10}));
    EXPECT_EQ(run({15}), (V{3, 4, 5, 10}));
}

TEST_F(SelectTest, TextOptionsAndNegations) {
    struct row { int16_t option; const char* text; V expect; };
    const row rows[] = {
        {2, "\\DOS", {2, 3, 4, 5}},               // members by their archive's directory
        {-2, "\\DOS", {0, 1, 6, 7, 8, 9}},
        {2, "ROOT", {0, 1, 6, 8, 9}},
        {2, "", {}},                               // no pattern matches nothing
        {-2, "", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {3, "DISK1      ", {0, 1, 2, 3, 4, 5}},    // padded: DISK1 exactly
        {3, "DISK*", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {3, "*ISK", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {3, "*2", {9}},
        {-3, "DISK1      ", {6, 7, 8, 9}},
        {4, "M", {2, 3, 4, 7, 8, 9}},              // MAIN, README, TOOLS, ZAP; not LIST
        {-4, "M", {0, 1, 5, 6}},
        {5, "H", {0, 2, 3, 5, 6, 7}},              // ID, TXT, ZIP, H
        {-5, "H", {1, 4, 8, 9}},
        {6, "\\E", {7}},                           // \UTIL only; "Root" sorts before '\'
        {-6, "\\E", {0, 1, 2, 3, 4, 5, 6, 8, 9}},
        {7, "DISK10     ", {6, 7, 8, 9}},
        {-7, "DISK10     ", {0, 1, 2, 3, 4, 5}},
        {9, "", {1, 3, 4, 5, 6, 7, 8, 9}},         // files without a comment
        {9, "*", {0, 2}},                          // files with one
        {9, "*FIRST", {0, 2}},
        {9, "READ*", {2}},
        {-9, "*FIRST", {1, 3, 4, 5, 6, 7, 8, 9}},
        {-9, "", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},  // absent pattern never matches
        {10, "DOCS", {7}},
        {10, "", {0, 1, 2, 3, 4, 5, 6, 8, 9}},
        {-10, "*", {0, 1, 2, 3, 4, 5, 6, 8, 9}},
    };
    for (const auto& r : rows) {
        std::memset(&sel.p, 0, sizeof sel.p);
        text(r.option, r.text);
        EXPECT_EQ(run({r.option}), r.expect) << "option " << r.option << " \"" << r.text << "\"";
    }
}

TEST_F(SelectTest, FileSpecListsAndExceptions) {
    sel.spec_list = spec_list_one("README", "*");
    sel.reject_list = spec_list_one("README", "*");
    EXPECT_EQ(run({1}), (V{2, 7}));
    EXPECT_EQ(run({-1}), (V{0, 1, 3, 4, 5, 6, 8, 9}));
    // A second node, and a deleted (empty) node that must match nothing.
    sel.spec_list->next = spec_list_one("", "");
    sel.spec_list->next->next = spec_list_one("*", "C");
    EXPECT_EQ(run({1}), (V{2, 4, 7, 9}));
    // The configured exception list holds COMMAND.COM by default.
    EXPECT_EQ(run({13}), (V{0, 2, 3, 4, 5, 6, 7, 8, 9}));
    // An empty extension pattern matches only files without an extension.
    fixture::file({"NOEXT", "", 2});
    sel.spec_list = spec_list_free(sel.spec_list);
    sel.spec_list = spec_list_one("*", "");
    EXPECT_EQ(run({1}), (V{10}));
}

TEST_F(SelectTest, NumbersDatesSizesArchives) {
    sel.p.disk_number[0] = 10;
    sel.p.disk_number[1] = 10;
    EXPECT_EQ(run({8}), (V{6, 7, 8}));
    EXPECT_EQ(run({-8}), (V{0, 1, 2, 3, 4, 5, 9}));

    sel.p.date_low = 0;
    sel.p.date_high = 0xFFFF;
    EXPECT_EQ(run({11}).size(), 10u);
    sel.p.date_low = dos_date(1992, 1, 1);
    sel.p.date_high = dos_date(1993, 1, 1);
    EXPECT_EQ(run({11}), (V{3, 4, 5, 7}));  // both ends inclusive

    sel.p.size_low = 900;
    sel.p.size_high = 5000;
    EXPECT_EQ(run({12}), (V{3, 4, 9}));

    EXPECT_EQ(run({14}), (V{0, 1, 2, 3, 6, 7, 8, 9}));
    EXPECT_EQ(run({15}), (V{3, 4, 5}));

    split_filespec("TOOLS.ZIP", sel.p.arc_name, sel.p.arc_ext);
    EXPECT_EQ(run({16}), (V{3, 4, 5}));      // the archive and each member by it
    split_filespec("MAIN.C", sel.p.arc_name, sel.p.arc_ext);
    EXPECT_EQ(run({16}), (V{9}));            // a member does not pass by its own name
}

// Today's archives and CD images are archives for option 15, and their
// members pass option 16 by the archive's name; under TVNCLASSIC=1 the
// archive files are plain files again, as the table alone says.
TEST_F(SelectTest, TodaysArchivesCountAsArchives) {
    fixture::file({"BACKUP", "7Z", 2, 0, false, 4000, dos_date(2020, 1, 1)});   // 10
    fixture::file({"NOTES", "TXT", 2, 10, true, 10, dos_date(2020, 1, 1)});     // 11
    fixture::file({"CDROM", "ISO", 2, 0, false, 9000, dos_date(2020, 1, 1)});   // 12
    fixture::file({"PLAIN", "DAT", 2, 0, false, 9, dos_date(2020, 1, 1)});      // 13
    EXPECT_EQ(run({15}), (V{3, 4, 5, 10, 11, 12}));
    split_filespec("*.7Z", sel.p.arc_name, sel.p.arc_ext);
    EXPECT_EQ(run({16}), (V{10, 11}));
    setenv("TVNCLASSIC", "1", 1);
    EXPECT_EQ(run({15}), (V{3, 4, 5, 11}));
    unsetenv("TVNCLASSIC");
}

TEST_F(SelectTest, UniversalSearchSelectsAtOnceInListOrder) {
    sel.zip_list = static_cast<zip_node*>(std::calloc(1, sizeof(zip_node)));
    sel.zip_list->text = strdup("*FIRST");
    EXPECT_EQ(run({17}), (V{0, 2}));  // by comment
    std::free(sel.zip_list->text);
    sel.zip_list->text = strdup("*XE");
    EXPECT_EQ(run({17}), (V{8}));     // by extension
    std::free(sel.zip_list->text);
    sel.zip_list->text = strdup("*OC");
    EXPECT_EQ(run({17}), (V{7}));     // by category
    std::free(sel.zip_list->text);
    sel.zip_list->text = strdup("*ZAP");
    // 17 first selects ZAP though it is outside the size range; 12 first does not.
    sel.p.size_low = 0;
    sel.p.size_high = 1000;
    EXPECT_EQ(run({17, 12}), (V{8}));
    EXPECT_EQ(run({12, 17}), (V{}));
}

TEST_F(SelectTest, FromPreviousSubsetKeepsItsOrder) {
    fixture::set_selection({8, 7, 2, 1});
    cat.sel_list[0] |= SEL_PAGE_BIT;  // left by a listing
    text(-3, "DISK10     ");
    EXPECT_EQ(run({18, -3}), (V{2, 1}));
    fixture::set_selection({8, 7, 2, 1});
    cat.sel_list[0] |= SEL_PAGE_BIT;
    EXPECT_EQ(run({18}), (V{8, 7, 2, 1}));  // bit 15 cleared, order kept
    EXPECT_EQ(cat.sel_list[0], 8);
}

TEST_F(SelectTest, AddToPreviousSubsetIsInRecordOrder) {
    fixture::set_selection({7, 2});
    cat.sel_list[0] |= SEL_PAGE_BIT;  // must mark file 7, not 0x8007
    text(3, "MYDISK 2   ");
    EXPECT_EQ(run({19, 3}), (V{2, 7, 9}));
    EXPECT_EQ(cat.file[7].mark & 1, 1);
    EXPECT_EQ(cat.file[2].mark & 1, 1);
    EXPECT_EQ(cat.file[9].mark & 1, 0);
}

TEST_F(SelectTest, OptionOrderMattersOnlyForSeventeen) {
    text(3, "DISK1      ");
    sel.exclude_id = 1;
    EXPECT_EQ(run({3, 14}), (V{1, 2, 3}));
    EXPECT_EQ(run({14, 3}), (V{1, 2, 3}));
}

TEST_F(SelectTest, DamagedIndexesStayInsideTheArrays) {
    // A member whose archive index and a file whose disk and directory are
    // out of range: they are tested as their own archive, disk 0 and root.
    fixture::file({"BAD", "X", 0, 999, true});
    fixture::file({"ODD", "Y", 77, 55, false});
    text(2, "ROOT");
    EXPECT_EQ(run({2}), (V{0, 1, 6, 8, 9, 10, 11}));
}

}  // namespace
