// The load core of gettvn: reads a database stream into the catalogue,
// renumbering merged records and repairing damaged links.
#include <cstdlib>
#include <cstring>

#include "catalogue/database.h"
#include "config/settings.h"

namespace {

// Most comment text a load keeps; the comment line's bound is 1024.
const size_t COMMENT_KEEP_MAX = DB_COMMENT_BOUND - 1;

struct load_state {
    int merge;
    int width;           // of the file being read
    uint32_t E, F, D;    // counts before the load
    uint32_t TV, TS, TF; // counts after it
    uint32_t subs_stored;   // subdirectory entries stored by this load (from F)
    uint32_t files_stored;  // file records whose slot this load wrote (from D)
    // The file records' link checks.
    uint32_t U;          // the disk of the last record whose disk was valid
    uint32_t R;          // the disk last named for reindexing
    bool check_subdirs, member_warned;
    size_t keep;         // comment characters kept
    char line[DB_COMMENT_BOUND];
};

void label_of(char out[LABEL_LEN + 1], uint32_t disk, uint32_t tv) {
    if (disk < tv)
        std::memcpy(out, cat.vol[disk].label, LABEL_LEN + 1);
    else
        pad_label(out, "");
    out[LABEL_LEN] = '\0';
}

void event(load_report* r, int kind, uint32_t disk, uint32_t tv) {
    load_event e{};
    e.kind = kind;
    label_of(e.label, disk, tv);
    r->events.push_back(e);
}

// Takes back everything this load stored; the counts are still those
// before the load.
void undo(const load_state& s) {
    // Only slots this load wrote are touched: the others may hold anything
    // (the arrays are not zeroed as they grow).
    for (uint32_t j = s.F; j < s.F + s.subs_stored && j < cat.max_subdirs; ++j) {
        cat_free_text(cat.subdir_name[j]);
        cat.subdir_name[j] = nullptr;
        cat.subdir_volume[j] = 0;
    }
    for (uint32_t k = s.D; k < s.D + s.files_stored; ++k) {
        rec_free_texts(cat.file[k]);
        cat.file[k] = file_rec{};
    }
    for (uint32_t i = s.E; i < s.TV && i < cat.max_disks; ++i) cat.vol[i] = vol_rec{};
    cat.nv = rec_count(s.E);
    cat.nf = rec_count(s.D);
    cat.ns = rec_count(s.F);
    if (!s.merge) init_root();
}

constexpr rec_index INDEX_MAX = rec_index(~rec_index(0));
rec_index clamp_index(uint64_t v) { return v > INDEX_MAX ? INDEX_MAX : rec_index(v); }

bool is_refusal(int result) {
    return result == LOAD_EXTENDED || result == LOAD_FOREIGN || result == LOAD_TOO_LARGE;
}

// The header, and the totals after the load checked against the capacities.
int read_header(db_in* in, load_state& s, load_report* r) {
    db_header h;
    int got = db_get_header(in, &h);
    if (got == DB_HEADER_EMPTY) return LOAD_READ_ERROR;
    // The standard edition cannot hold the extended file's counts; the
    // extended edition reads both widths.
    if (h.magic == DB_MAGIC_EXTENDED && !CAT_EXTENDED) return LOAD_EXTENDED;
    s.width = h.width;
    if (got == DB_HEADER_FOREIGN) return LOAD_FOREIGN;
    if (got == DB_HEADER_BAD_VERSION) return LOAD_READ_ERROR;
    r->release1 = h.release1;
    if (got != DB_HEADER_OK) return LOAD_READ_ERROR;
    // Without its entry 0 the file has no "Root" for its root files.
    if (h.ns == 0) return LOAD_READ_ERROR;
    // 64-bit sums: a huge count must not wrap to a small total.
    uint64_t tv = uint64_t(s.E) + h.nv, ts = uint64_t(s.F) + h.ns - (s.merge ? 1 : 0), tf = uint64_t(s.D) + h.nf;
    // The standard catalogue has fixed capacities; the extended one grows
    // while the records are read (never ahead of them, so a damaged count
    // costs no more memory than the file's bytes) up to CAPACITY_MAX.
    uint64_t max_v = CAT_EXTENDED ? CAPACITY_MAX : cat.max_disks;
    uint64_t max_s = CAT_EXTENDED ? CAPACITY_MAX : cat.max_subdirs;
    uint64_t max_f = CAT_EXTENDED ? CAPACITY_MAX : cat.max_files;
    if (tv > max_v || ts > max_s || tf > max_f) {
        auto report = [](uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v); };
        r->need_disks = report(tv);
        r->need_subdirs = report(ts);
        r->need_files = report(tf);
        return LOAD_TOO_LARGE;
    }
    s.TV = uint32_t(tv);
    s.TS = uint32_t(ts);
    s.TF = uint32_t(tf);
    // A file whose size can hold the records it announces gets its room in
    // one step instead of doubling record by record; a header that claims
    // more than the file holds (damage) reserves nothing ahead.
    // The slots the records go to are then mapped in one call, not by a
    // page fault each.
    if (CAT_EXTENDED && in->size > 0 && db_least_size(h) <= in->size && cat_reserve(tf + 1, ts + 1, tv + 1) == 0)
        cat_populate_files(s.D, s.TF - s.D);  // on failure the records still grow as read
    return LOAD_OK;
}

