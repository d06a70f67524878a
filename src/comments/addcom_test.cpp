// The comment editing screen driven through the virtual console.
#include <gtest/gtest.h>

#include <string>

#include "comments/comments.h"
#include "indexing/indexing.h"
#include "platform/vconsole.h"
#include "selection/test_fixture.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

namespace {

// Texts a record lacks are null pointers, and building a std::string from null is undefined. The
// placeholder lets a missing text be compared and printed like a real one.
std::string text_of(const char* s) { return s ? s : "(none)"; }

// DISK1 (0): 0 README.TXT (comment "old one", category "DOCS"),
// 1 PACK.ZIP in \TOOLS, 2 member INNER.C of PACK.ZIP, 3 BARE.DAT.
class AddcomTest : public ::testing::Test {
protected:
    // Rebuilds everything the editor shares: catalogue, selection, settings, screen and key queue.
    // The console is attached before display_setup, and the files are added in the order the
    // comment above numbers them, because the tests address records by index.
    void SetUp() override {
        fixture::start();
        screen_reset();
        keys_reset();
        prompt_reset();
        vcon_attach(25, 80);
        int16_t m = METHOD_VGA;
        display_setup(&m);
        fixture::disk("DISK1");
        uint16_t tools = fixture::subdir(0, "A:\\TOOLS");
        fixture::file({"README", "TXT", 0, 0, false, 10, 0, 0, "old one", "DOCS"});
        fixture::file({"PACK", "ZIP", 0, tools});
        // For a member the fourth value is the index of its archive (1, PACK.ZIP), where an
        // ordinary file has its subdirectory there.
        fixture::file({"INNER", "C", 0, 1, true});
        fixture::file({"BARE", "DAT", 0});
        // Cleared once the catalogue is built, so a 1 seen after a run comes from a text the
        // editor stored or deleted.
        cat.unsaved = 0;
        fixture::set_selection({0, 1, 2, 3});
        sel.count = 4;
        // Takes out the viewer hook, so a function installed by one test is not called in the
        // next.
        comments_reset();
        cfg.flag[F_IBM_FKEYS] = 0;  // key codes in the tests are the codes acted on
    }
    void TearDown() override {
        vcon_detach();
        fixture::start();
    }
    // Mode 1 skips the selection and sort dialogs and edits sel_list as SetUp or the test left it.
    // Each call starts again at the first entry, which lets a test run the editor twice on file 0.
    static void run() {
        uint16_t mode = 1;
        addcom(&mode);
    }
    // vcon_find gives -1 for absent text, and 0 is a valid hit on the top row, hence the
    // comparison with zero.
    static bool shows(const char* text) { return vcon_find(text) >= 0; }
};

// Leaving with F10 does not clear the screen, so the rows can be read after the editor has
// returned. The tests below depend on this as well.
TEST_F(AddcomTest, ScreenShowsLabelsFileAndLegend) {
    vcon_keys({K_F10});
    run();
    EXPECT_EQ(vcon_row(0), "                               Add comments menu");
    EXPECT_EQ(vcon_row(2), "Disk id: DISK1       File name:   README.TXT");
    EXPECT_EQ(vcon_row(3), "Subdirectory:  Root");
    EXPECT_EQ(vcon_row(5), "Copy buffer:");
    EXPECT_EQ(vcon_row(8), "Current file:old one");
    EXPECT_EQ(vcon_row(9), "             DOCS");
    EXPECT_EQ(vcon_row(11), "New comment:");
    EXPECT_EQ(vcon_row(12), "   category:");
    EXPECT_EQ(vcon_row(14), "F 1 - copy comment                   F 6 - delete comment");
    EXPECT_EQ(vcon_row(18), "F 5 - add comment and advance        F10 - return to main menu");
    EXPECT_EQ(vcon_row(19), "ENTER  - comment/category toggle        INSERT  - insert/overtype toggle");
    EXPECT_EQ(vcon_row(20), "Alt-F1 - toggle help                    Ctrl-END - delete to end");
    EXPECT_EQ(vcon_row(24).substr(44, 20), " Searching  forward ");
    EXPECT_EQ(vcon_row(24).substr(67), " INSERT OFF");
    // vcon_attr takes the column first and then the row, the opposite of reading vcon_row(24) at
    // column 44.
    EXPECT_EQ(vcon_attr(44, 24), scr.status_attr);
    EXPECT_EQ(insert_mode, 0);
}

// Both layouts keep a copy action beside its delete action, but the numbering differs: without the
// flag keys count down the columns (F1 beside F6), with it they count across (F1 beside F2). "Add
// comment and advance" thereby moves from F5 to F9.
TEST_F(AddcomTest, LegendPairsFollowTheKeyLayout) {
    struct row {
        int ibm;
        int line;
        const char* text;
    } rows[] = {
        {0, 15, "F 2 - copy category                  F 7 - delete category"},
        {0, 16, "F 3 - copy both                      F 8 - change search direction"},
        {0, 17, "F 4 - skip to next                   F 9 - view file"},
        {1, 14, "F 1 - copy comment                   F 2 - delete comment"},
        {1, 15, "F 3 - copy category                  F 4 - delete category"},
        {1, 18, "F 9 - add comment and advance        F10 - return to main menu"},
    };
    for (const row& r : rows) {
        cfg.flag[F_IBM_FKEYS] = int16_t(r.ibm);
        vcon_keys({K_F10});
        run();
        EXPECT_EQ(vcon_row(r.line), r.text) << "ibm " << r.ibm;
    }
}

// INNER.C has no directory of its own to show: its record leads to PACK.ZIP, and the path comes
// from that record.
TEST_F(AddcomTest, MemberShowsItsArchiveAndTheArchiveDirectory) {
    fixture::set_selection({2});
    vcon_keys({K_F10});
    run();
    EXPECT_EQ(vcon_row(2), "Disk id: DISK1       File name:   INNER.C  [PACK.ZIP]");
    EXPECT_EQ(vcon_row(3), "Subdirectory:  A:\\TOOLS");
}

TEST_F(AddcomTest, TypedCommentAndCategoryAreStoredAndCopied) {
    // The carriage return is the Enter key, which moves from the comment field to the category
    // field.
    vcon_type("Read me\rText ");
    vcon_keys({K_F5});
    // The next file shows the stored texts in the copy buffer; F3 takes both.
    vcon_keys({K_F3, K_F5, K_F10});
    run();
    EXPECT_EQ(text_of(rec_comment(cat.file[0])), "Read me");
    EXPECT_EQ(text_of(rec_category(cat.file[0])), "Text");  // trailing blank trimmed
    EXPECT_EQ(text_of(rec_comment(cat.file[1])), "Read me");
    EXPECT_EQ(text_of(rec_category(cat.file[1])), "Text");
    EXPECT_EQ(cat.unsaved, 1);
    EXPECT_EQ(vcon_row(5), "Copy buffer: Read me");
    EXPECT_EQ(vcon_row(6), "             Text");
    EXPECT_EQ(vcon_row(2), "Disk id: DISK1       File name:   INNER.C  [PACK.ZIP]");
}

// F5 advances even when it has nothing to store, so two presses end on the third file. Existing
// texts survive an empty field, and unsaved stays 0 because no record was touched.
TEST_F(AddcomTest, EmptyAndBlankFieldsStoreNothing) {
    vcon_keys({K_F5});        // both empty: file 0 unchanged, advance
    vcon_type("   ");
    vcon_keys({K_F5});        // blanks only: nothing for file 1
    vcon_keys({K_F10});
    run();
    EXPECT_EQ(text_of(rec_comment(cat.file[0])), "old one");
    EXPECT_EQ(text_of(rec_comment(cat.file[1])), "(none)");
    EXPECT_EQ(cat.unsaved, 0);
    EXPECT_EQ(vcon_row(2), "Disk id: DISK1       File name:   INNER.C  [PACK.ZIP]");
}

TEST_F(AddcomTest, CopyKeysTakeTheFileTextElseTheCopyBuffer) {
    // File 0: F1 copies its own comment, which F5 stores back and puts in
    // the copy buffer. File 1 has none: F1 then takes the copy buffer's.
    vcon_keys({K_F1, K_F5, K_F1, K_ENTER});
    vcon_type("X");
    vcon_keys({K_F5, K_F10});
    run();
    EXPECT_EQ(text_of(rec_comment(cat.file[1])), "old one");
    EXPECT_EQ(text_of(rec_category(cat.file[1])), "X");
}

TEST_F(AddcomTest, CopiesAreCutToTheFieldCapacity) {
    // Loaded texts may be longer than the fields: a 100-character category,
    // a comment longer than a lowered "Longest allowed Comment".
    std::string long_cat(100, 'c'), long_comment(50, 'm');
    rec_set_category(cat.file[0], nullptr);
    rec_set_comment(cat.file[0], nullptr);
    rec_set_category(cat.file[0], strdup(long_cat.c_str()));
    rec_set_comment(cat.file[0], strdup(long_comment.c_str()));
    cfg.num[N_MAX_COMMENT] = 20;
    // F3 fills both fields from the file and F5 stores them back, so the cut shows in the record:
    // 100 characters become 64 and 50 become 20.
    vcon_keys({K_F3, K_F5, K_F10});
    run();
    EXPECT_EQ(text_of(rec_category(cat.file[0])), std::string(64, 'c'));
    EXPECT_EQ(text_of(rec_comment(cat.file[0])), std::string(20, 'm'));
}

// The texts of a loaded catalogue lie in the text arena: typing over one
// and deleting one only replace the record's pointer.
TEST_F(AddcomTest, LoadedTextsAreReplacedAndDeleted) {
    fixture::texts_to_arena();
    ASSERT_TRUE(cat_in_arena(rec_comment(cat.file[0])));
    vcon_type("typed\r");
    // The category field is still empty here, so F5 replaces the comment and leaves "DOCS" in
    // place.
    vcon_keys({K_F5, K_F10});
    run();
    EXPECT_EQ(text_of(rec_comment(cat.file[0])), "typed");
    EXPECT_FALSE(cat_in_arena(rec_comment(cat.file[0])));
    EXPECT_EQ(text_of(rec_category(cat.file[0])), "DOCS");
    // The delete keys act on the record at once and need no F5 to take effect.
    vcon_keys({K_F6, K_F7, K_F10});
    run();
    EXPECT_EQ(rec_comment(cat.file[0]), nullptr);
    EXPECT_EQ(rec_category(cat.file[0]), nullptr);
}

// Seven characters against a limit of five: "f" and "g" are refused with one bell each, and the
// five already typed remain. The bell count is cumulative, so the difference is checked.
TEST_F(AddcomTest, TypingStopsAtTheCommentLimit) {
    cfg.num[N_MAX_COMMENT] = 5;
    int bells = vcon.bells;
    vcon_type("abcdefg");
    vcon_keys({K_F5, K_F10});
    run();
    EXPECT_EQ(text_of(rec_comment(cat.file[0])), "abcde");
    EXPECT_EQ(vcon.bells - bells, 2);
}

// Deleting keeps the same file on screen. "(deleted)" is display text only; the record itself
// holds a null pointer.
TEST_F(AddcomTest, DeleteKeysClearTheFileTexts) {
    vcon_keys({K_F6, K_F7, K_F10});
    run();
    EXPECT_EQ(rec_comment(cat.file[0]), nullptr);
    EXPECT_EQ(rec_category(cat.file[0]), nullptr);
    EXPECT_EQ(cat.unsaved, 1);
    EXPECT_EQ(vcon_row(8), "Current file:(deleted)");
    EXPECT_EQ(vcon_row(9), "             (deleted)");
}

// In the other layout F2 copies the category. The category staying "DOCS" while the comment goes
// shows that the key was translated to the delete action.
TEST_F(AddcomTest, IbmLayoutPhysicalF2DeletesTheComment) {
    cfg.flag[F_IBM_FKEYS] = 1;
    vcon_keys({K_F2, K_F10});
    run();
    EXPECT_EQ(rec_comment(cat.file[0]), nullptr);
    EXPECT_EQ(text_of(rec_category(cat.file[0])), "DOCS");
}

TEST_F(AddcomTest, BackwardFromTheFirstFileEndsTheRun) {
    vcon_keys({K_F8, K_F4});
    run();
    // The message without its "hit any key" ending is 33 characters long.
    EXPECT_EQ(vcon_row(24).substr(0, 33), "No more files match specification");
    EXPECT_EQ(vcon_pending(), 0);
}

TEST_F(AddcomTest, PastTheLastFileEndsTheRun) {
    fixture::set_selection({3});
    // F5 on the only selected file steps past the end, and the blank answers the "hit any key"
    // message. An empty queue afterwards shows that it was read.
    vcon_keys({K_F5, ' '});
    run();
    EXPECT_TRUE(shows("No more files match specification - hit any key"));
    EXPECT_EQ(vcon_pending(), 0);
}

TEST_F(AddcomTest, DiscardQuestionGuardsTypedText) {
    // F4 refused keeps the text and the file; F10 refused stays; F10
    // accepted ends without storing.
    vcon_type("draft");
    vcon_keys({K_F4, 'n', K_F10, 'n', K_F10, 'y'});
    run();
    EXPECT_TRUE(shows("Discard text entered in new comment/category fields? "));
    // The last answer scrolled the screen by a row.
    EXPECT_GE(vcon_find("File name:   README.TXT"), 0);
    EXPECT_GE(vcon_find("New comment: draft"), 0);
    EXPECT_EQ(text_of(rec_comment(cat.file[0])), "old one");
    EXPECT_EQ(cat.unsaved, 0);
    EXPECT_EQ(vcon_pending(), 0);
}

TEST_F(AddcomTest, SkipWithConfirmationEmptiesTheFields) {
    vcon_type("draft");
    // No answer follows F10: the confirmed skip emptied the fields, so there is nothing left to
    // ask about.
    vcon_keys({K_F4, 'y', K_F10});
    run();
    EXPECT_EQ(vcon_row(2), "Disk id: DISK1       File name:   PACK.ZIP");
    EXPECT_EQ(vcon_row(11), "New comment:");
    EXPECT_EQ(vcon_pending(), 0);
}

TEST_F(AddcomTest, RedrawKeepsTheFieldsAndMacroKeywordsJoinTheCategory) {
    std::snprintf(cfg.macro[0], sizeof cfg.macro[0], "%s", "games");
    std::snprintf(cfg.macro[1], sizeof cfg.macro[1], "%s", "utility");
    vcon_type("text");
    // No Enter is sent, so the cursor is still in the comment field, yet the keywords go to the
    // category. The second is joined to the first with a comma and a blank.
    vcon_keys({K_CTRL_R, alt_key('A'), alt_key('B'), K_F5, K_F10});
    run();
    EXPECT_EQ(text_of(rec_comment(cat.file[0])), "text");
    EXPECT_EQ(text_of(rec_category(cat.file[0])), "games, utility");
}

// The separator takes two characters. From 62 it just fits and no letter follows; from 63 it is
// left out and the last place takes the "g" of "games"; at 64 nothing is added.
TEST_F(AddcomTest, MacroKeywordNeverPassesSixtyFourCharacters) {
    struct row {
        size_t before;
        std::string after;
    } rows[] = {
        {62, std::string(62, 'k') + ","},  // F5 trims the blank
        {63, std::string(63, 'k') + "g"},
        {64, std::string(64, 'k')},
    };
    std::snprintf(cfg.macro[0], sizeof cfg.macro[0], "%s", "games");
    for (const row& r : rows) {
        rec_set_category(cat.file[0], strdup(std::string(r.before, 'k').c_str()));
        // F2 first loads the record's category into the field, giving the keyword something to be
        // appended to.
        vcon_keys({K_F2, alt_key('A'), K_F5, K_F10});
        run();
        EXPECT_EQ(text_of(rec_category(cat.file[0])), r.after) << r.before;
    }
}

// Esc does not leave this screen, so F10 is still needed to end the run.
TEST_F(AddcomTest, UnhandledKeysOnlyAlarm) {
    int bells = vcon.bells;
    vcon_keys({K_ESC, 0x5500 /* Shift+F2 */, K_F10});
    run();
    EXPECT_EQ(vcon.bells - bells, 2);
    EXPECT_EQ(cat.unsaved, 0);
}

TEST_F(AddcomTest, DirectionAndLegendToggles) {
    std::snprintf(cfg.macro[0], sizeof cfg.macro[0], "%s", "games");
    // 0x6800 swaps the key legend for the list of macro keywords, which then starts in the same
    // row 14.
    vcon_keys({K_F8, 0x6800, K_F10});
    run();
    EXPECT_EQ(vcon_row(24).substr(44, 20), " Searching backward ");
    EXPECT_EQ(vcon_row(14).find(" A: games "), 0u);
    EXPECT_EQ(vcon_find("F 1 - copy comment"), -1);
}

TEST_F(AddcomTest, ViewKeyRunsTheViewerAndRestoresTheBottom) {
    // Static because the hook is a plain function pointer, which a lambda with captures could not
    // become. 0xFFFF marks "not called".
    static uint16_t viewed;
    viewed = 0xFFFF;
    cmt_hook.view_file = [](uint16_t n) {
        viewed = n;
        scr_goto(0, 15, 1);
        scr_puts("viewer text", 1);
        scr_goto(0, 24, 1);
        scr_puts("viewer bottom", 1);
    };
    // F5 moves to file 1 first, so the index passed to the viewer differs from the starting entry.
    // The viewer then writes over a legend row and the status row, both of which the editor has to
    // redraw.
    vcon_keys({K_F5, K_F9, K_F10});
    run();
    EXPECT_EQ(viewed, 1);
    EXPECT_EQ(vcon_find("viewer"), -1);
    EXPECT_EQ(vcon_row(15), "F 2 - copy category                  F 7 - delete category");
    EXPECT_EQ(vcon_row(24).substr(44, 20), " Searching  forward ");
    EXPECT_EQ(vcon_row(24).substr(67), " INSERT OFF");
}

TEST_F(AddcomTest, NoDisksShowsTheMessageOnly) {
    // Starting the fixture again drops the disk and files that SetUp added.
    fixture::start();
    vcon_keys({' '});
    run();
    EXPECT_TRUE(shows("No disks in database"));
    EXPECT_EQ(vcon_find("Add comments menu"), -1);
}

TEST_F(AddcomTest, AutoCommentHookEditsTheListItIsGiven) {
    cat.sel_list[0] = 3;
    // With sel.count at zero, the one entry edited can only come from the count passed to
    // auto_comment.
    sel.count = 0;
    vcon_type("new");
    vcon_keys({K_F5, ' '});
    auto_comment(1);
    EXPECT_EQ(text_of(rec_comment(cat.file[3])), "new");
    EXPECT_TRUE(shows("No more files match specification"));
}

}  // namespace

