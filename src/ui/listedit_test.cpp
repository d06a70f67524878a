// The file-spec list operations of the list editor.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/dos.h"
#include "platform/vconsole.h"
#include "ui/keys.h"
#include "ui/listedit.h"
#include "ui/prompt.h"
#include "ui/screen.h"

namespace {

// Checks the list helpers by direct calls, then runs the whole editor and the file picker on a
// virtual console. A case queues its keys first and then calls list_edit or selwin, which reads
// them until one ends it; an empty queue afterwards shows that it ended on the expected key. Lists
// are built node by node on the heap and compared as one string from show. The Screen fixture
// gives a fresh console and an empty led, and Picker adds a temporary directory mapped as drive
// A:.
spec_node* make_list(std::initializer_list<std::pair<const char*, const char*>> items) {
    spec_node* head = nullptr;
    spec_node** tail = &head;
    for (auto& [n, e] : items) {
        *tail = spec_list_one(n, e);
        tail = &(*tail)->next;
    }
    return head;
}

// Puts a space after every entry and keeps the dot of an empty extension, so the expected strings
// read like "A.TXT B. ".
std::string show(const spec_node* h) {
    std::string s;
    for (; h; h = h->next) s += std::string(h->name) + "." + h->ext + " ";
    return s;
}

// Deleted entries stand first, twice in a row in the middle, and last, the places where unlinking
// differs; a list of deleted entries alone becomes null.
TEST(ListOps, CompactDropsDeletedEntriesAnywhere) {
    spec_node* l = make_list({{"", ""}, {"A", "TXT"}, {"", ""}, {"", ""}, {"B", ""}, {"", ""}});
    l = list_compact(l);
    EXPECT_EQ(show(l), "A.TXT B. ");
    EXPECT_EQ(list_count(l), 2);
    list_free(l);
    EXPECT_EQ(list_compact(make_list({{"", ""}})), nullptr);
}

TEST(ListOps, CopyIsIndependentAndFindCounts) {
    spec_node* l = make_list({{"COMMAND", "COM"}, {"*", "BAK"}});
    spec_node* c = list_copy(l);
    std::strcpy(l->name, "X");
    EXPECT_EQ(show(c), "COMMAND.COM *.BAK ");
    EXPECT_STREQ(find_list(1, c)->ext, "BAK");
    EXPECT_EQ(find_list(2, c), nullptr);
    EXPECT_EQ(find_list(-1, c), nullptr);
    list_free(l);
    list_free(c);
}

TEST(ListOps, GetListAppendsReplacesAndReplacesTheHandedList) {
    led = list_editor_state{};
    led.handed = make_list({{"OLD", "DAT"}});
    std::strcpy(prog.work_buffer, "*.TXT");
    get_list();  // first entry: the handed list is replaced
    EXPECT_EQ(led.handed, nullptr);
    EXPECT_EQ(led.count, 1);
    std::strcpy(prog.work_buffer, "READ");
    get_list();
    EXPECT_EQ(show(led.head), "*.TXT READ. ");
    // Back at index 0, below the count of 2, so the next text overwrites that node.
    led.col = 0;
    led.row = 0;
    std::strcpy(prog.work_buffer, "NEW.C");
    get_list();  // inside the list: replaces
    EXPECT_EQ(show(led.head), "NEW.C READ. ");
    EXPECT_EQ(led.row, 1);
    prog.work_buffer[0] = 0;
    get_list();  // empty text: nothing, no move
    EXPECT_EQ(led.row, 1);
    // OLD.DAT was freed by the first get_list, so head is the one list left; clearing led then
    // drops the dangling pointer.
    list_free(led.head);
    led = list_editor_state{};
}

// ---- The editor and the picker on the virtual console -------------------

// Keys of one case: typed text and key codes in order.
struct key_item {
    const char* text;
    uint16_t key;
    key_item(const char* t) : text(t), key(0) {}
    key_item(uint16_t k) : text(nullptr), key(k) {}
    key_item(int k) : text(nullptr), key(uint16_t(k)) {}
};

// Only fills the console's queue; the order across typed text and key codes is kept.
void queue(const std::vector<key_item>& keys) {
    for (const key_item& k : keys) {
        if (k.text) vcon_type(k.text);
        else vcon_key(k.key);
    }
}

struct Screen : ::testing::Test {
    void SetUp() override {
        settings_defaults(false);
        vcon_attach(25, 80);
        screen_reset();
        keys_reset();
        int16_t m = 1;
        display_setup(&m);
        scr_clear(1);
        led = list_editor_state{};
    }
    void TearDown() override { vcon_detach(); }
};

// The raw codes list_edit compares with 1 and 5 for delete all and delete entry.
constexpr uint16_t CTRL_A = 1, CTRL_E = 5;

struct edit_case {
    const char* what;
    int mode;  // start mode
    // Built into a new heap list for each run, as the editor may free it.
    std::vector<std::pair<const char*, const char*>> handed;
    std::vector<key_item> keys;
    const char* result;
    int end_mode;
    int aborted;
};

const edit_case edit_cases[] = {
    {"line entries replace the handed list; empty answer ends", LIST_LINE_MODE, {{"OLD", "DAT"}},
     {"a.txt", K_ENTER, "B", K_ENTER, K_ENTER}, "A.TXT B. ", LIST_LINE_MODE, 0},
    {"line, nothing typed: the handed list stays", LIST_LINE_MODE, {{"OLD", "DAT"}},
     {K_ENTER}, "OLD.DAT ", LIST_LINE_MODE, 0},
    {"Tab to grid takes the handed list; Ctrl+E then Ctrl+R closes the gap", LIST_LINE_MODE,
     {{"COMMAND", "COM"}, {"*", "BAK"}, {"X", "TMP"}},
     {K_TAB, K_HOME, K_DOWN, CTRL_E, K_CTRL_R, K_F10}, "COMMAND.COM X.TMP ", LIST_GRID_MODE, 0},
    {"Ctrl+E on the cell after the last entry does nothing", LIST_GRID_MODE, {{"A", "B"}},
     {CTRL_E, K_F10}, "A.B ", LIST_GRID_MODE, 0},
    {"a deleted entry left without Ctrl+R is dropped at the end", LIST_GRID_MODE, {{"A", "1"}, {"B", "2"}},
     {K_HOME, CTRL_E, K_DOWN, K_F10}, "B.2 ", LIST_GRID_MODE, 0},
    {"grid: moving away stores the cell; End appends", LIST_GRID_MODE, {{"A", "1"}, {"B", "2"}},
     {K_HOME, K_CTRL_END, "new.x", K_DOWN, K_DOWN, K_END, "c.3", K_F10}, "NEW.X B.2 C.3 ", LIST_GRID_MODE, 0},
    {"grid: an unchanged cell stays as it was", LIST_GRID_MODE, {{"A", "1"}, {"B", "2"}},
     {K_HOME, K_DOWN, K_UP, K_RIGHT, K_F10}, "A.1 B.2 ", LIST_GRID_MODE, 0},
    {"grid: Ctrl+A deletes all, then a new entry", LIST_GRID_MODE, {{"A", "1"}, {"B", "2"}},
     {CTRL_A, "z.z", K_F10}, "Z.Z ", LIST_GRID_MODE, 0},
    {"grid: Tab sounds the alarm and stays", LIST_GRID_MODE, {{"A", "1"}}, {K_TAB, K_F10}, "A.1 ",
     LIST_GRID_MODE, 0},
    {"Esc keeps what was stored and sets entry_aborted", LIST_LINE_MODE, {}, {"one", K_ENTER, "two", K_ESC},
     "ONE. ", LIST_LINE_MODE, 1},
    {"line mode F10 is refused", LIST_LINE_MODE, {}, {K_F10, "k", K_ENTER, K_ENTER}, "K. ", LIST_LINE_MODE, 0},
};

TEST_F(Screen, ListEditorKeys) {
    for (const edit_case& c : edit_cases) {
        SCOPED_TRACE(c.what);
        spec_node* head = nullptr;
        spec_node** tail = &head;
        for (auto& [n, e] : c.handed) {
            *tail = spec_list_one(n, e);
            tail = &(*tail)->next;
        }
        queue(c.keys);
        int mode = c.mode;
        spec_node* out = list_edit(&head, &mode);
        EXPECT_EQ(show(out), c.result);
        EXPECT_EQ(head, out);
        EXPECT_EQ(mode, c.end_mode);
        EXPECT_EQ(entry_aborted, c.aborted);
        // A key left over would be read by the next case, which shares this console.
        EXPECT_EQ(vcon_pending(), 0);
        list_free(out);
    }
}

// Entries fill columns of 20 rows, 15 cells apart; the legend is on the last row.
TEST_F(Screen, GridLayout) {
    spec_node* head = nullptr;
    spec_node** tail = &head;
    char n[9];
    // 22 entries fill the first column and put two, N20 and N21, in the second, at cell 15.
    for (int i = 0; i < 22; i++) {
        std::snprintf(n, sizeof n, "N%d", i);
        *tail = spec_list_one(n, "X");
        tail = &(*tail)->next;
    }
    list_draw(head);
    EXPECT_EQ(vcon_row(0), "N0.X           N20.X");
    EXPECT_EQ(vcon_row(1), "N1.X           N21.X");
    EXPECT_EQ(vcon_row(19), "N19.X");
    // Row 24 is the last of the 25; the \f and \t in the legend's text take up no cells.
    EXPECT_EQ(vcon_row(24), "^R - Redraw,  ^A - delete All, ^E - delete Entry, F10 - done");
    list_free(head);
}

// A 100th entry typed on the "Filespec:" lines switches to the grid, where
// F10 (refused on the lines) ends the editor.
TEST_F(Screen, HundredthEntrySwitchesToTheGrid) {
    char t[8];
    for (int i = 0; i < LIST_MAX; i++) {
        std::snprintf(t, sizeof t, "F%d", i);
        vcon_type(t);
        vcon_key(K_ENTER);
    }
    // The loop sees 100 entries after the last Enter and goes to the grid before prompting again,
    // so this key is read there; it stores F99 over itself.
    vcon_key(K_F10);
    spec_node* head = nullptr;
    int mode = LIST_LINE_MODE;
    spec_node* out = list_edit(&head, &mode);
    EXPECT_EQ(mode, LIST_GRID_MODE);
    EXPECT_EQ(list_count(out), LIST_MAX);
    EXPECT_STREQ(find_list(99, out)->name, "F99");
    EXPECT_EQ(entry_aborted, 0);
    EXPECT_EQ(vcon_pending(), 0);
    list_free(out);
}

namespace fs = std::filesystem;

struct Picker : Screen {
    fs::path root;
    void SetUp() override {
        Screen::SetUp();
        char tmpl[] = "/tmp/tvnpickXXXXXX";
        // mkdtemp writes the real name over the X's, so the template must be a writable array.
        root = mkdtemp(tmpl);
        dos_map_drive(0, root.c_str());
        stop_flag = 0;
        user_break = 0;
    }
    void TearDown() override {
        dos_map_drive(0, nullptr);
        std::error_code ec;
        fs::remove_all(root, ec);
        Screen::TearDown();
    }
    void file(const std::string& rel) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << "x";
    }
    std::string pick(const char* typed, const std::vector<key_item>& keys) {
        char buf[FILE_NAME_MAX + 1];
        std::snprintf(buf, sizeof buf, "%s", typed);
        queue(keys);
        selwin(buf);
        EXPECT_EQ(vcon_pending(), 0);
        return entry_aborted ? "(aborted)" : buf;
    }
};

