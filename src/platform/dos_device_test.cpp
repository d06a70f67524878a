// Printer devices and files named like them, write errors that must not
// end the program, the command shell and Ctrl-C.
#include "platform/brk.h"
#include "platform/dos.h"
#include "platform/dos_test_files.h"
#include "platform/term.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using namespace dos_test_files;

TEST(devices, printers_go_to_files_or_commands) {
    std::string dir = tmpdir("dev");
    std::string lpt2 = dir + "/lpt2.out", piped = dir + "/piped.out";
    std::string env = "LPT2=" + lpt2 + ";prn=|cat > '" + piped + "'";
    setenv("TVNDEVICES", env.c_str(), 1);
    for (const char* dev : {"LPT2", "C:\\ANY\\PRN"}) {
        int h = dos_create(dev);
        ASSERT_GE(h, 0) << dev;
        EXPECT_EQ(dos_write(h, "page\f", 5), 5);
        EXPECT_EQ(dos_close(h), 0);
    }
    EXPECT_EQ(read_host(lpt2), "page\f");
    EXPECT_EQ(read_host(piped), "page\f");
    int h = dos_open("NUL", DOS_WRITE);
    EXPECT_EQ(dos_write(h, "x", 1), 1);
    dos_close(h);
    unsetenv("TVNDEVICES");
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
}

// Files found on a disk open as themselves even when named like a device;
// only the names given for output reach the devices.
TEST(devices, files_named_like_devices_open_as_files) {
    std::string dir = tmpdir("devname");
    std::string trace = dir + "/trace";
    write_file(dir + "/PRN.ZIP", "zip bytes");
    write_file(dir + "/lpt1.gif", "gif bytes");
    std::string env = "PRN=" + trace + ";LPT1=" + trace;
    setenv("TVNDEVICES", env.c_str(), 1);
    dos_map_drive(0, dir.c_str());
    for (const char* name : {"A:\\PRN.ZIP", "A:\\LPT1.GIF"}) {
        int h = dos_open_disk_file(name, DOS_READ);
        ASSERT_GE(h, 0) << name;
        char buf[16] = {};
        EXPECT_EQ(dos_read(h, buf, sizeof buf), 9) << name;
        EXPECT_EQ(std::string(buf).substr(4), "bytes") << name;
        dos_close(h);
    }
    EXPECT_EQ(dos_open_disk_file("A:\\NUL.ZIP", DOS_READ), -DOSE_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(trace));
    int h = dos_open("A:\\PRN.ZIP", DOS_WRITE);  // a name typed for output
    ASSERT_GE(h, 0);
    dos_close(h);
    EXPECT_TRUE(std::filesystem::exists(trace));
    unsetenv("TVNDEVICES");
    dos_map_drive(0, nullptr);
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
}

// A print command that ends without taking the output, or that fails: the
// write or the close reports a write fault, and the program lives on (no
// SIGPIPE). That holds for a short job the pipe takes whole, whether the
// command ends before or after it is written. One that takes it all and
// succeeds closes cleanly.
TEST(devices, a_print_command_that_ends_early_or_fails_is_a_write_fault) {
    struct row {
        const char* command;
        size_t bytes;  // written 4 times
        bool fails;
    } rows[] = {
        {"|true", 256 * 1024, true},  // more than a pipe holds
        {"|exit 0", 256 * 1024, true},
        {"|cat >/dev/null && false", 256 * 1024, true},
        {"|cat >/dev/null", 256 * 1024, false},
        {"|true", 100, true},  // a short listing the pipe holds
        {"|sleep 0.2", 100, true},  // written while it runs, never read
        {"|head -c 10 >/dev/null", 100, true},
        {"|cat >/dev/null", 100, false},
        {"|sleep 0.2 && cat >/dev/null", 100, false},  // a slow reader takes it all
        {"|sleep 0.2 && cat >/dev/null", 256 * 1024, false},  // and is waited for while the pipe is full
    };
    for (const row& r : rows) {
        std::string page(r.bytes, 'x');
        std::string env = std::string("LPT3=") + r.command;
        setenv("TVNDEVICES", env.c_str(), 1);
        dos_last_crit = -1;
        int h = dos_create("LPT3");
        ASSERT_GE(h, 0) << r.command;
        usleep(50 * 1000);  // a command that ends at once has ended
        bool failed = false;
        for (int i = 0; i < 4 && !failed; i++) failed = dos_write(h, page.data(), page.size()) != int64_t(page.size());
        failed = (dos_close(h) < 0) || failed;
        EXPECT_EQ(failed, r.fails) << r.command << " " << r.bytes;
        if (r.fails) {
            EXPECT_EQ(dos_last_crit, CRIT_WRITE_FAULT) << r.command;
        }
    }
    unsetenv("TVNDEVICES");
}

