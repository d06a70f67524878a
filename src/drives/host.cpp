// Host folders as drives: the names of a directory with their 8.3 aliases
// (cached while the directory is unchanged), entries read afresh, DOS names
// resolved to host paths, and mount-root labels.
#include "drives/host.h"

#include "drives/alias.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

// ---- Host directories ------------------------------------------------------

static void fill_times(dos_dirent& d, const struct stat& st, const char* tz) {
    dos_pack_time_tz(int64_t(st.st_mtime), tz, &d.date, &d.time);
}

// The names of one host directory with their DOS names, in host-name byte
// order. Sizes, times and attributes are not kept here: they are read
// afresh whenever an entry is listed or looked up, since a file can change
// without its directory changing.
struct host_name {
    std::string host;
    std::string dos;   // upper case
    bool dir;
};
struct name_list {
    std::string dir;
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime = {}, ctime = {};
    time_t listed_at = 0;
    bool vfat = false;
    uint64_t used = 0;
    std::vector<host_name> names;
    // names by DOS name (positions, host order among equals), made when a
    // large directory is first searched by name and dropped whenever the
    // names are read again: a walk looks its way down through the same
    // large folders once per folder below them.
    mutable std::vector<uint32_t> by_dos;
};

enum { NAME_INDEX_MIN = 64 };

enum { NAME_CACHE_DIRS = 64 };

struct host_dir_state {
    // The directories a walk is inside, and the one it reads, are looked up
    // again for every name below them; keeping their names saves listing
    // each ancestor again at every step.
    std::vector<name_list> name_cache;
    uint64_t name_clock = 0;
    // Whether a file system is VFAT, asked once per device rather than once
    // per directory; forgotten when the drive map is read again (a new medium).
    struct {
        bool known = false;
        dev_t dev = 0;
        bool vfat = false;
    } vfat_seen;
    // Scratch of one listing, kept so that no directory allocates afresh.
    std::vector<std::pair<std::string, bool>> found;
    std::vector<std::string> hosts;
    alignas(8) char buf[32768];
    int64_t euid = -1;  // the effective user, read on first use
};
static host_dir_state hd;

void host_forget_medium() { hd.vfat_seen.known = false; }

void host_dirs_reset() {
    hd.name_cache.clear();
    hd.name_clock = 0;
    hd.vfat_seen = {};
    hd.found.clear();
    hd.hosts.clear();
    hd.euid = -1;
}

static bool is_vfat(int dfd, dev_t dev) {
    if (hd.vfat_seen.known && hd.vfat_seen.dev == dev) return hd.vfat_seen.vfat;
    struct statfs sf;
    hd.vfat_seen.vfat = fstatfs(dfd, &sf) == 0 && sf.f_type == MSDOS_SUPER_MAGIC;
    hd.vfat_seen.dev = dev;
    hd.vfat_seen.known = true;
    return hd.vfat_seen.vfat;
}

// Which entries DOS can see: regular files (also through a symbolic link)
// and real directories. Links to directories, sockets, FIFOs and devices
// are left out and never opened.
static int entry_kind(int dfd, const char* name, unsigned char t) {
    if (t == DT_REG) return 1;
    if (t == DT_DIR) return 2;
    if (t != DT_LNK && t != DT_UNKNOWN) return 0;
    struct stat st;
    if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    if (S_ISLNK(st.st_mode)) {
        if (fstatat(dfd, name, &st, 0) != 0) return 0;  // dangling or looping
        return S_ISREG(st.st_mode) ? 1 : 0;            // not followed into directories
    }
    return S_ISREG(st.st_mode) ? 1 : S_ISDIR(st.st_mode) ? 2 : 0;
}

