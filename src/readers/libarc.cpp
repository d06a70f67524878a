// 7z, RAR, tar, compressed single files, CAB, cpio and xar: the members are
// listed by libarchive, which reads headers only and skips member data
// wherever the format allows it. What libarchive does not report is read
// here from the archive's first and last bytes:
//
// RAR 4: signature 52 61 72 21 1A 07 00, then the main header:
//    7  2  header CRC        9  1  type 73h
//   10  2  flags: 0001 one volume of a set, 0080 headers encrypted
// RAR 5: signature 52 61 72 21 1A 07 01 00, then headers, each
//    0  4  CRC32 of the header from the next field on
//    4  v  header size (from the next field on)    .  v  header type
//   Type 4 first: every header after it is encrypted. Type 1, main header:
//   v header flags (0001 extra area, 0002 data area), v extra area size
//   when flagged, v data size when flagged, v archive flags (0001 a volume).
//   The last header is the end of the archive, 8 bytes as written:
//    0  4  CRC32 of the next 4 bytes    4  1  size 3    5  1  type 5
//    6  1  header flags                 7  1  end flags (0001 not the last volume)
// CAB: 0 4 "MSCF"     8 4 size of the whole cabinet
//      30 2 flags: 0001 a previous cabinet, 0002 a next cabinet
// gzip: 0 2 1F 8B   2 1 method 8   3 1 flags (04 extra, 08 name, 10 comment)
//       4 4 modification time (seconds since 1970)   10 .. then, as flagged,
//       2 bytes of extra length and the extra, the name (NUL-ended), the
//       comment (NUL-ended)
// (v: a variable-length number, 7 bits a byte, low first, high bit = more.)
#include "readers/libarc.h"

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <locale.h>
#include <new>
#include <string>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "platform/brk.h"
#include "base/bytes.h"
#include "platform/dos.h"
#include "readers/libarc_lib.h"
#include "readers/parsers.h"
#include "ui/keys.h"

