// Description-file lines and the "TogglE all" groups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "indexing/descript.h"
#include "indexing/indexing.h"
#include "ui/menu.h"  // toggle_all

namespace {

struct parsed {
    std::string name, ext, text;
};

// Every line of a description file, in order.
std::vector<parsed> parse_all(const std::string& file, size_t max_len = 64) {
    std::vector<parsed> out;
    int64_t pos = 0;
    desc_line l;
    const auto* b = reinterpret_cast<const uint8_t*>(file.data());
    while (desc_next_line(b, file.size(), &pos, max_len, &l))
        out.push_back({l.name, l.ext, std::string(l.text, l.text_len)});
    return out;
}

TEST(DescriptLine, NamesExtensionsAndTexts) {
    struct row {
        const char* file;
        std::vector<parsed> want;
    } rows[] = {
        {"README.TXT Read me first\r\n", {{"README", "TXT", "Read me first"}}},
        {"readme.txt   two blanks\n", {{"README", "TXT", "  two blanks"}}},
        {"SOURCE Program sources\nSRC.OLD Old sources",
         {{"SOURCE", "", "Program sources"}, {"SRC", "OLD", "Old sources"}}},
        // A 1Ah ends the file even in the middle.
        {"A.B one\x1A" "C.D two\n", {{"A", "B", "one"}}},
        // 04h ends the description; the rest of its line is skipped.
        {"A.B one\x04junk\nC.D two\n", {{"A", "B", "one"}, {"C", "D", "two"}}},
        // A bare name or a blank line must not swallow the next line.
        {"LONE\nNEXT.TXT kept\n", {{"LONE", "", ""}, {"NEXT", "TXT", "kept"}}},
        {"\r\nNEXT.TXT kept\n", {{"", "", ""}, {"NEXT", "TXT", "kept"}}},
        // Quoted names lose their quotes.
        {"\"readme.txt\" quoted\n", {{"README", "TXT", "quoted"}}},
        // The extension is the text after the last dot.
        {"A.B.C x\n", {{"A", "C", "x"}}},
    };
    for (const row& r : rows) {
        std::vector<parsed> got = parse_all(r.file);
        ASSERT_EQ(got.size(), r.want.size()) << r.file;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].name, r.want[i].name) << r.file;
            EXPECT_EQ(got[i].ext, r.want[i].ext) << r.file;
            EXPECT_EQ(got[i].text, r.want[i].text) << r.file;
        }
    }
}

TEST(DescriptLine, NoBlankWithinThirteenCharactersMatchesNothing) {
    std::vector<parsed> got = parse_all("ABCDEFGHIJKLMNOP.TXT text\nOK.TXT yes\n");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[0].name, "ABCDEFGHIJKLM");
    EXPECT_EQ(got[0].name[0], '\x01');
    EXPECT_EQ(got[1].name, "OK");
}

TEST(DescriptLine, CutToLongestCommentAndToTheRead) {
    std::string longline = "F.TXT " + std::string(300, 'x') + "\nG.TXT next\n";
    std::vector<parsed> got = parse_all(longline, 1000);
    ASSERT_EQ(got.size(), 2u);
    // Only what fits the 134-byte read after the name: 134 - 6.
    EXPECT_EQ(got[0].text.size(), size_t(DESC_READ_SIZE - 6));
    EXPECT_EQ(got[1].text, "next");
    got = parse_all("F.TXT 0123456789\n", 4);
    EXPECT_EQ(got[0].text, "0123");
}

TEST(DescriptLine, TruncatedAtEveryLengthStaysInBounds) {
    std::string good = "README.TXT Read me first\r\nSRC.OLD Old\nX y";
    for (size_t n = 0; n <= good.size(); n++) {
        std::vector<uint8_t> buf(good.begin(), good.begin() + long(n));
        int64_t pos = 0;
        desc_line l;
        int lines = 0;
        while (desc_next_line(buf.data(), buf.size(), &pos, 64, &l)) {
            ASSERT_GE(l.text, reinterpret_cast<const char*>(buf.data()));
            ASSERT_LE(l.text + l.text_len, reinterpret_cast<const char*>(buf.data() + buf.size()));
            ASSERT_LT(++lines, 10);
        }
    }
}

// Descriptions go to the directory's own records from the first one on:
// never to a member, an .ID entry or a record before the first.
TEST(DescriptAttach, MatchedRecordsOnly) {
    settings_defaults(false);
    cfg.num[N_MAX_COMMENT] = 10;
    ASSERT_EQ(cat_allocate(16, 4, 2), 0);
    auto add = [](const char* name, const char* ext, bool member) {
        file_rec& f = cat.file[cat.nf++];
        f = file_rec{};
        std::strcpy(f.name, name);
        std::strcpy(f.ext, ext);
        if (member) f.volume = MEMBER_BIT;
    };
    cat.nf = 0;
    add("README", "TXT", false);  // another directory's
    add("README", "TXT", false);
    add("NOTE", "TXT", true);
    add("", "ID", false);
    add("SRC", "", false);
    const std::string file = "readme.txt Read me first\nNOTE.TXT member\n.ID disk\nSRC\nsrc Sources\n";
    const auto* b = reinterpret_cast<const uint8_t*>(file.data());
    EXPECT_EQ(desc_attach(b, file.size(), 1, ""), 0);
    EXPECT_EQ(rec_comment(cat.file[0]), nullptr);
    ASSERT_NE(rec_comment(cat.file[1]), nullptr);
    EXPECT_STREQ(rec_comment(cat.file[1]), "Read me fi");  // cut to the longest comment
    EXPECT_EQ(rec_comment(cat.file[2]), nullptr);
    EXPECT_EQ(rec_comment(cat.file[3]), nullptr);
    ASSERT_NE(rec_comment(cat.file[4]), nullptr);
    EXPECT_STREQ(rec_comment(cat.file[4]), "Sources");  // an empty text never replaces one

    // A subdirectory's own line, whatever record it is.
    EXPECT_EQ(desc_attach(b, file.size(), 2, "NOTE.TXT"), 0);
    ASSERT_NE(rec_comment(cat.file[2]), nullptr);
    EXPECT_STREQ(rec_comment(cat.file[2]), "member");
    cat_release();
}

TEST(ToggleAll, GroupsFollowTheirFirstRow) {
    settings_defaults(false);
    cfg.ext_flag[X_ARC] = 2;  // "Only comments" counts as on
    toggle_all(0);
    for (int r : {X_ARC, X_ARK, X_LBR, X_LZH, X_LZS, X_PAK, X_PKA, X_ZIP, X_ZOO, X_ARJ, X_SDN, X_HYP})
        EXPECT_EQ(cfg.ext_flag[r], 0) << r;
    EXPECT_EQ(cfg.ext_flag[X_GIF], 1);  // graphics untouched
    toggle_all(0);
    EXPECT_EQ(cfg.ext_flag[X_HYP], 1);
    toggle_all(1);
    for (int r : {X_GIF, X_BMP, X_PCX, X_TIF, X_JPG}) EXPECT_EQ(cfg.ext_flag[r], 0) << r;
    EXPECT_EQ(cfg.ext_flag[X_ZIP], 1);
    toggle_all(2);  // self-extracting rows default off
    for (int16_t f : cfg.sfx_flag) EXPECT_EQ(f, 1);
}

}  // namespace
