// FAT12/FAT16 image reader and label writer. Every cluster walk is bounded
// by the cluster count and checked against a visited map, so a damaged FAT
// gives "Sector not found" instead of a hang; every read past the end of
// the image gives "Read fault".
#include "drives/fat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "base/bytes.h"
#include "drives/image_io.h"
#include "drives/utf8.h"

// Boot sector with its BIOS parameter block (offsets in bytes):
//   0 jump    3 OEM name (8)
//  11 bytes per sector (16)    13 sectors per cluster (8)
//  14 reserved sectors (16)    16 number of FATs (8)
//  17 root directory entries (16)
//  19 total sectors (16, 0 = see offset 32)
//  21 media byte (8)           22 sectors per FAT (16)
//  24 sectors per track  26 heads  28 hidden sectors (32)
//  32 total sectors (32)
//  36 drive number  37 reserved  38 extended signature (28h or 29h)
//  39 serial number (32)       43 volume label (11)  54 file-system type (8)
enum {
    BPB_BYTES_PER_SECTOR = 11,
    BPB_SECTORS_PER_CLUSTER = 13,
    BPB_RESERVED = 14,
    BPB_FATS = 16,
    BPB_ROOT_ENTRIES = 17,
    BPB_TOTAL16 = 19,
    BPB_MEDIA = 21,
    BPB_SECTORS_PER_FAT = 22,
    BPB_TOTAL32 = 32,
    BPB_EXT_SIGNATURE = 38,
    BPB_EXT_LABEL = 43,
    BOOT_SECTOR_SIZE = 512,
    // What recognition reads: the boot sector and the start of both FAT
    // copies of the largest raw format (9 sectors per FAT).
    BOOT_HEAD = BOOT_SECTOR_SIZE * 11 + 3,
};

// Directory entry (32 bytes):
//   0 name (8)  8 extension (3)  11 attributes  12..21 unused here
//  22 time of last write (16)  24 date of last write (16)
//  26 first cluster (16)  28 size (32)
// A first name byte of 00h ends the directory, E5h marks a deleted entry,
// 05h stands for a real E5h. Attribute 0Fh marks a long-name part:
//   0 order (1..20; 40h on the last part, which comes first)
//   1 characters 1-5 (UTF-16, little-endian)  11 attributes 0Fh  12 type 0
//  13 checksum of the 11 name bytes of the entry the parts belong to
//  14 characters 6-11  26 first cluster 0  28 characters 12-13
// The parts stand right before their entry, last part first; the name
// ends at a 0000h character (then FFFFh padding) or with the last part.
enum {
    DIR_ENTRY = 32,
    DIR_ATTR = 11,
    DIR_TIME = 22,
    DIR_DATE = 24,
    DIR_CLUSTER = 26,
    DIR_SIZE = 28,
    ATTR_LONG_NAME = 0x0F,
    // DOS keeps a directory to 65536 entries; a longer chain is damage,
    // and the cap keeps a huge cluster size from costing gigabytes.
    DIR_MAX_BYTES = 65536 * DIR_ENTRY,
    FAT12_MAX_CLUSTERS = 4084,
    FAT16_MAX_CLUSTERS = 65524,
};

// The standard floppy formats, known by image size alone. DOS 1.x floppies
// carry no parameter block, and raw sector dumps of later disks often have
// a boot sector that was never written or was wiped; DOS knew the layout by
// the media byte in the first byte of the FAT. A size alone is no proof,
// so the layout is only taken when both FAT copies begin where it says,
// with its media byte and FFh FFh: a file of the right size with other
// contents is no disk image, and nothing is read from a guessed layout.
// All have 512-byte sectors, one reserved sector and two FATs.
struct raw_format {
    uint32_t image_size;
    uint8_t media;
    uint8_t sectors_per_cluster;
    uint16_t root_entries;
    uint16_t total_sectors;
    uint8_t sectors_per_fat;
};
static const raw_format raw_formats[] = {
    {163840, 0xFE, 1, 64, 320, 1},     // 160K, 5.25" one side, 8 sectors per track
    {184320, 0xFC, 1, 64, 360, 2},     // 180K, one side, 9 sectors
    {327680, 0xFF, 2, 112, 640, 1},    // 320K, two sides, 8 sectors
    {368640, 0xFD, 2, 112, 720, 2},    // 360K, two sides, 9 sectors
    {737280, 0xF9, 2, 112, 1440, 3},   // 720K, 3.5" double density
    {1228800, 0xF9, 1, 224, 2400, 7},  // 1.2M, 5.25" high density, 15 sectors
    {1474560, 0xF0, 1, 224, 2880, 9},  // 1.44M, 3.5" high density, 18 sectors
    {1720320, 0xF0, 4, 16, 3360, 3},   // DMF 1.68M, 21 sectors, 2048-byte clusters
    {1720320, 0xF0, 2, 16, 3360, 5},   // DMF 1.68M with 1024-byte clusters
    {2949120, 0xF0, 2, 240, 5760, 9},  // 2.88M, 3.5" extra density, 36 sectors
};

