// Replacing a file by its new copy in one step, on host files behind DOS
// names (see replace.h).
#include "platform/replace.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos.h"

namespace {

std::string dir_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// fsync of a path opened read-only: the data of a file, the entries of a
// directory. A file system that cannot sync a directory says EINVAL: there
// is nothing more to wait for.
int sync_path(const std::string& path, bool dir) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | (dir ? O_DIRECTORY : O_NOFOLLOW));
    if (fd < 0) return dos_host_error(errno);
    int r = 0;
    if (fsync(fd) != 0 && !(dir && (errno == EINVAL || errno == ENOTSUP))) r = dos_host_error(errno);
    close(fd);
    return r;
}

int write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t k = write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return -1;
        p += k;
        n -= size_t(k);
    }
    return 0;
}

// A synced copy of from as the new file to, for file systems without links.
int copy_file(const std::string& from, const std::string& to) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return dos_host_error(errno);
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (out < 0) {
        int err = errno;
        close(in);
        return err == EEXIST ? -DOSE_EXISTS : dos_host_error(err);
    }
    char buf[16384];
    int r = 0;
    for (;;) {
        ssize_t k = read(in, buf, sizeof buf);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 || (k > 0 && write_all(out, buf, size_t(k)) != 0)) {
            r = dos_host_error(errno);
            break;
        }
        if (k == 0) break;
    }
    if (r == 0 && fsync(out) != 0) r = dos_host_error(errno);
    if (close(out) != 0 && r == 0) r = dos_host_error(errno);
    close(in);
    if (r != 0) unlink(to.c_str());
    return r;
}

}  // namespace

int dos_sync(const char* name) {
    std::string path;
    int r = dos_host_path(name, &path, 1);
    if (r < 0) return r;
    if ((r = sync_path(path, false)) < 0) return r;
    return sync_path(dir_of(path), true);
}

int dos_keep_old(const char* name, const char* bak) {
    std::string from, to;
    int r = dos_host_path(name, &from, 1);
    if (r < 0) return r;
    if ((r = dos_host_path(bak, &to, 0)) < 0) return r;
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) return -DOSE_EXISTS;
    if (link(from.c_str(), to.c_str()) != 0) {
        int err = errno;
        if (err == EEXIST) return -DOSE_EXISTS;
        if (err != EPERM && err != EOPNOTSUPP && err != EMLINK) return dos_host_error(err);
        if ((r = copy_file(from, to)) < 0) return r;
    }
    // The step is done; a directory that cannot be synced does not undo it.
    sync_path(dir_of(to), true);
    return 0;
}

int dos_replace(const char* from, const char* to) {
    std::string f, t;
    int r = dos_host_path(from, &f, 1);
    if (r < 0) return r;
    if ((r = dos_host_path(to, &t, 0)) < 0) return r;
    if (dir_of(f) != dir_of(t)) return -DOSE_DENIED;
    struct stat st;
    if (lstat(t.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return -DOSE_DENIED;
    if (rename(f.c_str(), t.c_str()) != 0) return dos_host_error(errno);
    sync_path(dir_of(t), true);  // as above: the name has its new file
    return 0;
}

namespace {

// The host file at a DOS name, when it is a regular file.
bool regular_at(const char* name, std::string* path) {
    struct stat st;
    return dos_host_path(name, path, 1) == 0 && stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int dos_lock_replace(const char* name, void (*waiting)(const char* name)) {
    bool told = false;
    // Each round follows a replacement made while it waited; a name that
    // keeps changing under it is given up on after a while.
    for (int round = 0; round < 64; ++round) {
        std::string path;
        if (!regular_at(name, &path)) return -1;
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return -1;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) {
                close(fd);
                return -1;
            }
            if (waiting && !told) waiting(name);
            told = true;
            int r;
            while ((r = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
            }
            if (r != 0) {
                close(fd);
                return -1;
            }
        }
        // Still the file at the name?
        struct stat held, seen;
        if (fstat(fd, &held) == 0 && regular_at(name, &path) && stat(path.c_str(), &seen) == 0 &&
            held.st_dev == seen.st_dev && held.st_ino == seen.st_ino)
            return fd;
        close(fd);
    }
    return -1;
}

void dos_unlock_replace(int lock) {
    if (lock >= 0) close(lock);  // closing the descriptor ends the lock
}

int dos_file_stamp(const char* name, std::string* stamp) {
    std::string path;
    int r = dos_host_path(name, &path, 1);
    if (r < 0) return r;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return dos_host_error(errno);
    char text[128];
    std::snprintf(text, sizeof text, "%llx:%llx:%llx:%lld.%09ld", (unsigned long long)st.st_dev,
                  (unsigned long long)st.st_ino, (unsigned long long)st.st_size, (long long)st.st_mtim.tv_sec,
                  long(st.st_mtim.tv_nsec));
    *stamp = text;
    return 0;
}