int read_volumes(db_in* in, load_state& s, load_report* r) {
    for (uint32_t i = s.E; i < s.TV; ++i) {
        r->prog_v = int32_t(i);
        db_volume v;
        if (db_get_volume(in, s.width, &v) != 0) return LOAD_READ_ERROR;
        if (i >= cat.max_disks && cat_reserve(0, 0, uint64_t(i) + 1) != 0) return LOAD_NO_MEMORY;
        vol_rec& d = cat.vol[i];
        std::memcpy(d.label, v.label, LABEL_LEN + 1);
        d.total_bytes = v.total_bytes;
        d.free_bytes = v.free_bytes;
        d.file_count = rec_count(v.file_count);
        d.subdir_count = v.subdir_count;
        d.date_indexed = v.date_indexed;
        d.system_flag = v.system_flag;
    }
    return LOAD_OK;
}

// A merge skips the file's own "Root": the catalogue has one. The paths
// go to the text arena, from the window where they lie whole in it.
int read_subdirs(db_in* in, load_state& s, load_report* r) {
    uint32_t sv;
    if (s.merge && db_get_subdir(in, s.width, &sv, s.line) != 0) return LOAD_READ_ERROR;
    const size_t w = db_count_width(s.width);
    for (uint32_t j = s.F; j < s.TS; ++j) {
        db_raw_record raw;
        const char* text;
        size_t n;
        if (db_take_raw_subdir(in, s.width, &sv, &raw)) {
            text = reinterpret_cast<const char*>(raw.bytes + w);  // no NUL in it
            n = raw.size - w - 1;
        } else if (db_get_subdir(in, s.width, &sv, s.line) == 0) {
            text = s.line;
            n = std::strlen(s.line);
        } else {
            return LOAD_READ_ERROR;
        }
        if (j >= cat.max_subdirs && cat_reserve(0, uint64_t(j) + 1, 0) != 0) return LOAD_NO_MEMORY;
        char* path = cat_arena_text(text, n);
        if (!path) return LOAD_NO_MEMORY;
        cat.subdir_volume[j] = clamp_index(uint64_t(sv) + s.E);
        cat.subdir_name[j] = path;
        ++s.subs_stored;
        r->prog_s = int32_t(j);
    }
    return LOAD_OK;
}

// The fixed part f of a file record in its slot rec, renumbered behind
// the records of a merge.
[[gnu::always_inline]] inline void fill_record(const load_state& s, file_rec& rec, const db_file& f) {
    rec = file_rec{};
    std::memcpy(rec.name, f.name, sizeof rec.name);
    std::memcpy(rec.ext, f.ext, sizeof rec.ext);
    rec.date = f.date;
    rec.time = f.time;
    rec.size = f.size;
    // A standard file's values keep their numbers in the extended
    // catalogue; only the member bit moves (bit 15 to bit 31).
    uint64_t disk = f.volume, parent = f.parent;
    if (s.merge) {
        disk += s.E;
        if (f.member)
            parent += s.D;
        else if (parent > 0)
            parent += s.F - 1;  // entry p >= 1 of the file's table is now F + p - 1
    }
    if (disk >= MEMBER_BIT) disk = DISK_MASK;  // out of range, never a valid disk
    rec.volume = rec_index(disk | (f.member ? MEMBER_BIT : 0));
    rec.parent = clamp_index(parent);
}

