// The reader entry points as the indexing walk calls them: files on a drive
// mapped to a temporary folder, the messages read back from the virtual
// console.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "base/bytes.h"
#include "platform/dos.h"
#include "platform/vconsole.h"
#include "readers/entry_fixture.h"
#include "readers/readers.h"
#include "readers/test_catalogue.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace {

// Runs the archive readers end to end and checks the return code, the member records added and the
// text on the virtual console. A test writes its file with put, then run records it in the
// catalogue and calls the reader. Keys that a reader will wait for must be queued with vcon_keys
// before run.
class reader_entry : public reader_entry_fixture {};

// ZIP and ARJ members are also found inside self-extracting .EXE files, while intact ARJ data
// named BASIC.ABC is refused: the extension counts as well as the contents.
TEST_F(reader_entry, each_reader_lists_its_fixture) {
    struct row {
        reader_fn reader;
        const char *fixture, *dos_name;
        int rc;
        size_t members;
    } rows[] = {
        {zipadd, "basic.zip", "BASIC.ZIP", READ_DONE, 5},
        {zipadd, "sfxzip.exe", "SFXZIP.EXE", READ_DONE, 5},
        {zipadd, "plain.exe", "PLAIN.EXE", READ_NOT_THIS_FORMAT, 0},
        {arcadd, "basic.arc", "BASIC.ARC", READ_DONE, 4},
        {arjadd, "basic.arj", "BASIC.ARJ", READ_DONE, 5},
        {arjadd, "sfxarj.exe", "SFXARJ.EXE", READ_DONE, 5},
        {arjadd, "multi.a02", "MULTI.A02", READ_DONE, 1},
        {arjadd, "basic.arj", "BASIC.ABC", READ_NOT_THIS_FORMAT, 0},
        {arjadd, "plain.exe", "PLAIN.EXE", READ_NOT_THIS_FORMAT, 0},
    };
    for (auto& r : rows) {
        put(r.dos_name, fixture(r.fixture));
        // The catalogue keeps the members of earlier rows, so a row is judged by the increase: the
        // second one goes from 5 to 10.
        size_t before = members();
        EXPECT_EQ(run(r.reader, r.dos_name), r.rc) << r.dos_name;
        EXPECT_EQ(members() - before, r.members) << r.dos_name;
    }
    // Refusing a file as another format must leave no corruption message on the screen.
    EXPECT_EQ(vcon_find("corrupted"), -1);
}

// arjadd shows its message yet returns READ_DONE, unlike the other three, which return
// READ_CORRUPTED.
TEST_F(reader_entry, corrupted_files_name_themselves) {
    struct row {
        reader_fn reader;
        const char* dos_name;
        int rc;
        const char* text;
    } rows[] = {
        {zipadd, "BAD.ZIP", READ_CORRUPTED, "A:\\BAD.ZIP is corrupted, continued on another disk or not a ZIP archive"},
        {arcadd, "BAD.ARC", READ_CORRUPTED, "A:\\BAD.ARC is corrupted or not an ARC archive"},
        {arjadd, "BAD.ARJ", READ_DONE, "A:\\BAD.ARJ is corrupted or not an ARJ archive"},
        {zooadd, "BAD.ZOO", READ_CORRUPTED, "A:\\BAD.ZOO is corrupted or not a ZOO archive"},
    };
    for (auto& r : rows) {
        put(r.dos_name, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'});
        EXPECT_EQ(run(r.reader, r.dos_name), r.rc) << r.dos_name;
        EXPECT_GE(vcon_find(r.text), 0) << r.text << "\n" << vcon_screen();
    }
}

TEST_F(reader_entry, missing_file_and_declined_question) {
    EXPECT_EQ(run(zipadd, "NONE.ZIP"), READ_CANNOT_OPEN);
    EXPECT_GE(vcon_find("Unable to open A:\\NONE.ZIP"), 0);

    put("BASIC.ZIP", fixture("basic.zip"));
    cfg.flag[F_ASK_EXTRACT] = 1;
    vcon_keys({'n'});
    EXPECT_EQ(run(zipadd, "BASIC.ZIP"), READ_DECLINED);
    EXPECT_GE(vcon_find("Extract file/comment info from BASIC.ZIP? "), 0);
    EXPECT_EQ(members(), 0u);
    vcon_keys({'y'});
    EXPECT_EQ(run(zipadd, "BASIC.ZIP"), READ_DONE);
    EXPECT_EQ(members(), 5u);
}

TEST_F(reader_entry, spanned_directory_asks_for_the_previous_disk) {
    std::vector<uint8_t> b = fixture("basic.zip");
    // The end record takes 22 bytes, more with an archive comment, so the search starts there and
    // steps back to the signature, which the fixture must contain.
    size_t e = b.size() - 22;
    while (!(b[e] == 'P' && b[e + 1] == 'K' && b[e + 2] == 5 && b[e + 3] == 6)) e--;
    put16le(&b[e + 4], 1);  // this is disk 1; the directory starts on disk 0
    put("SPAN.ZIP", b);
    vcon_keys({'x'});
    EXPECT_EQ(run(zipadd, "SPAN.ZIP"), READ_DECLINED);
    EXPECT_GE(vcon_find("ZIP file directory for SPAN.ZIP spans disks, insert previous disk"), 0);
    EXPECT_GE(vcon_find("Hit space when ready, any other to skip this ZIP file:"), 0);
    // The same disk left in: the directory at the offset is read from it.
    vcon_keys({' '});
    EXPECT_EQ(run(zipadd, "SPAN.ZIP"), READ_DONE);
    // The skipped first run added no members, so 5 is the count of the second run alone.
    EXPECT_EQ(members(), 5u);
}

}  // namespace
