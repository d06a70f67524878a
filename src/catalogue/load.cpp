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
    uint32_t E, F, D;    // counts before the load
    uint32_t TV, TS, TF;
    uint32_t subs_stored;   // subdirectory entries stored by this load (from F)
    uint32_t files_started; // file records started by this load (from D)
};

char* copy_text(const char* s) {
    size_t n = std::strlen(s) + 1;
    char* p = static_cast<char*>(std::malloc(n));
    if (p) std::memcpy(p, s, n);
    return p;
}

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
void undo(const load_state& s, int merge) {
    for (uint32_t j = s.F; j < s.F + s.subs_stored; ++j) {
        std::free(cat.subdir_name[j]);
        cat.subdir_name[j] = nullptr;
        cat.subdir_volume[j] = 0;
    }
    for (uint32_t k = s.D; k < s.D + s.files_started; ++k) {
        std::free(cat.file[k].comment);
        std::free(cat.file[k].category);
        cat.file[k] = file_rec{};
    }
    for (uint32_t i = s.E; i < s.TV && i < cat.max_disks; ++i) cat.vol[i] = vol_rec{};
    cat.nv = uint16_t(s.E);
    cat.nf = uint16_t(s.D);
    cat.ns = uint16_t(s.F);
    if (!merge) init_root();
}

uint16_t clamp16(uint32_t v) { return v > 0xFFFF ? 0xFFFF : uint16_t(v); }

}  // namespace

