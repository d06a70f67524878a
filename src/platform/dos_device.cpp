// Printer devices: PRN, LPT1..LPT3, EPT and NUL, sent where TVNDEVICES
// says (a file, or a command through a pipe).
#include "platform/dos.h"

#include "platform/dos_impl.h"
#include "platform/envmap.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

#include <cstdlib>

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

// TVNDEVICES: "PRN=|lp;LPT2=/tmp/lpt2.txt". The target of the device, or
// "" when it is not mapped.
static std::string device_target(const char* dev) { return envmap_device(getenv("TVNDEVICES"), dev); }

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
        fflush(nullptr);
        FILE* p = popen(target.c_str() + 1, "w");
        if (!p) return raise_crit(CRIT_WRITE_FAULT);
        x = dos_handle{};
        x.kind = HK_PIPE;
        x.pipe = p;
        return h;
    }
    // Unmapped: a file named after the device in the working directory, so
    // printed output is never lost. Appended: each job follows the last.
    if (target.empty()) target = dos.start_dir + "/" + dev + ".PRN";
    int fd = open_regular(target, O_WRONLY | O_CREAT | O_APPEND);
    if (fd < 0) return raise_crit(CRIT_WRITE_FAULT);
    x = dos_handle{};
    x.kind = HK_HOST;
    x.fd = fd;
    return h;
}
