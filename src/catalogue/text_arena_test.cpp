// The text arena: loaded comments and categories live in the catalogue's
// blocks, edits replace them with heap texts, and nothing frees a block
// text or leaks one (run under the address sanitizer to see both).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "catalogue/roundtrip_fixture.h"
#include "config/settings.h"

namespace {

struct fresh {
    fresh() {
        cat_reset();
        settings_defaults(false);
        EXPECT_EQ(cat_allocate(4000, 40, 20), 0);
    }
    ~fresh() { cat_reset(); }
};

char* heap(const char* s) {
    int ok = 1;
    return cat_strdup(s, &ok);
}

// Disk d's records k: a comment on every one, a category on every other.
void build(uint32_t disks, uint32_t per_disk, size_t category_len = 5) {
    for (uint32_t d = 0; d < disks; ++d) {
        char label[12];
        std::snprintf(label, sizeof label, "DISK%u", unsigned(cat.nv));
        pad_label(cat.vol[cat.nv++].label, label);
    }
    for (uint32_t d = 0; d < disks; ++d)
        for (uint32_t k = 0; k < per_disk; ++k) {
            file_rec& f = cat.file[cat.nf];
            f = file_rec{};
            std::snprintf(f.name, sizeof f.name, "F%u", unsigned(k));
            f.volume = d;
            rec_set_comment(f, heap(("comment " + std::to_string(d) + "." + std::to_string(k)).c_str()));
            if (k % 2) rec_set_category(f, heap(std::string(category_len, char('A' + k % 26)).c_str()));
            ASSERT_EQ(add_file(), 0);
        }
}

void expect_all_in_arena() {
    for (uint32_t k = 0; k < cat.nf; ++k) {
        EXPECT_TRUE(!rec_comment(cat.file[k]) || cat_in_arena(rec_comment(cat.file[k]))) << k;
        EXPECT_TRUE(!rec_category(cat.file[k]) || cat_in_arena(rec_category(cat.file[k]))) << k;
    }
}

}  // namespace

TEST(TextArena, LoadedTextsLieInTheArenaAndGoWithTheCatalogue) {
    fresh c;
    // Categories of 250 characters over 3,000 records fill many blocks.
    for (size_t len : {size_t(5), size_t(250)}) {
        free_catalogue();
        init_root();
        build(3, 1000, len);
        EXPECT_FALSE(cat_in_arena(rec_comment(cat.file[0])));  // typed or indexed texts are heap texts
        roundtrip::snapshot before = roundtrip::take();
        std::string file = roundtrip::save();
        ASSERT_EQ(roundtrip::load(file), LOAD_OK);
        roundtrip::expect_same(before, roundtrip::take());
        expect_all_in_arena();
        EXPECT_NE(cat.texts, nullptr);
        EXPECT_EQ(roundtrip::save(), file);
        free_catalogue();
        EXPECT_EQ(cat.texts, nullptr);
    }
}

TEST(TextArena, EditsAfterALoadReplaceOnlyTheRecordsText) {
    fresh c;
    build(3, 4);
    ASSERT_EQ(roundtrip::load(roundtrip::save()), LOAD_OK);
    const char* kept = rec_category(cat.file[1]);
    // Replace one arena text by a heap text, drop another, as the editors do.
    rec_set_comment(cat.file[0], heap("new"));
    rec_set_comment(cat.file[1], nullptr);
    EXPECT_FALSE(cat_in_arena(rec_comment(cat.file[0])));
    EXPECT_STREQ(rec_comment(cat.file[0]), "new");
    EXPECT_EQ(rec_category(cat.file[1]), kept);
    EXPECT_STREQ(rec_comment(cat.file[2]), "comment 0.2");
    // Removing a disk frees heap and arena texts alike; the rest stay.
    ASSERT_EQ(remove_disk(cat.vol[1].label, 0), 0);
    ASSERT_EQ(cat.nf, 8);
    EXPECT_STREQ(rec_comment(cat.file[4]), "comment 2.0");
    EXPECT_STREQ(rec_comment(cat.file[0]), "new");
    // A replaced heap text is freed, not left to the arena.
    rec_set_comment(cat.file[0], heap("newer"));
    EXPECT_STREQ(rec_comment(cat.file[0]), "newer");
}

TEST(TextArena, MergeLoadsAddToTheArenaAndAFailedOneKeepsTheTexts) {
    fresh c;
    build(2, 3);
    std::string file = roundtrip::save();
    ASSERT_EQ(roundtrip::load(file), LOAD_OK);
    rec_set_comment(cat.file[0], heap("edited"));
    ASSERT_EQ(roundtrip::load(file, 1), LOAD_OK);
    ASSERT_EQ(cat.nf, 12);
    EXPECT_STREQ(rec_comment(cat.file[0]), "edited");
    EXPECT_TRUE(cat_in_arena(rec_comment(cat.file[6])));
    EXPECT_STREQ(rec_comment(cat.file[6]), "comment 0.0");
    // A merge cut short takes back its own records only.
    roundtrip::snapshot before = roundtrip::take();
    for (size_t len : {file.size() - 1, file.size() / 2}) {
        EXPECT_EQ(roundtrip::load(file.substr(0, len), 1), LOAD_READ_ERROR);
        roundtrip::expect_same(before, roundtrip::take());
    }
    // The merged copy's disks go the same way as the first ones.
    ASSERT_EQ(remove_disk(cat.vol[0].label, 0), 0);
    ASSERT_EQ(remove_disk(cat.vol[0].label, 0), 0);
    EXPECT_EQ(cat.nf, 6);
    EXPECT_STREQ(rec_comment(cat.file[0]), "comment 0.0");
}

TEST(TextArena, ALargeLoadFillsOneBlockSizedFromTheFile) {
    fresh c;
    cfg.num[N_MAX_COMMENT] = 1023;
    // About 4.9 MB of texts: more than the largest block the arena grows.
    build(3, 1300, 250);
    for (uint32_t k = 0; k < cat.nf; ++k)
        rec_set_comment(cat.file[k], heap((std::to_string(k) + std::string(1000, 'c')).c_str()));
    roundtrip::snapshot before = roundtrip::take();
    std::string file = roundtrip::save();
    ASSERT_EQ(roundtrip::load(file), LOAD_OK);
    roundtrip::expect_same(before, roundtrip::take());
    expect_all_in_arena();
    EXPECT_EQ(roundtrip::save(), file);
    // The texts fill one block of exactly the room the file's size gave
    // them (the folders' paths are in the block before it).
    ASSERT_EQ(cat.text_index_count, 2u);
    EXPECT_GT(cat.texts->size, size_t(4) << 20);
    EXPECT_EQ(cat.texts->used, cat.texts->size);
    // A text typed afterwards starts a block of the usual size.
    char* typed = cat_arena_text("typed", 5);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(cat.text_index_count, 3u);
    EXPECT_LE(cat.texts->size, size_t(4) << 20);
    EXPECT_TRUE(cat_in_arena(typed));
}
