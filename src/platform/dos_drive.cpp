// Drive letters over host directories, FAT and CD-ROM images and
// collections of images: the drive map, DOS paths, the current directory,
// free space, volume labels and the next disk of a collection.
#include "platform/dos.h"

#include "drives/fat.h"
#include "platform/dos_impl.h"
#include "platform/envmap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

// ---- Drive map -------------------------------------------------------------

dos_state dos;

void drives_reset() { dos = dos_state{}; }

static void load_map();

void dos_init() {
    if (dos.ready) return;
    dos.ready = true;
    char buf[4096];
    dos.start_dir = getcwd(buf, sizeof buf) ? buf : ".";
    load_map();
}

// The file name part of a host path.
static std::string base_name(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens the image file behind a slot with the back end its contents call
// for. kind: what a collection already found in it, IMAGE_NONE when not
// known.
static void open_image(drive_slot& s, const struct stat& st, int kind) {
    const char* why = nullptr;
    s.kind = DK_IMAGE;
    s.vol = drive_open_image(s.host.c_str(), st, kind, !dos_classic(), s.vol_result, why);
    if (s.vol_result != 0 && why) s.why = base_name(s.host) + ": " + why;
}

// Sets one letter's place and opens its medium; an image is opened afresh
// so a new file behind the same path is the next disk.
static void set_slot(int d, const std::string& path, int kind = IMAGE_NONE) {
    drive_slot& s = dos.drv[d];
    s.host = path;
    host_forget_medium();
    s.vol.reset();
    s.vol_result = 0;
    s.why.clear();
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
        open_image(s, st, kind);
    }
}

// A collection drive: its images are listed when the pattern is new (or
// its folder could not be read before), and the image the cursor is at is
// the disk in the drive; past the last one the drive is empty.
static void set_collection_slot(int d, const std::string& pattern) {
    drive_slot& s = dos.drv[d];
    if (!s.is_collection || s.coll.pattern != pattern || !s.coll.listed) {
        collection_open(s.coll, pattern);
        s.is_collection = true;
        s.done = false;
    }
    if (const char* image = collection_current(s.coll)) {
        set_slot(d, image, collection_current_kind(s.coll));
        return;
    }
    set_slot(d, "");
    s.host = pattern;
    s.kind = DK_MISSING;
    if (!s.coll.listed) s.why = "cannot read the folder " + s.coll.folder;
    else if (s.coll.images.empty()) s.why = "no disk image matches " + pattern;
    else s.why = "no more disk images: all " + std::to_string(s.coll.images.size()) + " have been read";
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
        drive_slot& s = dos.drv[d];
        std::string old_host = s.host;
        std::string old_cwd = s.cwd;
        if (!map[d].empty() && collection_is_pattern(map[d])) {
            set_collection_slot(d, map[d]);
        } else {
            s.is_collection = false;
            collection_reset(s.coll);
            s.done = false;
            set_slot(d, map[d]);
        }
        s.cwd = s.host == old_host ? old_cwd : "";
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

int parse_path(const char* name, dos_path& p) {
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
                p.parts.push_back(dos_upper(dos_part(cur)));
            }
            cur.clear();
        } else {
            cur += c;
        }
    }
    return 0;
}

std::string join_parts(const std::vector<std::string>& parts, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; i++) s += "\\" + parts[i];
    return s;
}

