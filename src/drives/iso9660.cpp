// ISO 9660 reader of our own. A library reader was not used because a
// drive here must survive any file a user maps to a letter: every length
// and block number read from the image is checked against the volume and
// the image before use, a directory is parsed once and kept, a directory
// extent may be named by one parent only (so a record pointing at an
// ancestor ends a walk instead of looping), and no allocation follows a
// length that was not first bounded by the image size.
#include "drives/iso9660.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "drives/alias.h"
#include "base/bytes.h"
#include "drives/utf8.h"
#include "drives/image_io.h"

// The volume descriptors start at byte 32768 (sector 16 of 2048 bytes),
// one per 2048-byte sector, until a terminator (type FFh):
//   0 type (1 = primary)  1 "CD001"  6 version (1)
// Primary volume descriptor (numbers both-endian: the little-endian half
// first, then the same value big-endian; only the first half is read):
//   40 volume identifier (32, blank padded)
//   80 volume space size in logical blocks (4 + 4)
//  128 logical block size (2 + 2)
//  156 directory record of the root (34)
//  813 volume creation date: "YYYYMMDDHHMMSScc" + GMT offset (1)
// Supplementary volume descriptor (type 2): laid out as the primary one;
// Joliet marks it with a UCS-2 escape sequence "%/@", "%/C" or "%/E" at 88,
// and its directory records name entries in UCS-2, big-endian.
// Rock Ridge: the system use area of a primary directory record (after
// the identifier and its padding byte when the identifier's length is
// even) holds entries of 2 signature, 1 length, 1 version, data:
//   "NM" 4 flags (01h continued in the next NM, 02h/04h the directory
//        itself/its parent), 5 the name's bytes
//   "CE" 4 block of the continuation area (4 + 4), 12 offset in it (4 + 4),
//        20 its length (4 + 4): more entries there
//   "ST" the end of the entries
enum {
    DESC_TYPE_SUPPLEMENTARY = 2,
    SVD_ESCAPES = 88,
    SUSP_CONTINUED = 0x01,
    SUSP_SELF = 0x02,
    SUSP_PARENT = 0x04,
    SUSP_HOPS = 8,  // continuation areas followed per record; more is damage
    SIGNATURE_DEPTH = 4,  // how deep a directory without files is looked into
};

enum {
    DESC_START = 32768,
    DESC_SIZE = 2048,
    DESC_MAX = 64,  // a real disc has a handful; more is damage
    DESC_TYPE_PRIMARY = 1,
    DESC_TYPE_END = 255,
    PVD_VOLUME_ID = 40,
    PVD_VOLUME_ID_LEN = 32,
    PVD_VOLUME_BLOCKS = 80,
    PVD_BLOCK_SIZE = 128,
    PVD_ROOT = 156,
    PVD_CREATED = 813,
};

// Directory record (numbers both-endian as above):
//   0 record length  1 extended attribute record length in blocks
//   2 extent: first logical block (4 + 4)  10 data length (4 + 4)
//  18 recording date: years since 1900, month, day, hour, minute,
//     second, GMT offset in 15-minute steps (signed)
//  25 flags: 01h hidden, 02h directory, 04h associated file,
//     80h more extents of this file follow
//  26 file unit size  27 interleave gap (both 0 unless interleaved)
//  28 volume sequence number (2 + 2)
//  32 identifier length  33 identifier ("NAME.EXT;1"; 00h = the
//     directory itself, 01h = its parent), padded to an even offset,
//     then system use data up to the record length.
// A record never crosses a 2048-byte sector: a length byte of 0 means the
// rest of the sector is unused.
enum {
    REC_LEN = 0,
    REC_XA_LEN = 1,
    REC_EXTENT = 2,
    REC_DATA_LEN = 10,
    REC_DATE = 18,
    REC_FLAGS = 25,
    REC_UNIT = 26,
    REC_GAP = 27,
    REC_NAME_LEN = 32,
    REC_NAME = 33,
    REC_MIN = 34,
    SECTOR = 2048,
    FLAG_HIDDEN = 0x01,
    FLAG_DIR = 0x02,
    FLAG_ASSOCIATED = 0x04,
    FLAG_MORE_EXTENTS = 0x80,
    // No disc directory comes near this; it keeps a damaged length from
    // costing memory on a huge image.
    DIR_MAX_BYTES = 32 << 20,
};

// ---------------------------------------------------------------- bytes

iso_fd::~iso_fd() { reset(); }

void iso_fd::reset(int to) {
    if (fd >= 0) close(fd);
    fd = to;
}

