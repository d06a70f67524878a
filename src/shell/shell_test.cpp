// File names from the environment and the command line.
#include "shell/shell.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <ctime>
#include <cstring>
#include <string>

#include "config/settings.h"
#include "platform/vconsole.h"
#include "ui/console_fixture.h"

struct ShellConsole : console_fixture {};

TEST_F(ShellConsole, CommandLine) {
    struct row { std::vector<const char*> args; const char* cnf; const char* dir; int given; };
    const row rows[] = {
        {{"*", "B:OLD"}, "C:\\W\\TALVOREN.CNF", "B:\\W\\OLD.DIR", 1},
        {{"MY.CNF", "="}, "C:\\W\\MY.CNF", "C:\\W\\MY.DIR", 1},
        {{"MY.CNF", "-"}, "C:\\W\\MY.CNF", "C:\\W\\MY.DIR", 1},
        {{"="}, "C:\\W\\TALVOREN.CNF", "C:\\W\\TALVOREN.DIR", 0},
        {{"A:"}, "A:\\W\\TALVOREN.CNF", "C:\\W\\TALVOREN.DIR", 0},
        {{"X.CNF", "Y.DIR", "EXTRA"}, "C:\\W\\X.CNF", "C:\\W\\Y.DIR", 1},
    };
    for (const row& t : rows) {
        std::strcpy(prog.config_name, "C:\\W\\TALVOREN.CNF");
        std::strcpy(prog.database_name, "C:\\W\\TALVOREN.DIR");
        prog.db_name_given = 0;
        std::vector<char*> argv{const_cast<char*>("talvoren")};
        for (const char* a : t.args) argv.push_back(const_cast<char*>(a));
        bool extra = t.args.size() > 2;
        command_line(int(argv.size()), argv.data());
        EXPECT_STREQ(prog.config_name, t.cnf);
        EXPECT_STREQ(prog.database_name, t.dir);
        EXPECT_EQ(prog.db_name_given, t.given);
        // An extra argument is told without waiting for a key: the line is
        // shown before the banner pause, which lets it be read.
        if (extra) {
            EXPECT_GE(vcon_find("Extra command line parameter(s) starting with EXTRA ignored"), 0) << vcon_screen();
            EXPECT_LT(vcon_find("hit any key"), 0) << vcon_screen();
        }
    }
}

TEST(Shell, DateCheckBoundary) {
    auto packed = [](int y, int m, int d) { return uint16_t(((y - 1980) << 9) | (m << 5) | d); };
    EXPECT_TRUE(date_too_early(packed(1980, 1, 1)));
    EXPECT_TRUE(date_too_early(packed(1993, 12, 31)));
    EXPECT_FALSE(date_too_early(packed(1994, 1, 1)));
    EXPECT_FALSE(date_too_early(packed(2107, 12, 31)));
}

// Codes outside the command table do nothing and keep the menu open; the
// date-style command (which no menu item uses) runs and returns 0.
TEST(Shell, CommandCodesOutsideTheTable) {
    for (int code : {-1, 0, 32, 1000}) EXPECT_EQ(do_command(code, 0), 1) << code;
    EXPECT_EQ(do_command(29, 0), 0);
}

// The banner pause waits two changes of the clock's second without keeping
// a processor busy for them.
TEST(Shell, ReadingPauseSleeps) {
    auto cpu = [] {
        struct rusage u;
        getrusage(RUSAGE_SELF, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    auto wall = [] {
        struct timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    double cpu0 = cpu(), wall0 = wall();
    reading_pause();
    double waited = wall() - wall0, used = cpu() - cpu0;
    EXPECT_GT(waited, 1.0);
    EXPECT_LT(waited, 4.0);  // two second changes, with room for a loaded machine
    EXPECT_LT(used, 0.2);
}

// Every reading of the clock gives a sleep the call accepts: at a whole
// second the rest is a full second and a millisecond.
TEST(Shell, ReadingPauseRestIsAValidSleep) {
    for (int h = 0; h < 100; ++h) {
        timespec t = pause_rest(h);
        EXPECT_EQ(int64_t(t.tv_sec) * 1000000000 + t.tv_nsec, int64_t(100 - h) * 10000000 + 1000000) << h;
        // As a moment long past it returns at once, unless it is refused.
        EXPECT_EQ(clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr), 0) << h;
    }
}
