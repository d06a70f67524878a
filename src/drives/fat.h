// FAT12/FAT16 disk images as drives: boot-sector recognition, directory
// listing, file reading, the volume-label entry and free space, over a
// byte-level image source (a host file or a memory buffer). Self-contained:
// it knows nothing of drive letters, the clock or the critical-error
// facility; callers turn its result codes into crit_error.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Result codes. Failures that DOS reports as critical errors carry the
// value crit_error takes for them (DOS critical-error code + 1), so a
// caller can store the result directly; ordinary DOS errors (a missing
// file, a full root directory) are 0x100 and above and are no critical
// error.
enum fat_result : int {
    FAT_OK = 0,
    FAT_WRITE_PROTECT = 0x00 + 1,     // write on a read-only image
    FAT_NOT_READY = 0x02 + 1,         // image cannot be opened, no valid boot sector
    FAT_SECTOR_NOT_FOUND = 0x08 + 1,  // damaged FAT structure: chain out of range or looping
    FAT_WRITE_FAULT = 0x0A + 1,       // host write failed
    FAT_READ_FAULT = 0x0B + 1,        // short read: truncated image, host I/O error
    FAT_NO_FILE = 0x100 + 2,          // no such file (DOS error 2)
    FAT_NO_PATH = 0x100 + 3,          // no such directory (DOS error 3)
    FAT_DIR_FULL = 0x100 + 5,         // no free root entry for a new label (DOS error 5)
};

// 1 when r is a critical error (crit_error = r), 0 for FAT_OK and the
// ordinary DOS errors.
inline int fat_is_crit(int r) { return r > 0 && r < 0x100; }
// The DOS critical-error code of a critical result (0x00 .. 0x0B).
inline int fat_crit_code(int r) { return r - 1; }
// The DOS error code of an ordinary failure (2, 3, 5).
inline int fat_dos_error(int r) { return r - 0x100; }

// Directory entry attributes.
enum : uint8_t {
    FAT_ATTR_READONLY = 0x01,
    FAT_ATTR_HIDDEN = 0x02,
    FAT_ATTR_SYSTEM = 0x04,
    FAT_ATTR_LABEL = 0x08,
    FAT_ATTR_DIR = 0x10,
    FAT_ATTR_ARCHIVE = 0x20,
};

// The byte-level image. read_at/write_at return the number of bytes moved
// (fewer than asked at the end of the image) or -1 on a host error.
struct fat_source {
    virtual ~fat_source() = default;
    virtual long read_at(uint64_t offset, uint8_t* buf, size_t n) = 0;
    virtual long write_at(uint64_t offset, const uint8_t* buf, size_t n) = 0;
    virtual uint64_t size() = 0;
    virtual bool writable() = 0;
};

// An image held in memory (tests, fuzzing). Writes stay within the buffer.
std::unique_ptr<fat_source> fat_memory_source(std::vector<uint8_t> bytes, bool writable);
// The bytes of a memory source, to check what was written.
const std::vector<uint8_t>* fat_memory_bytes(fat_source* src);

// Geometry from the boot sector, or for a floppy image without a valid
// parameter block from its size (160K, 180K, 320K, 360K, 720K, 1.2M,
// 1.44M, DMF 1.68M, 2.88M) when both FAT copies begin where that format
// puts them.
struct fat_geometry {
    uint32_t bytes_per_sector;
    uint32_t sectors_per_cluster;
    uint32_t reserved_sectors;
    uint32_t fat_count;
    uint32_t root_entries;
    uint32_t total_sectors;
    uint32_t sectors_per_fat;
    uint8_t media;
    int fat_bits;              // 12 or 16
    uint32_t cluster_count;    // data clusters, numbered 2 .. cluster_count + 1
    uint32_t fat_start;        // byte offsets in the image
    uint32_t root_start;
    uint32_t data_start;
    uint32_t cluster_bytes;
    int has_ext_label;         // boot sector carries an extended label field (signature 29h)
};

// Parse a boot sector (and the first byte of the FAT, for DOS 1.x media)
// into g. boot holds n bytes from the start of the image; image_size is
// the whole image's size. FAT_OK or FAT_NOT_READY.
int fat_parse_boot(const uint8_t* boot, size_t n, uint64_t image_size, fat_geometry& g);
// The size-only half of fat_parse_boot: head holds n bytes from the start
// of the image (up to the second FAT copy of a 1.44M floppy, 5123 bytes).
int fat_parse_raw(const uint8_t* head, size_t n, uint64_t image_size, fat_geometry& g);

// The first FAT12/FAT16 partition of a master boot record: its byte
// offset and length within an image of image_size bytes. FAT_OK or
// FAT_NOT_READY (no partition table, no FAT partition, or one that starts
// past the end of the image).
int fat_mbr_partition(const uint8_t* mbr, size_t n, uint64_t image_size, uint64_t& start, uint64_t& length);