// Bytes at offset: n, fewer at the end of the image, -1 on a host error.
static long read_at(iso_volume& v, uint64_t offset, uint8_t* buf, size_t n) {
    if (v.reader) return v.reader(v.reader_ctx, offset, buf, n);
    if (v.host.fd < 0) {
        if (offset >= v.mem.size()) return 0;
        size_t k = std::min<uint64_t>(n, v.mem.size() - offset);
        // An empty read may come with no buffer at all (an empty folder's
        // vector), which memcpy must never be handed.
        if (k > 0) memcpy(buf, v.mem.data() + offset, k);
        return long(k);
    }
    return image_read_at(v.host.fd, offset, buf, n);
}

static int read_exact(iso_volume& v, uint64_t offset, uint8_t* buf, size_t n) {
    long k = read_at(v, offset, buf, n);
    return k >= 0 && size_t(k) == n ? ISO_OK : ISO_READ_FAULT;
}

// ---------------------------------------------------------------- dates

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
static int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = unsigned(y - era * 400);
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

// A moment given in a zone of offset quarter hours east of Greenwich,
// packed as a DOS date and time in local time (1980..2107 clamped).
// 0 when a field is out of range.
static int pack_local(int year, int month, int day, int hour, int minute, int second, int quarters, uint16_t& date,
                      uint16_t& time) {
    date = time = 0;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) return 0;
    if (quarters < -48 || quarters > 52) quarters = 0;
    int64_t t = days_from_civil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second -
                int64_t(quarters) * 900;
    time_t tt = time_t(t);
    struct tm lt;
    if (!localtime_r(&tt, &lt)) return 0;
    int y = lt.tm_year + 1900;
    if (y < 1980) {
        date = (1 << 5) | 1;
        return 1;
    }
    if (y > 2107) {
        date = uint16_t((127 << 9) | (12 << 5) | 31);
        time = uint16_t((23 << 11) | (59 << 5) | 29);
        return 1;
    }
    date = uint16_t(((y - 1980) << 9) | ((lt.tm_mon + 1) << 5) | lt.tm_mday);
    time = uint16_t((lt.tm_hour << 11) | (lt.tm_min << 5) | (lt.tm_sec / 2));
    return 1;
}

static void record_date(const uint8_t* d, uint16_t& date, uint16_t& time) {
    if (!pack_local(1900 + d[0], d[1], d[2], d[3], d[4], d[5], int8_t(d[6]), date, time)) {
        date = (1 << 5) | 1;  // no date recorded: the earliest DOS date
        time = 0;
    }
}

// "YYYYMMDDHHMMSScc" and an offset byte; all zeros means "not given".
static void descriptor_date(const uint8_t* d, uint16_t& date, uint16_t& time) {
    int f[6] = {};
    static const int width[6] = {4, 2, 2, 2, 2, 2};
    const uint8_t* p = d;
    for (int i = 0; i < 6; i++)
        for (int k = 0; k < width[i]; k++, p++) {
            if (*p < '0' || *p > '9') {
                date = time = 0;
                return;
            }
            f[i] = f[i] * 10 + (*p - '0');
        }
    pack_local(f[0], f[1], f[2], f[3], f[4], f[5], int8_t(d[16]), date, time);
}

// ---------------------------------------------------------------- open

bool iso_probe(const uint8_t* head, size_t n) {
    return n >= DESC_START + DESC_SIZE && memcmp(head + DESC_START + 1, "CD001", 5) == 0;
}

void iso_close(iso_volume& v) {
    v.host.reset();
    v.mem.clear();
    v.mem.shrink_to_fit();
    v.reader = nullptr;
    v.reader_ctx = nullptr;
    v.image_size = 0;
    v.block_size = 0;
    v.volume_blocks = 0;
    memset(v.volume_id, 0, sizeof v.volume_id);
    v.label_date = v.label_time = 0;
    v.root = iso_entry{};
    v.root_segment = iso_segment{};
    v.dirs.clear();
    v.parent_of.clear();
    v.dir_bytes = 0;
    v.long_names = false;
    v.joliet = false;
    v.joliet_root = iso_segment{};
    v.joliet_volume_id.clear();
    v.joliet_of.clear();
    v.extra_bytes = 0;
}

// The segment of a directory or file record, checked against the volume:
// ISO_SECTOR_NOT_FOUND when it leaves it.
static int record_segment(const iso_volume& v, uint32_t extent, uint32_t xa_blocks, uint32_t length, iso_segment& s) {
    uint64_t first = uint64_t(extent) + xa_blocks;
    uint64_t blocks = (uint64_t(length) + v.block_size - 1) / v.block_size;
    if (first + blocks > v.volume_blocks) return ISO_SECTOR_NOT_FOUND;
    s.offset = first * v.block_size;
    s.length = length;
    return ISO_OK;
}

// A Joliet descriptor after the primary one: its root is kept when it is
// sound; a damaged one is no Joliet tree, and the primary names stand.
static std::string utf8_of_ucs2be(const uint8_t* p, size_t n);

