// ZOO reader. No tool among Debian's packages writes ZOO archives, so the
// archives here are built byte by byte from the layout in zoo.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "base/bytes.h"
#include "readers/parsers.h"
#include "readers/test_catalogue.h"

namespace {

using bytes = std::vector<uint8_t>;
using lines = std::vector<std::string>;

struct zoo_member {
    const char* name;
    uint32_t size;  // uncompressed; the data stored is 3 bytes
    uint16_t date, time;
    int deleted;
    const char* comment;
    const char* long_name = nullptr;  // a type 2 entry with this long name
};

// Header (42 bytes, or the old 34), then per member an entry, its data and
// its comment, then the closing entry with data position 0.
bytes build_zoo(const std::vector<zoo_member>& members, const char* archive_comment = nullptr,
                int old_header = 0) {
    size_t header = old_header ? 34 : 42;
    bytes b(header, 0);
    std::memcpy(b.data(), "ZOO 2.10 Archive.\x1a", 18);
    put32le(&b[20], 0xFDC4A7DCu);
    put32le(&b[24], uint32_t(header));
    for (const zoo_member& m : members) {
        size_t at = b.size();
        b.resize(at + 51, 0);
        uint8_t* e = &b[at];
        put32le(e, 0xFDC4A7DCu);
        e[4] = 1;
        put16le(e + 14, m.date);
        put16le(e + 16, m.time);
        put32le(e + 20, m.size);
        put32le(e + 24, 3);
        e[30] = uint8_t(m.deleted);
        std::strncpy(reinterpret_cast<char*>(e + 38), m.name, 12);
        if (m.long_name) {
            size_t n = std::strlen(m.long_name) + 1;
            e[4] = 2;
            b.resize(at + 58, 0);
            e = &b[at];
            put16le(e + 51, uint16_t(5 + n));
            e[56] = uint8_t(n);
            b.insert(b.end(), m.long_name, m.long_name + n);
        }
        put32le(&b[at + 10], uint32_t(b.size()));
        b.insert(b.end(), {'d', 'a', 't'});
        if (m.comment) {
            put32le(&b[at + 32], uint32_t(b.size()));
            put16le(&b[at + 36], uint16_t(std::strlen(m.comment)));
            b.insert(b.end(), m.comment, m.comment + std::strlen(m.comment));
        }
        put32le(&b[at + 6], uint32_t(b.size()));
    }
    size_t end = b.size();
    b.resize(end + 51, 0);
    put32le(&b[end], 0xFDC4A7DCu);
    if (archive_comment && !old_header) {
        put32le(&b[35], uint32_t(b.size()));
        put16le(&b[39], uint16_t(std::strlen(archive_comment)));
        b.insert(b.end(), archive_comment, archive_comment + std::strlen(archive_comment));
    }
    return b;
}

struct zoo_run {
    int rc;
    lines members;
    std::vector<std::string> comments;  // archive first
};

zoo_run scan(const bytes& b, int setting = 1) {
    test_catalogue tc;
    cfg.flag[F_EXTRACT_ARC_COMMENTS] = 1;
    tc.archive("T.ZOO");
    member_run r = member_start("zooadd", setting);
    zoo_run out;
    out.rc = zoo_scan(memory_source(b.data(), b.size()), r);
    out.members = test_catalogue::members(r.archive);
    for (uint16_t i = r.archive; i < cat.nf; i++)
        out.comments.push_back(rec_comment(cat.file[i]) ? rec_comment(cat.file[i]) : "");
    return out;
}

const std::vector<zoo_member> three = {
    {"readme.txt", 33, 0x1c6f, 0x63d6, 0, "about it\r\n"},
    {"gone.txt", 5, 1, 2, 1, nullptr},
    {"EMPTY.DAT", 0, 0x2821, 0, 0, nullptr},
};

TEST(zoo_scan, members_deleted_entries_and_comments) {
    zoo_run z = scan(build_zoo(three, "the archive"));
    EXPECT_EQ(z.rc, READ_DONE);
    EXPECT_EQ(z.members, (lines{member_line("README.TXT", 33, 0x1c6f, 0x63d6), member_line("EMPTY.DAT", 0, 0x2821, 0)}));
    EXPECT_EQ(z.comments, (std::vector<std::string>{"the archive", "about it", ""}));

    zoo_run only = scan(build_zoo(three, "the archive"), 2);
    EXPECT_TRUE(only.members.empty());
    EXPECT_EQ(only.comments, (std::vector<std::string>{"the archive"}));
}

// Old archives end their header at 34, where the first entry begins: its
// tag is no comment position.
TEST(zoo_scan, old_header_has_no_comment_fields) {
    zoo_run z = scan(build_zoo(three, nullptr, 1));
    EXPECT_EQ(z.rc, READ_DONE);
    EXPECT_EQ(z.members.size(), 2u);
    EXPECT_EQ(z.comments[0], "");
}

TEST(zoo_scan, damage) {
    bytes good = build_zoo(three, "the archive");
    size_t second = get32le(&good[42 + 6]);
    struct row {
        size_t at;
        uint8_t value;
        size_t members;
    } rows[] = {
        {20, 0, 0},                 // archive tag
        {42, 0, 0},                 // entry tag
        {39, 0xFF, 0},              // archive comment past the end
        {42 + 36, 0xFF, 0},         // member comment past the end
        {42 + 27, 0x10, 0},         // data past the end
        {second + 6, 42, 1},        // the chain comes back to the first entry
        {second + 9, 0x7F, 1},      // next entry far past the end
    };
    for (auto& r : rows) {
        bytes b = good;
        b[r.at] = r.value;
        if (r.at == second + 6) std::memset(&b[second + 7], 0, 3);
        zoo_run z = scan(b);
        EXPECT_EQ(z.rc, READ_CORRUPTED) << r.at;
        EXPECT_EQ(z.members.size(), r.members) << r.at;
    }
    // A loop through deleted entries records nothing and must still end.
    std::vector<zoo_member> gone = {{"a", 1, 0, 0, 1, nullptr}, {"b", 1, 0, 0, 1, nullptr}};
    bytes loop = build_zoo(gone);
    put32le(&loop[get32le(&loop[42 + 6]) + 6], 42);
    EXPECT_EQ(scan(loop, 2).rc, READ_CORRUPTED);
}

TEST(zoo_scan, truncated_at_every_length) {
    bytes full = build_zoo(three, "the archive");
    for (size_t n = 0; n < full.size(); n++) {
        zoo_run z = scan(bytes(full.begin(), full.begin() + long(n)));
        ASSERT_EQ(z.rc, READ_CORRUPTED) << n;
        ASSERT_LE(z.members.size(), 2u);
    }
}

}  // namespace

namespace {

// Type 2 entries carry the member's long name: it becomes the comment
// when the member has none; a member comment wins.
TEST(zoo_scan, long_names_of_type_2_entries) {
    std::vector<zoo_member> m = {
        {"longfile.tex", 9, 1, 2, 0, nullptr, "longfilename.text"},
        {"notes.txt", 4, 1, 2, 0, "its own comment", "notes for the meeting.txt"},
        {"short.txt", 4, 1, 2, 0, nullptr, "short.txt"},
    };
    zoo_run z = scan(build_zoo(m));
    EXPECT_EQ(z.rc, READ_DONE);
    EXPECT_EQ(z.comments, (std::vector<std::string>{"", "longfilename.text", "its own comment", ""}));
}

}  // namespace
