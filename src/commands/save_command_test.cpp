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

TEST(SaveCommand, CreateFailureNamesTheDatabase) {
    save_command s("C:\\X.DIR", 1);
    fs::create_directory(s.c.dir / "X.$$$");  // where the new file is written first
    s.run();
    EXPECT_GE(vcon_find("Unable to open file C:\\X.DIR for output"), 0) << vcon_screen();
    // The save says where it writes only once its file is there.
    EXPECT_LT(vcon_find("Saving to file"), 0) << vcon_screen();
    EXPECT_EQ(cat.unsaved, 1);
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
            std::string said = std::string("Unable to open file ") + t.name + " for output";
            EXPECT_GE(vcon_find(said.c_str()), 0) << vcon_screen();
        }
    }
}