// ---------------------------------------------------------------- sources

namespace {

struct memory_source : fat_source {
    std::vector<uint8_t> bytes;
    bool can_write;
    long read_at(uint64_t offset, uint8_t* buf, size_t n) override {
        if (offset >= bytes.size()) return 0;
        size_t k = std::min<uint64_t>(n, bytes.size() - offset);
        memcpy(buf, bytes.data() + offset, k);
        return long(k);
    }
    long write_at(uint64_t offset, const uint8_t* buf, size_t n) override {
        if (!can_write) return -1;
        if (offset >= bytes.size()) return 0;
        size_t k = std::min<uint64_t>(n, bytes.size() - offset);
        memcpy(bytes.data() + offset, buf, k);
        return long(k);
    }
    uint64_t size() override { return bytes.size(); }
    bool writable() override { return can_write; }
};

// One partition of a hard-disk image: offsets count from its first sector
// and nothing past its end is read or written.
struct partition_source : fat_source {
    std::unique_ptr<fat_source> disk;
    uint64_t base = 0, length = 0;
    long read_at(uint64_t offset, uint8_t* buf, size_t n) override {
        if (offset >= length) return 0;
        return disk->read_at(base + offset, buf, std::min<uint64_t>(n, length - offset));
    }
    long write_at(uint64_t offset, const uint8_t* buf, size_t n) override {
        if (offset >= length) return 0;
        return disk->write_at(base + offset, buf, std::min<uint64_t>(n, length - offset));
    }
    uint64_t size() override { return length; }
    bool writable() override { return disk->writable(); }
};

struct file_source : fat_source {
    int fd = -1;
    bool can_write = false;
    ~file_source() override {
        if (fd >= 0) close(fd);
    }
    long read_at(uint64_t offset, uint8_t* buf, size_t n) override {
        return image_read_at(fd, offset, buf, n);
    }
    long write_at(uint64_t offset, const uint8_t* buf, size_t n) override {
        if (!can_write) return -1;
        size_t done = 0;
        while (done < n) {
            ssize_t k = pwrite(fd, buf + done, n - done, off_t(offset + done));
            if (k < 0 && errno == EINTR) continue;
            if (k == 0) errno = EIO;
            if (k <= 0) return -1;  // errno tells why
            done += size_t(k);
        }
        return long(done);
    }
    uint64_t size() override {
        off_t end = lseek(fd, 0, SEEK_END);
        return end < 0 ? 0 : uint64_t(end);
    }
    bool writable() override { return can_write; }
};

}  // namespace

std::unique_ptr<fat_source> fat_memory_source(std::vector<uint8_t> bytes, bool writable) {
    auto s = std::make_unique<memory_source>();
    s->bytes = std::move(bytes);
    s->can_write = writable;
    return s;
}

const std::vector<uint8_t>* fat_memory_bytes(fat_source* src) {
    if (auto* p = dynamic_cast<partition_source*>(src)) src = p->disk.get();
    auto* m = dynamic_cast<memory_source*>(src);
    return m ? &m->bytes : nullptr;
}

// ------------------------------------------------------------ boot sector

static bool power_of_two(uint32_t x) { return x && !(x & (x - 1)); }

// Derived layout and FAT type from the raw parameters already in g.
static int fat_layout(fat_geometry& g) {
    uint32_t root_bytes = g.root_entries * DIR_ENTRY;
    uint32_t root_sectors = (root_bytes + g.bytes_per_sector - 1) / g.bytes_per_sector;
    uint64_t meta = uint64_t(g.reserved_sectors) + uint64_t(g.fat_count) * g.sectors_per_fat + root_sectors;
    if (g.total_sectors <= meta) return FAT_NOT_READY;
    uint64_t clusters = (g.total_sectors - meta) / g.sectors_per_cluster;
    if (clusters < 1 || clusters > FAT16_MAX_CLUSTERS) return FAT_NOT_READY;  // FAT32 or nothing
    g.fat_bits = clusters <= FAT12_MAX_CLUSTERS ? 12 : 16;
    // A FAT too small for the data area leaves the clusters it cannot
    // describe unusable, as DOS would.
    uint64_t fat_bytes = uint64_t(g.sectors_per_fat) * g.bytes_per_sector;
    uint64_t entries = g.fat_bits == 12 ? fat_bytes * 2 / 3 : fat_bytes / 2;
    if (entries < 3) return FAT_NOT_READY;
    if (clusters > entries - 2) clusters = entries - 2;
    g.cluster_count = uint32_t(clusters);
    g.fat_start = g.reserved_sectors * g.bytes_per_sector;
    g.root_start = uint32_t(g.fat_start + uint64_t(g.fat_count) * g.sectors_per_fat * g.bytes_per_sector);
    g.data_start = g.root_start + root_sectors * g.bytes_per_sector;
    g.cluster_bytes = g.sectors_per_cluster * g.bytes_per_sector;
    return FAT_OK;
}