static void find_joliet(iso_volume& v, int from) {
    uint8_t d[DESC_SIZE];
    for (int i = from; i < DESC_MAX; i++) {
        uint64_t at = DESC_START + uint64_t(i) * DESC_SIZE;
        if (read_exact(v, at, d, DESC_SIZE) != ISO_OK || memcmp(d + 1, "CD001", 5) != 0 || d[0] == DESC_TYPE_END) return;
        if (d[0] != DESC_TYPE_SUPPLEMENTARY || d[SVD_ESCAPES] != '%' || d[SVD_ESCAPES + 1] != '/') continue;
        uint8_t level = d[SVD_ESCAPES + 2];
        if (level != '@' && level != 'C' && level != 'E') continue;
        if (get16le(d + PVD_BLOCK_SIZE) != v.block_size) return;
        const uint8_t* r = d + PVD_ROOT;
        iso_segment s;
        if (r[REC_LEN] < REC_MIN || !(r[REC_FLAGS] & FLAG_DIR)) return;
        if (record_segment(v, get32le(r + REC_EXTENT), 0, get32le(r + REC_DATA_LEN), s) != ISO_OK) return;
        if (s.offset + s.length > v.image_size) return;
        v.joliet = true;
        v.joliet_root = s;
        std::string id = utf8_of_ucs2be(d + PVD_VOLUME_ID, PVD_VOLUME_ID_LEN);
        while (!id.empty() && (id.back() == ' ' || id.back() == 0)) id.pop_back();
        v.joliet_volume_id = id;
        return;
    }
}

static int open_volume(iso_volume& v) {
    uint8_t d[DESC_SIZE];
    for (int i = 0; i < DESC_MAX; i++) {
        uint64_t at = DESC_START + uint64_t(i) * DESC_SIZE;
        if (read_exact(v, at, d, DESC_SIZE) != ISO_OK || memcmp(d + 1, "CD001", 5) != 0 || d[0] == DESC_TYPE_END) break;
        if (d[0] != DESC_TYPE_PRIMARY) continue;
        v.block_size = get16le(d + PVD_BLOCK_SIZE);
        v.volume_blocks = get32le(d + PVD_VOLUME_BLOCKS);
        if (v.block_size != 512 && v.block_size != 1024 && v.block_size != 2048) return ISO_NOT_READY;
        if (v.volume_blocks == 0) return ISO_NOT_READY;
        int n = PVD_VOLUME_ID_LEN;
        while (n > 0 && (d[PVD_VOLUME_ID + n - 1] == ' ' || d[PVD_VOLUME_ID + n - 1] == 0)) n--;
        memcpy(v.volume_id, d + PVD_VOLUME_ID, size_t(n));
        v.volume_id[n] = 0;
        descriptor_date(d + PVD_CREATED, v.label_date, v.label_time);
        const uint8_t* r = d + PVD_ROOT;
        if (r[REC_LEN] < REC_MIN || !(r[REC_FLAGS] & FLAG_DIR)) return ISO_SECTOR_NOT_FOUND;
        iso_entry& e = v.root;
        e = iso_entry{};
        strcpy(e.name, "\\");
        e.attr = ISO_ATTR_DIR;
        record_date(r + REC_DATE, e.date, e.time);
        e.extent = get32le(r + REC_EXTENT);
        iso_segment s;
        int res = record_segment(v, e.extent, 0, get32le(r + REC_DATA_LEN), s);
        if (res != ISO_OK) return res;
        if (s.offset + s.length > v.image_size) return ISO_READ_FAULT;
        v.root_segment = s;
        find_joliet(v, i + 1);
        return ISO_OK;
    }
    return ISO_NOT_READY;
}

static int finish_open(iso_volume& v) {
    int r = open_volume(v);
    if (r != ISO_OK) {
        iso_close(v);
        v.why = r == ISO_NOT_READY ? ISO_TEXT_NOT_IMAGE : r == ISO_READ_FAULT ? ISO_TEXT_TRUNCATED : ISO_TEXT_DAMAGED;
        return r;
    }
    v.why = nullptr;
    return ISO_OK;
}