namespace {

enum {
    BLOCK = 64 * 1024,     // bytes handed to libarchive per read
    PEEK = 64,             // head bytes read for the checks above
    PATH_MAX_BYTES = 1023, // the most of a gzip header's name or comment kept
    COMMENT_MAX = 1023,
};
constexpr uint64_t SIZE_CAP = 0xFFFFFFFFu;
// A few kilobytes of compressed data may stand for gigabytes, which take
// minutes to pass: the keyboard is polled this often meanwhile, so Esc and
// Ctrl-C stop the run. An archive read sooner is never polled for.
constexpr auto POLL_INTERVAL = std::chrono::milliseconds(20);

// ---- What the head and tail of the file say ---------------------------------

struct peek_info {
    bool rar5 = false;
    bool volume = false;             // one part of a multi-volume set
    bool encrypted_headers = false;
    bool rar5_end_ok = false;        // a RAR 5 archive ends with a sound end header
    bool cab_short = false;          // a cabinet smaller than its header says
};

// A RAR 5 variable-length number at p (n bytes left): its length, 0 when bad.
size_t vint(const uint8_t* p, size_t n, uint64_t& v) {
    v = 0;
    for (size_t i = 0; i < n && i < 10; i++) {
        v |= uint64_t(p[i] & 0x7F) << (7 * i);
        if (!(p[i] & 0x80)) return i + 1;
    }
    return 0;
}

peek_info peek(const byte_source& s) {
    peek_info k;
    uint8_t h[PEEK] = {};
    int64_t n = src_read(s, 0, h, sizeof h);
    if (n < 8) return k;
    static const uint8_t rar[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07};
    if (std::memcmp(h, rar, 6) == 0 && h[6] == 0x00 && n >= 12 && h[9] == 0x73) {
        uint16_t flags = get16le(h + 10);
        k.volume = flags & 0x0001;
        k.encrypted_headers = flags & 0x0080;
    } else if (std::memcmp(h, rar, 6) == 0 && h[6] == 0x01 && h[7] == 0x00) {
        k.rar5 = true;
        size_t at = 12, len;
        uint64_t size, type, flags, skip, arc_flags;
        if ((len = vint(h + at, size_t(n) - at, size)) != 0 && (at += len, true) &&
            (len = vint(h + at, size_t(n) - at, type)) != 0) {
            at += len;
            if (type == 4) k.encrypted_headers = true;
            if (type == 1 && (len = vint(h + at, size_t(n) - at, flags)) != 0) {
                at += len;
                bool ok = true;
                for (uint64_t bit : {uint64_t(1), uint64_t(2)})
                    if (ok && (flags & bit)) {
                        len = vint(h + at, size_t(n) - at, skip);
                        ok = len != 0;
                        at += len;
                    }
                if (ok && vint(h + at, size_t(n) - at, arc_flags) != 0) k.volume = arc_flags & 0x0001;
            }
        }
        uint8_t t[8];
        if (s.size >= 16 && src_read_all(s, s.size - 8, t, 8) && t[4] == 3 && t[5] == 5 &&
            arj_crc32(t + 4, 4) == get32le(t)) {
            k.rar5_end_ok = true;
            if (t[7] & 0x01) k.volume = true;
        }
    } else if (std::memcmp(h, "MSCF", 4) == 0 && n >= 32) {
        k.cab_short = get32le(h + 8) > s.size;
        k.volume = get16le(h + 30) & 0x0003;
    }
    return k;
}

// The gzip header's name (NUL-ended, into name) and comment (into comment)
// and time; false when the source is no gzip stream.
struct gzip_info {
    uint32_t mtime = 0;
    std::string name, comment;
};

bool gzip_header(const byte_source& s, gzip_info& g) {
    uint8_t h[10];
    if (!src_read_all(s, 0, h, 10) || h[0] != 0x1F || h[1] != 0x8B || h[2] != 8) return false;
    g.mtime = get32le(h + 4);
    uint64_t pos = 10;
    if (h[3] & 0x04) {
        uint8_t x[2];
        if (!src_read_all(s, pos, x, 2)) return true;
        pos += 2 + get16le(x);
    }
    // A NUL-ended text of at most the work buffer's size; cut beyond it.
    // Read a block at a time: a name may run to megabytes, and a read per
    // byte made that minutes.
    auto text = [&](std::string& out) {
        char buf[4096];
        for (;;) {
            int64_t n = src_read(s, pos, buf, sizeof buf);
            if (n <= 0) return;
            const char* nul = static_cast<const char*>(std::memchr(buf, 0, size_t(n)));
            size_t len = nul ? size_t(nul - buf) : size_t(n);
            if (out.size() < PATH_MAX_BYTES) out.append(buf, std::min<size_t>(len, PATH_MAX_BYTES - out.size()));
            pos += nul ? len + 1 : len;
            if (nul) return;
        }
    };
    if (h[3] & 0x08) text(g.name);
    if (h[3] & 0x10) text(g.comment);
    return true;
}

// ---- libarchive over a byte source --------------------------------------------

struct la_reader {
    const libarchive_fns* fn;
    const byte_source* src;
    uint64_t pos;
    uint8_t* block;
    int stopped;  // the user interrupted the run
    std::chrono::steady_clock::time_point next_poll;
};

// Whether the user has asked to stop, the keyboard polled when it is time.
bool interrupted(la_reader& r) {
    auto now = std::chrono::steady_clock::now();
    if (now >= r.next_poll) {
        r.next_poll = now + POLL_INTERVAL;
        key_poll();
    }
    if (stop_flag || user_break) r.stopped = 1;
    return r.stopped != 0;
}

// Reads the rest of the member's data, where passing over it means
// decompressing it anyway (inside a compressed stream): libarchive's own
// skip would not come back until it is through, whatever was typed.
int drain(archive* a, la_reader& lr) {
    const libarchive_fns& f = *lr.fn;
    for (;;) {
        if (interrupted(lr)) return READ_STOPPED;
        const void* buf;
        size_t n;
        la_int64_t off;
        int rc = f.archive_read_data_block(a, &buf, &n, &off);
        if (rc == ARCHIVE_EOF) return READ_DONE;
        if (rc < ARCHIVE_WARN) return lr.stopped ? READ_STOPPED : READ_CORRUPTED;
    }
}

la_ssize_t la_read(archive* a, void* ctx, const void** out) {
    la_reader& r = *static_cast<la_reader*>(ctx);
    const libarchive_fns& f = *r.fn;
    if (interrupted(r)) {
        f.archive_set_error(a, EINTR, "stopped");
        return -1;
    }
    int64_t n = src_read(*r.src, r.pos, r.block, BLOCK);
    if (n < 0) {
        f.archive_set_error(a, EIO, "read error");
        return -1;
    }
    r.pos += uint64_t(n);
    *out = r.block;
    return la_ssize_t(n);
}

// Skips stop at the end of the file, so data that should lie beyond a cut
// is seen as the truncation it is, not passed over.
la_int64_t la_skip(archive*, void* ctx, la_int64_t request) {
    la_reader& r = *static_cast<la_reader*>(ctx);
    if (request <= 0 || r.pos >= r.src->size) return 0;
    uint64_t n = std::min<uint64_t>(uint64_t(request), r.src->size - r.pos);
    r.pos += n;
    return la_int64_t(n);
}

la_int64_t la_seek(archive*, void* ctx, la_int64_t offset, int whence) {
    la_reader& r = *static_cast<la_reader*>(ctx);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(r.pos) : int64_t(r.src->size);
    int64_t to = base + offset;
    if (to < 0) return ARCHIVE_FATAL;
    r.pos = std::min<uint64_t>(uint64_t(to), r.src->size);
    return la_int64_t(r.pos);
}

// Filters that libarchive may only offer through an outside program are not
// used: reading a file never starts a program.
using support_fn = int (*libarchive_fns::*)(archive*);
using F = libarchive_fns;
const support_fn filters[] = {
    &F::archive_read_support_filter_gzip, &F::archive_read_support_filter_bzip2, &F::archive_read_support_filter_xz,
    &F::archive_read_support_filter_lzma, &F::archive_read_support_filter_zstd, &F::archive_read_support_filter_compress,
};
const support_fn formats[] = {
    &F::archive_read_support_format_7zip, &F::archive_read_support_format_rar, &F::archive_read_support_format_rar5,
    &F::archive_read_support_format_tar,  &F::archive_read_support_format_cab, &F::archive_read_support_format_cpio,
    &F::archive_read_support_format_xar,  &F::archive_read_support_format_raw,
};

archive* new_reader(const libarchive_fns& f) {
    unsigned skip = 0;
    for (int attempt = 0; attempt < 2; attempt++) {
        archive* a = f.archive_read_new();
        if (!a) return nullptr;
        bool redo = false;
        for (support_fn s : formats) (f.*s)(a);
        for (size_t i = 0; i < sizeof filters / sizeof filters[0]; i++) {
            if (skip & (1u << i)) continue;
            if ((f.*filters[i])(a) != ARCHIVE_OK) {
                skip |= 1u << i;
                redo = true;
            }
        }
        if (!redo) return a;
        f.archive_read_free(a);
    }
    return nullptr;
}

// The compressed files that may hold one file rather than an archive.
bool single_file_ext(const char* ext) {
    for (const char* e : {"GZ", "BZ2", "XZ", "ZST"})
        if (std::strcmp(ext, e) == 0) return true;
    return false;
}

bool valid_utf8(const char* p, size_t n) {
    for (size_t i = 0; i < n;) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        size_t k = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (k == 0 || i + k > n) return false;
        for (size_t j = 1; j < k; j++)
            if ((static_cast<unsigned char>(p[i + j]) & 0xC0) != 0x80) return false;
        i += k;
    }
    return true;
}

