// Image header readers: images made by ImageMagick, netpbm, cjpeg and
// libtiff (testdata/make_lzh_image_fixtures.sh; the sizes the tools report
// are in testdata/images.lst), and a few headers built byte by byte for
// cases the tools do not write.
#include "readers/image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bytes.h"
#include "readers/readers.h"
#include "readers/test_catalogue.h"

namespace {

struct described {
    int rc;
    std::string text;
};

described describe(image_describe_fn fn, const std::vector<uint8_t>& b, size_t len = size_t(-1)) {
    char out[256] = "untouched";
    described d;
    d.rc = fn(memory_source(b.data(), len < b.size() ? len : b.size()), out, sizeof out);
    d.text = d.rc == READ_DONE ? out : "";
    return d;
}

struct image_row {
    image_describe_fn fn;
    const char* fixture;
    const char* text;  // "" for corrupted
};

const std::vector<image_row>& fixtures() {
    static const std::vector<image_row> rows = {
        {bmp_describe, "bmp24.bmp", "40x30x16777216"},
        {bmp_describe, "bmp8.bmp", "32x20x256"},
        {bmp_describe, "bmp4.bmp", "48x16x16"},
        {bmp_describe, "bmp1.bmp", "17x9x2"},
        {bmp_describe, "bmp_os2.bmp", "20x10x16"},    // 12-byte header
        {bmp_describe, "bmp_top.bmp", "40x30x16777216"},  // negative height
        {gif_describe, "gif_grey.gif", "100x50x4, monochrome"},
        {gif_describe, "gif_rose.gif", "70x46x256"},  // after a comment extension
        {gif_describe, "gif_bw.gif", "33x7x2, monochrome"},
        {jpg_describe, "jpg_rgb.jpg", "70x46x24 bits"},
        {jpg_describe, "jpg_grey.jpg", "64x40x8 bits, monochrome"},
        {jpg_describe, "jpg_com.jpg", "64x40x8 bits, monochrome"},  // an empty comment segment
        {jpg_describe, "jpg_prog.jpg", ""},           // only baseline frames are read
        {pcx_describe, "pcx16.pcx", "40x25x16"},      // 1 bit x 4 planes
        {pcx_describe, "pcx256.pcx", "70x46x256"},
        {pcx_describe, "pcx256_end.pcx", "24x12x256"},  // header palette zero, real one at the end
        {pcx_describe, "pcx256_grey.pcx", "4x40x256, monochrome"},
        {pcx_describe, "pcx24.pcx", "70x46x16777216"},  // no palette: never monochrome
        {pcx_describe, "pcx_bw.pcx", "17x9x2, monochrome"},
        {tif_describe, "tif_rgb_ii.tif", "70x46"},    // three bits-per-sample values
        {tif_describe, "tif_rgb_mm.tif", "70x46"},
        {tif_describe, "tif_grey_ii.tif", "30x20x256, monochrome"},
        {tif_describe, "tif_grey_mm.tif", "30x20x256, monochrome"},
        {tif_describe, "tif_bw.tif", "64x16x2, monochrome"},
        {tif_describe, "tif_pal.tif", "24x24x256"},
    };
    return rows;
}

TEST(image_describe, images_made_by_the_tools) {
    for (const image_row& r : fixtures()) {
        described d = describe(r.fn, fixture(r.fixture));
        EXPECT_EQ(d.rc, *r.text ? READ_DONE : READ_CORRUPTED) << r.fixture;
        EXPECT_EQ(d.text, r.text) << r.fixture;
    }
}

TEST(image_describe, truncated_images_are_corrupted_or_unchanged) {
    // A cut either leaves every field used in place, and the description is
    // the same, or it is corruption: never a description from stale bytes.
    for (const image_row& r : fixtures()) {
        std::vector<uint8_t> b = fixture(r.fixture);
        for (size_t n = 0; n < b.size(); n++) {
            described d = describe(r.fn, b, n);
            if (d.rc == READ_CORRUPTED) continue;
            // A 256-colour PCX keeps its palette in its last bytes: cut short,
            // other bytes stand there, and only the grey remark may change.
            if (r.fn == pcx_describe && n < b.size() && std::string(r.text).find("x256") != std::string::npos) {
                std::string want = r.text;
                EXPECT_EQ(d.text.substr(0, d.text.find(',')), want.substr(0, want.find(',')))
                    << r.fixture << " cut at " << n;
                continue;
            }
            EXPECT_EQ(d.text, r.text) << r.fixture << " cut at " << n;
        }
        EXPECT_EQ(describe(r.fn, b, 0).rc, READ_CORRUPTED) << r.fixture;
    }
}

TEST(image_describe, damaged_headers) {
    struct row {
        image_describe_fn fn;
        const char* fixture;
        size_t offset;
        uint8_t value;
    } rows[] = {
        {bmp_describe, "bmp8.bmp", 1, 'A'},     // "BA"
        {bmp_describe, "bmp8.bmp", 14, 11},     // information header below 12 bytes
        {gif_describe, "gif_grey.gif", 0, 'J'},
        {gif_describe, "gif_grey.gif", 13 + 12, 0x3B},  // trailer before any image
        {gif_describe, "gif_grey.gif", 13 + 12 + 1 + 1, 0xF0},  // extension block past the end
        {jpg_describe, "jpg_rgb.jpg", 1, 0xD9},
        {jpg_describe, "jpg_rgb.jpg", 2, 0x00},   // no marker
        {jpg_describe, "jpg_rgb.jpg", 5, 0x01},   // segment length 1
        {jpg_describe, "jpg_rgb.jpg", 4, 0xFF},   // segment length past the end
        {pcx_describe, "pcx16.pcx", 0, 0x0B},
        {pcx_describe, "pcx16.pcx", 4, 0xFF},     // Xmin beyond Xmax
        {tif_describe, "tif_grey_mm.tif", 1, 'I'},  // "MI"
        {tif_describe, "tif_grey_ii.tif", 2, 43},
        {tif_describe, "tif_grey_ii.tif", 7, 0x40},  // directory past the end
    };
    for (const row& r : rows) {
        std::vector<uint8_t> b = fixture(r.fixture);
        b[r.offset] = r.value;
        EXPECT_EQ(describe(r.fn, b).rc, READ_CORRUPTED) << r.fixture << " @" << r.offset;
    }
}

// Headers the tools above do not write.
std::vector<uint8_t> gif(uint8_t flags, std::vector<uint8_t> rest) {
    std::vector<uint8_t> b = {'G', 'I', 'F', '8', '7', 'a', 100, 0, 50, 0, flags, 0, 0};
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

std::vector<uint8_t> pcx(uint8_t bits, uint8_t planes, uint16_t palette_type, bool grey) {
    std::vector<uint8_t> b(128, 0);
    b[0] = 0x0A;
    b[3] = bits;
    put16le(&b[8], 639);
    put16le(&b[10], 349);
    for (int i = 0; i < 16; i++) {
        b[16 + 3 * i] = uint8_t(i * 16);
        b[17 + 3 * i] = uint8_t(grey ? i * 16 : 255 - i * 16);
        b[18 + 3 * i] = uint8_t(i * 16);
    }
    b[65] = planes;
    put16le(&b[68], palette_type);
    return b;
}

std::vector<uint8_t> tif(std::vector<std::vector<uint32_t>> entries) {
    // Little-endian; each entry {tag, type, count, value}.
    std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    b.push_back(uint8_t(entries.size()));
    b.push_back(0);
    for (auto& e : entries) {
        uint8_t x[12];
        put16le(x, uint16_t(e[0]));
        put16le(x + 2, uint16_t(e[1]));
        put32le(x + 4, e[2]);
        put32le(x + 8, e[3]);
        b.insert(b.end(), x, x + 12);
    }
    return b;
}

TEST(image_describe, headers_built_by_hand) {
    std::vector<uint8_t> grey_table = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
    std::vector<uint8_t> image = {0x2C, 0, 0, 0, 0, 100, 0, 50, 0, 0};
    std::vector<uint8_t> local = {0x2C, 0, 0, 0, 0, 7, 0, 8, 0, 0x80, 1, 2, 3, 4, 4, 4};
    std::vector<uint8_t> grey_then_image = grey_table;
    grey_then_image.insert(grey_then_image.end(), image.begin(), image.end());
    std::vector<uint8_t> grey_then_local = grey_table;
    grey_then_local.insert(grey_then_local.end(), local.begin(), local.end());

    std::vector<uint8_t> os2_tiny = {'B', 'M', 36, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0,
                                     12, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0};
    std::vector<uint8_t> jpg_dri = {0xFF, 0xD8, 0xFF, 0xDD, 0, 4, 0, 8,
                                    0xFF, 0xC0, 0, 11, 12, 0, 2, 0, 3, 1, 1, 0x11, 0};
    std::vector<uint8_t> bmp32 = fixture("bmp24.bmp");
    bmp32[28] = 32;
    // Height fields beyond 16 bits: 2,000,000 (1E8480h), and a top-down
    // -2,000,000, show their low 16 bits (8480h).
    std::vector<uint8_t> bmp_tall = fixture("bmp24.bmp");
    put32le(&bmp_tall[22], 2000000);
    std::vector<uint8_t> bmp_tall_top = fixture("bmp24.bmp");
    put32le(&bmp_tall_top[22], uint32_t(-2000000));
    std::vector<uint8_t> bmp_wide = fixture("bmp24.bmp");
    put32le(&bmp_wide[18], 0x10028);

    struct row {
        image_describe_fn fn;
        std::vector<uint8_t> bytes;
        const char* text;
    } rows[] = {
        {gif_describe, gif(0x00, image), "100x50x0"},              // no colour table
        {gif_describe, gif(0x81, grey_then_image), "100x50x4, monochrome"},
        {gif_describe, gif(0x81, grey_then_local), "7x8x2"},       // the local table wins
        {gif_describe, gif(0x00, {0x21, 0xF9, 4, 1, 2, 3, 4, 0, 0x21, 0xFE, 0, 0x2C, 0, 0, 0, 0, 9, 0, 9, 0, 0}),
         "9x9x0"},
        {bmp_describe, os2_tiny, "1x1x2"},                          // shorter than 54 bytes
        {bmp_describe, bmp32, "40x30x4294967296"},
        {bmp_describe, bmp_tall, "40x33920x16777216"},
        {bmp_describe, bmp_tall_top, "40x33920x16777216"},
        {bmp_describe, bmp_wide, "40x30x16777216"},                // width: low 16 bits too
        {jpg_describe, jpg_dri, "3x2x12 bits, monochrome"},         // a 4-byte segment first
        {pcx_describe, pcx(1, 4, 1, false), "640x350x16"},
        {pcx_describe, pcx(1, 4, 2, false), "640x350x16, grayscale"},
        {pcx_describe, pcx(1, 4, 1, true), "640x350x16, monochrome"},
        {pcx_describe, pcx(8, 0, 1, false), "640x350x256"},         // planes 0: bits alone
        {pcx_describe, pcx(255, 255, 1, false), "640x350x2^65025"},
        {tif_describe, tif({{256, 3, 1, 800}, {257, 4, 1, 600}, {258, 3, 1, 4}, {277, 3, 1, 1}}), "800x600x16"},
        {tif_describe, tif({{256, 3, 1, 800}, {257, 3, 1, 600}}), "800x600"},  // no bits tag
        {tif_describe, tif({{256, 1, 1, 9}, {257, 1, 1, 9}, {258, 3, 1, 8}, {277, 3, 1, 1}, {290, 3, 1, 2}}),
         "9x9x256, monochrome"},
        {tif_describe, tif({{256, 5, 1, 9}, {257, 3, 2, 9}}), "0x0"},  // other types, counts above 1
        {tif_describe, tif({{256, 3, 1, 2}, {257, 3, 1, 2}, {262, 3, 1, 1}}), "2x2, monochrome"},
    };
    for (const row& r : rows) {
        described d = describe(r.fn, r.bytes);
        EXPECT_EQ(d.rc, READ_DONE) << r.text;
        EXPECT_EQ(d.text, r.text);
    }
}

TEST(image_colours, powers_of_two) {
    struct row {
        unsigned bits;
        const char* text;
    } rows[] = {{0, "1"}, {1, "2"}, {24, "16777216"}, {31, "2147483648"}, {63, "9223372036854775808"},
                {64, "2^64"}};
    for (const row& r : rows) {
        char out[32];
        image_colours(r.bits, out, sizeof out);
        EXPECT_STREQ(out, r.text);
    }
}

}  // namespace