int iso_open_fd(iso_volume& v, int fd) {
    iso_close(v);
    v.why = ISO_TEXT_NO_FILE;
    if (fd < 0) return ISO_NOT_READY;
    v.host.reset(fd);
    struct stat st;
    if (fstat(fd, &st) != 0) {
        iso_close(v);
        return ISO_NOT_READY;
    }
    if (!(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        iso_close(v);
        v.why = ISO_TEXT_NOT_IMAGE;
        return ISO_NOT_READY;
    }
    off_t end = lseek(fd, 0, SEEK_END);
    v.image_size = end < 0 ? 0 : uint64_t(end);
    return finish_open(v);
}

int iso_open_path(iso_volume& v, const char* host_path) {
    iso_close(v);
    int fd = open(host_path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        v.why = ISO_TEXT_NO_FILE;
        return ISO_NOT_READY;
    }
    return iso_open_fd(v, fd);
}

int iso_open_memory(iso_volume& v, const uint8_t* data, size_t n) {
    iso_close(v);
    v.mem.assign(data, data + n);
    v.image_size = n;
    return finish_open(v);
}

int iso_open_reader(iso_volume& v, iso_read_fn fn, void* ctx, uint64_t size) {
    iso_close(v);
    v.reader = fn;
    v.reader_ctx = ctx;
    v.image_size = size;
    return finish_open(v);
}

// ---------------------------------------------------------------- directories

// The identifier of a file record as a name: the ";1" version and a
// trailing dot go, as CD-ROM drivers showed them.
static std::string record_name(const uint8_t* id, size_t n, bool dir) {
    std::string s(reinterpret_cast<const char*>(id), n);
    if (!dir) {
        size_t semi = s.rfind(';');
        if (semi != std::string::npos) s.resize(semi);
        while (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

// ---------------------------------------------------------------- long names

// UCS-2 (UTF-16) big-endian as UTF-8; an unpaired surrogate is U+FFFD.
static std::string utf8_of_ucs2be(const uint8_t* p, size_t n) {
    std::string out;
    for (size_t i = 0; i + 1 < n; i += 2) {
        uint32_t c = uint32_t(p[i]) << 8 | p[i + 1];
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < n) {
            uint32_t lo = uint32_t(p[i + 2]) << 8 | p[i + 3];
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                utf8_append(out, 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00));
                i += 2;
                continue;
            }
        }
        utf8_append(out, c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c);
    }
    return out;
}

// A file name without its ";1" version and a trailing dot.
static void drop_version(std::string& s) {
    size_t semi = s.rfind(';');
    if (semi != std::string::npos) s.resize(semi);
    while (!s.empty() && s.back() == '.') s.pop_back();
}

// The Rock Ridge name of a directory record (d, rl bytes, identifier nl
// bytes), following continuation areas within the volume; "" when none.
static std::string rock_ridge_name(iso_volume& v, const uint8_t* d, size_t rl, size_t nl) {
    size_t su = REC_NAME + nl + (nl % 2 == 0 ? 1 : 0);
    if (su >= rl) return std::string();
    std::vector<uint8_t> area(d + su, d + rl);
    std::string name;
    for (int hop = 0; hop < SUSP_HOPS; hop++) {
        uint64_t ce_at = 0;
        uint32_t ce_len = 0;
        size_t p = 0;
        bool more = false;  // the name goes on in a later entry
        while (p + 4 <= area.size()) {
            const uint8_t* e = area.data() + p;
            size_t len = e[2];
            if (len < 4 || p + len > area.size()) break;
            if (e[0] == 'S' && e[1] == 'T') break;
            if (e[0] == 'N' && e[1] == 'M' && len >= 5 && !(e[4] & (SUSP_SELF | SUSP_PARENT))) {
                name.append(reinterpret_cast<const char*>(e + 5), len - 5);
                more = e[4] & SUSP_CONTINUED;
                if (!more) return name;
            }
            if (e[0] == 'C' && e[1] == 'E' && len >= 28) {
                uint64_t block = get32le(e + 4), off = get32le(e + 12);
                ce_len = get32le(e + 20);
                ce_at = block * v.block_size + off;
                if (block >= v.volume_blocks || off >= v.block_size || ce_len > v.block_size - off) ce_len = 0;
            }
            p += len;
        }
        if (ce_len == 0 || ce_at + ce_len > v.image_size || v.extra_bytes + ce_len > v.image_size) break;
        area.resize(ce_len);
        if (read_exact(v, ce_at, area.data(), ce_len) != ISO_OK) break;
        v.extra_bytes += ce_len;
    }
    return name;
}

// One step through a directory's bytes (both trees are laid out alike):
// 1 with the record at pos in d, its length rl and its identifier's length
// nl, and pos past it; 0 at the end; -1 when the record is damaged (shorter
// than the fixed part, across its sector or past the directory, with no
// identifier or one past the record). A length byte of 0 ends the sector.
static int next_record(const std::vector<uint8_t>& buf, size_t& pos, const uint8_t*& d, size_t& rl, size_t& nl) {
    while (pos < buf.size()) {
        d = buf.data() + pos;
        size_t left_in_sector = SECTOR - pos % SECTOR;
        rl = d[REC_LEN];
        if (rl == 0) {
            pos += left_in_sector;
            continue;
        }
        if (rl < REC_MIN || rl > left_in_sector || pos + rl > buf.size()) return -1;
        nl = d[REC_NAME_LEN];
        if (nl == 0 || REC_NAME + nl > rl) return -1;
        pos += rl;
        return 1;
    }
    return 0;
}

// A directory's records as long-name matching needs them: no "." and
// "..", no associated files, one record per file. False when it cannot
// be read or is damaged.
struct raw_record {
    std::string id;  // the identifier's bytes
    uint32_t extent;
    uint32_t length;
    bool dir;
    bool bad;
    iso_segment seg;
};

static bool raw_dir(iso_volume& v, const iso_segment& seg, std::vector<raw_record>& out) {
    out.clear();
    if (seg.length > DIR_MAX_BYTES || seg.offset + seg.length > v.image_size) return false;
    if (v.extra_bytes + seg.length > 2 * v.image_size) return false;
    std::vector<uint8_t> buf(seg.length);
    if (read_exact(v, seg.offset, buf.data(), buf.size()) != ISO_OK) return false;
    v.extra_bytes += seg.length;
    bool open_multi = false;
    const uint8_t* d;
    size_t rl, nl;
    for (size_t pos = 0;;) {
        int step = next_record(buf, pos, d, rl, nl);
        if (step < 0) return false;
        if (step == 0) break;
        uint8_t flags = d[REC_FLAGS];
        bool is_dir = flags & FLAG_DIR;
        if (nl == 1 && (d[REC_NAME] == 0 || d[REC_NAME] == 1)) continue;
        if (flags & FLAG_ASSOCIATED) continue;
        if (open_multi && !is_dir) {
            open_multi = flags & FLAG_MORE_EXTENTS;
            continue;
        }
        open_multi = !is_dir && (flags & FLAG_MORE_EXTENTS);
        raw_record r;
        r.id.assign(reinterpret_cast<const char*>(d + REC_NAME), nl);
        r.extent = get32le(d + REC_EXTENT);
        r.length = get32le(d + REC_DATA_LEN);
        r.dir = is_dir;
        r.bad = record_segment(v, r.extent, is_dir ? 0 : d[REC_XA_LEN], r.length, r.seg) != ISO_OK;
        out.push_back(std::move(r));
    }
    return true;
}

// What ties a directory of one tree to the same directory of the other:
// the first block of a file in it (both trees point at the same file
// data), looked for in its first subdirectories when it holds no file
// with data. 0 when none is found.
static uint32_t dir_signature(iso_volume& v, const iso_segment& seg, int depth) {
    std::vector<raw_record> list;
    if (!raw_dir(v, seg, list)) return 0;
    uint32_t best = 0;
    for (const raw_record& r : list)
        if (!r.dir && !r.bad && r.length > 0 && (best == 0 || r.extent < best)) best = r.extent;
    if (best || depth == 0) return best;
    for (const raw_record& r : list) {
        if (!r.dir || r.bad) continue;
        uint32_t s = dir_signature(v, r.seg, depth - 1);
        if (s) return s;
    }
    return 0;
}

// The Joliet names of the entries of a primary directory (entries without
// "." and ".."), from the same directory of the Joliet tree at jseg: files
// by their data's first block, directories by their signatures (or the
// one directory left on each side). Matched directories are recorded in
// joliet_of for when they are listed.
static void joliet_names(iso_volume& v, iso_dir& dir, const iso_segment& jseg, std::vector<std::string>& longs) {
    std::vector<raw_record> jl;
    if (!raw_dir(v, jseg, jl)) return;
    std::unordered_map<uint32_t, size_t> files;
    std::vector<size_t> jdirs;
    for (size_t k = 0; k < jl.size(); k++) {
        if (jl[k].bad) continue;
        if (jl[k].dir) jdirs.push_back(k);
        else if (jl[k].length > 0) files.emplace(jl[k].extent, k);
    }
    auto name_of = [&](size_t k) {
        std::string n = utf8_of_ucs2be(reinterpret_cast<const uint8_t*>(jl[k].id.data()), jl[k].id.size());
        if (!jl[k].dir) drop_version(n);
        return n;
    };
    std::vector<size_t> pdirs;
    for (size_t i = 0; i < dir.entries.size(); i++) {
        const iso_entry& e = dir.entries[i];
        if (e.attr & ISO_ATTR_DIR) {
            if (!e.damaged) pdirs.push_back(i);
            continue;
        }
        auto f = files.find(e.extent);
        if (e.size > 0 && f != files.end()) longs[i] = name_of(f->second);
    }
    if (pdirs.empty() || jdirs.empty()) return;
    std::vector<uint32_t> jsig(jdirs.size());
    for (size_t k = 0; k < jdirs.size(); k++) jsig[k] = dir_signature(v, jl[jdirs[k]].seg, SIGNATURE_DEPTH);
    std::vector<bool> jused(jdirs.size()), pused(pdirs.size());
    auto take = [&](size_t pi, size_t k) {
        const iso_entry& e = dir.entries[pdirs[pi]];
        longs[pdirs[pi]] = name_of(jdirs[k]);
        v.joliet_of[e.extent] = jl[jdirs[k]].seg;
        pused[pi] = jused[k] = true;
    };
    for (size_t pi = 0; pi < pdirs.size(); pi++) {
        const iso_entry& e = dir.entries[pdirs[pi]];
        uint32_t sig = dir_signature(v, dir.segments[e.segs], SIGNATURE_DEPTH);
        if (!sig) continue;
        for (size_t k = 0; k < jdirs.size(); k++)
            if (!jused[k] && jsig[k] == sig) {
                take(pi, k);
                break;
            }
    }
    size_t pleft = std::count(pused.begin(), pused.end(), false);
    size_t jleft = std::count(jused.begin(), jused.end(), false);
    if (pleft == 1 && jleft == 1)
        take(size_t(std::find(pused.begin(), pused.end(), false) - pused.begin()),
             size_t(std::find(jused.begin(), jused.end(), false) - jused.begin()));
}

// True when a UTF-8 name is the DOS name but for ASCII case.
static bool same_but_case(const std::string& a, const char* dos) {
    size_t n = strlen(dos);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; i++)
        if (toupper(uint8_t(a[i])) != toupper(uint8_t(dos[i]))) return false;
    return true;
}