int db_load(db_in* in, int merge, load_report* r) {
    if (!merge) free_catalogue();
    cat.sel_valid = 0;
    load_state s{};
    s.E = merge ? cat.nv : 0;
    s.F = merge ? cat.ns : 0;
    s.D = merge ? cat.nf : 0;
    s.TV = s.E;

    auto refuse = [&](int result) {
        if (!merge) init_root();
        return result;
    };
    auto read_error = [&](int result) {
        undo(s, merge);
        return result;
    };

    // Header.
    int magic = db_get_magic(in);
    if (magic == DB_MAGIC_EOF) return read_error(LOAD_READ_ERROR);
    if (magic == DB_MAGIC_EXTENDED) return refuse(LOAD_EXTENDED);
    if (magic != DB_MAGIC_STANDARD) return refuse(LOAD_FOREIGN);
    char version[8];
    if (db_get_version(in, version) != 0) return read_error(LOAD_READ_ERROR);
    r->release1 = version[0] == '1';
    uint32_t counts[3];
    if (db_get_counts(in, DB_STANDARD, counts) != 0) return read_error(LOAD_READ_ERROR);
    // Without its entry 0 the file has no "Root" for its root files.
    if (counts[1] == 0) return read_error(LOAD_READ_ERROR);
    // 32-bit sums: a huge count must not wrap to a small total.
    s.TV = s.E + counts[0];
    s.TS = s.F + counts[1] - (merge ? 1 : 0);
    s.TF = s.D + counts[2];
    if (s.TV > cat.max_disks || s.TS > cat.max_subdirs || s.TF > cat.max_files) {
        r->need_disks = s.TV;
        r->need_subdirs = s.TS;
        r->need_files = s.TF;
        s.TV = s.E;
        return refuse(LOAD_TOO_LARGE);
    }

    // Volumes.
    for (uint32_t i = s.E; i < s.TV; ++i) {
        r->prog_v = int32_t(i);
        db_volume v;
        if (db_get_volume(in, DB_STANDARD, &v) != 0) return read_error(LOAD_READ_ERROR);
        vol_rec& d = cat.vol[i];
        std::memcpy(d.label, v.label, LABEL_LEN + 1);
        d.total_bytes = v.total_bytes;
        d.free_bytes = v.free_bytes;
        d.file_count = uint16_t(v.file_count);
        d.subdir_count = v.subdir_count;
        d.date_indexed = v.date_indexed;
        d.system_flag = v.system_flag;
    }

    // Subdirectories.
    char line[DB_COMMENT_BOUND];
    uint32_t sv;
    if (merge && db_get_subdir(in, DB_STANDARD, &sv, line) != 0) return read_error(LOAD_READ_ERROR);
    for (uint32_t j = s.F; j < s.TS; ++j) {
        if (db_get_subdir(in, DB_STANDARD, &sv, line) != 0) return read_error(LOAD_READ_ERROR);
        char* path = copy_text(line);
        if (!path) return read_error(LOAD_NO_MEMORY);
        cat.subdir_volume[j] = clamp16(sv + s.E);
        cat.subdir_name[j] = path;
        ++s.subs_stored;
        r->prog_s = int32_t(j);
    }

    // Files.
    uint32_t U = s.E, R = s.TV;
    bool check_subdirs = true, member_warned = false;
    size_t keep = cfg.num[N_MAX_COMMENT];
    if (keep > COMMENT_KEEP_MAX) keep = COMMENT_KEEP_MAX;
    for (uint32_t k = s.D; k < s.TF; ++k) {
        r->prog_f = int32_t(k);
        ++s.files_started;
        db_file f;
        if (db_get_file(in, DB_STANDARD, &f) != 0) return read_error(LOAD_READ_ERROR);
        file_rec& rec = cat.file[k];
        rec = file_rec{};
        std::memcpy(rec.name, f.name, sizeof rec.name);
        std::memcpy(rec.ext, f.ext, sizeof rec.ext);
        rec.date = f.date;
        rec.time = f.time;
        rec.size = f.size;
        uint32_t disk = f.volume, parent = f.parent;
        if (merge) {
            disk += s.E;
            if (f.member)
                parent += s.D;
            else if (parent > 0)
                parent += s.F - 1;  // entry p >= 1 of the file's table is now F + p - 1
        }
        if (disk > 0x7FFF) disk = 0x7FFF;  // out of range, never a valid disk
        rec.volume = uint16_t(disk | (f.member ? MEMBER_BIT : 0));
        rec.parent = clamp16(parent);

        uint8_t marker;
        if (db_read(in, &marker, 1) != 1) return read_error(LOAD_READ_ERROR);

        if (check_subdirs && !f.member && rec.parent > 0 &&
            (rec.parent >= s.TS || cat.subdir_volume[rec.parent] != rec.volume)) {
            check_subdirs = false;
            uint32_t named = disk < s.TV ? disk : (U + 1 < s.TV ? U + 1 : U);
            event(r, EV_INCONSISTENT_SUBDIR, named, s.TV);
        }

        if (f.member) {
            if (disk != U) {
                if (!member_warned) {
                    member_warned = true;
                    event(r, EV_MEMBER_WARNING, U, s.TV);
                }
                rec.volume = uint16_t(U | MEMBER_BIT);
            }
            // Every member's archive link is checked: it must name an
            // earlier record of the same disk that is not itself a member.
            bool bad = rec.parent >= k || is_member(cat.file[rec.parent]) ||
                       cat.file[rec.parent].volume != U;
            if (bad) {
                if (R != U) {
                    R = U;
                    event(r, EV_REINDEX, U, s.TV);
                }
                rec.parent = 0;
                rec.volume = uint16_t(U);
            }
        }
        if (disk_of(rec) < s.TV) U = disk_of(rec);

        if (marker == 'C') {
            if (db_read_line(in, line, DB_COMMENT_BOUND) < 0) return read_error(LOAD_READ_ERROR);
            size_t n = std::strlen(line);
            if (n > keep) {
                n = keep;
                while (n > 0 && line[n - 1] == ' ') --n;
                line[n] = '\0';
                r->truncated = 1;
            }
            if (n > 0 && !(rec.comment = copy_text(line))) return read_error(LOAD_NO_MEMORY);
        }
        if (!r->release1) {
            if (db_get_text(in, line, DB_CATEGORY_BOUND) != 0) return read_error(LOAD_READ_ERROR);
            if (line[0] && !(rec.category = copy_text(line))) return read_error(LOAD_NO_MEMORY);
        }
    }

    cat.nv = uint16_t(s.TV);
    cat.ns = uint16_t(s.TS);
    cat.nf = uint16_t(s.TF);
    cat.unsaved = merge ? 1 : 0;
    cat.sel_valid = 0;
    return LOAD_OK;
}