// Records one member (setting 1); READ_DONE to go on, else the result to
// return. Paths of any length are sound (tar and 7z have no limit), and
// only the name after the last '/' makes the 8.3 name. A path that is valid UTF-8 forms its 8.3 name from its characters ('_'
// where code page 437 lacks one); any other is taken byte for byte, as the
// DOS-era readers take theirs. The name beyond 8.3 is the long name.
int record(const member_run& r, const char* path, size_t len, uint16_t date, uint16_t time, uint64_t size) {
    if (r.setting == 1) {
        uint32_t sz = uint32_t(std::min(size, SIZE_CAP));
        bool utf8 = valid_utf8(path, len);
        file_rec* m;
        if (utf8) {
            std::string dos;
            try {
                dos.resize(len);  // code page 437 is never longer
            } catch (const std::bad_alloc&) {
                return member_out_of_memory(r);
            }
            size_t n = utf8_to_cp437(path, len, dos.data(), '_');
            member_run ru = r;
            ru.shift_jis = 0;
            m = member_new(ru, dos.data(), n, MEMBER_UPPER, date, time, sz);
        } else {
            m = member_new(r, path, len, MEMBER_UPPER, date, time, sz);
        }
        if (member_full()) return READ_STOPPED;
        if (m && attach_long_name(m, path, len, utf8)) return member_out_of_memory(r);
        if (m && member_commit()) return READ_STOPPED;
    }
    return member_memory_low() ? READ_STOPPED : READ_DONE;
}

struct locale_scope {
    // libarchive turns names stored as UTF-16 (7z, RAR) into the thread's
    // character set: UTF-8 for this thread while it reads, whatever the
    // program's own locale is.
    locale_t mine = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    locale_t old = mine ? uselocale(mine) : locale_t(0);
    ~locale_scope() {
        if (mine) {
            uselocale(old);
            freelocale(mine);
        }
    }
};