// The long names of a directory's entries (no "." and ".." yet): Joliet
// where the directory is in the Joliet tree, else Rock Ridge (rr, one per
// entry); only those that are not the DOS name.
static void long_names_of(iso_volume& v, uint32_t extent, iso_dir& dir, std::vector<std::string>& rr) {
    std::vector<std::string> longs(dir.entries.size());
    if (v.joliet) {
        auto j = v.joliet_of.find(extent);
        if (extent == v.root.extent) joliet_names(v, dir, v.joliet_root, longs);
        else if (j != v.joliet_of.end()) joliet_names(v, dir, j->second, longs);
    }
    bool any = false;
    for (size_t i = 0; i < longs.size(); i++) {
        if (longs[i].empty() && i < rr.size()) longs[i] = std::move(rr[i]);
        if (!longs[i].empty() && same_but_case(longs[i], dir.entries[i].name)) longs[i].clear();
        any = any || !longs[i].empty();
    }
    if (any) dir.long_names = std::move(longs);
}

// Parse the directory at extent (its data in seg)
// into the cache. Each directory is parsed once; directory bytes parsed in
// all stay within the image's size, which a tree of distinct directories
// never exceeds.
static int load_dir(iso_volume& v, uint32_t extent, const iso_segment& seg, iso_dir*& out) {
    auto hit = v.dirs.find(extent);
    if (hit != v.dirs.end()) {
        out = &hit->second;
        return ISO_OK;
    }
    if (seg.length > DIR_MAX_BYTES || v.dir_bytes + seg.length > v.image_size) return ISO_SECTOR_NOT_FOUND;
    if (seg.offset + seg.length > v.image_size) return ISO_READ_FAULT;
    std::vector<uint8_t> buf(seg.length);
    int r = read_exact(v, seg.offset, buf.data(), buf.size());
    if (r != ISO_OK) return r;
    v.dir_bytes += seg.length;

    iso_dir dir;
    std::vector<std::string> names;
    std::vector<std::string> rr;  // Rock Ridge names, when long names are read
    iso_entry self{}, parent{};
    bool have_self = false, have_parent = false, open_multi = false;
    const uint8_t* d;
    size_t rl, nl;
    for (size_t pos = 0;;) {
        int step = next_record(buf, pos, d, rl, nl);
        if (step < 0) return ISO_SECTOR_NOT_FOUND;
        if (step == 0) break;
        uint8_t flags = d[REC_FLAGS];
        bool is_dir = flags & FLAG_DIR;
        iso_entry e{};
        e.attr = is_dir ? ISO_ATTR_DIR : ISO_ATTR_READONLY;
        if (flags & FLAG_HIDDEN) e.attr |= ISO_ATTR_HIDDEN;
        record_date(d + REC_DATE, e.date, e.time);
        e.extent = get32le(d + REC_EXTENT);
        uint32_t length = get32le(d + REC_DATA_LEN);
        if (nl == 1 && (d[REC_NAME] == 0 || d[REC_NAME] == 1)) {
            e.attr = ISO_ATTR_DIR;
            strcpy(e.name, d[REC_NAME] == 0 ? "." : "..");
            if (d[REC_NAME] == 0 && !have_self) self = e, have_self = true;
            if (d[REC_NAME] == 1 && !have_parent) parent = e, have_parent = true;
            continue;
        }
        if (flags & FLAG_ASSOCIATED) continue;
        iso_segment s;
        bool bad = record_segment(v, e.extent, is_dir ? 0 : d[REC_XA_LEN], length, s) != ISO_OK;
        std::string name = record_name(d + REC_NAME, nl, is_dir);
        // A further extent of the file before it: one more segment of it.
        if (open_multi && !is_dir && name == names.back()) {
            iso_entry& m = dir.entries.back();
            if (bad) m.damaged = 1;
            dir.segments.push_back(s);
            m.nsegs++;
            uint64_t total = uint64_t(m.size) + length;
            m.size = uint32_t(std::min<uint64_t>(total, 0xFFFFFFFFu));
            open_multi = flags & FLAG_MORE_EXTENTS;
            continue;
        }
        open_multi = !is_dir && (flags & FLAG_MORE_EXTENTS);
        // Interleaved data cannot be read as one run: such a file is
        // listed but reads as damage rather than as wrong bytes.
        if (!is_dir && (d[REC_UNIT] || d[REC_GAP])) bad = true;
        if (is_dir && !bad) {
            // The tree check: a directory belongs to the first record that
            // names it, and never to itself or as the root. Each directory
            // is parsed once, so any earlier name, even one beside this in
            // the same directory, is a second: followed, two names for one
            // folder at every level would make a walk of 2^depth folders.
            if (e.extent == v.root.extent || e.extent == extent || v.parent_of.count(e.extent))
                bad = true;
            else
                v.parent_of[e.extent] = extent;
        }
        e.damaged = bad;
        e.size = is_dir ? 0 : length;
        e.segs = uint32_t(dir.segments.size());
        e.nsegs = 1;
        dir.segments.push_back(s);
        dir.entries.push_back(e);
        names.push_back(std::move(name));
        if (v.long_names) rr.push_back(rock_ridge_name(v, d, rl, nl));
    }
    std::vector<std::string> dos = alias_assign(names);
    for (size_t i = 0; i < dos.size(); i++) snprintf(dir.entries[i].name, sizeof dir.entries[i].name, "%s", dos[i].c_str());
    if (v.long_names) long_names_of(v, extent, dir, rr);
    // "." and ".." first in a subdirectory, as DOS lists them.
    if (extent != v.root.extent) {
        if (!have_self) self.attr = ISO_ATTR_DIR, strcpy(self.name, "."), self.date = v.root.date;
        if (!have_parent) parent.attr = ISO_ATTR_DIR, strcpy(parent.name, ".."), parent.date = v.root.date;
        dir.entries.insert(dir.entries.begin(), {self, parent});
        names.insert(names.begin(), {".", ".."});
        if (!dir.long_names.empty()) dir.long_names.insert(dir.long_names.begin(), 2, std::string());
    }
    dir.names = std::move(names);
    dir.keys.resize(dir.entries.size() * 11);
    for (size_t i = 0; i < dir.entries.size(); i++) image_name83(dir.entries[i].name, &dir.keys[i * 11]);
    auto ins = v.dirs.emplace(extent, std::move(dir));
    out = &ins.first->second;
    return ISO_OK;
}

