// DOS files and handles: open, create, read, write, seek and close by DOS
// name, on host directories and (read only) inside disk images;
// rename, delete, stat and file identities.
#include "platform/dos.h"

#include "drives/alias.h"
#include "platform/dos_impl.h"
#include "platform/replace.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// ---- Handles ---------------------------------------------------------------

// Handles 0-4 are DOS's standard ones; ours start at 5.
enum { FIRST_HANDLE = 5, MAX_HANDLES = 64 };

// The DOS handle number is itself the index, so slots 0-4 exist but are never handed out by
// new_handle nor accepted by get_handle. A slot is free while its kind is HK_FREE, the state that
// assigning a default dos_handle gives back.
struct handle_table {
    dos_handle slot[MAX_HANDLES];
};
static handle_table files;

// Unlike get_handle this checks neither the range nor the kind: the caller must pass an index
// inside the table, and may get a free slot to fill in.
dos_handle& handle_slot(int h) { return files.slot[h]; }

// Goes through dos_close so that host descriptors are closed and pipes are finished, not just
// forgotten; errors from closing are dropped.
void handles_reset() {
    for (int h = FIRST_HANDLE; h < MAX_HANDLES; h++)
        if (files.slot[h].kind != HK_FREE) dos_close(h);
}

// Picks the lowest free number but does not reserve it: the slot stays free until the caller sets
// its kind, so a second call before that returns the same number.
int new_handle() {
    for (int h = FIRST_HANDLE; h < MAX_HANDLES; h++)
        if (files.slot[h].kind == HK_FREE) return h;
    return -DOSE_NO_HANDLES;
}

// The range is tested before the table is indexed, so any int may be passed. Callers turn the null
// into -DOSE_BAD_HANDLE.
static dos_handle* get_handle(int h) {
    if (h < FIRST_HANDLE || h >= MAX_HANDLES || files.slot[h].kind == HK_FREE) return nullptr;
    return &files.slot[h];
}

// Opens a regular host file without ever opening a FIFO or device: the
// open does not block and the type is checked before use.
int open_regular(const std::string& path, int flags) {
    // The mode 0666 counts only when flags hold O_CREAT, and the umask narrows it. O_CLOEXEC keeps
    // the descriptor out of programs started later.
    int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        // Set after close, which may itself change errno; callers pass errno to open_error.
        errno = EISDIR;
        return -1;
    }
    // Non-blocking mode was wanted only for the open itself, so it is taken off again before the
    // descriptor is handed out.
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

// ---- Files -----------------------------------------------------------------

// Writing on an image drive: a read-only image, and every CD-ROM, is
// write protected; files are not created or changed inside images.
static int image_write_refused(drive_slot& s) {
    if (s.vol && !s.vol->writable()) return raise_crit(CRIT_WRITE_PROTECT);
    return -DOSE_DENIED;
}

// Device names are caught before the path is parsed, so they never reach a drive.
// dos_open_disk_file is the same open without that test.
int dos_open(const char* name, int mode) {
    if (const char* dev = device_of(name)) return open_device(dev);
    return dos_open_disk_file(name, mode);
}

int dos_open_disk_file(const char* name, int mode) {
    dos_path p;
    int r = parse_path(name, p);
    if (r < 0) return r;
    drive_slot& s = dos.drv[p.drive];
    if ((r = medium_ready(s)) < 0) return r;
    if (is_image(s)) {
        if (mode != DOS_READ) return image_write_refused(s);
        std::shared_ptr<drive_file> f;
        if ((r = from_fat(s.vol->open(join_parts(p.parts, p.parts.size()).c_str(), f))) < 0) return r;
        int h = new_handle();
        if (h < 0) return h;
        files.slot[h] = dos_handle{};
        files.slot[h].kind = HK_IMAGE;
        files.slot[h].vol = s.vol;
        files.slot[h].file = std::move(f);
        return h;
    }
    std::string dir;
    host_ent ent;
    if ((r = host_resolve(s.host, p.parts, dir, ent)) < 0) return r;
    if (ent.d.attr & DOS_A_DIR) return -DOSE_DENIED;
    int h = new_handle();
    if (h < 0) return h;
    int flags = mode == DOS_WRITE ? O_WRONLY : mode == DOS_RW ? O_RDWR : O_RDONLY;
    int fd = open_regular(dir + "/" + ent.host, flags);
    if (fd < 0) return open_error(errno);
    files.slot[h] = dos_handle{};
    files.slot[h].kind = HK_HOST;
    files.slot[h].fd = fd;
    return h;
}