// The fixed part f of file record k stored in its slot.
[[gnu::always_inline]] inline int store_file_fixed(load_state& s, uint32_t k, const db_file& f) {
    if (k >= cat.max_files && cat_reserve(uint64_t(k) + 1, 0, 0) != 0) return LOAD_NO_MEMORY;
    ++s.files_stored;
    fill_record(s, cat.file[k], f);
    return LOAD_OK;
}

// The record's disk and parent: a subdirectory on another disk is
// reported once; a member must follow its archive on the same disk, or the
// disk is named for reindexing and the record becomes a plain file.
[[gnu::always_inline]] inline void check_links(load_state& s, uint32_t k, load_report* r) {
    file_rec& rec = cat.file[k];
    bool member = is_member(rec);
    uint32_t disk = disk_of(rec);
    if (s.check_subdirs && !member && rec.parent > 0 &&
        (rec.parent >= s.TS || cat.subdir_volume[rec.parent] != rec.volume)) {
        s.check_subdirs = false;
        uint32_t named = disk < s.TV ? disk : (s.U + 1 < s.TV ? s.U + 1 : s.U);
        event(r, EV_INCONSISTENT_SUBDIR, named, s.TV);
    }
    if (member) {
        if (disk != s.U) {
            if (!s.member_warned) {
                s.member_warned = true;
                event(r, EV_MEMBER_WARNING, s.U, s.TV);
            }
            rec.volume = rec_index(s.U | MEMBER_BIT);
        }
        // Every member's archive link is checked: it must name an
        // earlier record of the same disk that is not itself a member.
        bool bad = rec.parent >= k || is_member(cat.file[rec.parent]) || cat.file[rec.parent].volume != s.U;
        if (bad) {
            if (s.R != s.U) {
                s.R = s.U;
                event(r, EV_REINDEX, s.U, s.TV);
            }
            rec.parent = 0;
            rec.volume = rec_index(s.U);
        }
    }
    if (disk_of(rec) < s.TV) s.U = disk_of(rec);
}

// A text line, in the stream's window where it is all there, else read
// into s.line: its bytes up to the first NUL (as a C string ends) in
// *text, their number in *len. 0, or -1 on a read error.
int text_line(db_in* in, load_state& s, size_t bound, const char** text, size_t* len) {
    long n = db_take_line(in, text, bound);
    if (n >= 0) {
        *len = strnlen(*text, size_t(n));
        return 0;
    }
    if (db_read_line(in, s.line, bound) < 0) return -1;
    *text = s.line;
    *len = std::strlen(s.line);
    return 0;
}

// A comment of n bytes, cut to the kept length without trailing blanks,
// given to the record.
int keep_comment(load_state& s, file_rec& rec, const char* text, size_t n, load_report* r) {
    if (n > s.keep) {
        n = s.keep;
        while (n > 0 && text[n - 1] == ' ') --n;
        r->truncated = 1;
    }
    if (n == 0) return LOAD_OK;
    char* copy = cat_arena_text(text, n);
    if (!copy || rec_set_comment(rec, copy) != 0) return LOAD_NO_MEMORY;
    return LOAD_OK;
}

int keep_category(file_rec& rec, const char* text, size_t n) {
    if (n == 0) return LOAD_OK;
    char* copy = cat_arena_text(text, n);
    if (!copy || rec_set_category(rec, copy) != 0) return LOAD_NO_MEMORY;
    return LOAD_OK;
}

// The comment after its marker.
int read_comment(db_in* in, load_state& s, file_rec& rec, load_report* r) {
    const char* text;
    size_t n;
    if (text_line(in, s, DB_COMMENT_BOUND, &text, &n) != 0) return LOAD_READ_ERROR;
    return keep_comment(s, rec, text, n, r);
}

