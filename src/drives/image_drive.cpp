// The drive interface over the two image readers: FAT12/FAT16 images and
// ISO 9660 images, their entries as DOS entries.
#include "drives/drive.h"

#include <sys/stat.h>

#include "drives/collection.h"
#include "drives/fat.h"
#include "drives/image_io.h"
#include "drives/iso9660.h"

#include <cstdio>
#include <cstring>

namespace {

// An open file on a FAT image. The base part carries the size that callers see, while f holds what
// the FAT reader needs; read casts back to this type unchecked, so a handle may only go to the
// kind of drive that opened it.
struct fat_drive_file : drive_file {
    fat_file f;
};

// Each method hands its work to the FAT reader on v and passes the reader's code back, FAT_OK for
// success.
struct fat_drive : drive_volume {
    fat_volume v;

    // listed: a label entry as a search lists it, else as its name reads.
    static void to_dirent(const fat_entry& f, dos_dirent& d, bool listed) {
        d = dos_dirent{};
        if (listed && (f.attr & DOS_A_VOLUME)) {
            // A label lists as its 11 characters run together, blanks trimmed.
            std::string s(f.raw, 11);
            while (!s.empty() && s.back() == ' ') s.pop_back();
            // At most 11 characters are left after trimming, so the name needs 12 bytes with its
            // final zero. The size stays 0 from the reset above.
            memcpy(d.name, s.data(), s.size());
            d.name[s.size()] = 0;
            d.attr = DOS_A_VOLUME;
        } else {
            snprintf(d.name, sizeof d.name, "%s", fat_entry_name(f).c_str());
            d.attr = f.attr;
            d.size = f.attr & DOS_A_DIR ? 0 : f.size;
        }
        d.date = f.date;
        d.time = f.time;
    }
    // The label flag is not consulted: label entries come through with whatever else fat_list_dir
    // returns.
    int list(const char* dir, bool, std::vector<dos_dirent>& out, std::vector<std::string>* longs) override {
        std::vector<fat_entry> list;
        int r = longs ? fat_list_dir(v, dir, list, *longs) : fat_list_dir(v, dir, list);
        if (r != FAT_OK) return r;
        out.reserve(out.size() + list.size());
        for (const fat_entry& f : list) {
            out.emplace_back();
            to_dirent(f, out.back(), true);
        }
        return FAT_OK;
    }
    int stat(const char* path, dos_dirent& e, uint32_t* first) override {
        fat_entry f;
        int r = fat_stat(v, path, f);
        if (r != FAT_OK) return r;
        to_dirent(f, e, false);
        // The starting cluster is optional, and callers that don't want it pass null.
        if (first) *first = f.cluster;
        return FAT_OK;
    }
    int open(const char* path, std::shared_ptr<drive_file>& out) override {
        auto f = std::make_shared<fat_drive_file>();
        int r = fat_file_open(v, path, f->f);
        if (r != FAT_OK) return r;
        f->size = f->f.entry.size;
        // Handed over only after a successful open, so a failure leaves the caller's pointer as it
        // was.
        out = std::move(f);
        return FAT_OK;
    }
    int read(const drive_file& f, uint64_t pos, uint8_t* buf, size_t n, size_t& got) override {
        got = 0;
        // The reader takes a 32-bit position. Plain narrowing would turn 0x100000000 into 0 and
        // read the start of the file again; clamping gives 0xFFFFFFFF, which no FAT file reaches
        // beyond.
        uint32_t at = pos > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(pos);
        return fat_file_read(v, static_cast<const fat_drive_file&>(f).f, at, buf, n, got);
    }
    int read_volume_label(char label[12], uint16_t& date, uint16_t& time) override {
        return fat_read_label(v, label, date, time);
    }
    int write_volume_label(const char* label11, uint16_t date, uint16_t time) override {
        return fat_write_label(v, label11, date, time);
    }
    int free_space(drive_space& s) override {
        fat_space f;
        int r = fat_free_space(v, f);
        if (r != FAT_OK) return r;
        // Filled by position, so the order must follow the fields of drive_space.
        s = {f.sectors_per_cluster, f.free_clusters, f.bytes_per_sector, f.total_clusters};
        return FAT_OK;
    }
    bool writable() override { return fat_writable(v); }
    // Separate from writable(): an image that can't be written at the moment still doesn't count
    // as a read-only medium.
    bool read_only_medium() override { return false; }
};

struct iso_drive_file : drive_file {
    iso_file f;
};

struct iso_drive : drive_volume {
    iso_volume v;

