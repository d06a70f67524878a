// One drive interface for every kind of disk image behind a letter.
// The DOS services (src/platform) choose a back end once per drive, when
// the drive map is read: a host folder (host.h) or a disk image opened
// through drive_open_image (a FAT or ISO 9660 volume behind drive_volume).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drives/dos_types.h"

// ---- Image drives ------------------------------------------------------------
// Results of the interface are numbered as fat_result (fat.h): 0, a DOS
// critical-error code + 1, or 0x100 + an ordinary DOS error.

// Free space as DOS function 36h gives it, before the cut to 16 bits.
struct drive_space {
    uint32_t sectors_per_cluster;
    uint32_t free_clusters;
    uint32_t bytes_per_sector;
    uint32_t total_clusters;
};

// An open file of an image; each back end keeps its own state behind it.
struct drive_file {
    virtual ~drive_file() = default;
    uint32_t size = 0;
};

// A disk image as a read-only (label aside) drive. Paths are DOS paths
// ("\\DIR\\SUB", any case).
struct drive_volume {
    virtual ~drive_volume() = default;
    // The directory's entries in directory order, "." and ".." included.
    // with_label: the search asks for the label; a back end whose label is
    // no directory entry puts it first in the root. out starts empty.
    // longs, when given (empty), gets the disk's own name of each entry of
    // out in UTF-8 where it is not the DOS name ignoring case ("" for the
    // others), once one has one: it stays empty when none has.
    virtual int list(const char* dir, bool with_label, std::vector<dos_dirent>& out,
                     std::vector<std::string>* longs = nullptr) = 0;
    // One entry; first = its first cluster or block (a directory met twice
    // in a damaged image is the same one).
    virtual int stat(const char* path, dos_dirent& e, uint32_t* first = nullptr) = 0;
    virtual int open(const char* path, std::shared_ptr<drive_file>& f) = 0;
    // Up to n bytes at pos; got = bytes read (0 at or past the end).
    virtual int read(const drive_file& f, uint64_t pos, uint8_t* buf, size_t n, size_t& got) = 0;
    virtual int read_volume_label(char label[12], uint16_t& date, uint16_t& time) = 0;
    virtual int write_volume_label(const char* label11, uint16_t date, uint16_t time) = 0;
    // The disk's own name where the 11-character label does not hold it
    // (UTF-8), read only when long names are; "" when there is none.
    virtual std::string long_volume_label() { return std::string(); }
    virtual int free_space(drive_space& s) = 0;
    // Files can be written (a FAT image on a writable host file); never
    // inside an image, but it decides write protect against access denied.
    virtual bool writable() = 0;
    // A CD-ROM: every change is write protect before anything is read.
    virtual bool read_only_medium() = 0;
};

struct stat;
// Opens the image at path (st: its stat) with the back end its contents
// call for: ISO 9660 when it holds such a volume, else FAT (which names
// anything else "not a disk image"). kind: what a collection already found
// in it (image_kind, collection.h), IMAGE_NONE when not known.
// long_names: the disks' own long names are read (a CD-ROM reads them only
// when told at open). result: 0 or the failure; why: the text beside a
// failure, or null.
std::shared_ptr<drive_volume> drive_open_image(const char* path, const struct stat& st, int kind, bool long_names,
                                               int& result, const char*& why);