int medium_ready(drive_slot& s, struct stat* root) {
    // An image of a collection that cannot be read has been seen: the next
    // request for a disk goes on to the image after it.
    if (s.kind == DK_MISSING || (is_image(s) && s.vol_result != 0)) s.done = true;
    if (s.kind == DK_MISSING) return raise_crit(CRIT_NOT_READY);
    if (is_image(s) && s.vol_result != 0) return raise_crit(s.vol_result - 1);
    if (s.kind == DK_DIR) {
        struct stat st;
        if (stat(s.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return raise_crit(CRIT_NOT_READY);
        if (root) *root = st;
    }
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
    if (is_image(s)) {
        std::vector<dos_dirent> list;
        if ((r = from_fat(s.vol->list(join_parts(p.parts, p.parts.size()).c_str(), false, list))) < 0) return r;
    } else {
        std::string dir;
        if ((r = host_dir(s.host, p.parts, p.parts.size(), dir)) < 0) return r;
    }
    std::string cwd = join_parts(p.parts, p.parts.size());
    s.cwd = cwd.empty() ? "" : cwd.substr(1);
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
    if (is_image(d)) {
        drive_space f;
        if ((r = from_fat(d.vol->free_space(f))) < 0) return r;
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

struct label_read {
    char* label;
    uint16_t *date, *time;
};

static int get_label(int drive, const void* arg) {
    const label_read& a = *static_cast<const label_read*>(arg);
    a.label[0] = 0;
    *a.date = *a.time = 0;
    drive_slot* d;
    int r = label_drive(drive, d);
    if (r < 0) return r;
    if (is_image(*d)) return from_fat(d->vol->read_volume_label(a.label, *a.date, *a.time));
    r = host_label(d->host, a.label);
    return r == -DOSE_CRITICAL ? raise_crit(CRIT_NOT_READY) : r;
}

int dos_getlabel(int drive, char label[12], uint16_t* date, uint16_t* time) {
    label_read a = {label, date, time};
    return crit_call(drive, 0, get_label, &a);
}

int dos_long_label(int drive, std::string* name) {
    // Asked right after the label was read: the image is open, and nothing
    // here may raise a critical error.
    name->clear();
    dos_init();
    if (dos_classic() || drive < 0 || drive >= DOS_DRIVES) return -DOSE_NOT_FOUND;
    drive_slot& d = dos.drv[drive];
    if (!is_image(d) || !d.vol || d.vol_result != 0) return -DOSE_NOT_FOUND;
    *name = d.vol->long_volume_label();
    return name->empty() ? -DOSE_NOT_FOUND : 0;
}

static int change_label(int drive, const char* label, bool rename) {
    drive_slot* d;
    int r = label_drive(drive, d);
    if (r < 0) return r;
    if (!is_image(*d)) return -DOSE_DENIED;  // host file-system labels are not ours to change
    if (d->vol->read_only_medium()) return raise_crit(CRIT_WRITE_PROTECT);  // a CD-ROM
    char cur[12];
    uint16_t date, time;
    r = d->vol->read_volume_label(cur, date, time);
    if (fat_is_crit(r)) return from_fat(r);
    if (rename != (r == FAT_OK)) return rename ? -DOSE_NOT_FOUND : -DOSE_DENIED;
    char l11[12];
    snprintf(l11, sizeof l11, "%-11.11s", label);
    return from_fat(d->vol->write_volume_label(l11, dos_getdate(), dos_gettime()));
}

static int create_label(int drive, const void* label) {
    return change_label(drive, static_cast<const char*>(label), false);
}
static int rename_label(int drive, const void* label) {
    return change_label(drive, static_cast<const char*>(label), true);
}

int dos_label_create(int drive, const char* label) { return crit_call(drive, 1, create_label, label); }
int dos_label_rename(int drive, const char* label) { return crit_call(drive, 1, rename_label, label); }

// ---- Collections of images ------------------------------------------------

static drive_slot* collection_slot(int drive) {
    dos_init();
    if (drive < 0 || drive >= DOS_DRIVES || !dos.drv[drive].is_collection) return nullptr;
    return &dos.drv[drive];
}

int dos_next_disk(int drive) {
    drive_slot* s = collection_slot(drive);
    if (!s) return -1;
    if (s->done) {
        collection_next(s->coll);
        s->done = false;
        set_collection_slot(drive, s->coll.pattern);
        s->cwd = "";  // a new disk starts at its root
    }
    return collection_current(s->coll) != nullptr;
}

void dos_disk_done(int drive) {
    if (drive_slot* s = collection_slot(drive)) s->done = true;
}

std::string dos_disk_status(int drive) {
    drive_slot* s = collection_slot(drive);
    return s ? collection_status(s->coll) : "";
}

int dos_disk_name(int drive, char name[12]) {
    name[0] = 0;
    dos_init();
    if (drive < 0 || drive >= DOS_DRIVES || !is_image(dos.drv[drive])) return -1;
    // Bytes a label cannot show (controls, the halves of a UTF-8 character)
    // become '_'.
    std::string n = dos_upper(base_name(dos.drv[drive].host)).substr(0, 11);
    for (char& c : n)
        if ((unsigned char)c < 0x20 || (unsigned char)c >= 0x7F) c = '_';
    memcpy(name, n.c_str(), n.size() + 1);
    return 0;
}

std::string dos_not_ready_why(int drive) {
    dos_init();
    if (drive < 0 || drive >= DOS_DRIVES) return "";
    return dos.drv[drive].why;
}