// In the two-level case Home and Enter open DIRA, Home and Down pass [..] to reach [DEEP], Space
// opens it as Enter would, and the last Enter takes LOW.TXT, the first file.
TEST_F(Picker, WalksIntoDirectoriesAndReturnsTheFullName) {
    file("DIRA/INNER.TXT");
    file("DIRA/DEEP/LOW.TXT");
    file("DIRB/OTHER.DAT");
    file("F1.TXT");
    file("F2.DAT");
    struct pick_case {
        const char* what;
        const char* typed;
        std::vector<key_item> keys;
        const char* result;
    } cases[] = {
        // Root: [DIRA] [DIRB] F1.TXT, the cursor starting on the first file.
        {"a file at once", "A:\\x.TXT", {K_ENTER}, "A:\\F1.TXT"},
        {"into a subdirectory", "A:\\*.TXT", {K_HOME, K_ENTER, K_ENTER}, "A:\\DIRA\\INNER.TXT"},
        // In DIRA: [..] [DEEP] INNER.TXT.
        {"two levels", "A:\\*.TXT", {K_HOME, K_ENTER, K_HOME, K_DOWN, K_SPACE, K_ENTER}, "A:\\DIRA\\DEEP\\LOW.TXT"},
        {"into and back up with ..", "A:\\*.TXT", {K_HOME, K_ENTER, K_HOME, K_ENTER, K_ENTER}, "A:\\F1.TXT"},
        {"the extension typed filters", "A:\\*.DAT", {K_HOME, K_DOWN, K_ENTER, K_ENTER}, "A:\\DIRB\\OTHER.DAT"},
        {"Esc leaves the buffer", "A:\\*.TXT", {K_ESC}, "(aborted)"},
    };
    for (const pick_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pick(c.typed, c.keys), c.result);
    }
    // pick returns a fixed word after Esc, so the untouched buffer is checked with a direct call.
    char buf[FILE_NAME_MAX + 1] = "A:\\*.TXT";
    vcon_key(K_ESC);
    selwin(buf);
    EXPECT_STREQ(buf, "A:\\*.TXT");
}

