// CD-ROM images (ISO 9660) as read-only drives: the volume label, directory
// listing with DOS names, file reading and the volume size, over an image
// held in a host file or in memory. Shaped like the FAT image reader
// (fat.h): the same result values, so a caller maps both alike onto DOS
// errors and critical errors.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// Result codes, numbered as fat_result: critical errors are DOS
// critical-error code + 1, ordinary DOS errors 0x100 + the DOS error.
enum iso_result : int {
    ISO_OK = 0,
    ISO_NOT_READY = 0x02 + 1,         // cannot be opened, or no ISO 9660 volume
    ISO_SECTOR_NOT_FOUND = 0x08 + 1,  // damaged structure: a record outside the volume, a loop
    ISO_READ_FAULT = 0x0B + 1,        // short read: truncated image, host I/O error
    ISO_NO_FILE = 0x100 + 2,
    ISO_NO_PATH = 0x100 + 3,
};

inline constexpr const char ISO_TEXT_NO_FILE[] = "cannot open the image file";
inline constexpr const char ISO_TEXT_NOT_IMAGE[] = "not a disk image";
inline constexpr const char ISO_TEXT_TRUNCATED[] = "disk image truncated";
inline constexpr const char ISO_TEXT_DAMAGED[] = "disk image damaged";

// DOS attributes the reader gives.
enum : uint8_t {
    ISO_ATTR_READONLY = 0x01,
    ISO_ATTR_HIDDEN = 0x02,
    ISO_ATTR_DIR = 0x10,
};

// One directory entry, as find-first/next reports it.
struct iso_entry {
    char name[13];    // DOS name "NAME.EXT", an alias for a longer name
    uint8_t attr;     // read-only on files (the disk is), directory, hidden
    uint16_t time;    // recording time in local time, packed the DOS way
    uint16_t date;
    uint32_t size;    // 0 for directories; capped at 0xFFFFFFFF
    uint32_t extent;  // private: first logical block of the data (directories: the key of their listing)
    uint32_t segs;    // private: index of the first data segment in the directory's segment list
    uint32_t nsegs;   // private: number of segments (more than one: a multi-extent file)
    uint8_t damaged;  // private: 1 when the entry cannot be followed or read (see iso9660.cpp)
};

// A run of file data: byte offset in the image and length.
struct iso_segment {
    uint64_t offset;
    uint32_t length;
};

// A directory read once and kept: its entries in directory order and the
// data segments of its files.
struct iso_dir {
    std::vector<iso_entry> entries;
    std::vector<std::string> names;  // each entry's name as the image records it (no ";1"), for long names
    std::vector<iso_segment> segments;
    std::string keys;  // private: the 11-byte 8.3 form of each entry's name, for lookups
    // The disc's own name of each entry (Joliet, else Rock Ridge) in UTF-8
    // where the DOS name is not it ignoring case, "" where it is; empty
    // when no entry has one or long names are not read.
    std::vector<std::string> long_names;
};

// A host file descriptor the volume owns: closed with it, never copied.
struct iso_fd {
    int fd = -1;
    iso_fd() = default;
    iso_fd(const iso_fd&) = delete;
    iso_fd& operator=(const iso_fd&) = delete;
    ~iso_fd();
    void reset(int to = -1);
};

// Reads n bytes at offset of an image held elsewhere (a file inside
// another disk): the count, fewer at the end, -1 on an error.
using iso_read_fn = long (*)(void* ctx, uint64_t offset, uint8_t* buf, size_t n);

