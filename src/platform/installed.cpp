// Files installed with the program: the sample printer definitions under
// share/talvoren of the prefix the running program was installed to. The
// prefix is found from the program's own path, so a moved or copied prefix
// still finds its files; the build folder has the same layout.
#include "platform/dos.h"

#include "platform/dos_impl.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

std::string installed_data_dir(const std::string& program) {
    // PREFIX/bin/PROGRAM gives PREFIX/share/talvoren.
    size_t cut = program.find_last_of('/');
    if (cut == std::string::npos || cut == 0) return "";
    size_t up = program.find_last_of('/', cut - 1);
    if (up == std::string::npos) return "";
    return program.substr(0, up) + "/share/talvoren";
}

std::string installed_dir() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    self[n] = '\0';
    return installed_data_dir(self);
}

int dos_open_installed(const char* name) {
    // Only a plain file name: nothing may lead the search out of the folder.
    if (!name[0] || std::strpbrk(name, "/\\:") || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return -DOSE_NOT_FOUND;
    std::string dir = installed_dir();
    if (dir.empty()) return -DOSE_NOT_FOUND;
    // DOS names ignore case; the installed files are upper case, but a
    // packager may have lowered them.
    std::string host;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (strcasecmp(e->d_name, name) == 0) {
                host = e->d_name;
                break;
            }
        closedir(d);
    }
    if (host.empty()) return -DOSE_NOT_FOUND;
    int h = new_handle();
    if (h < 0) return h;
    int fd = open_regular(dir + "/" + host, O_RDONLY);
    if (fd < 0) return -DOSE_NOT_FOUND;
    dos_handle& slot = handle_slot(h);
    slot = dos_handle{};
    slot.kind = HK_HOST;
    slot.fd = fd;
    return h;
}