// Reads the names of the open directory dfd (at its start) into nl.
static void list_names_fd(int dfd, dev_t dev, name_list& nl) {
    nl.names.clear();
    nl.by_dos.clear();
    nl.vfat = is_vfat(dfd, dev);
    auto& found = hd.found;
    found.clear();
    char* buf = hd.buf;
    for (;;) {
        ssize_t n = getdents64(dfd, buf, sizeof hd.buf);
        if (n <= 0) break;  // the end, or unreadable: what was read stands
        for (ssize_t at = 0; at < n;) {
            const struct dirent64* de = reinterpret_cast<const struct dirent64*>(buf + at);
            at += de->d_reclen;
            const char* name = de->d_name;
            if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]))) continue;
            int k = entry_kind(dfd, name, de->d_type);
            if (k) found.emplace_back(name, k == 2);
        }
    }
    // Sorted once here: the aliases and the list both go by host-name order.
    std::sort(found.begin(), found.end());
    auto& hosts = hd.hosts;
    hosts.clear();
    for (auto& f : found) hosts.push_back(f.first);
    std::vector<std::string> dosn = alias_assign(hosts);
    nl.names.reserve(found.size());
    for (size_t i = 0; i < found.size(); i++)
        nl.names.push_back({std::move(found[i].first), dos_upper(std::move(dosn[i])), found[i].second});
}

static int list_names(const std::string& dir, dev_t dev, name_list& nl) {
    nl.names.clear();
    nl.by_dos.clear();
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return (errno == ENOENT || errno == ENOTDIR) ? -DOSE_NO_PATH : 0;  // unreadable: empty
    list_names_fd(dfd, dev, nl);
    close(dfd);
    return 0;
}

static bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The cached names of dir when st shows it unchanged since they were read.
// A directory changed within two seconds of its listing is listed again:
// its time stamp may be too coarse to show a later change.
static name_list* cached_names(const std::string& dir, const struct stat& st) {
    for (name_list& nl : hd.name_cache) {
        if (nl.dir != dir) continue;
        if (nl.dev == st.st_dev && nl.ino == st.st_ino && same_time(nl.mtime, st.st_mtim) &&
            same_time(nl.ctime, st.st_ctim) && st.st_mtim.tv_sec + 2 < nl.listed_at &&
            st.st_ctim.tv_sec + 2 < nl.listed_at) {
            nl.used = ++hd.name_clock;
            return &nl;
        }
        return nullptr;
    }
    return nullptr;
}

// The slot that takes a new listing of dir: its old one, a free one, or
// the one used longest ago.
static name_list* names_slot(const std::string& dir) {
    for (name_list& nl : hd.name_cache)
        if (nl.dir == dir) return &nl;
    if (hd.name_cache.size() < NAME_CACHE_DIRS) {
        hd.name_cache.emplace_back();
        return &hd.name_cache.back();
    }
    name_list* slot = &hd.name_cache[0];
    for (name_list& nl : hd.name_cache)
        if (nl.used < slot->used) slot = &nl;
    return slot;
}

static void names_stamp(name_list* slot, const struct stat& st) {
    slot->dev = st.st_dev;
    slot->ino = st.st_ino;
    slot->mtime = st.st_mtim;
    slot->ctime = st.st_ctim;
    slot->used = ++hd.name_clock;
}

// The names of dir (whose stat is st), from the cache while unchanged.
static int host_names_st(const std::string& dir, const struct stat& st, const name_list** out) {
    if (name_list* hit = cached_names(dir, st)) {
        *out = hit;
        return 0;
    }
    name_list* slot = names_slot(dir);
    slot->dir = dir;
    slot->listed_at = time(nullptr);
    int r = list_names(dir, st.st_dev, *slot);
    if (r < 0) {
        slot->dir.clear();  // nothing cached for a directory that is gone
        return r;
    }
    names_stamp(slot, st);
    *out = slot;
    return 0;
}

static int host_names(const std::string& dir, const name_list** out) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -DOSE_NO_PATH;
    return host_names_st(dir, st, out);
}

