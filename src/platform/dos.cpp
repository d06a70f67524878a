// DOS services on Linux: the clock, the environment, drive letters over
// host directories and FAT images, files by DOS name, labels, printer
// devices, the shell and Ctrl-C. Host errors become DOS errors here only.
#include "platform/dos.h"

#include "config/settings.h"
#include "platform/alias.h"
#include "platform/envmap.h"
#include "platform/fat.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

void (*dos_crit_hook)(int code) = nullptr;
int dos_last_crit = -1;

int dos_crit_from_errno(int err) {
    switch (err) {
    case ENOENT: case ENOTDIR: case ENXIO: case ENODEV: case ENOMEDIUM: return CRIT_NOT_READY;
    case EROFS: return CRIT_WRITE_PROTECT;
    case EIO: return CRIT_READ_FAULT;
    default: return CRIT_GENERAL;
    }
}

void dos_getclock(dos_clock* c) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    localtime_r(&ts.tv_sec, &tm);
    c->year = tm.tm_year + 1900;
    c->month = tm.tm_mon + 1;
    c->day = tm.tm_mday;
    c->weekday = tm.tm_wday;
    c->hour = tm.tm_hour;
    c->minute = tm.tm_min;
    c->second = tm.tm_sec;
    c->hundredth = int(ts.tv_nsec / 10000000);
}