    static void to_dirent(const iso_entry& f, dos_dirent& d) {
        d = dos_dirent{};
        // Copies the whole field, so f.name must be at least as large as d.name; the next line
        // ends the text even if the source fills it.
        memcpy(d.name, f.name, sizeof d.name);
        d.name[sizeof d.name - 1] = 0;
        d.attr = f.attr;
        d.date = f.date;
        d.time = f.time;
        d.size = f.attr & DOS_A_DIR ? 0 : f.size;
    }
    int list(const char* dir, bool with_label, std::vector<dos_dirent>& out,
             std::vector<std::string>* longs) override {
        // The label is no directory entry here: first in the root when asked for.
        if (with_label && image_path_parts(dir).empty()) {
            char label[12];
            uint16_t date, time;
            // A label that can't be read is no error: the listing goes on without it.
            if (iso_read_label(v, label, date, time) == ISO_OK) {
                dos_dirent d{};
                // Takes exactly 11 characters, so the label must be blank-padded to that length.
                // The zeroed entry ends the trimmed name.
                std::string s(label, 11);
                while (!s.empty() && s.back() == ' ') s.pop_back();
                memcpy(d.name, s.data(), s.size());
                d.attr = DOS_A_VOLUME;
                d.date = date;
                d.time = time;
                out.push_back(d);
            }
        }
        std::vector<iso_entry> list;
        // Collected apart from longs, because these positions count from the first directory entry
        // and not from the start of out.
        std::vector<std::string> list_longs;
        int r = iso_list_dir(v, dir, list, nullptr, longs ? &list_longs : nullptr);
        if (r != ISO_OK) return r;
        if (!list_longs.empty()) {
            // Must run before the entries join out, so that longs[i] belongs to out[i]. With just
            // a label in out, names {"", "Long name.txt"} become {"", "", "Long name.txt"}.
            longs->resize(out.size());  // none for the label
            longs->insert(longs->end(), list_longs.begin(), list_longs.end());
        }
        out.reserve(out.size() + list.size());
        for (const iso_entry& f : list) {
            out.emplace_back();
            to_dirent(f, out.back());
        }
        return ISO_OK;
    }
    int stat(const char* path, dos_dirent& e, uint32_t* first) override {
        iso_entry f;
        int r = iso_stat(v, path, f);
        if (r != ISO_OK) return r;
        to_dirent(f, e);
        // Here the starting place is the extent, where the FAT drive gives a cluster.
        if (first) *first = f.extent;
        return ISO_OK;
    }
    int open(const char* path, std::shared_ptr<drive_file>& out) override {
        auto f = std::make_shared<iso_drive_file>();
        int r = iso_file_open(v, path, f->f);
        if (r != ISO_OK) return r;
        f->size = f->f.entry.size;
        out = std::move(f);
        return ISO_OK;
    }
    int read(const drive_file& f, uint64_t pos, uint8_t* buf, size_t n, size_t& got) override {
        got = 0;
        // Reading at or past the end succeeds with got at 0. Testing before the narrowing matters:
        // in a 5000-byte file, position 0x100000000 stops here instead of becoming 0.
        if (pos >= f.size) return ISO_OK;
        return iso_file_read(v, static_cast<const iso_drive_file&>(f).f, uint32_t(pos), buf, n, got);
    }
    int read_volume_label(char label[12], uint16_t& date, uint16_t& time) override {
        return iso_read_label(v, label, date, time);
    }
    int write_volume_label(const char*, uint16_t, uint16_t) override { return FAT_WRITE_PROTECT; }
    std::string long_volume_label() override { return v.long_names ? iso_long_label(v) : std::string(); }
    int free_space(drive_space& s) override {
        iso_space f;
        int r = iso_free_space(v, f);
        if (r != ISO_OK) return r;
        // No clusters are ever reported free, whatever the reader says, as nothing can be written.
        s = {f.sectors_per_cluster, 0, f.bytes_per_sector, f.total_clusters};
        return ISO_OK;
    }
    bool writable() override { return false; }
    bool read_only_medium() override { return true; }
};

}  // namespace

// Always returns a drive, even when opening failed; the caller must look at result, and why
// carries the matching text.
std::shared_ptr<drive_volume> drive_open_image(const char* path, const struct stat& st, int kind, bool long_names,
                                               int& result, const char*& why) {
    // Only a regular file has its kind worked out from the path. A block device given as
    // IMAGE_NONE goes on to the FAT reader below.
    if (kind == IMAGE_NONE && S_ISREG(st.st_mode)) kind = image_kind_of_path(path);
    if (kind == IMAGE_ISO9660) {
        auto d = std::make_shared<iso_drive>();
        result = iso_open_path(d->v, path);
        d->v.long_names = long_names;
        why = d->v.why;
        return d;
    }
    auto d = std::make_shared<fat_drive>();
    // Directories, FIFOs and other kinds are never opened as FAT; they yield FAT_NOT_READY with a
    // fixed text.
    bool openable = S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
    result = openable ? fat_open_path(d->v, path) : FAT_NOT_READY;
    why = openable ? d->v.why : FAT_TEXT_NOT_IMAGE;
    return d;
}