// The entry of one name, read now; false when it is gone or changed kind.
// dfd is the directory, or AT_FDCWD with prefix its path and a slash.
// tz: the TZ variable as the caller read it.
static bool host_fill(int dfd, const name_list& nl, const host_name& n, dos_dirent& d, struct stat& st,
                      const char* tz, const char* prefix = "") {
    std::string full;
    const char* name = n.host.c_str();
    if (*prefix) {
        full = prefix + n.host;
        name = full.c_str();
    }
    if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(st.st_mode) && (n.dir || fstatat(dfd, name, &st, 0) != 0)) return false;
    if (n.dir ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return false;
    d = dos_dirent{};
    d.attr = n.dir ? DOS_A_DIR : DOS_A_ARCHIVE;
    if (n.host[0] == '.') d.attr |= DOS_A_HIDDEN;
    // Owner and root write as the mode bits say; only other cases need
    // the kernel's full check (groups, access lists).
    if (hd.euid < 0) hd.euid = int64_t(geteuid());
    const uid_t euid = uid_t(hd.euid);
    bool writable = euid == 0 || (st.st_uid == euid ? (st.st_mode & S_IWUSR) != 0
                                                     : !(faccessat(dfd, name, W_OK, AT_EACCESS) != 0 &&
                                                         errno == EACCES));
    if (!writable) d.attr |= DOS_A_RDONLY;
    if (nl.vfat) {
        int fd = openat(dfd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        uint32_t a;
        if (fd >= 0 && ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &a) == 0) d.attr = uint8_t(a & 0x3F & ~DOS_A_VOLUME);
        if (fd >= 0) close(fd);
    }
    d.size = n.dir ? 0 : uint32_t(std::min<uint64_t>(uint64_t(st.st_size), 0xFFFFFFFFu));
    fill_times(d, st, tz);
    size_t k = std::min(n.dos.size(), sizeof d.name - 1);
    memcpy(d.name, n.dos.data(), k);
    d.name[k] = 0;
    return true;
}

static bool host_fill(int dfd, const name_list& nl, const host_name& n, host_ent& out, const char* prefix = "") {
    struct stat st;
    if (!host_fill(dfd, nl, n, out.d, st, getenv("TZ"), prefix)) return false;
    out.host = n.host;
    out.dev = st.st_dev;
    out.ino = st.st_ino;
    return true;
}

std::string host_id(uint64_t dev, uint64_t ino) {
    return "H" + std::to_string(dev) + ":" + std::to_string(ino);
}

// True when a host name is its DOS name but for ASCII case: it needs no alias.
static bool same_but_case(const std::string& host, const std::string& dos) {
    if (host.size() != dos.size()) return false;
    // Asked for every entry listed: equal bytes and ASCII letters need no
    // call into the locale.
    for (size_t i = 0; i < host.size(); i++) {
        uint8_t h = uint8_t(host[i]), d = uint8_t(dos[i]);
        if (h == d) continue;
        if (h < 0x80) {
            if (h >= 'a' && h <= 'z' && h - 32 == d) continue;
            return false;
        }
        if (toupper(h) != d) return false;
    }
    return true;
}

// One host directory as DOS entries, in host-name byte order, appended to
// out; ids gets the identity of each directory entry ("" for files).
// Directories are read only when with_dirs is set (a search that cannot
// return them needs nothing of them); an unreadable directory lists as
// empty. The directory is opened once, for its names and its entries.
int host_list(const std::string& dir, std::vector<dos_dirent>& out, std::vector<std::string>& ids,
              bool with_dirs, int64_t* dir_mtime, std::vector<std::string>* longs) {
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (dfd < 0 || fstat(dfd, &st) != 0) {
        // Gone, or not readable: what stat and the name cache say of it.
        if (dfd >= 0) close(dfd);
        const name_list* nl;
        int r = host_names(dir, &nl);
        if (r < 0) return r;
        *dir_mtime = int64_t(nl->mtime.tv_sec);
        return 0;
    }
    const name_list* nl = cached_names(dir, st);
    if (!nl) {
        name_list* slot = names_slot(dir);
        slot->dir = dir;
        slot->listed_at = time(nullptr);
        list_names_fd(dfd, st.st_dev, *slot);
        names_stamp(slot, st);
        nl = slot;
    }
    *dir_mtime = int64_t(nl->mtime.tv_sec);
    out.reserve(out.size() + nl->names.size());
    dos_dirent d;
    struct stat es;
    const char* tz = getenv("TZ");
    for (const host_name& n : nl->names) {
        if ((!with_dirs && n.dir) || !host_fill(dfd, *nl, n, d, es, tz)) continue;
        out.push_back(d);
        ids.push_back(n.dir ? host_id(uint64_t(es.st_dev), uint64_t(es.st_ino)) : std::string());
        if (!longs) continue;
        if (!same_but_case(n.host, n.dos)) {
            longs->resize(out.size() - 1);
            longs->push_back(n.host);
        } else if (!longs->empty()) {
            longs->emplace_back();
        }
    }
    close(dfd);
    return 0;
}