void dos_pack_time(int64_t t, uint16_t* date, uint16_t* time) {
    // The files of a tree mostly share a few minutes: the local minute last
    // converted is kept, with the zone it was read in. Zone offsets change
    // only on whole minutes.
    static struct {
        bool valid = false;
        int64_t minute_start = 0;  // the first second of that local minute
        bool tz_set = false;
        std::string tz;
        struct tm tm = {};
    } last;
    const char* tz = getenv("TZ");
    struct tm tm;
    if (last.valid && t >= last.minute_start && t - last.minute_start < 60 && last.tz_set == (tz != nullptr) &&
        (!tz || last.tz == tz)) {
        tm = last.tm;
        tm.tm_sec = int(t - last.minute_start);
    } else {
        time_t tt = time_t(t);
        if (!localtime_r(&tt, &tm)) {
            // Beyond what a broken-down year holds: far outside the DOS
            // range, on the side the sign says.
            tm = {};
            tm.tm_year = t < 0 ? -1900 : 3000;
            last.valid = false;
        } else {
            last.valid = tm.tm_sec >= 0 && tm.tm_sec < 60;  // not a leap second
        }
        last.minute_start = t - tm.tm_sec;
        last.tz_set = tz != nullptr;
        last.tz = tz ? tz : "";
        last.tm = tm;
    }
    int year = tm.tm_year + 1900;
    if (year < 1980) {
        *date = (0 << 9) | (1 << 5) | 1;
        *time = 0;
        return;
    }
    if (year > 2107) {
        *date = uint16_t((127 << 9) | (12 << 5) | 31);
        *time = uint16_t((23 << 11) | (59 << 5) | 29);
        return;
    }
    *date = uint16_t(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    *time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

uint16_t dos_getdate() {
    uint16_t d, t;
    dos_pack_time(int64_t(::time(nullptr)), &d, &t);
    return d;
}

uint16_t dos_gettime() {
    uint16_t d, t;
    dos_pack_time(int64_t(::time(nullptr)), &d, &t);
    return t;
}

uint16_t dos_version() { return 0x0005; }
uint32_t dos_free_memory() { return 16u << 20; }

static int break_state = 1;
int dos_break_check(int set) {
    int old = break_state;
    if (set >= 0) break_state = set ? 1 : 0;
    return old;
}

const char* dos_getenv(const char* name) { return getenv(name); }
int dos_setenv(const char* name, const char* value) { return setenv(name, value, 1) == 0 ? 0 : -1; }


// ---- Critical errors -------------------------------------------------------

static int raise_crit(int code) {
    dos_last_crit = code;
    if (dos_crit_hook) dos_crit_hook(code);
    return -DOSE_CRITICAL;
}
static int crit_errno(int err) { return raise_crit(dos_crit_from_errno(err)); }
// FAT results carry the critical code + 1; the rest are ordinary DOS errors.
static int from_fat(int r) {
    if (r == FAT_OK) return 0;
    if (fat_is_crit(r)) return raise_crit(r - 1);
    if (r == FAT_NO_FILE) return -DOSE_NOT_FOUND;
    if (r == FAT_NO_PATH) return -DOSE_NO_PATH;
    return -DOSE_DENIED;
}

// ---- Drive map -------------------------------------------------------------

enum drive_kind { DK_NONE = 0, DK_MISSING, DK_DIR, DK_IMAGE };

struct drive_slot {
    std::string host;                  // host directory or image file
    int kind = DK_NONE;
    std::shared_ptr<fat_volume> vol;   // open image of the current disk
    int vol_result = FAT_OK;
    std::string cwd;                   // "" root, else "DOS\\UTIL"
};

struct dos_state {
    bool ready = false;
    std::string start_dir;             // host working directory at start-up
    int current = 2;                   // C:
    drive_slot drv[DOS_DRIVES];
    bool has_override[DOS_DRIVES] = {};
    std::string override_path[DOS_DRIVES];
};
static dos_state dos;

// Whether a file system is VFAT, asked once per device rather than once per
// directory; forgotten when the drive map is read again (a new medium).
static struct {
    bool known = false;
    dev_t dev = 0;
    bool vfat = false;
} vfat_seen;

static void load_map();

static void dos_init() {
    if (dos.ready) return;
    dos.ready = true;
    char buf[4096];
    dos.start_dir = getcwd(buf, sizeof buf) ? buf : ".";
    load_map();
}

// Sets one letter's place and opens its medium; an image is opened afresh
// so a new file behind the same path is the next disk.
static void set_slot(int d, const std::string& path) {
    drive_slot& s = dos.drv[d];
    s.host = path;
    vfat_seen.known = false;  // the medium may have changed
    s.vol.reset();
    s.vol_result = FAT_OK;
    if (path.empty()) {
        s.kind = DK_NONE;
        return;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        s.kind = DK_MISSING;
    } else if (S_ISDIR(st.st_mode)) {
        s.kind = DK_DIR;
    } else {
        s.kind = DK_IMAGE;
        s.vol = std::make_shared<fat_volume>();
        s.vol_result = S_ISREG(st.st_mode) || S_ISBLK(st.st_mode) ? fat_open_path(*s.vol, path.c_str()) : FAT_NOT_READY;
    }
}

// TVNDRIVES: "A=/media/floppy;B=/srv/images/disk07.img". Letters in either
// case; entries without a letter and '=' are ignored.
static void load_map() {
    std::string map[DOS_DRIVES];
    map[0] = map[2] = dos.start_dir;
    envmap_drives(getenv("TVNDRIVES"), map);
    for (int d = 0; d < DOS_DRIVES; d++) {
        if (dos.has_override[d]) map[d] = dos.override_path[d];
        if (!map[d].empty() && map[d][0] != '/') map[d] = dos.start_dir + "/" + map[d];
        std::string old_cwd = dos.drv[d].host == map[d] ? dos.drv[d].cwd : "";
        set_slot(d, map[d]);
        dos.drv[d].cwd = old_cwd;
    }
}

void dos_reset() {
    dos_init();
    load_map();
}

int dos_getdrive() {
    dos_init();
    return dos.current;
}

int dos_setdrive(int drive) {
    dos_init();
    if (drive < 0 || drive >= DOS_DRIVES || dos.drv[drive].kind == DK_NONE) return -DOSE_BAD_DRIVE;
    dos.current = drive;
    return 0;
}

int dos_drive_mapped(int drive) {
    dos_init();
    return drive >= 0 && drive < DOS_DRIVES && dos.drv[drive].kind != DK_NONE;
}

void dos_map_drive(int drive, const char* host_path) {
    dos_init();
    if (drive < 0 || drive >= DOS_DRIVES) return;
    dos.has_override[drive] = host_path != nullptr;
    dos.override_path[drive] = host_path ? host_path : "";
    load_map();
}

// ---- DOS paths -------------------------------------------------------------

struct dos_path {
    int drive;
    std::vector<std::string> parts;  // upper case, no "." or ".."
};

static std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

// One name part as DOS reads it: the name cut to 8 characters and the
// extension to 3, a trailing dot dropped. A part with a second dot or a
// leading one is left whole: it is no DOS name, so nothing finds it and
// nothing is created under it.
static std::string dos_part(const std::string& s) {
    size_t dot = s.find('.');
    if (dot == 0 || (dot != std::string::npos && s.find('.', dot + 1) != std::string::npos)) return s;
    if (dot == std::string::npos) return s.substr(0, 8);
    return s.substr(0, std::min<size_t>(dot, 8)) + (dot + 1 < s.size() ? "." + s.substr(dot + 1, 3) : "");
}

// Splits a DOS name; relative names start at the drive's current
// directory. ".." never climbs above the root.
static int parse_path(const char* name, dos_path& p) {
    dos_init();
    p.parts.clear();
    p.drive = dos.current;
    if (name[0] && name[1] == ':') {
        if (!isalpha((unsigned char)name[0])) return -DOSE_BAD_DRIVE;
        p.drive = toupper((unsigned char)name[0]) - 'A';
        name += 2;
    }
    if (dos.drv[p.drive].kind == DK_NONE) return -DOSE_BAD_DRIVE;
    std::string all = name;
    if (all.empty() || (all[0] != '\\' && all[0] != '/')) all = dos.drv[p.drive].cwd + "\\" + all;
    std::string cur;
    for (size_t i = 0; i <= all.size(); i++) {
        char c = i < all.size() ? all[i] : 0;
        if (c == '\\' || c == '/' || c == 0) {
            if (cur == "..") {
                if (!p.parts.empty()) p.parts.pop_back();
            } else if (!cur.empty() && cur != ".") {
                p.parts.push_back(upper(dos_part(cur)));
            }
            cur.clear();
        } else {
            cur += c;
        }
    }
    return 0;
}

static std::string join_parts(const std::vector<std::string>& parts, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; i++) s += "\\" + parts[i];
    return s;
}

// The drive must hold a readable medium: -DOSE_CRITICAL otherwise. For a
// host directory, root gets its stat when asked, so a search need not
// read it again.
static int medium_ready(drive_slot& s, struct stat* root = nullptr) {
    if (s.kind == DK_MISSING) return raise_crit(CRIT_NOT_READY);
    if (s.kind == DK_IMAGE && s.vol_result != FAT_OK) return raise_crit(s.vol_result - 1);
    if (s.kind == DK_DIR) {
        struct stat st;
        if (stat(s.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return raise_crit(CRIT_NOT_READY);
        if (root) *root = st;
    }
    return 0;
}

// ---- Host directories ------------------------------------------------------

struct host_ent {
    std::string host;  // host name within the directory
    dos_dirent d;
    dev_t dev;         // the host file, as read with d
    ino_t ino;
};

static void fill_times(dos_dirent& d, const struct stat& st) {
    dos_pack_time(int64_t(st.st_mtime), &d.date, &d.time);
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
};

// The directories a walk is inside, and the one it reads, are looked up
// again for every name below them; keeping their names saves listing each
// ancestor again at every step.
enum { NAME_CACHE_DIRS = 64 };
static std::vector<name_list> name_cache;
static uint64_t name_clock = 0;

static bool is_vfat(int dfd, dev_t dev) {
    if (vfat_seen.known && vfat_seen.dev == dev) return vfat_seen.vfat;
    struct statfs sf;
    vfat_seen.vfat = fstatfs(dfd, &sf) == 0 && sf.f_type == MSDOS_SUPER_MAGIC;
    vfat_seen.dev = dev;
    vfat_seen.known = true;
    return vfat_seen.vfat;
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
    nl.vfat = is_vfat(dfd, dev);
    static std::vector<std::pair<std::string, bool>> found;  // kept: no allocation per directory
    found.clear();
    alignas(8) static char buf[32768];
    for (;;) {
        ssize_t n = getdents64(dfd, buf, sizeof buf);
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
    static std::vector<std::string> hosts;
    hosts.clear();
    for (auto& f : found) hosts.push_back(f.first);
    std::vector<std::string> dosn = alias_assign(hosts);
    nl.names.reserve(found.size());
    for (size_t i = 0; i < found.size(); i++)
        nl.names.push_back({std::move(found[i].first), upper(std::move(dosn[i])), found[i].second});
}

static int list_names(const std::string& dir, dev_t dev, name_list& nl) {
    nl.names.clear();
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
    for (name_list& nl : name_cache) {
        if (nl.dir != dir) continue;
        if (nl.dev == st.st_dev && nl.ino == st.st_ino && same_time(nl.mtime, st.st_mtim) &&
            same_time(nl.ctime, st.st_ctim) && st.st_mtim.tv_sec + 2 < nl.listed_at &&
            st.st_ctim.tv_sec + 2 < nl.listed_at) {
            nl.used = ++name_clock;
            return &nl;
        }
        return nullptr;
    }
    return nullptr;
}

// The slot that takes a new listing of dir: its old one, a free one, or
// the one used longest ago.
static name_list* names_slot(const std::string& dir) {
    for (name_list& nl : name_cache)
        if (nl.dir == dir) return &nl;
    if (name_cache.size() < NAME_CACHE_DIRS) {
        name_cache.emplace_back();
        return &name_cache.back();
    }
    name_list* slot = &name_cache[0];
    for (name_list& nl : name_cache)
        if (nl.used < slot->used) slot = &nl;
    return slot;
}

static void names_stamp(name_list* slot, const struct stat& st) {
    slot->dev = st.st_dev;
    slot->ino = st.st_ino;
    slot->mtime = st.st_mtim;
    slot->ctime = st.st_ctim;
    slot->used = ++name_clock;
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
static bool host_fill(int dfd, const name_list& nl, const host_name& n, dos_dirent& d, struct stat& st,
                      const char* prefix = "") {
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
    static const uid_t euid = geteuid();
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
    fill_times(d, st);
    size_t k = std::min(n.dos.size(), sizeof d.name - 1);
    memcpy(d.name, n.dos.data(), k);
    d.name[k] = 0;
    return true;
}

static bool host_fill(int dfd, const name_list& nl, const host_name& n, host_ent& out, const char* prefix = "") {
    struct stat st;
    if (!host_fill(dfd, nl, n, out.d, st, prefix)) return false;
    out.host = n.host;
    out.dev = st.st_dev;
    out.ino = st.st_ino;
    return true;
}

// An identity text for a host file, as dos_file_id gives it.
static std::string host_id(uint64_t dev, uint64_t ino) {
    return "H" + std::to_string(dev) + ":" + std::to_string(ino);
}

// One host directory as DOS entries, in host-name byte order, appended to
// out; ids gets the identity of each directory entry ("" for files).
// Directories are read only when with_dirs is set (a search that cannot
// return them needs nothing of them); an unreadable directory lists as
// empty. The directory is opened once, for its names and its entries.
static int host_list(const std::string& dir, std::vector<dos_dirent>& out, std::vector<std::string>& ids,
                     bool with_dirs, int64_t* dir_mtime) {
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
    for (const host_name& n : nl->names) {
        if ((!with_dirs && n.dir) || !host_fill(dfd, *nl, n, d, es)) continue;
        out.push_back(d);
        ids.push_back(n.dir ? host_id(uint64_t(es.st_dev), uint64_t(es.st_ino)) : std::string());
    }
    close(dfd);
    return 0;
}

static const host_name* find_name(const name_list& nl, const std::string& dos_name) {
    std::string want = upper(dos_name);
    for (const host_name& n : nl.names)
        if (n.dos == want) return &n;
    return nullptr;
}

// Host path of the directory parts[0..n); -DOSE_NO_PATH when one is missing.
// root, when given, is the stat of the drive's root just read.
static int host_dir(drive_slot& s, const std::vector<std::string>& parts, size_t n, std::string& out,
                    const struct stat* root = nullptr) {
    out = s.host;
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
static int host_resolve(drive_slot& s, const dos_path& p, std::string& dir, host_ent& ent) {
    if (p.parts.empty()) return -DOSE_NOT_FOUND;
    int r = host_dir(s, p.parts, p.parts.size() - 1, dir);
    if (r < 0) return r;
    const name_list* nl;
    if ((r = host_names(dir, &nl)) < 0) return r;
    const host_name* h = find_name(*nl, p.parts.back());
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
static int host_label(const std::string& dir, char label[12]) {
    struct stat st, up;
    if (stat(dir.c_str(), &st) != 0) return raise_crit(CRIT_NOT_READY);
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

// ---- Find first / next -----------------------------------------------------

// An 8.3 name as the 11 bytes of a directory entry; in a pattern '*' fills
// the rest of its part with '?'.
static void fcb_form(const char* s, char out[11]) {
    memset(out, ' ', 11);
    if (s[0] == '.') {  // "." and ".."
        for (int i = 0; s[i] && i < 8; i++) out[i] = s[i];
        return;
    }
    int i = 0, k = 0;
    for (; s[i] && s[i] != '.'; i++) {
        if (s[i] == '*') {
            while (k < 8) out[k++] = '?';
            while (s[i + 1] && s[i + 1] != '.') i++;
            continue;
        }
        if (k < 8) out[k++] = char(toupper((unsigned char)s[i]));
    }
    if (s[i] != '.') return;
    k = 8;
    for (i++; s[i] && s[i] != '.'; i++) {
        if (s[i] == '*') {
            while (k < 11) out[k++] = '?';
            break;
        }
        if (k < 11) out[k++] = char(toupper((unsigned char)s[i]));
    }
}

bool dos_name_match(const char* pattern, const char* name) {
    char p[11], n[11];
    fcb_form(pattern, p);
    fcb_form(name, n);
    for (int i = 0; i < 11; i++)
        if (p[i] != '?' && p[i] != n[i]) return false;
    return true;
}

// DOS's rule: hidden, system and directory entries only when asked for;
// the label only when 08h is asked for, and alone when 08h is all.
static bool attr_passes(uint8_t entry, int search) {
    if (search == DOS_A_VOLUME) return entry & DOS_A_VOLUME;
    if (entry & DOS_A_VOLUME) return search & DOS_A_VOLUME;
    return (entry & (DOS_A_HIDDEN | DOS_A_SYSTEM | DOS_A_DIR) & ~search) == 0;
}

static void label_entry(dos_dirent& d, const char* label11, uint16_t date, uint16_t time) {
    d = dos_dirent{};
    // A label lists as its 11 characters run together, blanks trimmed.
    std::string s(label11, 11);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    memcpy(d.name, s.data(), s.size());
    d.name[s.size()] = 0;
    d.attr = DOS_A_VOLUME;
    d.date = date;
    d.time = time;
}

int dos_findfirst(const char* mask, int attr, dos_find* f) {
    f->entries.clear();
    f->ids.clear();
    f->pos = 0;
    dos_path p;
    int r = parse_path(mask, p);
    if (r < 0) return r;
    drive_slot& s = dos.drv[p.drive];
    struct stat root;
    if ((r = medium_ready(s, &root)) < 0) return r;
    std::string pat = p.parts.empty() ? "*.*" : p.parts.back();
    size_t ndir = p.parts.empty() ? 0 : p.parts.size() - 1;
    // The pattern in its 11-byte form once, not once per entry; all '?'
    // matches every name.
    char pf[11];
    fcb_form(pat.c_str(), pf);
    bool match_all = std::all_of(pf, pf + 11, [](char c) { return c == '?'; });
    std::vector<dos_dirent>& all = f->entries;
    std::vector<std::string>& ids = f->ids;
    if (s.kind == DK_IMAGE) {
        std::string path = join_parts(p.parts, ndir);
        std::vector<fat_entry> list;
        if ((r = from_fat(fat_list_dir(*s.vol, path.c_str(), list))) < 0) return r;
        for (const fat_entry& e : list) {
            dos_dirent d{};
            std::string id;
            if (e.attr & DOS_A_VOLUME) {
                label_entry(d, e.raw, e.date, e.time);
            } else {
                snprintf(d.name, sizeof d.name, "%s", fat_entry_name(e).c_str());
                d.attr = e.attr;
                d.date = e.date;
                d.time = e.time;
                d.size = e.attr & DOS_A_DIR ? 0 : e.size;
                if ((e.attr & DOS_A_DIR) && d.name[0] != '.') id = "I" + s.host + "|" + path + "\\" + upper(d.name);
            }
            all.push_back(d);
            ids.push_back(std::move(id));
        }
    } else {
        std::string dir;
        if ((r = host_dir(s, p.parts, ndir, dir, &root)) < 0) return r;
        if (ndir == 0 && (attr & DOS_A_VOLUME)) {
            char label[12];
            if (host_label(s.host, label) == 0) {
                dos_dirent d;
                label_entry(d, label, 0, 0);
                all.push_back(d);
                ids.emplace_back();
            }
        }
        // "." and ".." come first, dated as the directory: their places are
        // kept and filled once the directory has been read.
        size_t dots = all.size();
        bool with_dots = ndir > 0 && (attr & DOS_A_DIR);
        if (with_dots) {
            all.resize(dots + 2);
            ids.resize(dots + 2);
        }
        int64_t dir_mtime = 0;
        if (attr != DOS_A_VOLUME && (r = host_list(dir, all, ids, (attr & DOS_A_DIR) != 0, &dir_mtime)) < 0) {
            all.clear();
            ids.clear();
            return r;
        }
        if (with_dots) {
            dos_dirent dot{};
            dot.attr = DOS_A_DIR;
            dos_pack_time(dir_mtime, &dot.date, &dot.time);
            strcpy(dot.name, ".");
            all[dots] = dot;
            strcpy(dot.name, "..");
            all[dots + 1] = dot;
        }
    }
    // Keep, in place, the entries the search can return.
    size_t kept = 0;
    for (size_t i = 0; i < all.size(); i++) {
        const dos_dirent& d = all[i];
        if (!attr_passes(d.attr, attr)) continue;
        if (!(d.attr & DOS_A_VOLUME) && !match_all) {
            char n[11];
            fcb_form(d.name, n);
            bool ok = true;
            for (int k = 0; k < 11 && ok; k++) ok = pf[k] == '?' || pf[k] == n[k];
            if (!ok) continue;
        }
        if (kept != i) {
            all[kept] = d;
            ids[kept] = std::move(ids[i]);
        }
        kept++;
    }
    all.resize(kept);
    ids.resize(kept);
    if (all.empty()) return -DOSE_NOT_FOUND;
    f->e = all[0];
    f->pos = 1;
    return 0;
}

int dos_findnext(dos_find* f) {
    if (f->pos >= f->entries.size()) {
        f->entries.clear();
        f->ids.clear();
        f->pos = 0;
        return -DOSE_NO_MORE;
    }
    f->e = f->entries[f->pos++];
    return 0;
}

int dos_find_id(const dos_find* f, std::string* id) {
    if (f->pos == 0 || f->pos > f->ids.size() || f->ids[f->pos - 1].empty()) return -DOSE_NOT_FOUND;
    *id = f->ids[f->pos - 1];
    return 0;
}

// ---- Current directory -----------------------------------------------------

int dos_getcwd(int drive, char* buf, size_t size) {
    dos_init();
    if (drive < 0 || drive >= DOS_DRIVES || dos.drv[drive].kind == DK_NONE) return -DOSE_BAD_DRIVE;
    std::string s = "\\" + dos.drv[drive].cwd;
    if (s.size() + 1 > size) return -DOSE_DENIED;
    memcpy(buf, s.c_str(), s.size() + 1);
    return 0;
}

std::string dos_getcwd_full() {
    dos_init();
    return std::string(1, char('A' + dos.current)) + ":\\" + dos.drv[dos.current].cwd;
}

int dos_chdir(const char* path) {
    dos_path p;
    int r = parse_path(path, p);
    if (r < 0) return r;
    drive_slot& s = dos.drv[p.drive];
    if ((r = medium_ready(s)) < 0) return r;
    if (s.kind == DK_IMAGE) {
        std::vector<fat_entry> list;
        if ((r = from_fat(fat_list_dir(*s.vol, join_parts(p.parts, p.parts.size()).c_str(), list))) < 0) return r;
    } else {
        std::string dir;
        if ((r = host_dir(s, p.parts, p.parts.size(), dir)) < 0) return r;
    }
    std::string cwd = join_parts(p.parts, p.parts.size());
    s.cwd = cwd.empty() ? "" : cwd.substr(1);
    return 0;
}

// ---- Handles ---------------------------------------------------------------

enum handle_kind { HK_FREE = 0, HK_HOST, HK_IMAGE, HK_PIPE, HK_NUL };

struct dos_handle {
    int kind = HK_FREE;
    int fd = -1;
    FILE* pipe = nullptr;
    std::shared_ptr<fat_volume> vol;
    fat_file file;
    uint64_t pos = 0;
};
// Handles 0-4 are DOS's standard ones; ours start at 5.
enum { FIRST_HANDLE = 5, MAX_HANDLES = 64 };
static dos_handle handles[MAX_HANDLES];

static int new_handle() {
    for (int h = FIRST_HANDLE; h < MAX_HANDLES; h++)
        if (handles[h].kind == HK_FREE) return h;
    return -DOSE_NO_HANDLES;
}

static dos_handle* get_handle(int h) {
    if (h < FIRST_HANDLE || h >= MAX_HANDLES || handles[h].kind == HK_FREE) return nullptr;
    return &handles[h];
}

// Opens a regular host file without ever opening a FIFO or device: the
// open does not block and the type is checked before use.
static int open_regular(const std::string& path, int flags) {
    int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return -1;
    }
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

static int open_error(int err) {
    if (err == ENOENT) return -DOSE_NOT_FOUND;
    if (err == EACCES || err == EPERM || err == EISDIR || err == EEXIST || err == ETXTBSY) return -DOSE_DENIED;
    if (err == EMFILE || err == ENFILE) return -DOSE_NO_HANDLES;
    return crit_errno(err);
}

// ---- Printer devices -------------------------------------------------------

static const char* const device_names[] = {"PRN", "LPT1", "LPT2", "LPT3", "EPT", "NUL"};

// The device a name stands for (in any directory, with any extension), or
// null. DOS treats "LPT1.TXT" as LPT1 too.
static const char* device_of(const char* name) {
    const char* base = name;
    for (const char* c = name; *c; c++)
        if (*c == '\\' || *c == '/' || *c == ':') base = c + 1;
    std::string b = upper(base);
    size_t dot = b.find('.');
    if (dot != std::string::npos) b.resize(dot);
    for (const char* d : device_names)
        if (b == d) return d;
    return nullptr;
}

// TVNDEVICES: "PRN=|lp;LPT2=/tmp/lpt2.txt". The target of the device, or
// "" when it is not mapped.
static std::string device_target(const char* dev) { return envmap_device(getenv("TVNDEVICES"), dev); }

static int open_device(const char* dev) {
    int h = new_handle();
    if (h < 0) return h;
    dos_handle& x = handles[h];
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

// ---- Files -----------------------------------------------------------------

// Writing on an image drive: a read-only image is write protected; files
// are not created or changed inside images.
static int image_write_refused(drive_slot& s) {
    if (s.vol && !fat_writable(*s.vol)) return raise_crit(CRIT_WRITE_PROTECT);
    return -DOSE_DENIED;
}

int dos_open(const char* name, int mode) {
    if (const char* dev = device_of(name)) return open_device(dev);
    dos_path p;
    int r = parse_path(name, p);
    if (r < 0) return r;
    drive_slot& s = dos.drv[p.drive];
    if ((r = medium_ready(s)) < 0) return r;
    if (s.kind == DK_IMAGE) {
        if (mode != DOS_READ) return image_write_refused(s);
        fat_file f;
        if ((r = from_fat(fat_file_open(*s.vol, join_parts(p.parts, p.parts.size()).c_str(), f))) < 0) return r;
        int h = new_handle();
        if (h < 0) return h;
        handles[h] = dos_handle{};
        handles[h].kind = HK_IMAGE;
        handles[h].vol = s.vol;
        handles[h].file = f;
        return h;
    }
    std::string dir;
    host_ent ent;
    if ((r = host_resolve(s, p, dir, ent)) < 0) return r;
    if (ent.d.attr & DOS_A_DIR) return -DOSE_DENIED;
    int h = new_handle();
    if (h < 0) return h;
    int flags = mode == DOS_WRITE ? O_WRONLY : mode == DOS_RW ? O_RDWR : O_RDONLY;
    int fd = open_regular(dir + "/" + ent.host, flags);
    if (fd < 0) return open_error(errno);
    handles[h] = dos_handle{};
    handles[h].kind = HK_HOST;
    handles[h].fd = fd;
    return h;
}

int dos_create(const char* name) {
    if (const char* dev = device_of(name)) return open_device(dev);
    dos_path p;
    int r = parse_path(name, p);
    if (r < 0) return r;
    drive_slot& s = dos.drv[p.drive];
    if ((r = medium_ready(s)) < 0) return r;
    if (s.kind == DK_IMAGE) return image_write_refused(s);
    if (p.parts.empty()) return -DOSE_DENIED;
    if (!alias_is_83(p.parts.back())) return -DOSE_NO_PATH;  // as DOS answers a name it cannot hold
    std::string dir;
    host_ent ent;
    r = host_resolve(s, p, dir, ent);
    if (r < 0 && r != -DOSE_NOT_FOUND) return r;
    int h = new_handle();
    if (h < 0) return h;
    int fd;
    if (r == 0) {
        if (ent.d.attr & DOS_A_DIR) return -DOSE_DENIED;
        fd = open_regular(dir + "/" + ent.host, O_RDWR | O_TRUNC);
    } else {
        // A new file gets the DOS name asked for; O_EXCL keeps us off any
        // host entry the listing hides (a FIFO, a link to a directory).
        fd = open_regular(dir + "/" + p.parts.back(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
    }
    if (fd < 0) return open_error(errno);
    handles[h] = dos_handle{};
    handles[h].kind = HK_HOST;
    handles[h].fd = fd;
    return h;
}

int64_t dos_read(int h, void* buf, size_t n) {
    dos_handle* x = get_handle(h);
    if (!x) return -DOSE_BAD_HANDLE;
    if (x->kind == HK_NUL || x->kind == HK_PIPE) return 0;
    if (x->kind == HK_IMAGE) {
        size_t got = 0;
        uint32_t at = x->pos > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(x->pos);
        int r = from_fat(fat_file_read(*x->vol, x->file, at, static_cast<uint8_t*>(buf), n, got));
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
    if (x->kind == HK_IMAGE) return -DOSE_DENIED;
    if (x->kind == HK_PIPE) {
        size_t k = fwrite(buf, 1, n, x->pipe);
        if (k < n) return raise_crit(CRIT_WRITE_FAULT);
        return int64_t(k);
    }
    size_t done = 0;
    while (done < n) {
        ssize_t k = write(x->fd, static_cast<const char*>(buf) + done, n - done);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && errno == ENOSPC) break;  // disk full: a short count, as DOS reports it
        if (k < 0) return crit_errno(errno);
        done += size_t(k);
    }
    return int64_t(done);
}

int64_t dos_seek(int h, int64_t offset, int from) {
    dos_handle* x = get_handle(h);
    if (!x) return -DOSE_BAD_HANDLE;
    if (x->kind == HK_NUL || x->kind == HK_PIPE) return 0;
    if (x->kind == HK_IMAGE) {
        int64_t base = from == DOS_SEEK_CUR ? int64_t(x->pos) : from == DOS_SEEK_END ? int64_t(x->file.entry.size) : 0;
        int64_t to = base + offset;
        if (to < 0) return -DOSE_DENIED;
        x->pos = uint64_t(to);
        return to;
    }
    off_t r = lseek(x->fd, off_t(offset), from == DOS_SEEK_CUR ? SEEK_CUR : from == DOS_SEEK_END ? SEEK_END : SEEK_SET);
    if (r < 0) return errno == EINVAL ? -DOSE_DENIED : crit_errno(errno);
    return int64_t(r);
}

int64_t dos_filesize(int h) {
    dos_handle* x = get_handle(h);
    if (!x) return -DOSE_BAD_HANDLE;
    if (x->kind == HK_IMAGE) return x->file.entry.size;
    if (x->kind != HK_HOST) return 0;
    struct stat st;
    if (fstat(x->fd, &st) != 0) return crit_errno(errno);
    return int64_t(st.st_size);
}

int dos_close(int h) {
    dos_handle* x = get_handle(h);
    if (!x) return -DOSE_BAD_HANDLE;
    int r = 0;
    if (x->kind == HK_HOST && close(x->fd) != 0 && errno != EINTR) r = crit_errno(errno);
    if (x->kind == HK_PIPE && pclose(x->pipe) == -1) r = raise_crit(CRIT_WRITE_FAULT);
    *x = dos_handle{};
    return r;
}

// The host path of an existing entry, or of the name to create.
static int host_path_of(const char* name, dos_path& p, std::string& path, host_ent& ent, bool must_exist) {
    int r = parse_path(name, p);
    if (r < 0) return r;
    drive_slot& s = dos.drv[p.drive];
    if ((r = medium_ready(s)) < 0) return r;
    if (s.kind == DK_IMAGE) return image_write_refused(s);
    std::string dir;
    r = host_resolve(s, p, dir, ent);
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
    if (!alias_is_83(pt.parts.back())) return -DOSE_NO_PATH;
    if (pf.drive != pt.drive) return -DOSE_DENIED;
    struct stat st;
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
    if (s.kind == DK_IMAGE) {
        fat_entry f;
        if ((r = from_fat(fat_stat(*s.vol, join_parts(p.parts, p.parts.size()).c_str(), f))) < 0) return r;
        snprintf(e->name, sizeof e->name, "%s", fat_entry_name(f).c_str());
        e->attr = f.attr;
        e->date = f.date;
        e->time = f.time;
        e->size = f.attr & DOS_A_DIR ? 0 : f.size;
        return 0;
    }
    std::string dir;
    host_ent h;
    if ((r = host_resolve(s, p, dir, h)) < 0) return r;
    *e = h.d;
    return 0;
}

// The first cluster of a directory on an image drive (0 for the root);
// false when the path names no directory there.
static bool image_dir_cluster(drive_slot& s, const dos_path& p, uint32_t& cluster) {
    cluster = 0;
    if (p.parts.empty()) return true;
    if (!s.vol || s.vol_result != FAT_OK) return false;
    fat_entry e;
    if (fat_stat(*s.vol, join_parts(p.parts, p.parts.size()).c_str(), e) != FAT_OK) return false;
    if (!(e.attr & FAT_ATTR_DIR)) return false;
    cluster = e.cluster;
    return true;
}

int dos_samefile(const char* a, const char* b) {
    dos_path pa, pb;
    if (parse_path(a, pa) < 0 || parse_path(b, pb) < 0) return 0;
    drive_slot& sa = dos.drv[pa.drive];
    drive_slot& sb = dos.drv[pb.drive];
    if (sa.kind == DK_IMAGE || sb.kind == DK_IMAGE) {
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
    if (host_resolve(sa, pa, da, ea) < 0 || host_resolve(sb, pb, db, eb) < 0) return 0;
    struct stat x, y;
    if (stat((da + "/" + ea.host).c_str(), &x) != 0 || stat((db + "/" + eb.host).c_str(), &y) != 0) return 0;
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

int dos_file_id(const char* name, std::string* id) {
    dos_path p;
    int r = parse_path(name, p);
    if (r < 0) return r;
    drive_slot& s = dos.drv[p.drive];
    if (s.kind == DK_IMAGE) {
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
        if ((r = host_resolve(s, p, dir, e)) < 0) return r;
        st.st_dev = e.dev;
        st.st_ino = e.ino;
    }
    *id = host_id(uint64_t(st.st_dev), uint64_t(st.st_ino));
    return 0;
}

// ---- Free space and labels ---------------------------------------------------

// Host file systems in DOS's four 16-bit numbers. Clusters grow until the
// total fits 16 bits, up to 64 KiB so the byte totals stay in 32 bits; a
// bigger file system reports 65535 total and 0 free clusters.
static void host_space(const struct statvfs& v, dos_space* s) {
    uint64_t total = uint64_t(v.f_blocks) * v.f_frsize;
    uint64_t avail = uint64_t(v.f_bavail) * v.f_frsize;
    s->bytes_per_sector = 512;
    uint32_t spc = 1;
    while (total / (512ull * spc) > 65535 && spc < 128) spc *= 2;
    s->sectors_per_cluster = uint16_t(spc);
    uint64_t cl = 512ull * spc;
    if (total / cl > 65535) {
        s->total_clusters = 65535;
        s->free_clusters = 0;
        return;
    }
    s->total_clusters = uint16_t(total / cl);
    s->free_clusters = uint16_t(std::min<uint64_t>(avail / cl, s->total_clusters));
}

int dos_freespace(int drive, dos_space* s) {
    *s = dos_space{};
    dos_reset();
    if (drive < 0 || drive >= DOS_DRIVES || dos.drv[drive].kind == DK_NONE) return 0xFFFF;
    drive_slot& d = dos.drv[drive];
    int r = medium_ready(d);
    if (r < 0) return r;
    if (d.kind == DK_IMAGE) {
        fat_space f;
        if ((r = from_fat(fat_free_space(*d.vol, f))) < 0) return r;
        s->sectors_per_cluster = uint16_t(f.sectors_per_cluster);
        s->free_clusters = uint16_t(f.free_clusters);
        s->bytes_per_sector = uint16_t(f.bytes_per_sector);
        s->total_clusters = uint16_t(f.total_clusters);
        return 0;
    }
    struct statvfs v;
    if (statvfs(d.host.c_str(), &v) != 0) return crit_errno(errno);
    host_space(v, s);
    return 0;
}

static int label_drive(int drive, drive_slot*& d) {
    dos_init();
    if (drive < 0 || drive >= DOS_DRIVES || dos.drv[drive].kind == DK_NONE) return -DOSE_BAD_DRIVE;
    d = &dos.drv[drive];
    return medium_ready(*d);
}

int dos_getlabel(int drive, char label[12], uint16_t* date, uint16_t* time) {
    label[0] = 0;
    *date = *time = 0;
    drive_slot* d;
    int r = label_drive(drive, d);
    if (r < 0) return r;
    if (d->kind == DK_IMAGE) return from_fat(fat_read_label(*d->vol, label, *date, *time));
    return host_label(d->host, label);
}

static int write_label(int drive, const char* label, bool rename) {
    drive_slot* d;
    int r = label_drive(drive, d);
    if (r < 0) return r;
    if (d->kind != DK_IMAGE) return -DOSE_DENIED;  // host file-system labels are not ours to change
    char cur[12];
    uint16_t date, time;
    r = fat_read_label(*d->vol, cur, date, time);
    if (fat_is_crit(r)) return from_fat(r);
    if (rename != (r == FAT_OK)) return rename ? -DOSE_NOT_FOUND : -DOSE_DENIED;
    char l11[12];
    snprintf(l11, sizeof l11, "%-11.11s", label);
    return from_fat(fat_write_label(*d->vol, l11, dos_getdate(), dos_gettime()));
}

int dos_label_create(int drive, const char* label) { return write_label(drive, label, false); }
int dos_label_rename(int drive, const char* label) { return write_label(drive, label, true); }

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
        signal(SIGPIPE, SIG_DFL);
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

static struct sigaction old_int;
static bool break_installed = false;

static void on_sigint(int) {
    user_break = 1;
    stop_flag = 1;
}

void dos_break_install() {
    if (break_installed) return;
    struct sigaction sa = {};
    sa.sa_handler = on_sigint;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &old_int);
    break_installed = true;
}

void dos_break_remove() {
    if (!break_installed) return;
    sigaction(SIGINT, &old_int, nullptr);
    break_installed = false;
}
