// The file-spec list operations of the list editor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/settings.h"
#include "ui/listedit.h"

namespace {

spec_node* make_list(std::initializer_list<std::pair<const char*, const char*>> items) {
    spec_node* head = nullptr;
    spec_node** tail = &head;
    for (auto& [n, e] : items) {
        *tail = spec_list_one(n, e);
        tail = &(*tail)->next;
    }
    return head;
}

std::string show(const spec_node* h) {
    std::string s;
    for (; h; h = h->next) s += std::string(h->name) + "." + h->ext + " ";
    return s;
}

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
    led.col = 0;
    led.row = 0;
    std::strcpy(prog.work_buffer, "NEW.C");
    get_list();  // inside the list: replaces
    EXPECT_EQ(show(led.head), "NEW.C READ. ");
    EXPECT_EQ(led.row, 1);
    prog.work_buffer[0] = 0;
    get_list();  // empty text: nothing, no move
    EXPECT_EQ(led.row, 1);
    list_free(led.head);
    led = list_editor_state{};
}

}  // namespace