// The category field: its marker and, after 'C', the text.
int read_category(db_in* in, load_state& s, file_rec& rec) {
    uint8_t marker;
    if (const uint8_t* b = db_take(in, 1))
        marker = *b;
    else if (db_read(in, &marker, 1) != 1)
        return LOAD_READ_ERROR;
    if (marker != 'C') return LOAD_OK;
    const char* text;
    size_t n;
    if (text_line(in, s, DB_CATEGORY_BOUND, &text, &n) != 0) return LOAD_READ_ERROR;
    return keep_category(rec, text, n);
}

// A record's text fields from its first marker at q, when they lie whole
// in the window before end: each text's bytes up to a NUL (as a C string
// ends; null when its marker is not 'C') and where the record ends. False
// when they do not; the record is then read piece by piece.
inline bool window_texts(const uint8_t* q, const uint8_t* end, bool release1, const char* text[2], size_t len[2],
                         const uint8_t** next) {
    const size_t bound[2] = {DB_COMMENT_BOUND, DB_CATEGORY_BOUND};
    for (int i = 0; i < (release1 ? 1 : 2); ++i) {
        if (q >= end) return false;
        if (*q++ != 'C') continue;
        size_t avail = size_t(end - q), look = avail < bound[i] ? avail : bound[i];
        const auto* lf = static_cast<const uint8_t*>(std::memchr(q, '\n', look));
        if (!lf) return false;
        text[i] = reinterpret_cast<const char*>(q);
        len[i] = strnlen(text[i], size_t(lf - q));
        q = lf + 1;
    }
    *next = q;
    return true;
}

// The file records in one pass over the stream, the width a constant. A
// record whose fixed part and markers are all in the window is decoded
// from there; one that crosses the window's end is read piece by piece,
// with the same results.
template <int W>
int read_files_of(db_in* in, load_state& s, load_report* r) {
    constexpr size_t fixed = db_file_fixed_size(W);
    const bool release1 = r->release1 != 0;
    const size_t blank = fixed + (release1 ? 1 : 2);  // a record without texts
    for (uint32_t k = s.D; k < s.TF; ++k) {
        // The usual records, wholly in the window and without texts, in
        // a loop of their own that keeps the window and the slots at hand.
        const uint8_t* p = in->data + in->pos;
        const uint8_t* end = in->data + in->len;
        uint32_t first = k, last = s.TF < cat.max_files ? s.TF : cat.max_files;
        if (k < last && size_t(end - p) >= blank) {
            // The records lying whole in the window; the state the loop
            // keeps in registers goes back to s around the rare records
            // check_links must see.
            file_rec* files = cat.file;
            const rec_index* subdir_volume = cat.subdir_volume;
            const uint32_t TS = s.TS, TV = s.TV;
            uint32_t U = s.U;
            bool check_subdirs = s.check_subdirs;
            int rc = LOAD_OK;
            while (k < last && size_t(end - p) >= blank) {
                const uint8_t* next = p + blank;
                const char* text[2] = {nullptr, nullptr};
                size_t len[2] = {0, 0};
                bool texts = p[fixed] == 'C' || (!release1 && p[fixed + 1] == 'C');
                if (texts && !window_texts(p + fixed, end, release1, text, len, &next)) break;
                // Written in place: a record built aside and copied would
                // be read back wider than it was written, which stalls.
                file_rec& rec = files[k];
                db_file f;
                db_decode_file(p, W, &f);
                fill_record(s, rec, f);
                uint32_t disk = disk_of(rec);
                bool plain_ok = !is_member(rec) && (!check_subdirs || rec.parent == 0 ||
                                                    (rec.parent < TS && subdir_volume[rec.parent] == rec.volume));
                // A member of the last disk whose archive is an earlier
                // plain record of that disk.
                bool member_ok = is_member(rec) && disk == U && rec.parent < k && !is_member(files[rec.parent]) &&
                                 files[rec.parent].volume == U;
                if (plain_ok || member_ok) {
                    if (disk < TV) U = disk;
                } else {
                    s.U = U;
                    s.check_subdirs = check_subdirs;
                    check_links(s, k, r);
                    U = s.U;
                    check_subdirs = s.check_subdirs;
                }
                p = next;
                ++k;
                if (texts && ((text[0] && (rc = keep_comment(s, rec, text[0], len[0], r)) != LOAD_OK) ||
                              (text[1] && (rc = keep_category(rec, text[1], len[1])) != LOAD_OK)))
                    break;
            }
            s.U = U;
            s.check_subdirs = check_subdirs;
            s.files_stored += k - first;
            if (rc != LOAD_OK) return rc;
        }
        in->pos = size_t(p - in->data);
        if (k > first) r->prog_f = int32_t(k - 1);
        if (k >= s.TF) break;
        r->prog_f = int32_t(k);
        db_file f;
        uint8_t marker = 0;
        const uint8_t* b = db_take(in, fixed + 1);
        if (b) {
            db_decode_file(b, W, &f);
            marker = b[fixed];
        } else if (db_get_file(in, W, &f) != 0) {
            return LOAD_READ_ERROR;
        }
        int rc = store_file_fixed(s, k, f);
        if (rc != LOAD_OK) return rc;
        // The comment marker comes before the links are checked, so a
        // record cut short there is a read error whatever its links.
        if (!b && db_read(in, &marker, 1) != 1) return LOAD_READ_ERROR;
        check_links(s, k, r);
        file_rec& rec = cat.file[k];
        if (marker == 'C') {
            if ((rc = read_comment(in, s, rec, r)) != LOAD_OK) return rc;
        } else if (!release1 && in->len - in->pos > 0 && in->data[in->pos] != 'C') {
            ++in->pos;  // the usual record: no texts at all
            continue;
        }
        if (!release1 && (rc = read_category(in, s, rec)) != LOAD_OK) return rc;
    }
    return LOAD_OK;
}