int fail(const char** why, const char* text, int rc = READ_CORRUPTED) {
    if (why && rc == READ_CORRUPTED) *why = text;
    return rc;
}

// The one file of a compressed file: its name and date from the gzip
// header when it has them, else the archive's; its size counted by
// decompressing (no compressed format here stores it reliably), up to the
// largest size a record holds.
int single_file(archive* a, la_reader& lr, const member_run& r) {
    const libarchive_fns& f = *lr.fn;
    gzip_info g;
    bool gz = gzip_header(*lr.src, g);
    const file_rec& arc = cat.file[r.archive];
    uint16_t date = arc.date, time = arc.time;
    if (gz && g.mtime != 0) dos_pack_time(int64_t(g.mtime), &date, &time);
    uint64_t size = 0;
    for (;;) {
        if (interrupted(lr)) return READ_STOPPED;
        const void* buf;
        size_t n;
        la_int64_t off;
        int rc = f.archive_read_data_block(a, &buf, &n, &off);
        if (rc == ARCHIVE_EOF) break;
        if (rc < ARCHIVE_WARN) return lr.stopped ? READ_STOPPED : READ_CORRUPTED;
        size = uint64_t(off) + n;
        if (size >= SIZE_CAP) break;
    }
    if (gz && r.comments && !g.comment.empty()) {
        size_t n = std::min<size_t>(g.comment.size(), COMMENT_MAX);
        std::memcpy(prog.work_buffer, g.comment.data(), n);
        if (attach_comment(prog.work_buffer, n, &cat.file[r.archive])) return member_out_of_memory(r);
    }
    // The archive's name without the suffix: its long name where the disk
    // gave it one (notes.txt.bz2 has an alias), else its 8.3 name's.
    std::string name = arc.name;
    if (comment_is_long_name(&arc)) {
        name = rec_comment(arc);
        size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0) name.resize(dot);
    }
    if (gz && !g.name.empty()) name = g.name;
    return record(r, name.data(), name.size(), date, time, size);
}

}  // namespace

// ---- The library -------------------------------------------------------------

libarc_state la;

void libarc_reset() {
    if (la.handle) dlclose(la.handle);
    la = libarc_state{};
}