// A file by DOS name, opened for writing: an existing one truncated, or
// with only_new refused (-DOSE_EXISTS) whatever holds the name, or with
// same_id emptied only while it is still that file (-DOSE_EXISTS when
// another one holds the name, -DOSE_NOT_FOUND when none does).
static int create_file(const char* name, bool only_new, const char* same_id = nullptr) {
    if (const char* dev = device_of(name)) return only_new || same_id ? -DOSE_EXISTS : open_device(dev);
    dos_path p;
    int r = parse_path(name, p);
    if (r < 0) return r;
    drive_slot& s = dos.drv[p.drive];
    if ((r = medium_ready(s)) < 0) return r;
    if (is_image(s)) return image_write_refused(s);
    if (p.parts.empty()) return -DOSE_DENIED;
    if (!alias_is_83(p.parts.back())) return -DOSE_NO_PATH;  // as DOS answers a name it cannot hold
    std::string dir;
    host_ent ent;
    r = host_resolve(s.host, p.parts, dir, ent);
    if (r < 0 && r != -DOSE_NOT_FOUND) return r;
    if (r < 0 && same_id) return r;
    int h = new_handle();
    if (h < 0) return h;
    int fd;
    if (r == 0) {
        if (only_new) return -DOSE_EXISTS;
        if (ent.d.attr & DOS_A_DIR) return -DOSE_DENIED;
        if (same_id) {
            // Opened first and emptied after the check, so a file swapped
            // in at the name meanwhile is never touched.
            fd = open_regular(dir + "/" + ent.host, O_RDWR);
            if (fd < 0) return open_error(errno);
            struct stat st;
            if (fstat(fd, &st) != 0 || host_id(uint64_t(st.st_dev), uint64_t(st.st_ino)) != same_id) {
                close(fd);
                return -DOSE_EXISTS;
            }
            if (ftruncate(fd, 0) != 0) {
                int e = errno;
                close(fd);
                return crit_errno(e);
            }
        } else {
            fd = open_regular(dir + "/" + ent.host, O_RDWR | O_TRUNC);
        }
    } else {
        // A new file gets the DOS name asked for; O_EXCL keeps us off any
        // host entry the listing hides (a FIFO, a link of any kind).
        fd = open_regular(dir + "/" + p.parts.back(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
        if (fd < 0 && errno == EEXIST && only_new) return -DOSE_EXISTS;
    }
    if (fd < 0) return open_error(errno);
    files.slot[h] = dos_handle{};
    files.slot[h].kind = HK_HOST;
    files.slot[h].fd = fd;
    return h;
}

int dos_create(const char* name) { return create_file(name, false); }

int dos_create_new(const char* name) { return create_file(name, true); }

int dos_overwrite(const char* name, const char* id) { return create_file(name, false, id); }


int64_t dos_read(int h, void* buf, size_t n) {
    dos_handle* x = get_handle(h);
    if (!x) return -DOSE_BAD_HANDLE;
    if (x->kind == HK_NUL || x->kind == HK_PIPE) return 0;
    if (x->kind == HK_IMAGE) {
        size_t got = 0;
        int r = from_fat(x->vol->read(*x->file, x->pos, static_cast<uint8_t*>(buf), n, got));
        if (r < 0) return r;
        x->pos += got;
        return int64_t(got);
    }
    size_t done = 0;
    while (done < n) {
        ssize_t k = read(x->fd, static_cast<char*>(buf) + done, n - done);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return crit_errno(errno);
        if (k == 0) break;
        done += size_t(k);
    }
    return int64_t(done);
}

int64_t dos_write(int h, const void* buf, size_t n) {
    dos_handle* x = get_handle(h);
    if (!x) return -DOSE_BAD_HANDLE;
    if (x->kind == HK_NUL) return int64_t(n);
    if (x->kind == HK_IMAGE) return x->vol->read_only_medium() ? raise_crit(CRIT_WRITE_PROTECT) : -DOSE_DENIED;
    if (x->kind == HK_PIPE) return pipe_write(*x, buf, n);
    size_t done = 0;
    while (done < n) {
        ssize_t k = write(x->fd, static_cast<const char*>(buf) + done, n - done);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && errno == ENOSPC) break;  // disk full: a short count, as DOS reports it
        if (k < 0) return crit_errno(errno, 1);
        done += size_t(k);
    }
    return int64_t(done);
}

int64_t dos_seek(int h, int64_t offset, int from) {
    dos_handle* x = get_handle(h);
    if (!x) return -DOSE_BAD_HANDLE;
    if (x->kind == HK_NUL || x->kind == HK_PIPE) return 0;
    if (x->kind == HK_IMAGE) {
        int64_t size = x->file->size;
        int64_t base = from == DOS_SEEK_CUR ? int64_t(x->pos) : from == DOS_SEEK_END ? size : 0;
        int64_t to = base + offset;
        if (to < 0) return -DOSE_DENIED;
        x->pos = uint64_t(to);
        return to;
    }
    off_t r = lseek(x->fd, off_t(offset), from == DOS_SEEK_CUR ? SEEK_CUR : from == DOS_SEEK_END ? SEEK_END : SEEK_SET);
    if (r < 0) return errno == EINVAL ? -DOSE_DENIED : crit_errno(errno);
    return int64_t(r);
}

int64_t dos_copy_range(int dst, int src, uint64_t from, size_t n) {
    dos_handle* d = get_handle(dst);
    dos_handle* x = get_handle(src);
    if (!d || !x || d->kind != HK_HOST || x->kind != HK_HOST) return 0;
    struct stat st;
    if (fstat(d->fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    off_t off = off_t(from);
    size_t done = 0;
    while (done < n) {
        ssize_t k = copy_file_range(x->fd, &off, d->fd, nullptr, n - done, 0);
        if (k < 0 && errno == EINTR) continue;
        // Any failure (other file systems, no such call, a full disk):
        // the caller's write of the rest reports what is real.
        if (k <= 0) break;
        done += size_t(k);
    }
    return int64_t(done);
}

int dos_reserve(int h, uint64_t from, uint64_t n) {
    dos_handle* x = get_handle(h);
    if (!x || x->kind != HK_HOST) return -1;
    struct stat st;
    if (fstat(x->fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return fallocate(x->fd, 0, off_t(from), off_t(n)) == 0 ? 0 : -1;
}

int dos_set_size(int h, uint64_t size) {
    dos_handle* x = get_handle(h);
    if (!x || x->kind != HK_HOST) return -DOSE_BAD_HANDLE;
    return ftruncate(x->fd, off_t(size)) == 0 ? 0 : crit_errno(errno);
}

// The writer hands the disk each stretch as soon as it is written
// (sync_file_range starts its transfer), and a sync in a thread of ours
// then pushes it through the disk's own cache, the slow part on this kind
// of disk; so the closing sync waits for the last stretch only.
namespace {

void* behind_run(void* arg) {
    auto* b = static_cast<write_behind*>(arg);
    b->error = fdatasync(b->fd) == 0 ? 0 : errno;
    b->done.store(true, std::memory_order_release);
    return nullptr;
}

void behind_join(write_behind& b) {
    if (!b.running) return;
    pthread_join(b.thread, nullptr);
    b.running = false;
    if (b.error && !b.failed) b.failed = b.error;
}

// A thread that takes no signal: they stay the main program's.
bool behind_start(write_behind& b, int fd) {
    b.fd = fd;
    b.error = 0;
    b.done.store(false, std::memory_order_relaxed);
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    b.running = pthread_create(&b.thread, &attr, behind_run, &b) == 0;
    pthread_attr_destroy(&attr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return b.running;
}

}  // namespace

void dos_write_behind(int h, uint64_t from, uint64_t n) {
    dos_handle* x = get_handle(h);
    if (!x || x->kind != HK_HOST || !n) return;
    sync_file_range(x->fd, off_t(from), off_t(n), SYNC_FILE_RANGE_WRITE);
    if (!x->behind) x->behind = std::make_unique<write_behind>();
    write_behind& b = *x->behind;
    if (b.running && !b.done.load(std::memory_order_acquire)) return;  // the one under way takes this too
    behind_join(b);
    behind_start(b, x->fd);  // no thread: the closing sync does it all
}

int64_t dos_filesize(int h) {
    dos_handle* x = get_handle(h);
    if (!x) return -DOSE_BAD_HANDLE;
    if (x->kind == HK_IMAGE) return x->file->size;
    if (x->kind != HK_HOST) return 0;
    struct stat st;
    if (fstat(x->fd, &st) != 0) return crit_errno(errno);
    return int64_t(st.st_size);
}

int dos_close(int h) {
    dos_handle* x = get_handle(h);
    if (!x) return -DOSE_BAD_HANDLE;
    int r = 0;
    if (x->behind) {
        behind_join(*x->behind);
        // A sync in the background that failed is this file's write error:
        // the host reports it once, to that sync, not to a later one.
        if (x->behind->failed) r = crit_errno(x->behind->failed, 1);
    }
    if (x->kind == HK_HOST && close(x->fd) != 0 && errno != EINTR && r == 0) r = crit_errno(errno, 1);
    if (x->kind == HK_PIPE) r = pipe_close(*x);
    *x = dos_handle{};
    return r;
}

// The host path of an existing entry, or of the name to create.
static int host_path_of(const char* name, dos_path& p, std::string& path, host_ent& ent, bool must_exist) {
    int r = parse_path(name, p);
    if (r < 0) return r;
    drive_slot& s = dos.drv[p.drive];
    if ((r = medium_ready(s)) < 0) return r;
    if (is_image(s)) return image_write_refused(s);
    std::string dir;
    r = host_resolve(s.host, p.parts, dir, ent);
    if (r == 0) path = dir + "/" + ent.host;
    else if (r == -DOSE_NOT_FOUND && !must_exist && !p.parts.empty()) path = dir + "/" + p.parts.back();
    else return r;
    return 0;
}

int dos_rename(const char* from, const char* to) {
    dos_path pf, pt;
    std::string hf, ht;
    host_ent ef, et;
    int r = host_path_of(from, pf, hf, ef, true);
    if (r < 0) return r;
    r = host_path_of(to, pt, ht, et, false);
    if (r < 0) return r;
    // host_path_of succeeds only for a path with at least one part, so back() is valid here.
    if (!alias_is_83(pt.parts.back())) return -DOSE_NO_PATH;
    if (pf.drive != pt.drive) return -DOSE_DENIED;
    struct stat st;
    // rename would silently replace an existing target. lstat also finds what host_resolve does
    // not show, such as a dangling link or a FIFO of that name.
    if (lstat(ht.c_str(), &st) == 0) return -DOSE_EXISTS;
    if (rename(hf.c_str(), ht.c_str()) != 0) return open_error(errno);
    return 0;
}

int dos_delete(const char* name) {
    dos_path p;
    std::string path;
    host_ent e;
    int r = host_path_of(name, p, path, e, true);
    if (r < 0) return r;
    if (e.d.attr & DOS_A_DIR) return -DOSE_DENIED;
    // For a symbolic link to a file this removes the link and leaves the file it points to.
    if (unlink(path.c_str()) != 0) return open_error(errno);
    return 0;
}

int dos_stat(const char* name, dos_dirent* e) {
    dos_path p;
    int r = parse_path(name, p);
    if (r < 0) return r;
    drive_slot& s = dos.drv[p.drive];
    if ((r = medium_ready(s)) < 0) return r;
    *e = dos_dirent{};
    if (p.parts.empty()) {
        strcpy(e->name, "\\");
        e->attr = DOS_A_DIR;
        return 0;
    }
    if (is_image(s)) return from_fat(s.vol->stat(join_parts(p.parts, p.parts.size()).c_str(), *e));
    std::string dir;
    host_ent h;
    if ((r = host_resolve(s.host, p.parts, dir, h)) < 0) return r;
    *e = h.d;
    return 0;
}

// The first cluster of a directory on an image drive (0 for the root; on a
// CD-ROM its first block); false when the path names no directory there.
static bool image_dir_cluster(drive_slot& s, const dos_path& p, uint32_t& cluster) {
    cluster = 0;
    if (p.parts.empty()) return true;
    if (s.vol_result != 0 || !s.vol) return false;
    dos_dirent e;
    if (s.vol->stat(join_parts(p.parts, p.parts.size()).c_str(), e, &cluster) != 0) return false;
    return (e.attr & DOS_A_DIR) != 0;
}

int dos_samefile(const char* a, const char* b) {
    dos_path pa, pb;
    if (parse_path(a, pa) < 0 || parse_path(b, pb) < 0) return 0;
    drive_slot& sa = dos.drv[pa.drive];
    drive_slot& sb = dos.drv[pb.drive];
    if (is_image(sa) || is_image(sb)) {
        if (sa.host != sb.host) return 0;
        if (pa.parts == pb.parts) return 1;
        // A damaged image can hold a directory entry leading back to an
        // ancestor: the same first cluster is the same directory.
        uint32_t ca, cb;
        return image_dir_cluster(sa, pa, ca) && image_dir_cluster(sb, pb, cb) && ca == cb;
    }
    if (sa.kind != DK_DIR || sb.kind != DK_DIR) return 0;
    std::string da, db;
    host_ent ea, eb;
    int ra = host_resolve(sa.host, pa.parts, da, ea), rb = host_resolve(sb.host, pb.parts, db, eb);
    // A file yet to be created (an output written under another name
    // until it is finished) is the same as another name of it.
    if (ra == -DOSE_NOT_FOUND && rb == -DOSE_NOT_FOUND && !pa.parts.empty() && !pb.parts.empty())
        return da == db && strcasecmp(pa.parts.back().c_str(), pb.parts.back().c_str()) == 0;
    if (ra < 0 || rb < 0) return 0;
    struct stat x, y;
    if (stat((da + "/" + ea.host).c_str(), &x) != 0 || stat((db + "/" + eb.host).c_str(), &y) != 0) return 0;
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

int dos_file_id(const char* name, std::string* id) {
    dos_path p;
    int r = parse_path(name, p);
    if (r < 0) return r;
    drive_slot& s = dos.drv[p.drive];
    if (is_image(s)) {
        *id = "I" + s.host + "|" + join_parts(p.parts, p.parts.size());
        return 0;
    }
    if (s.kind != DK_DIR) return -DOSE_BAD_DRIVE;
    struct stat st;
    if (p.parts.empty()) {
        if (stat(s.host.c_str(), &st) != 0) return -DOSE_NOT_FOUND;
    } else {
        std::string dir;
        host_ent e;
        if ((r = host_resolve(s.host, p.parts, dir, e)) < 0) return r;
        st.st_dev = e.dev;
        st.st_ino = e.ino;
    }
    *id = host_id(uint64_t(st.st_dev), uint64_t(st.st_ino));
    return 0;
}

// ---- Host paths for platform/replace.cpp -----------------------------------

int dos_host_path(const char* name, std::string* path, int must_exist) {
    dos_path p;
    host_ent e;
    return host_path_of(name, p, *path, e, must_exist != 0);
}

// Lets callers that work on host paths themselves report errno by the same mapping as open, rename
// and delete here.
int dos_host_error(int err) { return open_error(err); }