static int parse_bpb(const uint8_t* b, fat_geometry& g) {
    g = fat_geometry{};
    g.bytes_per_sector = get16le(b + BPB_BYTES_PER_SECTOR);
    g.sectors_per_cluster = b[BPB_SECTORS_PER_CLUSTER];
    g.reserved_sectors = get16le(b + BPB_RESERVED);
    g.fat_count = b[BPB_FATS];
    g.root_entries = get16le(b + BPB_ROOT_ENTRIES);
    g.total_sectors = get16le(b + BPB_TOTAL16);
    if (g.total_sectors == 0) g.total_sectors = get32le(b + BPB_TOTAL32);
    g.media = b[BPB_MEDIA];
    g.sectors_per_fat = get16le(b + BPB_SECTORS_PER_FAT);
    uint32_t bps = g.bytes_per_sector;
    if (bps != 512 && bps != 1024 && bps != 2048 && bps != 4096) return FAT_NOT_READY;
    if (!power_of_two(g.sectors_per_cluster)) return FAT_NOT_READY;
    if (g.reserved_sectors < 1 || g.fat_count < 1 || g.fat_count > 2) return FAT_NOT_READY;
    if (g.root_entries == 0 || g.sectors_per_fat == 0) return FAT_NOT_READY;
    if (g.media != 0xF0 && g.media < 0xF8) return FAT_NOT_READY;
    g.has_ext_label = b[BPB_EXT_SIGNATURE] == 0x29;
    return fat_layout(g);
}

// 1 when the FAT at p (n bytes available) begins with media, FFh, FFh.
static bool fat_signature(const uint8_t* p, size_t n, uint8_t media) {
    return n >= 3 && p[0] == media && p[1] == 0xFF && p[2] == 0xFF;
}

int fat_parse_raw(const uint8_t* head, size_t n, uint64_t image_size, fat_geometry& g) {
    for (const raw_format& f : raw_formats) {
        if (image_size != f.image_size) continue;
        size_t fat1 = BOOT_SECTOR_SIZE, fat2 = BOOT_SECTOR_SIZE * (1 + size_t(f.sectors_per_fat));
        if (n < fat1 || n < fat2) continue;
        if (!fat_signature(head + fat1, n - fat1, f.media) || !fat_signature(head + fat2, n - fat2, f.media)) continue;
        g = fat_geometry{};
        g.bytes_per_sector = 512;
        g.sectors_per_cluster = f.sectors_per_cluster;
        g.reserved_sectors = 1;
        g.fat_count = 2;
        g.root_entries = f.root_entries;
        g.total_sectors = f.total_sectors;
        g.sectors_per_fat = f.sectors_per_fat;
        g.media = f.media;
        return fat_layout(g);
    }
    return FAT_NOT_READY;
}

int fat_parse_boot(const uint8_t* boot, size_t n, uint64_t image_size, fat_geometry& g) {
    if (n < BOOT_SECTOR_SIZE) return FAT_NOT_READY;
    if (parse_bpb(boot, g) == FAT_OK) return FAT_OK;
    return fat_parse_raw(boot, n, image_size, g);
}

// ------------------------------------------------------------ open, close

// Master boot record of a hard-disk image: four 16-byte partition entries
// at 1BEh (boot flag, CHS start, type, CHS end, first sector, sector
// count), signature 55h AAh at 510.
enum { MBR_TABLE = 0x1BE, MBR_ENTRIES = 4 };
// FAT12, FAT16 below 32 MiB, FAT16, FAT16 (LBA), and their hidden forms.
static const uint8_t mbr_fat_types[] = {0x01, 0x04, 0x06, 0x0E, 0x11, 0x14, 0x16, 0x1E};

static int read_exact(fat_volume& v, uint64_t offset, uint8_t* buf, size_t n) {
    long k = v.src->read_at(offset, buf, n);
    return k >= 0 && size_t(k) == n ? FAT_OK : FAT_READ_FAULT;
}