const libarchive_fns* libarchive() {
    if (!la.tried) {
        la.tried = 1;
        // RTLD_LOCAL: its names stay out of the program's; RTLD_NOW: a
        // function missing from an older copy shows here, not mid-archive.
        void* h = dlopen(la.soname ? la.soname : TVN_LIBARCHIVE_SONAME, RTLD_NOW | RTLD_LOCAL);
        libarchive_fns t{};
        bool all = h != nullptr;
#define TVN_LIBARCHIVE_LOOKUP(name)                                                  \
    if (all) {                                                                       \
        t.name = reinterpret_cast<decltype(t.name)>(dlsym(h, #name));                \
        all = t.name != nullptr;                                                     \
    }
        TVN_LIBARCHIVE_FUNCTIONS(TVN_LIBARCHIVE_LOOKUP)
#undef TVN_LIBARCHIVE_LOOKUP
        if (all) {
            la.handle = h;
            la.fn = t;
        } else if (h) {
            dlclose(h);
        }
    }
    return la.handle ? &la.fn : nullptr;
}

int libarc_scan(const byte_source& src, const member_run& r, const char* ext, const char** why) {
    const libarchive_fns* fns = libarchive();
    if (!fns) return READ_NOT_THIS_FORMAT;
    const libarchive_fns& f = *fns;
    peek_info k = peek(src);
    if (k.encrypted_headers) return fail(why, LIBARC_ENCRYPTED);
    uint8_t* block = scan_buffer(BLOCK);
    if (!block) return member_out_of_memory(r);
    locale_scope loc;
    archive* a = new_reader(f);
    if (!a) return member_out_of_memory(r);
    la_reader lr{&f, &src, 0, block, 0, std::chrono::steady_clock::now() + POLL_INTERVAL};
    f.archive_read_set_callback_data(a, &lr);
    f.archive_read_set_read_callback(a, la_read);
    f.archive_read_set_skip_callback(a, la_skip);
    f.archive_read_set_seek_callback(a, la_seek);
    int rc = READ_DONE;
    bool any = false;
    bool opened = f.archive_read_open1(a) == ARCHIVE_OK;
    if (!opened) {
        rc = READ_CORRUPTED;
    } else {
        for (;;) {
            archive_entry* e;
            int h = f.archive_read_next_header(a, &e);
            if (h == ARCHIVE_EOF) break;
            if (h < ARCHIVE_WARN) {
                rc = READ_CORRUPTED;
                break;
            }
            if (f.archive_format(a) == ARCHIVE_FORMAT_RAW) {
                // A compressed file that holds no archive: one file, where
                // the extension says so; anything else is not an archive.
                bool compressed = f.archive_filter_count(a) > 1;
                rc = !any && compressed && single_file_ext(ext) ? single_file(a, lr, r) : READ_CORRUPTED;
                any = true;
                break;
            }
            any = true;
            if (f.archive_entry_filetype(e) == AE_IFDIR) continue;
            const char* path = f.archive_entry_pathname(e);
            if (!path) path = f.archive_entry_pathname_utf8(e);
            if (!path) path = "_";  // a name that cannot be read still counts as a member
            const file_rec& arc = cat.file[r.archive];
            uint16_t date = arc.date, time = arc.time;
            if (f.archive_entry_mtime_is_set(e)) dos_pack_time(int64_t(f.archive_entry_mtime(e)), &date, &time);
            la_int64_t size = f.archive_entry_size_is_set(e) ? f.archive_entry_size(e) : 0;
            rc = record(r, path, std::strlen(path), date, time, uint64_t(size < 0 ? 0 : size));
            if (rc == READ_DONE && f.archive_filter_count(a) > 1) rc = drain(a, lr);
            if (rc != READ_DONE) break;
        }
    }
    if (lr.stopped) rc = READ_STOPPED;
    // (asked only once a format has been chosen: libarchive needs one)
    bool encrypted = opened && f.archive_format(a) != 0 && f.archive_read_has_encrypted_entries(a) == 1;
    f.archive_read_free(a);
    if (rc == READ_CORRUPTED) {
        if (encrypted && !any) return fail(why, LIBARC_ENCRYPTED);
        return fail(why, k.volume ? LIBARC_VOLUME : LIBARC_CORRUPT);
    }
    if (rc != READ_DONE) return rc;
    // What libarchive passes over in a listing: a volume whose other parts
    // are not read, a RAR 5 archive cut before its end header, a cabinet
    // shorter than its header says.
    if (k.volume) return fail(why, LIBARC_VOLUME);
    if ((k.rar5 && !k.rar5_end_ok) || k.cab_short) return fail(why, LIBARC_CORRUPT);
    return READ_DONE;
}

// ---- Entry points and the extensions -------------------------------------------

namespace {
// The record's extension holds 3 characters: a .cpio file is CPI here.
const char* const libarc_exts[] = {"7Z", "RAR", "TAR", "TGZ", "TBZ", "TXZ", "TZ",  "GZ",
                                   "BZ2", "XZ", "ZST", "CAB", "CPI", "XAR"};
}  // namespace

reader_fn extra_reader(const char* ext) {
    // Asked for every file a walk records: the extension is looked at
    // first (its first letter before the whole), the environment only for
    // the few files that have a reader here.
    reader_fn found = nullptr;
    if (ext[0] == 0 || !std::strchr("7BCGIRTXZ", ext[0])) return nullptr;
    if (ext[0] == 'I' && std::strcmp(ext, "ISO") == 0) {
        found = isoadd;
    } else {
        for (const char* e : libarc_exts)
            if (ext[0] == e[0] && std::strcmp(ext, e) == 0) {
                found = libarcadd;
                break;
            }
    }
    return found && !dos_classic() ? found : nullptr;
}

bool extra_archive_ext(const char* ext) { return extra_reader(ext) != nullptr; }

int libarcadd(const char* mask, const char* name, int setting) {
    if (!libarchive()) {
        // Without the library the archive stays the plain file it was
        // recorded as: said once, at the first such archive, with the name
        // of the library to install, in one line of 80 columns.
        if (!la.told) {
            la.told = 1;
            member_report("\vCannot load ", la.soname ? la.soname : TVN_LIBARCHIVE_SONAME,
                          ": 7z, RAR, tar, CAB, cpio and xar members not read\n");
        }
        return READ_NOT_THIS_FORMAT;
    }
    if (!ask_extract(name)) return READ_DECLINED;
    member_run r = member_start("libarcadd", setting);
    int h = open_member_file(mask, name);
    if (h < 0) return READ_CANNOT_OPEN;
    const char* why = LIBARC_CORRUPT;
    int rc = libarc_scan(file_source(h), r, cat.file[r.archive].ext, &why);
    member_close(h);
    if (rc == READ_CORRUPTED) member_corrupt(why);
    return rc;
}