static const host_name* find_name(const name_list& nl, const std::string& dos_name) {
    std::string want = dos_upper(dos_name);
    if (nl.names.size() < NAME_INDEX_MIN) {
        for (const host_name& n : nl.names)
            if (n.dos == want) return &n;
        return nullptr;
    }
    if (nl.by_dos.size() != nl.names.size()) {
        nl.by_dos.resize(nl.names.size());
        for (size_t i = 0; i < nl.by_dos.size(); i++) nl.by_dos[i] = uint32_t(i);
        std::stable_sort(nl.by_dos.begin(), nl.by_dos.end(),
                         [&nl](uint32_t a, uint32_t b) { return nl.names[a].dos < nl.names[b].dos; });
    }
    auto at = std::lower_bound(nl.by_dos.begin(), nl.by_dos.end(), want,
                               [&nl](uint32_t i, const std::string& w) { return nl.names[i].dos < w; });
    if (at == nl.by_dos.end() || nl.names[*at].dos != want) return nullptr;
    return &nl.names[*at];
}

// Host path of the directory parts[0..n); -DOSE_NO_PATH when one is missing.
// root, when given, is the stat of the drive's root just read.
int host_dir(const std::string& top, const std::vector<std::string>& parts, size_t n, std::string& out,
             const struct stat* root) {
    out = top;
    for (size_t i = 0; i < n; i++) {
        const name_list* nl;
        int r = i == 0 && root ? host_names_st(out, *root, &nl) : host_names(out, &nl);
        if (r < 0) return r;
        const host_name* h = find_name(*nl, parts[i]);
        if (!h || !h->dir) return -DOSE_NO_PATH;
        out += "/" + h->host;
    }
    return 0;
}

// Resolves a DOS name on a host drive: dir = host path of its directory,
// ent = its entry when it exists. 0 found, -DOSE_NOT_FOUND (dir valid),
// or another error.
int host_resolve(const std::string& top, const std::vector<std::string>& parts, std::string& dir, host_ent& ent) {
    if (parts.empty()) return -DOSE_NOT_FOUND;
    int r = host_dir(top, parts, parts.size() - 1, dir);
    if (r < 0) return r;
    const name_list* nl;
    if ((r = host_names(dir, &nl)) < 0) return r;
    const host_name* h = find_name(*nl, parts.back());
    if (!h) return -DOSE_NOT_FOUND;
    // One entry: read by its full path rather than opening the directory.
    std::string path = dir + "/";
    if (!host_fill(AT_FDCWD, *nl, *h, ent, path.c_str())) return -DOSE_NOT_FOUND;
    return 0;
}

std::string dos_unescape_label(const char* link) {
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string name;
    for (const char* c = link; *c; c++) {
        // Exactly two hex digits (each test stops at the end of the text),
        // so a name ending in "\x4" is taken as it stands.
        if (c[0] == '\\' && c[1] == 'x' && hex(c[2]) >= 0 && hex(c[3]) >= 0) {
            name += char(hex(c[2]) * 16 + hex(c[3]));
            c += 3;
        } else {
            name += *c;
        }
    }
    return name;
}

// The label of a host directory: the file-system label of its device when
// the directory is a mount root, as /dev/disk/by-label names it.
int host_label(const std::string& dir, char label[12]) {
    struct stat st, up;
    if (stat(dir.c_str(), &st) != 0) return -DOSE_CRITICAL;  // the caller raises "not ready"
    if (stat((dir + "/..").c_str(), &up) != 0) return -DOSE_NOT_FOUND;
    bool mount_root = st.st_dev != up.st_dev || st.st_ino == up.st_ino;
    if (!mount_root) return -DOSE_NOT_FOUND;
    DIR* dp = opendir("/dev/disk/by-label");
    if (!dp) return -DOSE_NOT_FOUND;
    int r = -DOSE_NOT_FOUND;
    while (struct dirent* de = readdir(dp)) {
        if (de->d_name[0] == '.') continue;
        struct stat dev;
        if (fstatat(dirfd(dp), de->d_name, &dev, 0) != 0 || !S_ISBLK(dev.st_mode) || dev.st_rdev != st.st_dev) continue;
        snprintf(label, 12, "%-11.11s", dos_unescape_label(de->d_name).c_str());
        r = 0;
        break;
    }
    closedir(dp);
    return r;
}