static int load_root(iso_volume& v, iso_dir*& out) {
    if (v.block_size == 0) return ISO_NOT_READY;
    return load_dir(v, v.root.extent, v.root_segment, out);
}

// The entry named c in dir ("." and ".." are the walk's own), or null.
static const iso_entry* find_in(const iso_dir& dir, const std::string& c) {
    char want[11];
    image_name83(c, want);
    for (size_t i = 0; i < dir.entries.size(); i++) {
        const iso_entry& e = dir.entries[i];
        if (e.name[0] != '.' && memcmp(want, dir.keys.data() + i * 11, 11) == 0) return &e;
    }
    return nullptr;
}

// Follow parts[0 .. count) as directories from the root; "." stays, ".."
// goes up (never above the root).
static int walk_dirs(iso_volume& v, const std::vector<std::string>& parts, size_t count, iso_dir*& dir) {
    int r = load_root(v, dir);
    if (r != ISO_OK) return r;
    std::vector<iso_dir*> stack{dir};
    for (size_t i = 0; i < count; i++) {
        const std::string& c = parts[i];
        if (c == ".") continue;
        if (c == "..") {
            if (stack.size() > 1) stack.pop_back();
            dir = stack.back();
            continue;
        }
        const iso_entry* e = find_in(*dir, c);
        if (!e || !(e->attr & ISO_ATTR_DIR)) return ISO_NO_PATH;
        if (e->damaged) return ISO_SECTOR_NOT_FOUND;
        iso_segment s = dir->segments[e->segs];
        r = load_dir(v, e->extent, s, dir);
        if (r != ISO_OK) return r;
        stack.push_back(dir);
    }
    return ISO_OK;
}

