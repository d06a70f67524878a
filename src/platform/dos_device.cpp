// Printer devices: PRN, LPT1..LPT3, EPT and NUL, sent where TVNDEVICES
// says (a file, or a command through a pipe).
#include "platform/dos.h"

#include "platform/dos_impl.h"
#include "platform/envmap.h"

#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

// ---- Printer devices -------------------------------------------------------

static const char* const device_names[] = {"PRN", "LPT1", "LPT2", "LPT3", "EPT", "NUL"};

// The device a name stands for (in any directory, with any extension), or
// null. DOS treats "LPT1.TXT" as LPT1 too.
const char* device_of(const char* name) {
    const char* base = name;
    for (const char* c = name; *c; c++)
        if (*c == '\\' || *c == '/' || *c == ':') base = c + 1;
    std::string b = dos_upper(base);
    size_t dot = b.find('.');
    if (dot != std::string::npos) b.resize(dot);
    for (const char* d : device_names)
        if (b == d) return d;
    return nullptr;
}

int dos_is_device(const char* name) { return device_of(name) != nullptr; }

// TVNDEVICES: "PRN=|lp;LPT2=/tmp/lpt2.txt". The target of the device, or
// "" when it is not mapped.
static std::string device_target(const char* dev) { return envmap_device(getenv("TVNDEVICES"), dev); }

// The command gets the pipe as its standard input. We keep a read end of
// our own, close-on-exec, so that once the command has ended the bytes it
// left in the pipe can be counted; writes are non-blocking, as nobody may
// be left to empty the pipe.
static int start_command(dos_handle& x, int h, const char* command) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return raise_crit(CRIT_WRITE_FAULT);
    int peek = fcntl(fds[0], F_DUPFD_CLOEXEC, 3);
    posix_spawn_file_actions_t acts;
    posix_spawn_file_actions_init(&acts);
    posix_spawn_file_actions_adddup2(&acts, fds[0], 0);
    // A process group of its own, so that a command the user gives up is
    // ended with everything it started.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    const char* argv[] = {"sh", "-c", command, nullptr};
    pid_t pid = -1;
    int r = peek < 0 ? -1
                     : posix_spawn(&pid, "/bin/sh", &acts, &attr, const_cast<char* const*>(argv), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&acts);
    close(fds[0]);
    if (r != 0) {
        close(fds[1]);
        if (peek >= 0) close(peek);
        return raise_crit(CRIT_WRITE_FAULT);
    }
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    x = dos_handle{};
    x.kind = HK_PIPE;
    x.fd = fds[1];
    x.child = pid;
    x.peek = peek;
    return h;
}

// 1 once the command has ended; it is then reaped and its wait status kept.
static int command_ended(dos_handle& x, bool wait) {
    if (x.child < 0) return 1;
    int st = 0;
    pid_t r;
    do r = waitpid(x.child, &st, wait ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == 0) return 0;
    x.child = -1;
    if (x.child_status == 0) x.child_status = r < 0 ? -1 : st;
    return 1;
}

// The user asked to end output that the command keeps waiting.
static bool user_gave_up(dos_handle& x) {
    if (!x.given_up && dos_hook.wait && dos_hook.wait()) x.given_up = true;
    return x.given_up;
}

int64_t pipe_write(dos_handle& x, const void* buf, size_t n) {
    if (x.given_up) return raise_crit(CRIT_WRITE_FAULT);
    size_t done = 0;
    while (done < n) {
        ssize_t k = write(x.fd, static_cast<const char*>(buf) + done, n - done);
        if (k > 0) {
            done += size_t(k);
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        // The pipe is full: wait for the command to take more, unless it
        // has ended and never will.
        if ((k < 0 && errno != EAGAIN) || command_ended(x, false) || user_gave_up(x)) {
            x.child_status = -1;
            return raise_crit(CRIT_WRITE_FAULT);
        }
        struct pollfd p = {x.fd, POLLOUT, 0};
        poll(&p, 1, 100);
    }
    return int64_t(done);
}

int pipe_close(dos_handle& x) {
    close(x.fd);  // the command sees the end of its input
    // It may go on with what it has, or never end: the user may end it.
    while (!command_ended(x, false)) {
        if (user_gave_up(x)) {
            kill(-x.child, SIGTERM);
            command_ended(x, true);
            x.child_status = -1;
            break;
        }
        struct timespec tick = {0, 100000000L};
        nanosleep(&tick, nullptr);
    }
    int unread = 0;
    if (ioctl(x.peek, FIONREAD, &unread) != 0) unread = 0;
    close(x.peek);
    return x.child_status == 0 && unread == 0 ? 0 : raise_crit(CRIT_WRITE_FAULT);
}

int open_device(const char* dev) {
    int h = new_handle();
    if (h < 0) return h;
    dos_handle& x = handle_slot(h);
    if (strcmp(dev, "NUL") == 0) {
        x = dos_handle{};
        x.kind = HK_NUL;
        return h;
    }
    std::string target = device_target(dev);
    if (!target.empty() && target[0] == '|') {
        // The user's configured print command: running it is the job.
        signal(SIGPIPE, SIG_IGN);
        return start_command(x, h, target.c_str() + 1);
    }
    // Unmapped: a file named after the device in the working directory, so
    // printed output is never lost. Appended: each job follows the last.
    // That name is the program's own choice, not the user's: a link put
    // there (of either kind) is refused rather than written through; a
    // TVNDEVICES file is the user's and opens as named.
    int flags = O_WRONLY | O_CREAT | O_APPEND;
    bool own_name = target.empty();
    if (own_name) {
        target = dos.start_dir + "/" + dev + ".PRN";
        flags |= O_NOFOLLOW;
    }
    int fd = open_regular(target, flags);
    struct stat st;
    if (fd >= 0 && own_name && (fstat(fd, &st) != 0 || st.st_nlink > 1)) {
        close(fd);
        fd = -1;
    }
    if (fd < 0) return raise_crit(CRIT_WRITE_FAULT);
    x = dos_handle{};
    x.kind = HK_HOST;
    x.fd = fd;
    return h;
}
