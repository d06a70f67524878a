// The child shell and Ctrl-C: the command processor, DOS prompt codes,
// running a program, and the SIGINT handler that sets the break flags.
#include "platform/dos.h"

#include "platform/brk.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

struct break_state {
    int checking = 1;            // Ctrl-Break checking, as DOS keeps it
    struct sigaction old_int = {};  // SIGINT as it was before the install
    bool installed = false;
};
static break_state brk_st;

int dos_break_check(int set) {
    int old = brk_st.checking;
    if (set >= 0) brk_st.checking = set ? 1 : 0;
    return old;
}

// ---- Shell and Ctrl-C --------------------------------------------------------

std::string dos_shell_path() {
    const char* c = getenv("COMSPEC");
    if (c && *c) return c;
    c = getenv("SHELL");
    if (c && *c) return c;
    return "/bin/sh";
}

// DOS prompt codes to a POSIX shell prompt: $_ new line, $g >, $l <, $b |,
// $q =, $$ $, $e Esc, $p the directory; the others show nothing.
static std::string shell_prompt(const char* p) {
    std::string out;
    for (; *p; p++) {
        if (*p != '$') {
            out += *p;
            continue;
        }
        char c = char(tolower((unsigned char)*++p));
        if (!c) break;
        switch (c) {
        case '_': out += '\n'; break;
        case 'g': out += '>'; break;
        case 'l': out += '<'; break;
        case 'b': out += '|'; break;
        case 'q': out += '='; break;
        case '$': out += '$'; break;
        case 'e': out += '\x1b'; break;
        case 'p': out += "$PWD"; break;
        default: break;
        }
    }
    return out;
}

int dos_exec(const char* program) {
    fflush(nullptr);
    // A close-on-exec pipe tells a failed exec apart from a shell that ran.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        close(fds[0]);
        signal(SIGINT, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);  // ignored dispositions would pass to the shell
        signal(SIGXFSZ, SIG_DFL);
        if (const char* pr = getenv("PROMPT")) setenv("PS1", shell_prompt(pr).c_str(), 1);
        execl(program, program, (char*)nullptr);
        char e = 1;
        (void)!write(fds[1], &e, 1);
        _exit(127);
    }
    close(fds[1]);
    char e;
    ssize_t k;
    while ((k = read(fds[0], &e, 1)) < 0 && errno == EINTR) {
    }
    close(fds[0]);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return k == 1 ? -1 : 0;
}

static void on_sigint(int) {
    user_break = 1;
    stop_flag = 1;
}

void dos_break_install() {
    if (brk_st.installed) return;
    struct sigaction sa = {};
    sa.sa_handler = on_sigint;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &brk_st.old_int);
    brk_st.installed = true;
}

void dos_break_remove() {
    if (!brk_st.installed) return;
    sigaction(SIGINT, &brk_st.old_int, nullptr);
    brk_st.installed = false;
}

void break_reset() {
    dos_break_remove();
    brk_st = break_state{};
    user_break = 0;
    stop_flag = 0;
}