int iso_list_dir(iso_volume& v, const char* dos_path, std::vector<iso_entry>& out, std::vector<std::string>* names,
                 std::vector<std::string>* long_names) {
    out.clear();
    if (names) names->clear();
    if (long_names) long_names->clear();
    std::vector<std::string> parts = image_path_parts(dos_path);
    iso_dir* dir;
    int r = walk_dirs(v, parts, parts.size(), dir);
    if (r != ISO_OK) return r;
    out = dir->entries;
    if (names) *names = dir->names;
    if (long_names) *long_names = dir->long_names;
    return ISO_OK;
}

// The entry of a path and the directory that holds it.
static int find_path(iso_volume& v, const char* dos_path, const iso_entry*& e, iso_dir*& dir) {
    std::vector<std::string> parts = image_path_parts(dos_path);
    if (parts.empty()) return v.block_size ? ISO_NO_FILE : ISO_NOT_READY;
    const std::string& last = parts.back();
    if (last == "." || last == "..") return ISO_NO_FILE;
    int r = walk_dirs(v, parts, parts.size() - 1, dir);
    if (r != ISO_OK) return r;
    e = find_in(*dir, last);
    return e ? ISO_OK : ISO_NO_FILE;
}

int iso_stat(iso_volume& v, const char* dos_path, iso_entry& e) {
    const iso_entry* found;
    iso_dir* dir;
    int r = find_path(v, dos_path, found, dir);
    if (r == ISO_OK) e = *found;
    return r;
}

