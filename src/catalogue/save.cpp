// The writer core and the file steps of "Write database to disk".
#include <cstdio>
#include <memory>
#include <cstring>

#include "catalogue/database.h"
#include "platform/dos.h"
#include "platform/replace.h"

int db_fits_standard() {
    // The standard edition's capacities stop at 16384 records of each kind,
    // well inside the file's 16-bit fields (and its 15-bit disk numbers).
    constexpr uint32_t STANDARD_MAX = 16384;
    return cat.nv <= STANDARD_MAX && cat.ns <= STANDARD_MAX && cat.nf <= STANDARD_MAX;
}

int db_write_catalogue(db_out* out, int width) {
    db_put_header(out, width, DB_VERSION, cat.nv, cat.ns, cat.nf);
    for (uint32_t i = 0; i < cat.nv && !out->error; ++i) {
        const vol_rec& v = cat.vol[i];
        db_volume d{};
        std::memcpy(d.label, v.label, sizeof d.label);
        d.total_bytes = v.total_bytes;
        d.free_bytes = v.free_bytes;
        d.file_count = v.file_count;
        d.subdir_count = v.subdir_count;
        d.date_indexed = v.date_indexed;
        d.system_flag = v.system_flag;
        db_put_volume(out, width, d);
    }
    for (uint32_t j = 0; j < cat.ns && !out->error; ++j)
        db_put_subdir(out, width, cat.subdir_volume[j], cat.subdir_name[j]);
    for (uint32_t k = 0; k < cat.nf && !out->error; ++k) {
        const file_rec& f = cat.file[k];
        db_file d{};
        std::memcpy(d.name, f.name, sizeof d.name);
        std::memcpy(d.ext, f.ext, sizeof d.ext);
        d.date = f.date;
        d.time = f.time;
        d.size = f.size;
        d.volume = disk_of(f);
        d.member = is_member(f);
        d.parent = f.parent;
        // This edition's own layout with the width a constant: the usual case.
        if (width == CAT_DB_WIDTH) db_put_record(out, CAT_DB_WIDTH, d, rec_comment(f), rec_category(f));
        else db_put_record(out, width, d, rec_comment(f), rec_category(f));
    }
    return db_out_flush(out);
}

int replace_ext(char* out, size_t size, const char* name, const char* ext) {
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    const char* dot = std::strrchr(base, '.');
    size_t keep = dot ? size_t(dot - name) : std::strlen(name);
    if (keep + std::strlen(ext) + 1 > size) return -1;
    char result[2 * (FILE_NAME_MAX + 8)];
    if (keep + std::strlen(ext) + 1 > sizeof result) return -1;
    std::snprintf(result, sizeof result, "%.*s%s", int(keep), name, ext);
    std::strcpy(out, result);  // out may be name itself
    return 0;
}

namespace {

// The save's output: whole buffers to the temporary file, each stretch of
// this many bytes handed to the disk as soon as it is written, so that
// the closing sync waits for the last stretch instead of the whole file
// (a file smaller than one stretch is written as before). A megabyte
// measured best against 2 and 4: the disk's cache is flushed in smaller
// steps while the records are still being encoded.
constexpr uint64_t SAVE_STRETCH = 1u << 20;

struct save_sink {
    int h;
    uint64_t written = 0, handed = 0;
};

int save_flush(void* ctx, const uint8_t* data, size_t len) {
    auto* s = static_cast<save_sink*>(ctx);
    if (db_flush_to_handle(&s->h, data, len) != 0) return -1;
    s->written += len;
    if (s->written - s->handed >= SAVE_STRETCH) {
        dos_write_behind(s->h, s->handed, s->written - s->handed);
        s->handed = s->written;
    }
    return 0;
}

bool exists(const char* name) {
    dos_dirent e;
    return dos_stat(name, &e) == 0;
}

bool same_name(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if ((*a | 0x20) != (*b | 0x20)) return false;
    return *a == *b;
}

}  // namespace

int save_temp_name(char* out, size_t size, const char* name) {
    if (replace_ext(out, size, name, ".$$$") != 0) return -1;
    if (same_name(out, name)) return replace_ext(out, size, name, ".$$@");
    return 0;
}