namespace {

// The wait hook of the test below: the user's break after a few polls.
struct wait_polls {
    int calls;
    int break_after;
};
wait_polls polls_fx;

}  // namespace

// A command that neither reads nor ends: the write that waits for it, or
// the close that waits for its end, asks the wait hook, and a break there
// ends the output as a write fault and the command with it.
TEST(devices, a_command_that_neither_reads_nor_ends_is_given_up_at_a_break) {
    for (size_t bytes : {size_t(100), size_t(512 * 1024)}) {
        setenv("TVNDEVICES", "LPT3=|sleep 1000", 1);
        polls_fx = wait_polls{0, 5};
        dos_hook.wait = [] { return ++polls_fx.calls > polls_fx.break_after ? 1 : 0; };
        dos_last_crit = -1;
        int h = dos_create("LPT3");
        ASSERT_GE(h, 0);
        struct timespec t0, t1;
        clock_gettime(CLOCK_MONOTONIC, &t0);
        std::string page(bytes, 'x');
        bool failed = dos_write(h, page.data(), page.size()) != int64_t(page.size());
        // Given up once: later writes fail at once.
        if (failed) EXPECT_NE(dos_write(h, "x", 1), 1);
        failed = (dos_close(h) < 0) || failed;
        clock_gettime(CLOCK_MONOTONIC, &t1);
        dos_hook.wait = nullptr;
        EXPECT_TRUE(failed) << bytes;
        EXPECT_EQ(dos_last_crit, CRIT_WRITE_FAULT) << bytes;
        EXPECT_GT(polls_fx.calls, polls_fx.break_after) << bytes;
        EXPECT_LT(double(t1.tv_sec - t0.tv_sec), 5.0) << bytes;
    }
    unsetenv("TVNDEVICES");
}

// Past the file-size limit a write fails (EFBIG) and the caller's error
// path runs; SIGXFSZ does not end the program.
TEST(files, a_write_past_the_file_size_limit_fails) {
    con_ignore_write_signals();
    std::string dir = tmpdir("fsize");
    dos_map_drive(0, dir.c_str());
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int h = dos_create("A:\\BIG.DAT");
    std::string data(8192, 'x');
    int64_t w = h >= 0 ? dos_write(h, data.data(), data.size()) : 0;
    setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_GE(h, 0);
    EXPECT_EQ(w, -DOSE_CRITICAL);
    dos_close(h);
    dos_map_drive(0, nullptr);
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
}

TEST(shell, runs_the_command_processor_and_reports_failure) {
    EXPECT_EQ(dos_exec("/bin/true"), 0);
    EXPECT_EQ(dos_exec("/no/such/shell"), -1);
    setenv("COMSPEC", "/bin/true", 1);
    EXPECT_EQ(dos_shell_path(), "/bin/true");
    unsetenv("COMSPEC");
    EXPECT_NE(dos_shell_path(), "");
}

TEST(ctrl_c, sets_the_flags_and_the_program_goes_on) {
    user_break = 0;
    stop_flag = 0;
    dos_break_install();
    raise(SIGINT);
    EXPECT_EQ(user_break, 1);
    EXPECT_EQ(stop_flag, 1);
    dos_break_remove();
    user_break = 0;
    stop_flag = 0;
}