// ---------------------------------------------------------------- files

int iso_file_open(iso_volume& v, const char* dos_path, iso_file& f) {
    f = iso_file{};
    const iso_entry* e;
    iso_dir* dir;
    int r = find_path(v, dos_path, e, dir);
    if (r != ISO_OK) return r;
    if (e->attr & ISO_ATTR_DIR) return ISO_NO_FILE;
    if (e->damaged) return ISO_SECTOR_NOT_FOUND;
    f.entry = *e;
    f.segments.assign(dir->segments.begin() + e->segs, dir->segments.begin() + e->segs + e->nsegs);
    return ISO_OK;
}

int iso_file_read(iso_volume& v, const iso_file& f, uint32_t offset, uint8_t* buf, size_t n, size_t& got) {
    got = 0;
    if (v.block_size == 0) return ISO_NOT_READY;
    if (offset >= f.entry.size) return ISO_OK;
    uint64_t left = std::min<uint64_t>(n, f.entry.size - offset);
    uint64_t at = offset;
    for (const iso_segment& s : f.segments) {
        if (left == 0) break;
        if (at >= s.length) {
            at -= s.length;
            continue;
        }
        size_t chunk = size_t(std::min<uint64_t>(s.length - at, left));
        int r = read_exact(v, s.offset + at, buf + got, chunk);
        if (r != ISO_OK) return r;
        got += chunk;
        left -= chunk;
        at = 0;
    }
    return ISO_OK;
}

int iso_read_file(iso_volume& v, const char* dos_path, std::vector<uint8_t>& out) {
    out.clear();
    iso_file f;
    int r = iso_file_open(v, dos_path, f);
    if (r != ISO_OK) return r;
    // No file holds more than the image.
    if (f.entry.size > v.image_size) return ISO_READ_FAULT;
    out.resize(f.entry.size);
    size_t got;
    r = iso_file_read(v, f, 0, out.data(), out.size(), got);
    if (r != ISO_OK) out.clear();
    return r;
}

// ---------------------------------------------------------------- label, space

int iso_read_label(iso_volume& v, char label[12], uint16_t& date, uint16_t& time) {
    label[0] = 0;
    date = time = 0;
    if (v.block_size == 0) return ISO_NOT_READY;
    if (!v.volume_id[0]) return ISO_NO_FILE;
    memset(label, ' ', 11);
    label[11] = 0;
    for (int i = 0; i < 11 && v.volume_id[i]; i++) {
        uint8_t c = uint8_t(v.volume_id[i]);
        label[i] = c < 0x20 || c == 0x7F ? '_' : char(c);
    }
    date = v.label_date;
    time = v.label_time;
    return ISO_OK;
}

std::string iso_long_label(iso_volume& v) {
    std::string id = !v.joliet_volume_id.empty() ? v.joliet_volume_id : std::string(v.volume_id);
    char label[12];
    uint16_t date, time;
    if (iso_read_label(v, label, date, time) != ISO_OK) return std::string();
    std::string l(label);
    while (!l.empty() && l.back() == ' ') l.pop_back();
    return same_but_case(id, l.c_str()) ? std::string() : id;
}

int iso_free_space(iso_volume& v, iso_space& s) {
    s = iso_space{};
    if (v.block_size == 0) return ISO_NOT_READY;
    uint64_t blocks = v.volume_blocks;
    uint32_t per = 1;
    while ((blocks + per - 1) / per > 65535 && per < 32768) per *= 2;
    s.sectors_per_cluster = per;
    s.bytes_per_sector = v.block_size;
    s.total_clusters = uint32_t(std::min<uint64_t>((blocks + per - 1) / per, 65535));
    s.free_clusters = 0;
    return ISO_OK;
}
