// The save command through the virtual console: the names it refuses and
// the message of a failed create.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "catalogue/catalogue.h"
#include "catalogue/database.h"
#include "catalogue/save_fixture.h"
#include "commands/commands.h"
#include "config/settings.h"
#include "platform/dos.h"
#include "platform/vconsole.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace fs = std::filesystem;

namespace {

// The command itself, through the virtual console: the name is accepted
// with Enter, every later wait unwinds with Esc.
struct save_command {
    drive_c c;
    save_command(const char* name, int make_bak) {
        vcon_attach(25, 80);
        int16_t method = -1;
        display_setup(&method);
        cfg.flag[F_CREATE_BAK] = int16_t(make_bak);
        std::snprintf(prog.database_name, sizeof prog.database_name, "%s", name);
    }
    ~save_command() { vcon_detach(); }
    void run() {
        vcon_keys({K_ENTER});
        save_database();
    }
};

}  // namespace

TEST(SaveCommand, BakExtensionRefusedInAnyCase) {
    // DOS names ignore case: "old.bak" is its own backup name, and saving
    // would erase it before it could be renamed.
    struct row { const char* host; const char* name; int make_bak; bool refused; };
    const row rows[] = {
        {"OLD.BAK", "C:\\OLD.BAK", 1, true},
        {"old.bak", "C:\\old.bak", 1, true},
        {"Old.Bak", "C:\\Old.Bak", 1, true},
        {"OLD.BAK", "C:\\OLD.BAK", 0, false},
    };
    for (const row& t : rows) {
        save_command s(t.name, t.make_bak);
        put(s.c.dir / t.host, "previous");
        vcon_keys({K_ENTER, 'Y'});  // name; overwrite it (setting off)
        save_database();
        bool said = vcon_find("You don't really want to use .BAK as the file extension do you?") >= 0;
        EXPECT_EQ(said, t.refused) << t.name << "\n" << vcon_screen();
        if (t.refused) {
            EXPECT_EQ(slurp(s.c.dir / t.host), "previous") << t.name;
            EXPECT_EQ(cat.unsaved, 1);
        } else {
            EXPECT_EQ(slurp(s.c.dir / t.host).substr(0, 8), "TALVOREN") << t.name;
        }
    }
}

// Anything at the temporary name (a folder, a FIFO) is stepped round: the
// save writes its new copy under the next free name. With every such name
// held, the message names the file that could not be created.
TEST(SaveCommand, CreateFailureNamesTheTemporaryFile) {
    for (const char* in_the_way : {"folder", "fifo"}) {
        save_command s("C:\\X.DIR", 1);
        fs::path at = s.c.dir / "X.$$$";
        if (std::string(in_the_way) == "folder") fs::create_directory(at);
        else ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
        s.run();
        EXPECT_GE(vcon_find("Ready"), 0) << in_the_way << "\n" << vcon_screen();
        EXPECT_EQ(slurp(s.c.dir / "X.DIR").substr(0, 8), "TALVOREN") << in_the_way;
        EXPECT_EQ(s.c.listing().find("X.$$0"), std::string::npos) << s.c.listing();
        EXPECT_EQ(cat.unsaved, 0);
    }
    save_command s("C:\\X.DIR", 1);
    for (const char* ext : {"$$$", "$$0", "$$1", "$$2", "$$3", "$$4", "$$5", "$$6", "$$7", "$$8", "$$9", "$$A",
                            "$$B", "$$C", "$$D", "$$E", "$$F", "$$G", "$$H", "$$I", "$$J", "$$K", "$$L", "$$M",
                            "$$N", "$$O", "$$P", "$$Q", "$$R", "$$S", "$$T", "$$U", "$$V", "$$W", "$$X", "$$Y",
                            "$$Z"})
        fs::create_directory(s.c.dir / (std::string("X.") + ext));
    s.run();
    EXPECT_GE(vcon_find("Unable to open file C:\\X.$$$ for output"), 0) << vcon_screen();
    // The save says where it writes only once its file is there.
    EXPECT_LT(vcon_find("Saving to file"), 0) << vcon_screen();
    EXPECT_FALSE(fs::exists(s.c.dir / "X.DIR"));
    EXPECT_EQ(cat.unsaved, 1);
}

// A file changed by another program since this one loaded or saved it is
// overwritten only when the user says so.
TEST(SaveCommand, AsksBeforeOverwritingAChangedFile) {
    save_command s("C:\\X.DIR", 1);
    s.run();
    ASSERT_EQ(cat.unsaved, 0) << vcon_screen();
    const std::string ours = slurp(s.c.dir / "X.DIR");
    cat.unsaved = 1;
    s.run();  // unchanged since our save: no question
    EXPECT_LT(vcon_find("was changed by another program"), 0) << vcon_screen();
    EXPECT_EQ(cat.unsaved, 0);
    for (uint16_t answer : {uint16_t('N'), uint16_t('Y')}) {
        put(s.c.dir / "X.DIR", "another program's catalogue");
        cat.unsaved = 1;
        vcon_keys({K_ENTER, answer});
        save_database();
        EXPECT_GE(vcon_find("C:\\X.DIR was changed by another program since it was loaded or saved,"), 0)
            << vcon_screen();
        EXPECT_GE(vcon_find("OK to overwrite it (Y/N)?"), 0) << vcon_screen();
        if (answer == 'N') {
            EXPECT_GE(vcon_find("Database not saved"), 0) << vcon_screen();
            EXPECT_EQ(slurp(s.c.dir / "X.DIR"), "another program's catalogue");
            EXPECT_EQ(cat.unsaved, 1);
            EXPECT_EQ(s.c.listing().find("$$"), std::string::npos) << s.c.listing();
        } else {
            EXPECT_EQ(slurp(s.c.dir / "X.DIR"), ours);
            EXPECT_EQ(slurp(s.c.dir / "X.BAK"), "another program's catalogue");
            EXPECT_EQ(cat.unsaved, 0);
        }
    }
}

// A name DOS cannot hold is refused at the first step, so no temporary
// file is left; a name with over-long parts is saved under its 8.3 form.
TEST(SaveCommand, NamesThatAreNotDosNames) {
    struct row { const char* name; const char* listing; bool saved; };
    const row rows[] = {
        {"C:\\T2.DIREN.DIR", "", false},
        {"C:\\CATS;1.DIR", "", false},
        {"C:\\CATALOGUE.DIRS", "CATALOGU.DIR ", true},
    };
    for (const row& t : rows) {
        save_command s(t.name, 1);
        s.run();
        EXPECT_EQ(s.c.listing(), t.listing) << t.name;
        EXPECT_EQ(cat.unsaved, t.saved ? 0 : 1) << t.name;
        if (!t.saved) {
            // The file that could not be created is the new copy's.
            std::string temp = std::string(t.name).substr(0, std::strlen(t.name) - 4) + ".$$$";
            std::string said = "Unable to open file " + temp + " for output";
            EXPECT_GE(vcon_find(said.c_str()), 0) << vcon_screen();
        }
    }
}