static int write_exact(fat_volume& v, uint64_t offset, const uint8_t* buf, size_t n) {
    if (!v.src->writable()) return FAT_WRITE_PROTECT;
    long k = v.src->write_at(offset, buf, n);
    if (k >= 0 && size_t(k) == n) return FAT_OK;
    // A host that refuses the write (read-only mount, immutable or unwritable
    // file) is a write-protected disk, as the DOS services take it.
    if (k < 0 && (errno == EROFS || errno == EPERM || errno == EACCES)) return FAT_WRITE_PROTECT;
    return FAT_WRITE_FAULT;
}

int fat_mbr_partition(const uint8_t* mbr, size_t n, uint64_t image_size, uint64_t& start, uint64_t& length) {
    if (n < BOOT_SECTOR_SIZE || mbr[510] != 0x55 || mbr[511] != 0xAA) return FAT_NOT_READY;
    for (int i = 0; i < MBR_ENTRIES; i++) {
        const uint8_t* e = mbr + MBR_TABLE + 16 * i;
        if (e[0] != 0x00 && e[0] != 0x80) return FAT_NOT_READY;  // no partition table
        bool fat = false;
        for (uint8_t t : mbr_fat_types) fat = fat || e[4] == t;
        uint64_t lba = get32le(e + 8), count = get32le(e + 12);
        if (!fat || lba == 0 || count == 0) continue;
        start = lba * BOOT_SECTOR_SIZE;
        if (start >= image_size) return FAT_NOT_READY;
        length = std::min<uint64_t>(count * BOOT_SECTOR_SIZE, image_size - start);
        return FAT_OK;
    }
    return FAT_NOT_READY;
}

// The boot sector at the start of src, parsed into g.
static int read_boot(fat_source& src, fat_geometry& g, uint8_t* head, size_t& got) {
    uint64_t size = src.size();
    size_t n = size < BOOT_HEAD ? size_t(size) : size_t(BOOT_HEAD);
    long k = src.read_at(0, head, n);
    if (k < 0) return FAT_READ_FAULT;
    got = size_t(k);
    return fat_parse_boot(head, got, size, g);
}

int fat_open_source(fat_volume& v, std::unique_ptr<fat_source> src) {
    fat_close(v);
    v.why = FAT_TEXT_NO_FILE;
    if (!src) return FAT_NOT_READY;
    uint8_t head[BOOT_HEAD];
    size_t got = 0;
    int r = read_boot(*src, v.g, head, got);
    uint64_t start, length;
    if (r == FAT_NOT_READY && fat_mbr_partition(head, got, src->size(), start, length) == FAT_OK) {
        // A hard-disk image: its first FAT partition is the disk.
        auto part = std::make_unique<partition_source>();
        part->disk = std::move(src);
        part->base = start;
        part->length = length;
        src = std::move(part);
        r = read_boot(*src, v.g, head, got);
    }
    if (r != FAT_OK) {
        v.why = r == FAT_NOT_READY ? FAT_TEXT_NOT_IMAGE : FAT_TEXT_TRUNCATED;
        return r;
    }
    uint64_t size = src->size();
    v.src = std::move(src);
    // The FAT must lie inside the image before it is allocated.
    uint64_t fat_bytes = uint64_t(v.g.sectors_per_fat) * v.g.bytes_per_sector;
    if (v.g.fat_start + fat_bytes > size) {
        fat_close(v);
        v.why = FAT_TEXT_TRUNCATED;
        return FAT_READ_FAULT;
    }
    v.fat.resize(size_t(fat_bytes));
    r = read_exact(v, v.g.fat_start, v.fat.data(), v.fat.size());
    if (r != FAT_OK) {
        fat_close(v);
        v.why = FAT_TEXT_TRUNCATED;
        return r;
    }
    v.why = nullptr;
    return FAT_OK;
}

int fat_open_path(fat_volume& v, const char* host_path) {
    fat_close(v);
    v.why = FAT_TEXT_NO_FILE;
    auto src = std::make_unique<file_source>();
    src->fd = open(host_path, O_RDWR | O_CLOEXEC);
    src->can_write = src->fd >= 0;
    if (src->fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM || errno == EISDIR))
        src->fd = open(host_path, O_RDONLY | O_CLOEXEC);
    if (src->fd < 0) return FAT_NOT_READY;
    struct stat st;
    if (fstat(src->fd, &st) != 0) return FAT_NOT_READY;
    if (!(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        v.why = FAT_TEXT_NOT_IMAGE;
        return FAT_NOT_READY;
    }
    return fat_open_source(v, std::move(src));
}

void fat_close(fat_volume& v) {
    v.src.reset();
    v.g = fat_geometry{};
    v.fat.clear();
}

// ------------------------------------------------------------ the FAT