namespace {

// The names a new copy of `name` may be written under: `first`, then
// ".$$0" to ".$$9" and ".$$A" to ".$$Z" in place of its extension when
// another program's save, a leftover or a planted entry holds it. 0 while
// there is a name `i` ("" for one to skip), -1 after the last.
int temp_candidate(char* out, size_t size, const char* first, const char* name, int i) {
    static const char more[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (i > int(sizeof more - 1)) return -1;
    if (i == 0) {
        if (std::strlen(first) + 1 > size) return -1;
        std::strcpy(out, first);
    } else {
        char ext[] = ".$$?";
        ext[3] = more[i - 1];
        if (replace_ext(out, size, first, ext) != 0) return -1;
    }
    if (same_name(out, name)) out[0] = '\0';  // never the file being replaced
    return 0;
}

}  // namespace

int save_create_temp(const char* first, const char* name, char* temp, size_t size) {
    int r = -DOSE_NO_PATH;
    std::snprintf(temp, size, "%s", first);
    char candidate[FILE_NAME_MAX + 8];
    for (int i = 0; temp_candidate(candidate, sizeof candidate, first, name, i) == 0; ++i) {
        if (!candidate[0]) continue;
        r = dos_create_new(candidate);
        if (r == -DOSE_EXISTS) continue;
        // Created, or a failure other than a name taken: either way this
        // is the name to give.
        std::snprintf(temp, size, "%s", candidate);
        return r;
    }
    return r;  // every name taken: `first` is the one named
}

int save_file(const char* name, const char* bak_name, int make_bak, save_report* r, const save_hooks& hooks,
              int width) {
    *r = save_report{};
    // Held to the end, so a second save of the file waits for this one.
    int lock = dos_lock_replace(name, hooks.waiting);
    struct unlock_at_end {
        int lock;
        ~unlock_at_end() { dos_unlock_replace(lock); }
    } unlock{lock};
    std::string now;
    if (hooks.stamp && hooks.stamp[0] && dos_file_stamp(name, &now) == 0 && now != hooks.stamp &&
        !(hooks.changed && hooks.changed(name)))
        return SAVE_NOT_CONFIRMED;

    char first[FILE_NAME_MAX + 8];
    if (save_temp_name(first, sizeof first, name) != 0) std::snprintf(first, sizeof first, "%s", name);
    int h = save_create_temp(first, name, r->temp_name, sizeof r->temp_name);
    if (h < 0) {
        r->crit = h == -DOSE_CRITICAL;
        return SAVE_CANT_CREATE;
    }
    if (hooks.created) hooks.created(name);
    // The stream buffer lives on the heap, not on the stack.
    std::unique_ptr<db_out> out_buffer(new db_out);
    db_out& out = *out_buffer;
    save_sink sink{h};
    db_out_init(&out, save_flush, &sink);
    int wrote = db_write_catalogue(&out, width);
    int closed = dos_close(h);
    // On the disk before it takes the name, or a crash could leave the
    // name on an empty file.
    if (wrote == 0 && closed == 0 && dos_sync(r->temp_name) != 0) wrote = -1;
    if (wrote != 0 || closed != 0) {
        dos_delete(r->temp_name);
        return wrote != 0 ? SAVE_WRITE_ERROR : SAVE_CLOSE_ERROR;
    }

    // The old file keeps its name until the new one takes it in one step:
    // the .BAK is a second name of the old file, not the old file moved.
    if (make_bak && exists(name)) {
        if (exists(bak_name)) {
            if (dos_delete(bak_name) != 0) {
                dos_delete(r->temp_name);
                return SAVE_BAK_ERASE;
            }
            r->erased_bak = 1;
        }
        if (dos_keep_old(name, bak_name) != 0) {
            dos_delete(r->temp_name);
            return SAVE_RENAME_OLD;
        }
        r->renamed_old = 1;
    }
    // A failure here keeps the temporary file: it is the only new copy.
    if (dos_replace(r->temp_name, name) != 0) return SAVE_RENAME_NEW;
    dos_file_stamp(name, &r->stamp);
    cat.unsaved = 0;
    return SAVE_OK;
}

void save_leftovers(const char* name, save_leftover* l) {
    *l = save_leftover{};
    // The first whole database among the names a save writes first.
    char first[FILE_NAME_MAX + 8], candidate[FILE_NAME_MAX + 8];
    if (save_temp_name(first, sizeof first, name) != 0) first[0] = '\0';
    for (int i = 0; first[0] && !l->temp[0] && temp_candidate(candidate, sizeof candidate, first, name, i) == 0; ++i) {
        if (!candidate[0]) continue;
        int h = dos_open(candidate, DOS_READ);
        if (h < 0) continue;
        std::unique_ptr<db_in> in(new db_in);
        db_in_source(in.get(), db_fill_from_handle, &h);
        if (db_scan(in.get()) == 0) std::snprintf(l->temp, sizeof l->temp, "%s", candidate);
        dos_close(h);
    }
    if (replace_ext(l->bak, sizeof l->bak, name, ".BAK") != 0 || same_name(l->bak, name) || !exists(l->bak))
        l->bak[0] = '\0';
}