struct iso_volume {
    iso_fd host;                    // host image, or -1 with the bytes in mem or behind reader
    std::vector<uint8_t> mem;
    iso_read_fn reader = nullptr;   // with reader_ctx: the image is read through it
    void* reader_ctx = nullptr;
    uint64_t image_size = 0;
    uint32_t block_size = 0;        // logical block size, 2048 on every real disc
    uint32_t volume_blocks = 0;     // volume space size in logical blocks
    char volume_id[33] = {};        // as stored, blanks trimmed
    uint16_t label_date = 0, label_time = 0;  // volume creation date, local time
    iso_entry root{};
    iso_segment root_segment{};
    // Listings by directory extent. parent_of records which directory
    // first named each directory extent: a second name for it (a record
    // pointing at an ancestor, at itself or at another directory's child)
    // is damage, so the tree is a tree and every walk ends.
    std::unordered_map<uint32_t, iso_dir> dirs;
    std::unordered_map<uint32_t, uint32_t> parent_of;
    uint64_t dir_bytes = 0;         // directory bytes parsed so far, bounded by the image
    // Long names: read only when the caller sets this after opening. The
    // Joliet tree (a supplementary descriptor with a UCS-2 escape) is
    // followed beside the primary one: joliet_of maps a primary directory
    // extent to the segment of the same directory in the Joliet tree.
    bool long_names = false;
    bool joliet = false;
    iso_segment joliet_root{};
    std::string joliet_volume_id;   // the Joliet descriptor's volume name, UTF-8
    std::unordered_map<uint32_t, iso_segment> joliet_of;
    uint64_t extra_bytes = 0;       // bytes read for long names, bounded like dir_bytes
    const char* why = nullptr;      // why the last open failed (ISO_TEXT_...), null after success
};

// 1 when the first 34 KiB of an image (n bytes of head) hold an ISO 9660
// primary volume descriptor.
bool iso_probe(const uint8_t* head, size_t n);

// Open a host image file (read-only), a file descriptor (the volume takes
// it over and closes it) or a copy of bytes in memory. ISO_NOT_READY when
// it cannot be opened or is no ISO 9660 volume (why says which),
// ISO_READ_FAULT when the image ends before its root directory.
int iso_open_path(iso_volume& v, const char* host_path);
int iso_open_fd(iso_volume& v, int fd);
int iso_open_memory(iso_volume& v, const uint8_t* data, size_t n);
// An image of size bytes read through fn (ctx must outlive the volume).
int iso_open_reader(iso_volume& v, iso_read_fn fn, void* ctx, uint64_t size);
void iso_close(iso_volume& v);

// The label: the volume identifier cut to 11 characters, blank-padded,
// NUL-terminated, as a FAT label entry holds it; date and time of the
// volume's creation. ISO_NO_FILE when the identifier is blank.
int iso_read_label(iso_volume& v, char label[12], uint16_t& date, uint16_t& time);
// The volume's own name where the label does not hold it: the Joliet
// volume name, else the whole volume identifier, in UTF-8; "" when that is
// the label but for case.
std::string iso_long_label(iso_volume& v);

// List a directory by DOS path ("\\", "A:\\DIR\\SUB", "DIR/SUB"; any case)
// in directory order: "." and ".." first in subdirectories, then the
// entries (associated files left out). ISO_NO_PATH when a component is
// missing or no directory, ISO_SECTOR_NOT_FOUND for a damaged directory.
// names, when given, gets each entry's name as the image records it;
// long_names the long names of the entries (see iso_dir::long_names), one
// per entry of out, or none at all.
int iso_list_dir(iso_volume& v, const char* dos_path, std::vector<iso_entry>& out,
                 std::vector<std::string>* names = nullptr, std::vector<std::string>* long_names = nullptr);
// One entry by DOS path. ISO_NO_FILE / ISO_NO_PATH when missing.
int iso_stat(iso_volume& v, const char* dos_path, iso_entry& e);

// An open file: its data segments, checked against the volume at open.
struct iso_file {
    iso_entry entry;
    std::vector<iso_segment> segments;
};
int iso_file_open(iso_volume& v, const char* dos_path, iso_file& f);
// Read up to n bytes at offset; got = bytes read (0 at or past the end).
int iso_file_read(iso_volume& v, const iso_file& f, uint32_t offset, uint8_t* buf, size_t n, size_t& got);
// Whole file into out.
int iso_read_file(iso_volume& v, const char* dos_path, std::vector<uint8_t>& out);

// Free space as DOS function 36h gives it: the volume's size in clusters
// of a power-of-two number of blocks, so the total fits in 16 bits; none
// free.
struct iso_space {
    uint32_t sectors_per_cluster;
    uint32_t free_clusters;
    uint32_t bytes_per_sector;
    uint32_t total_clusters;
};
int iso_free_space(iso_volume& v, iso_space& s);
// The volume's size in bytes.
inline uint64_t iso_total_bytes(const iso_volume& v) { return uint64_t(v.volume_blocks) * v.block_size; }
