// A drive that holds a collection of disk images: the images of a folder
// are "inserted" one after another, in natural order (DISK2 before
// DISK10), and after the last the drive is empty.
//
// Syntax of a drive path (a TVNDRIVES entry): the path is a collection
// when its last component holds a wildcard, '*' or '?':
//   A=/srv/floppies/*.img      the .img files of /srv/floppies (any case)
//   A=/srv/floppies/*          every disk image in /srv/floppies
// Wildcards match as in the shell, ignoring case; a name starting with a
// dot matches only a pattern that starts with one. Only regular files in
// the folder itself count (subfolders are not searched), and only those
// whose contents are a FAT disk image or an ISO 9660 CD-ROM image: other
// files are skipped and counted, so a stray text file does not stop a run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a file holds, by its contents (never by its name).
enum image_kind {
    IMAGE_NONE = 0,  // no disk image (or unreadable)
    IMAGE_FAT,       // FAT12/FAT16 floppy or hard-disk image, raw floppy sizes included
    IMAGE_ISO9660,   // CD-ROM image
};

// The kind of the image whose first n bytes are head (at least 34816
// bytes when the image has them) and whose size is image_size. A FAT
// image inside a partition table needs its partition's boot sector: the
// path form reads it.
int image_kind_of_head(const uint8_t* head, size_t n, uint64_t image_size);
int image_kind_of_path(const char* host_path);

// 1 when a drive path is a collection pattern (its last component holds
// '*' or '?').
bool collection_is_pattern(const std::string& drive_path);

// Natural order of names: runs of digits compare as numbers, the rest
// without regard to case; names equal that way fall back to byte order,
// so the order is total and stable.
bool natural_less(const std::string& a, const std::string& b);

// Folders larger than this are damage or a mistake: the listing stops
// there (collection::capped).
enum { COLLECTION_MAX_IMAGES = 100000 };

struct collection {
    std::string pattern;              // the drive path as given
    std::string folder;               // its folder part ("." when none)
    std::vector<std::string> images;  // host paths of the images, natural order
    std::vector<int> kinds;           // image_kind of each
    size_t skipped = 0;               // matching files that are no disk image
    bool capped = false;              // more than COLLECTION_MAX_IMAGES matched
    size_t pos = 0;                   // the image in the drive; images.size() = empty
    bool listed = false;              // collection_open succeeded
};

void collection_reset(collection& c);
// List the images of a pattern, with the first one in the drive. 0, or -1
// when the folder cannot be read (the drive is then not ready). A pattern
// that matches no image gives an empty drive.
int collection_open(collection& c, const std::string& drive_path);
// The host path of the image in the drive, or null when the drive is
// empty (after the last image).
const char* collection_current(const collection& c);
// Its image_kind (IMAGE_NONE when empty).
int collection_current_kind(const collection& c);
// Insert the next image: 1 when there is one, 0 when the drive is now empty.
int collection_next(collection& c);
// Which image is in the drive, for the indexing screen:
// "DISK012.IMG, 12 of 500" (the host file name as it is), "" when empty.
std::string collection_status(const collection& c);
