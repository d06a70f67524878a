// lzhadd, lbradd, hypadd and the image readers as the indexing walk calls
// them: files on a drive mapped to a temporary folder, the messages read
// back from the virtual console.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "platform/dos.h"
#include "platform/vconsole.h"
#include "readers/entry_fixture.h"
#include "readers/handmade.h"
#include "readers/readers.h"
#include "readers/test_catalogue.h"
#include "ui/screen.h"

namespace {

// Drives the reader entry points through real files: each test puts bytes on the mapped drive
// under a DOS name, calls a reader on that name, then checks the return code, the catalogue and
// the console text. The catalogue, the settings and the virtual console are shared state, so
// within a test the rows of a table build on what earlier rows left. A file therefore has to be
// put, and any keys queued, before the reader is called.
class lzh_image_entry : public reader_entry_fixture {};

TEST_F(lzh_image_entry, archives_list_their_members) {
    std::vector<uint8_t> stub = fixture("lha_sfx.exe");
    // Cuts the self-extractor to its first 512 bytes, which hold no "-lh?-" mark. As PLAIN.EXE its
    // extension starts with E, so the archive search runs, finds nothing and gives
    // READ_NOT_THIS_FORMAT rather than READ_CORRUPTED.
    stub.resize(512);
    struct row {
        reader_fn reader;
        std::vector<uint8_t> bytes;
        const char* dos_name;
        int rc;
        size_t members;
    } rows[] = {
        {lzhadd, fixture("lha_l0.lzh"), "L0.LZH", READ_DONE, 5},
        {lzhadd, fixture("lha_l2.lzh"), "L2.LZH", READ_DONE, 5},
        {lzhadd, fixture("lha_sfx.exe"), "SFX.EXE", READ_DONE, 5},
        {lzhadd, stub, "PLAIN.EXE", READ_NOT_THIS_FORMAT, 0},
        {lzhadd, lzs_build({{"-lzs-", "A.TXT", 1, 2, 0x21, 0}}), "ONE.LZS", READ_DONE, 1},
        {lbradd, lbr_build({{0, "A", "TXT", 1, 0, 731, 0, ""}, {0, "B", "", 1, 0, 731, 0, ""}}), "TWO.LBR",
         READ_DONE, 2},
        {hypadd, hyp_build({{"ST", "X.Y", 1, 1, 0x21, 0}}), "ONE.HYP", READ_DONE, 1},
    };
    for (auto& r : rows) {
        put(r.dos_name, r.bytes);
        // Counted anew for each row, so that members left by earlier rows do not enter the
        // difference.
        size_t before = members();
        EXPECT_EQ(run(r.reader, r.dos_name), r.rc) << r.dos_name;
        EXPECT_EQ(members() - before, r.members) << r.dos_name;
    }
    // Covers the PLAIN.EXE row too: lzh_file_scan returns before any message unless the result is
    // READ_CORRUPTED.
    EXPECT_EQ(vcon_find("corrupted"), -1) << vcon_screen();
}

TEST_F(lzh_image_entry, corrupted_files_name_themselves) {
    struct row {
        reader_fn reader;
        const char* dos_name;
        const char* text;
    } rows[] = {
        {lzhadd, "BAD.LZH", "A:\\BAD.LZH is corrupted or not an LZH archive"},
        {lbradd, "BAD.LBR", "A:\\BAD.LBR is not a valid Vasrenko .LBR file"},
        {hypadd, "BAD.HYP", "A:\\BAD.HYP is corrupted or not a HYPER archive"},
        {bmpadd, "BAD.BMP", "A:\\BAD.BMP is corrupted or not a WIN-3 or OS/2 BMP image"},
        {gifadd, "BAD.GIF", "A:\\BAD.GIF is corrupted or not a GIF image"},
        {jpgadd, "BAD.JPG", "A:\\BAD.JPG is corrupted or not a JPG image"},
        {pcxadd, "BAD.PCX", "A:\\BAD.PCX is corrupted or not a PCX image"},
        {tifadd, "BAD.TIF", "A:\\BAD.TIF is corrupted or not a TIF image"},
    };
    // For lzhadd, the 50 bytes are enough for the 22-byte header and the first is not 0, so the
    // scan passes the end test and fails on byte 2, which is "i" and not a hyphen.
    std::string junk = "this is not an archive or an image, only some text";
    for (auto& r : rows) {
        put(r.dos_name, std::vector<uint8_t>(junk.begin(), junk.end()));
        EXPECT_EQ(run(r.reader, r.dos_name), READ_CORRUPTED) << r.dos_name;
        EXPECT_GE(vcon_find(r.text), 0) << r.text << "\n" << vcon_screen();
        EXPECT_EQ(rec_category(cat.file[cat.nf - 1]), nullptr) << r.dos_name;
    }
}

TEST_F(lzh_image_entry, unknown_header_level_continues_the_line) {
    std::vector<uint8_t> a = fixture("lha_l0.lzh");
    // Offset 20 is the header level. The scan does not verify the header checksum, so the changed
    // byte reaches the level test, where 3 selects LZH_BAD_LEVEL.
    a[20] = 3;
    put("LEVEL.LZH", a);
    // Leaves a line open for the message to continue. The text searched for below spans both
    // parts, so a line break between them would fail the test.
    prompt_puts("\vIndexing ");
    EXPECT_EQ(run(lzhadd, "LEVEL.LZH"), READ_CORRUPTED);
    EXPECT_GE(vcon_find("Indexing A:\\LEVEL.LZH header format not recognized or not an LZH archive"), 0)
        << vcon_screen();
}

TEST_F(lzh_image_entry, images_describe_themselves_in_the_category) {
    // The BMP row gives colours as a count, 16777216 being 2 to the power 24, while the JPG row
    // gives the depth in bits.
    struct row {
        reader_fn reader;
        const char *fixture, *dos_name, *category;
    } rows[] = {
        {bmpadd, "bmp_top.bmp", "TOP.BMP", "40x30x16777216"},
        {gifadd, "gif_grey.gif", "GREY.GIF", "100x50x4, monochrome"},
        {jpgadd, "jpg_rgb.jpg", "ROSE.JPG", "70x46x24 bits"},
        {pcxadd, "pcx16.pcx", "SIXTEEN.PCX", "40x25x16"},
        {tifadd, "tif_grey_mm.tif", "GREY.TIF", "30x20x256, monochrome"},
    };
    for (auto& r : rows) {
        put(r.dos_name, fixture(r.fixture));
        tc->archive(r.dos_name);
        // The description replaces a category given before (the auto-category).
        file_rec& f = cat.file[cat.nf - 1];
        int ok = 1;
        rec_set_category(f, cat_strdup("AUTO", &ok));
        EXPECT_EQ(r.reader("A:\\*.*", r.dos_name, 1), READ_DONE) << r.dos_name;
        ASSERT_NE(rec_category(cat.file[cat.nf - 1]), nullptr);
        EXPECT_STREQ(rec_category(cat.file[cat.nf - 1]), r.category);
        // An image only describes its own record; it adds no members.
        EXPECT_EQ(members(), 0u);
    }
}

TEST_F(lzh_image_entry, missing_file_and_declined_question) {
    EXPECT_EQ(run(lzhadd, "NONE.LZH"), READ_CANNOT_OPEN);
    EXPECT_GE(vcon_find("Unable to open A:\\NONE.LZH"), 0);
    EXPECT_EQ(run(gifadd, "NONE.GIF"), READ_CANNOT_OPEN);
    EXPECT_GE(vcon_find("Unable to open A:\\NONE.GIF"), 0);

    put("GREY.GIF", fixture("gif_grey.gif"));
    // Stays on for the rest of the test, so the LZH call below is asked as well.
    cfg.flag[F_ASK_EXTRACT] = 1;
    // Queued first because the question is put and answered inside the reader call; the second
    // call needs its own key.
    vcon_keys({'n'});
    EXPECT_EQ(run(gifadd, "GREY.GIF"), READ_DECLINED);
    EXPECT_GE(vcon_find("Extract file/comment info from GREY.GIF? "), 0);
    EXPECT_EQ(rec_category(cat.file[cat.nf - 1]), nullptr);
    put("L1.LZH", fixture("lha_l1.lzh"));
    vcon_keys({'n'});
    EXPECT_EQ(run(lzhadd, "L1.LZH"), READ_DECLINED);
    EXPECT_EQ(members(), 0u);
}

}  // namespace