static uint32_t fat_next(const fat_volume& v, uint32_t c) {
    if (v.g.fat_bits == 12) {
        size_t off = c + c / 2;
        if (off + 1 >= v.fat.size()) return 0xFFF7;
        uint16_t w = get16le(v.fat.data() + off);
        return c & 1 ? w >> 4 : w & 0xFFF;
    }
    size_t off = size_t(c) * 2;
    if (off + 1 >= v.fat.size()) return 0xFFF7;
    return get16le(v.fat.data() + off);
}

static bool end_of_chain(const fat_volume& v, uint32_t next) {
    return next >= (v.g.fat_bits == 12 ? 0xFF8u : 0xFFF8u);
}

static bool valid_cluster(const fat_volume& v, uint32_t c) {
    return c >= 2 && c <= v.g.cluster_count + 1;
}

// Walk the chain from start into out, at most max clusters. Ending before
// max is fine unless need_all; a bad, free or out-of-range link or a loop
// is damage.
static int walk_chain(const fat_volume& v, uint32_t start, size_t max, bool need_all, std::vector<uint16_t>& out) {
    out.clear();
    if (max == 0) return FAT_OK;
    if (!valid_cluster(v, start)) return FAT_SECTOR_NOT_FOUND;
    // One bit per cluster on the stack: every lookup walks a chain.
    uint64_t seen[(FAT16_MAX_CLUSTERS + 2 + 63) / 64];
    memset(seen, 0, (v.g.cluster_count + 2 + 63) / 64 * sizeof seen[0]);
    out.reserve(std::min<size_t>(max, v.g.cluster_count));
    uint32_t c = start;
    for (;;) {
        seen[c / 64] |= uint64_t(1) << (c % 64);
        out.push_back(uint16_t(c));
        if (out.size() >= max) return FAT_OK;
        uint32_t next = fat_next(v, c);
        if (end_of_chain(v, next)) return need_all ? FAT_SECTOR_NOT_FOUND : FAT_OK;
        if (!valid_cluster(v, next) || (seen[next / 64] >> (next % 64) & 1)) return FAT_SECTOR_NOT_FOUND;
        c = next;
    }
}

static uint64_t cluster_offset(const fat_volume& v, uint32_t c) {
    return v.g.data_start + uint64_t(c - 2) * v.g.cluster_bytes;
}

// ------------------------------------------------------------ directories

// The raw bytes of a directory: the fixed root area for cluster 0, else
// the cluster chain (capped at DOS's directory size).
static int read_dir(fat_volume& v, uint32_t cluster, std::vector<uint8_t>& buf) {
    if (cluster == 0) {
        buf.resize(v.g.root_entries * DIR_ENTRY);
        return read_exact(v, v.g.root_start, buf.data(), buf.size());
    }
    size_t cap = DIR_MAX_BYTES / v.g.cluster_bytes;
    if (cap == 0) cap = 1;
    std::vector<uint16_t> chain;
    int r = walk_chain(v, cluster, cap, false, chain);
    if (r != FAT_OK) return r;
    buf.resize(chain.size() * v.g.cluster_bytes);
    for (size_t i = 0; i < chain.size(); i++) {
        r = read_exact(v, cluster_offset(v, chain[i]), buf.data() + i * v.g.cluster_bytes, v.g.cluster_bytes);
        if (r != FAT_OK) return r;
    }
    return FAT_OK;
}

static void decode_entry(const uint8_t* d, fat_entry& e) {
    e = fat_entry{};
    memcpy(e.raw, d, 11);
    if (uint8_t(e.raw[0]) == 0x05) e.raw[0] = char(0xE5);
    int n = 8;
    while (n > 0 && e.raw[n - 1] == ' ') n--;
    memcpy(e.name, e.raw, n);
    int x = 3;
    while (x > 0 && e.raw[8 + x - 1] == ' ') x--;
    memcpy(e.ext, e.raw + 8, x);
    e.attr = d[DIR_ATTR];
    e.time = get16le(d + DIR_TIME);
    e.date = get16le(d + DIR_DATE);
    e.cluster = get16le(d + DIR_CLUSTER);
    e.size = get32le(d + DIR_SIZE);
}

enum {
    LFN_ORDER = 0,
    LFN_LAST = 0x40,
    LFN_ORDER_MASK = 0x1F,
    LFN_MAX_PARTS = 20,
    LFN_CHECKSUM = 13,
    LFN_CHARS = 13,  // per part
};
static const uint8_t lfn_char_at[LFN_CHARS] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// The checksum a long-name part holds of its entry's 11 name bytes.
static uint8_t lfn_checksum(const uint8_t* name11) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; i++) sum = uint8_t(((sum & 1) << 7) + (sum >> 1) + name11[i]);
    return sum;
}