struct fat_volume {
    std::unique_ptr<fat_source> src;
    fat_geometry g;
    std::vector<uint8_t> fat;  // the first FAT copy
    // Why the last open failed, for a message beside the critical error:
    // FAT_TEXT_NO_FILE, FAT_TEXT_NOT_IMAGE or FAT_TEXT_TRUNCATED; null
    // after a successful open.
    const char* why = nullptr;
};

inline constexpr const char FAT_TEXT_NO_FILE[] = "cannot open the image file";
inline constexpr const char FAT_TEXT_NOT_IMAGE[] = "not a disk image";
inline constexpr const char FAT_TEXT_TRUNCATED[] = "disk image truncated";

// Open a host image file read-write, or read-only when it is not writable.
// A hard-disk image whose first sector is a partition table opens its
// first FAT partition.
// FAT_NOT_READY when it cannot be opened or is no FAT12/FAT16 image;
// FAT_READ_FAULT when the image is too short to hold its FAT.
int fat_open_path(fat_volume& v, const char* host_path);
// Open an image over any source (takes ownership).
int fat_open_source(fat_volume& v, std::unique_ptr<fat_source> src);
void fat_close(fat_volume& v);
inline bool fat_writable(fat_volume& v) { return v.src && v.src->writable(); }

// One directory entry, as find-first/next reports it.
struct fat_entry {
    char name[9];    // base name, blanks trimmed, NUL-terminated
    char ext[4];     // extension, blanks trimmed
    char raw[11];    // the 11 name bytes as stored (05h restored to E5h)
    uint8_t attr;
    uint16_t time;   // packed DOS time of last write
    uint16_t date;   // packed DOS date of last write
    uint32_t size;
    uint16_t cluster;
};

// "NAME.EXT" (or "NAME" without an extension) of an entry.
std::string fat_entry_name(const fat_entry& e);

// List a directory by DOS path ("\\", "A:\\DIR\\SUB", "DIR/SUB"; case does
// not matter) in directory order. Deleted and long-name entries are left
// out; "." and ".." and the label entry (root only) are kept, for the
// caller's attribute filter. FAT_NO_PATH when a component is missing or no
// directory.
int fat_list_dir(fat_volume& v, const char* dos_path, std::vector<fat_entry>& out);
// The same with the VFAT long name of each entry of out in UTF-8, "" where
// it has none or the name is its 8.3 name ignoring case; long_names stays
// empty when no entry has one. A chain whose checksum, order or ending is
// wrong, or that no entry follows, is ignored, as Windows does.
int fat_list_dir(fat_volume& v, const char* dos_path, std::vector<fat_entry>& out,
                 std::vector<std::string>& long_names);
// List the subdirectory of an entry just listed (no path lookup; a walk
// over a whole tree). FAT_NO_PATH when it is no directory.
int fat_list_dir_entry(fat_volume& v, const fat_entry& dir, std::vector<fat_entry>& out);

// Look up one entry by DOS path. FAT_NO_FILE / FAT_NO_PATH when missing.
int fat_stat(fat_volume& v, const char* dos_path, fat_entry& e);

// An open file: its cluster chain is walked and checked once at open.
struct fat_file {
    fat_entry entry;
    std::vector<uint16_t> clusters;
};

// Open a file (not a directory or label) by DOS path.
int fat_file_open(fat_volume& v, const char* dos_path, fat_file& f);
// Open the file of an entry just listed, without looking its path up again.
int fat_file_open_entry(fat_volume& v, const fat_entry& e, fat_file& f);
// Read up to n bytes at offset; got = bytes read (0 at or past the end).
int fat_file_read(fat_volume& v, const fat_file& f, uint32_t offset, uint8_t* buf, size_t n, size_t& got);
// Whole file into out.
int fat_read_file(fat_volume& v, const char* dos_path, std::vector<uint8_t>& out);

// The volume-label entry of the root directory (attribute 08h, not a long
// name part): its 11 name bytes, NUL-terminated, and its date and time.
// FAT_NO_FILE when the disk carries no label.
int fat_read_label(fat_volume& v, char label[12], uint16_t& date, uint16_t& time);

// Write the label (11 bytes, blank-padded by the caller): rename the
// existing label entry (its date and time stay), or create one in the
// first free root entry with the given date and time. The extended label
// field of the boot sector follows. FAT_WRITE_PROTECT on a read-only
// image, FAT_DIR_FULL when the root directory has no free entry.
int fat_write_label(fat_volume& v, const char* label11, uint16_t date, uint16_t time);

// Free space as DOS function 36h gives it.
struct fat_space {
    uint32_t sectors_per_cluster;
    uint32_t free_clusters;
    uint32_t bytes_per_sector;
    uint32_t total_clusters;
};
int fat_free_space(fat_volume& v, fat_space& s);