int read_files(db_in* in, load_state& s, load_report* r) {
    s.U = s.E;
    s.R = s.TV;
    s.check_subdirs = true;
    s.member_warned = false;
    s.keep = cfg.num[N_MAX_COMMENT];
    if (s.keep > COMMENT_KEEP_MAX) s.keep = COMMENT_KEEP_MAX;
    // Every text kept takes at least its own bytes of the file and a line
    // feed (its terminator), beyond the least the records take without
    // texts, and a record keeps at most a comment and a category: the
    // bound on the room the texts need, reserved ahead.
    uint64_t done = in->at + in->pos;
    if (in->size > done && s.TF > s.D) {
        uint64_t records = s.TF - s.D;
        uint64_t least = records * db_file_least_size(s.width, r->release1);
        uint64_t rest = in->size - done;
        if (rest > least) {
            uint64_t bytes = rest - least;
            uint64_t most = records * (s.keep + 1 + (r->release1 ? 0 : DB_CATEGORY_BOUND));
            if (bytes > most) bytes = most;
            cat_reserve_texts(bytes, bytes / 2 < records ? bytes / 2 : records);
        }
    }
    return s.width == DB_EXTENDED ? read_files_of<DB_EXTENDED>(in, s, r) : read_files_of<DB_STANDARD>(in, s, r);
}

}  // namespace

int db_load(db_in* in, int merge, load_report* r) {
    if (!merge) free_catalogue();
    cat.sel_valid = 0;
    load_state s{};
    s.merge = merge;
    s.E = merge ? cat.nv : 0;
    s.F = merge ? cat.ns : 0;
    s.D = merge ? cat.nf : 0;
    s.TV = s.E;

    int rc = read_header(in, s, r);
    if (rc == LOAD_OK) rc = read_volumes(in, s, r);
    if (rc == LOAD_OK) rc = read_subdirs(in, s, r);
    if (rc == LOAD_OK) rc = read_files(in, s, r);
    if (rc != LOAD_OK) {
        // A refusal stored nothing; a read error takes back what it stored.
        if (is_refusal(rc)) {
            if (!merge) init_root();
        } else {
            undo(s);
        }
        return rc;
    }
    cat.nv = rec_count(s.TV);
    cat.ns = rec_count(s.TS);
    cat.nf = rec_count(s.TF);
    // The free slots indexing fills next; without them the first add
    // reports the limit (the standard capacities stay as allocated).
    if (CAT_EXTENDED) cat_reserve(uint64_t(s.TF) + 1, uint64_t(s.TS) + 1, uint64_t(s.TV) + 1);
    cat.unsaved = merge ? 1 : 0;
    cat.sel_valid = 0;
    return LOAD_OK;
}