namespace {

// Same catalogue, but mode 0 sends the editor through the file selection and sort first. The
// queued keys must therefore answer those dialogs before any editor key.
class AddcomMenuTest : public AddcomTest {
protected:
    static void run_menu() {
        uint16_t mode = 0;
        addcom(&mode);
    }
};

TEST_F(AddcomMenuTest, CancelledSelectionShowsNoScreen) {
    vcon_key(K_ESC);
    run_menu();
    EXPECT_EQ(vcon_find("Add comments menu"), -1);
    EXPECT_EQ(vcon_pending(), 0);
}

// Running off the end of a file name selection returns to the list of specs instead of ending the
// run. Accepting the list searches again from the first match; Esc there leaves the editor.
TEST_F(AddcomMenuTest, FileNameSelectionAsksForTheNextSpec) {
    vcon_type("1\rREADME.*\r\r\r");  // option 1, one spec, default sort keys
    vcon_keys({K_F4});               // past the only match
    vcon_type("\r\r");               // the same list again
    vcon_keys({K_F10});
    run_menu();
    EXPECT_EQ(vcon_row(2), "Disk id: DISK1       File name:   README.TXT");  // started again
    EXPECT_EQ(vcon_pending(), 0);

    vcon_type("1\rREADME.*\r\r\r");
    vcon_keys({K_F4, K_ESC});  // Esc in the list editor, which clears the screen
    run_menu();
    EXPECT_EQ(vcon_find("Add comments menu"), -1);
    EXPECT_EQ(vcon_pending(), 0);
}

TEST_F(AddcomMenuTest, OtherSelectionsEndAtTheLastFile) {
    vcon_type("3\rDISK1\r\r");  // disk name, default sort keys
    // DISK1 holds four files, so the fourth F4 steps past the last one and the blank answers the
    // closing message. Unlike a file name selection, this one does not ask again.
    vcon_keys({K_F4, K_F4, K_F4, K_F4, ' '});
    run_menu();
    EXPECT_EQ(vcon_find("No more matching files"), -1);
    EXPECT_TRUE(shows("No more files match specification - hit any key"));
    EXPECT_EQ(vcon_pending(), 0);
}

}  // namespace