// A long-name chain being read: the parts seen so far, last part first.
struct lfn_chain {
    int parts = 0;     // the chain's length, 0 when none is being read
    int next = 0;      // the order the next part must have
    uint8_t sum = 0;
    uint16_t chars[LFN_MAX_PARTS * LFN_CHARS];

    void part(const uint8_t* d) {
        int order = d[LFN_ORDER] & LFN_ORDER_MASK;
        if (d[LFN_ORDER] & LFN_LAST) {
            parts = order >= 1 && order <= LFN_MAX_PARTS ? order : 0;
            next = parts;
            sum = d[LFN_CHECKSUM];
        }
        if (parts == 0 || order != next || d[LFN_CHECKSUM] != sum) {
            parts = 0;  // out of order or of another entry: the chain is broken
            return;
        }
        for (int k = 0; k < LFN_CHARS; k++) chars[(order - 1) * LFN_CHARS + k] = get16le(d + lfn_char_at[k]);
        next--;
    }

    // The name for the entry d when the chain is whole and is its own, in
    // UTF-8, else ""; the chain ends here either way.
    std::string take(const uint8_t* d) {
        std::string out;
        bool whole = parts > 0 && next == 0 && lfn_checksum(d) == sum;
        int n = parts * LFN_CHARS;
        parts = 0;
        if (!whole) return out;
        int len = 0;
        while (len < n && chars[len] != 0) len++;
        for (int i = 0; i < len; i++) {
            uint32_t c = chars[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < len && chars[i + 1] >= 0xDC00 && chars[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (chars[++i] - 0xDC00);
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                c = 0xFFFD;
            }
            utf8_append(out, c);
        }
        return out;
    }
};

// True when a UTF-8 name is the entry's 8.3 name but for ASCII case.
static bool is_83_name(const std::string& name, const fat_entry& e) {
    std::string dos = fat_entry_name(e);
    if (name.size() != dos.size()) return false;
    for (size_t i = 0; i < name.size(); i++)
        if (toupper(uint8_t(name[i])) != toupper(uint8_t(dos[i]))) return false;
    return true;
}

// The live entries of a directory, in order, with their slot numbers;
// with longs, the long names of those entries (see fat_list_dir).
static void parse_dir(const std::vector<uint8_t>& buf, std::vector<fat_entry>& out, std::vector<size_t>* slots,
                      std::vector<std::string>* longs = nullptr) {
    out.clear();
    if (longs) longs->clear();
    lfn_chain chain;
    // One allocation for the entries in use (every lookup parses a directory).
    size_t used = 0;
    while (used + DIR_ENTRY <= buf.size() && buf[used] != 0x00) used += DIR_ENTRY;
    out.reserve(used / DIR_ENTRY);
    for (size_t i = 0; i + DIR_ENTRY <= used; i += DIR_ENTRY) {
        const uint8_t* d = buf.data() + i;
        if (d[0] == 0xE5) {
            chain.parts = 0;
            continue;
        }
        if ((d[DIR_ATTR] & 0x3F) == ATTR_LONG_NAME) {
            if (longs) chain.part(d);
            continue;
        }
        out.emplace_back();
        decode_entry(d, out.back());
        if (slots) slots->push_back(i / DIR_ENTRY);
        if (!longs) continue;
        std::string name = chain.take(d);
        if (name.empty() || (d[DIR_ATTR] & FAT_ATTR_LABEL) || is_83_name(name, out.back())) {
            if (!longs->empty()) longs->emplace_back();
            continue;
        }
        longs->resize(out.size() - 1);
        longs->push_back(std::move(name));
    }
}

std::string fat_entry_name(const fat_entry& e) {
    std::string s = e.name;
    if (e.ext[0]) {
        s += '.';
        s += e.ext;
    }
    return s;
}

// Find a non-label entry by name in the directory at cluster.
static int find_entry(fat_volume& v, uint32_t cluster, const std::string& name, fat_entry& found) {
    std::vector<uint8_t> buf;
    int r = read_dir(v, cluster, buf);
    if (r != FAT_OK) return r;
    std::vector<fat_entry> list;
    parse_dir(buf, list, nullptr);
    char want[11];
    image_name83(name, want);
    for (const fat_entry& e : list) {
        if (e.attr & FAT_ATTR_LABEL) continue;
        if (memcmp(e.raw, want, 11) == 0) {
            found = e;
            return FAT_OK;
        }
    }
    return FAT_NO_FILE;
}

// Follow parts[0 .. count) as directories from the root; "." stays, ".."
// goes up (never above the root). dir = the cluster reached (0 = root).
static int walk_dirs(fat_volume& v, const std::vector<std::string>& parts, size_t count, uint32_t& dir) {
    std::vector<uint32_t> stack;
    dir = 0;
    for (size_t i = 0; i < count; i++) {
        const std::string& c = parts[i];
        if (c == ".") continue;
        if (c == "..") {
            if (!stack.empty()) stack.pop_back();
            dir = stack.empty() ? 0 : stack.back();
            continue;
        }
        fat_entry e;
        int r = find_entry(v, dir, c, e);
        if (r == FAT_NO_FILE) return FAT_NO_PATH;
        if (r != FAT_OK) return r;
        if (!(e.attr & FAT_ATTR_DIR)) return FAT_NO_PATH;
        if (!valid_cluster(v, e.cluster)) return FAT_SECTOR_NOT_FOUND;
        dir = e.cluster;
        stack.push_back(dir);
    }
    return FAT_OK;
}

static int list_dir(fat_volume& v, const char* dos_path, std::vector<fat_entry>& out,
                    std::vector<std::string>* long_names) {
    out.clear();
    if (long_names) long_names->clear();
    if (!v.src) return FAT_NOT_READY;
    std::vector<std::string> parts = image_path_parts(dos_path);
    uint32_t dir;
    int r = walk_dirs(v, parts, parts.size(), dir);
    if (r != FAT_OK) return r;
    std::vector<uint8_t> buf;
    r = read_dir(v, dir, buf);
    if (r != FAT_OK) return r;
    parse_dir(buf, out, nullptr, long_names);
    return FAT_OK;
}

int fat_list_dir(fat_volume& v, const char* dos_path, std::vector<fat_entry>& out) {
    return list_dir(v, dos_path, out, nullptr);
}

int fat_list_dir(fat_volume& v, const char* dos_path, std::vector<fat_entry>& out,
                 std::vector<std::string>& long_names) {
    return list_dir(v, dos_path, out, &long_names);
}

int fat_list_dir_entry(fat_volume& v, const fat_entry& dir, std::vector<fat_entry>& out) {
    out.clear();
    if (!v.src) return FAT_NOT_READY;
    if (!(dir.attr & FAT_ATTR_DIR)) return FAT_NO_PATH;
    if (!valid_cluster(v, dir.cluster)) return FAT_SECTOR_NOT_FOUND;
    std::vector<uint8_t> buf;
    int r = read_dir(v, dir.cluster, buf);
    if (r != FAT_OK) return r;
    parse_dir(buf, out, nullptr);
    return FAT_OK;
}

int fat_stat(fat_volume& v, const char* dos_path, fat_entry& e) {
    if (!v.src) return FAT_NOT_READY;
    std::vector<std::string> parts = image_path_parts(dos_path);
    if (parts.empty()) return FAT_NO_FILE;
    const std::string& last = parts.back();
    if (last == "." || last == "..") return FAT_NO_FILE;
    uint32_t dir;
    int r = walk_dirs(v, parts, parts.size() - 1, dir);
    if (r != FAT_OK) return r;
    return find_entry(v, dir, last, e);
}

// ------------------------------------------------------------ files

int fat_file_open(fat_volume& v, const char* dos_path, fat_file& f) {
    f = fat_file{};
    fat_entry e;
    int r = fat_stat(v, dos_path, e);
    if (r != FAT_OK) return r;
    return fat_file_open_entry(v, e, f);
}

int fat_file_open_entry(fat_volume& v, const fat_entry& e, fat_file& f) {
    f.entry = e;
    f.clusters.clear();
    if (!v.src) return FAT_NOT_READY;
    if (f.entry.attr & (FAT_ATTR_DIR | FAT_ATTR_LABEL)) return FAT_NO_FILE;
    uint64_t need = (uint64_t(f.entry.size) + v.g.cluster_bytes - 1) / v.g.cluster_bytes;
    if (need > v.g.cluster_count) return FAT_SECTOR_NOT_FOUND;
    return walk_chain(v, f.entry.cluster, size_t(need), true, f.clusters);
}

int fat_file_read(fat_volume& v, const fat_file& f, uint32_t offset, uint8_t* buf, size_t n, size_t& got) {
    got = 0;
    if (!v.src) return FAT_NOT_READY;
    if (offset >= f.entry.size) return FAT_OK;
    uint64_t left = std::min<uint64_t>(n, f.entry.size - offset);
    uint32_t cb = v.g.cluster_bytes;
    while (left > 0) {
        size_t ci = offset / cb;
        uint32_t within = offset % cb;
        if (ci >= f.clusters.size()) return FAT_SECTOR_NOT_FOUND;
        size_t chunk = std::min<uint64_t>(cb - within, left);
        int r = read_exact(v, cluster_offset(v, f.clusters[ci]) + within, buf + got, chunk);
        if (r != FAT_OK) return r;
        got += chunk;
        offset += uint32_t(chunk);
        left -= chunk;
    }
    return FAT_OK;
}

int fat_read_file(fat_volume& v, const char* dos_path, std::vector<uint8_t>& out) {
    out.clear();
    fat_file f;
    int r = fat_file_open(v, dos_path, f);
    if (r != FAT_OK) return r;
    // The size is the entry's word: no file holds more than its image.
    if (f.entry.size > v.src->size()) return FAT_READ_FAULT;
    out.resize(f.entry.size);
    size_t got;
    r = fat_file_read(v, f, 0, out.data(), out.size(), got);
    if (r != FAT_OK) out.clear();
    return r;
}

// ------------------------------------------------------------ label

static bool is_label(const uint8_t* d) {
    return (d[DIR_ATTR] & FAT_ATTR_LABEL) && (d[DIR_ATTR] & 0x3F) != ATTR_LONG_NAME;
}

int fat_read_label(fat_volume& v, char label[12], uint16_t& date, uint16_t& time) {
    label[0] = 0;
    date = time = 0;
    if (!v.src) return FAT_NOT_READY;
    std::vector<uint8_t> buf;
    int r = read_dir(v, 0, buf);
    if (r != FAT_OK) return r;
    std::vector<fat_entry> list;
    parse_dir(buf, list, nullptr);
    for (const fat_entry& e : list) {
        if ((e.attr & FAT_ATTR_LABEL) && (e.attr & 0x3F) != ATTR_LONG_NAME) {
            memcpy(label, e.raw, 11);
            label[11] = 0;
            date = e.date;
            time = e.time;
            return FAT_OK;
        }
    }
    return FAT_NO_FILE;
}

int fat_write_label(fat_volume& v, const char* label11, uint16_t date, uint16_t time) {
    if (!v.src) return FAT_NOT_READY;
    if (!v.src->writable()) return FAT_WRITE_PROTECT;
    std::vector<uint8_t> buf;
    int r = read_dir(v, 0, buf);
    if (r != FAT_OK) return r;
    uint8_t name[11];
    memcpy(name, label11, 11);
    if (name[0] == 0xE5) name[0] = 0x05;

    size_t entries = buf.size() / DIR_ENTRY;
    size_t slot = entries, free_slot = entries;
    bool free_is_end = false;
    for (size_t i = 0; i < entries; i++) {
        const uint8_t* d = buf.data() + i * DIR_ENTRY;
        if (d[0] == 0x00) {
            if (free_slot == entries) {
                free_slot = i;
                free_is_end = true;
            }
            break;
        }
        if (d[0] == 0xE5) {
            if (free_slot == entries) free_slot = i;
            continue;
        }
        if (is_label(d)) {
            slot = i;
            break;
        }
    }
    if (slot < entries) {
        r = write_exact(v, v.g.root_start + uint64_t(slot) * DIR_ENTRY, name, 11);
    } else {
        if (free_slot == entries) return FAT_DIR_FULL;
        uint8_t d[DIR_ENTRY] = {};
        memcpy(d, name, 11);
        d[DIR_ATTR] = FAT_ATTR_LABEL;
        put16le(d + DIR_TIME, time);
        put16le(d + DIR_DATE, date);
        r = write_exact(v, v.g.root_start + uint64_t(free_slot) * DIR_ENTRY, d, DIR_ENTRY);
        // Taking the end marker's slot: what follows must still read as the end.
        size_t next = free_slot + 1;
        if (r == FAT_OK && free_is_end && next < entries && buf[next * DIR_ENTRY] != 0x00) {
            uint8_t zero = 0;
            r = write_exact(v, v.g.root_start + uint64_t(next) * DIR_ENTRY, &zero, 1);
        }
    }
    if (r == FAT_OK && v.g.has_ext_label) r = write_exact(v, BPB_EXT_LABEL, reinterpret_cast<const uint8_t*>(label11), 11);
    return r;
}

// ------------------------------------------------------------ free space

int fat_free_space(fat_volume& v, fat_space& s) {
    s = fat_space{};
    if (!v.src) return FAT_NOT_READY;
    s.sectors_per_cluster = v.g.sectors_per_cluster;
    s.bytes_per_sector = v.g.bytes_per_sector;
    s.total_clusters = v.g.cluster_count;
    for (uint32_t c = 2; c < v.g.cluster_count + 2; c++)
        if (fat_next(v, c) == 0) s.free_clusters++;
    return FAT_OK;
}
