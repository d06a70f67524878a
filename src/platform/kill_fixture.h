// Test fixture: a test case of the running test binary, run again in a
// child under strace, which kills it with SIGKILL on the Nth call of one
// system call. A test walks every N of every call that changes files and
// checks what a kill at that instant leaves on the disk.
#pragma once
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kill_fx {

// The calls through which a program changes files.
inline const std::vector<const char*>& file_calls() {
    static const std::vector<const char*> calls = {"openat", "write",    "close",  "fsync",    "unlink",   "unlinkat",
                                                   "link",   "linkat",   "rename", "renameat", "renameat2"};
    return calls;
}

// strace is installed and may trace here (a container may forbid ptrace).
inline bool strace_usable() { return std::system("strace -qq -o /dev/null true >/dev/null 2>&1") == 0; }

// Runs the test case `test` ("Suite.Case") of this binary with the given
// environment, killed on call number n of `call`: 1 killed, 0 ran to its
// end with success, -1 anything else.
inline int run_killed(const char* test, const std::vector<std::pair<std::string, std::string>>& env,
                      const char* call, int n) {
    std::string trace = std::string("trace=") + call;
    std::string inject = std::string("inject=") + call + ":signal=KILL:when=" + std::to_string(n);
    std::string filter = std::string("--gtest_filter=") + test;
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("strace", "strace", "-f", "-qq", "-o", "/dev/null", "-e", trace.c_str(), "-e", inject.c_str(),
               self.c_str(), filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return 1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

}  // namespace kill_fx