// A typed name with no directory lists the drive's current directory (and a
// file chosen there keeps the short form); ".." goes to its parent, written
// out in full.
TEST_F(Picker, DotDotFromTheCurrentDirectory) {
    file("DIRA/INNER.TXT");
    file("TOP.TXT");
    ASSERT_EQ(dos_chdir("A:\\DIRA"), 0);
    EXPECT_EQ(pick("A:*.TXT", {K_ENTER}), "A:INNER.TXT");
    // Home reaches [..], Enter opens the root, and the cursor starts there on TOP.TXT, the first
    // file.
    EXPECT_EQ(pick("A:*.TXT", {K_HOME, K_ENTER, K_ENTER}), "A:\\TOP.TXT");
    // Back to the root, so that DIRA does not stay the drive's current directory for later tests.
    dos_chdir("A:\\");
}

// 130 files: a page holds 5 columns of 23, so the second page has 15.
TEST_F(Picker, PageDownPastTheLastPageMovesToTheLastEntry) {
    char n[16];
    for (int i = 1; i <= 130; i++) {
        std::snprintf(n, sizeof n, "F%03d.TXT", i);
        file(n);
    }
    EXPECT_EQ(pick("A:\\*.*", {K_PGDN, K_ENTER}), "A:\\F116.TXT");
    EXPECT_EQ(pick("A:\\*.*", {K_PGDN, K_PGDN, K_ENTER}), "A:\\F130.TXT");
    EXPECT_EQ(pick("A:\\*.*", {K_PGDN, K_PGUP, K_DOWN, K_ENTER}), "A:\\F002.TXT");
    // The third Page Down has nowhere left to go; Home returns to the first entry of the page
    // shown, not of the list.
    EXPECT_EQ(pick("A:\\*.*", {K_PGDN, K_PGDN, K_PGDN, K_HOME, K_ENTER}), "A:\\F116.TXT");
    // End stops at the foot of the column, F023, and so does Up when it wraps from F001.
    EXPECT_EQ(pick("A:\\*.*", {K_END, K_ENTER}), "A:\\F023.TXT");
    EXPECT_EQ(pick("A:\\*.*", {K_UP, K_ENTER}), "A:\\F023.TXT");
}

}  // namespace
