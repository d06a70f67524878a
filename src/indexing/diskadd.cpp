// The indexing run: disk after disk from the two indexing drives, naming,
// replacement of an older copy, totals, and the list-directory command.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "indexing/indexing.h"
#include "indexing/walkpriv.h"
#include "platform/dos.h"
#include "readers/member.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

namespace {

constexpr uint32_t MEMORY_FLOOR = 4096;
const char SICK_OOM[] = "Out of memory in diskadd, in-memory data for this disk garbaged";

bool blank_label(const char* l) {
    for (int i = 0; i < LABEL_LEN; i++)
        if (l[i] != ' ') return false;
    return true;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

bool same_ci(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (upper(*a) != upper(*b)) return false;
    return *a == *b;
}

// Normalises "Indexing sTarts from" and returns the path part ("" or
// "\SRC\LIB"); the normalised text replaces the setting when it fits.
std::string normalise_start_dir() {
    std::string p = cfg.start_dir[0] && cfg.start_dir[1] == ':' ? cfg.start_dir + 2 : cfg.start_dir;
    if (p.empty()) return p;
    while (!p.empty() && p.back() == ' ') p.pop_back();
    if (p.empty() || p[0] != '\\') p.insert(p.begin(), '\\');
    if (p.back() == '\\') p.pop_back();
    for (char& c : p) c = upper(c);
    if (p.size() + 2 < sizeof cfg.start_dir) {
        std::snprintf(cfg.start_dir + 2, sizeof cfg.start_dir - 2, "%s", p.c_str());
        cfg.start_dir[0] = upper(cfg.start_dir[0]);
        cfg.start_dir[1] = ':';
    }
    return p;
}

// First record of volume v, or -1 when the volume has none (records are
// grouped by volume in volume order).
long first_record_of(rec_index v) {
    uint32_t lo = 0, hi = cat.nf;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (disk_of(cat.file[mid]) < v) lo = mid + 1;
        else hi = mid;
    }
    if (lo < cat.nf && disk_of(cat.file[lo]) == v) return long(lo);
    return -1;
}

const char* subdir_of(const file_rec& f) {
    rec_index p = f.parent;
    if (is_member(f)) p = p < cat.nf ? cat.file[p].parent : 0;
    if (p >= cat.ns || !cat.subdir_name[p]) return "";
    return cat.subdir_name[p];
}

bool literal_reader_ext(const char* ext) {
    for (const reader_row& r : reader_table)
        if (std::strcmp(r.pattern, ext) == 0) return true;
    return false;
}

bool carry_match(const file_rec& r, const file_rec& n) {
    bool ignore_ext = cfg.flag[F_IGNORE_ARC_EXT] != 0;
    if (std::strcmp(r.name, n.name) != 0) return false;
    if (std::strcmp(r.ext, n.ext) != 0 &&
        !(ignore_ext && literal_reader_ext(r.ext) && literal_reader_ext(n.ext)))
        return false;
    if (std::strcmp(subdir_of(r), subdir_of(n)) != 0) return false;
    bool rm = is_member(r), nm = is_member(n);
    if (rm && nm) {
        if (r.parent >= cat.nf || n.parent >= cat.nf) return false;
        const file_rec& ra = cat.file[r.parent];
        const file_rec& na = cat.file[n.parent];
        if (std::strcmp(ra.name, na.name) != 0) return false;
        if (!ignore_ext && std::strcmp(ra.ext, na.ext) != 0) return false;
    } else if (rm != nm) {
        if (r.size != n.size || r.date != n.date) return false;
    }
    return true;
}

char* dup_text(const char* s) {
    size_t n = std::strlen(s) + 1;
    char* p = static_cast<char*>(std::malloc(n));
    if (p) std::memcpy(p, s, n);
    return p;
}

// The letters and digits of a text, upper case: what the 8.3 forms of a
// long name keep of it, whichever rule made them.
std::string alnum_upper(const char* s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 'a' && c <= 'z') out += char(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += char(c);
    }
    return out;
}

// True when an old record's comment reads as that record's own long name
// (a name whose 8.3 form is the record's name: the same extension, and
// the name before any '~' starting it), as an earlier indexing left it.
// Such a comment does not replace the long name the disk gives now, which
// may be newer; any other comment does.
bool is_own_long_name(const file_rec& r, const char* comment) {
    const char* dot = std::strrchr(comment, '.');
    if (!dot || !r.name[0]) return false;
    std::string ext = alnum_upper(dot + 1, std::strlen(dot + 1));
    if (ext.size() > 3) ext.resize(3);
    if (ext != alnum_upper(r.ext, std::strlen(r.ext))) return false;
    const char* tilde = std::strchr(r.name, '~');
    std::string stem = alnum_upper(r.name, tilde ? size_t(tilde - r.name) : std::strlen(r.name));
    std::string base = alnum_upper(comment, size_t(dot - comment));
    return !stem.empty() && base.compare(0, stem.size(), stem) == 0;
}

// True when a disk's long name begins as the name it is catalogued under
// (its label, blanks cut, any case): not when a name was typed instead.
bool starts_as_label(const std::string& long_name, const char* name) {
    size_t n = std::strlen(name);
    while (n > 0 && name[n - 1] == ' ') n--;
    if (n == 0 || long_name.size() < n) return false;
    for (size_t i = 0; i < n; i++) {
        unsigned char a = static_cast<unsigned char>(long_name[i]), b = static_cast<unsigned char>(name[i]);
        if (std::toupper(a) != std::toupper(b)) return false;
    }
    return true;
}

// Comments and categories of the replaced volume move to the new records.
bool carry_over(rec_index old_vol, uint32_t first_new, uint32_t end_new) {
    long first = first_record_of(old_vol);
    if (first < 0) return true;
    for (uint32_t i = uint32_t(first); i < cat.nf && disk_of(cat.file[i]) == old_vol; i++) {
        const file_rec& r = cat.file[i];
        if (!rec_has_texts(r)) continue;
        for (uint32_t j = first_new; j < end_new; j++) {
            file_rec& n = cat.file[j];
            if (!carry_match(r, n)) continue;
            // A long name is a comment only for want of one: an old comment
            // wins, unless it is only the name the file had then.
            bool long_name = rec_comment(n) && comment_is_long_name(&n);
            if (rec_comment(r) && (!rec_comment(n) || (long_name && !is_own_long_name(r, rec_comment(r))))) {
                char* c = dup_text(rec_comment(r));
                if (!c || rec_set_comment(n, c) != 0) return false;
            }
            if (rec_category(r)) {
                char* c = dup_text(rec_category(r));
                if (!c || rec_set_category(n, c) != 0) return false;
            }
        }
    }
    return true;
}

// The replace question; 1 when the disk may replace volume v.
int ask_replace(rec_index v) {
    long f = first_record_of(v);
    const file_rec* id = f >= 0 ? &cat.file[f] : nullptr;
    if (id && is_id_entry(*id) && !is_member(*id) && id->date != 0 && idx.label_date != 0) {
        if (id->date == idx.label_date && id->time == idx.label_time)
            prompt_puts("This looks like a previously cataloged disk, re-index? ");
        else
            prompt_puts("This volume name is already in the database, but judging by the\n"
                        "volume date, this appears to be a different disk, index anyway? ");
    } else {
        prompt_puts("This volume is already in the database (date not available), replace it? ");
    }
    return ask_yn(1);
}

// Reads a typed disk name; false ends the run (Esc or no memory).
// def: the answer offered, which Enter accepts.
bool read_typed_name(const char* prompt, int upper_case, char out[LABEL_LEN + 1], const char* def = "") {
    prompt_puts(prompt);
    char* t = getname(LABEL_LEN, upper_case, def);
    if (entry_aborted) {
        std::free(t);
        return false;
    }
    out[0] = 0;
    if (t) pad_label(out, t);
    std::free(t);
    return true;
}

// The totals and system flag of a completed walk.
void finish_totals(vol_rec& v, uint32_t first_new, rec_count ns0,
                   const dos_space& sp) {
    uint32_t ids = 0;
    for (uint32_t i = first_new; i < cat.nf; i++)
        if (is_id_entry(cat.file[i]) && !is_member(cat.file[i])) ids++;
    v.file_count = rec_count(cat.nf - first_new - ids);
    v.subdir_count = subdir_count_of(cat.ns - ns0);
    v.system_flag = 'N';
    if (sp.total_clusters == 65535 && sp.free_clusters == 0) {
        uint64_t sum = 0;
        for (uint32_t i = first_new; i < cat.nf; i++)
            if (!is_member(cat.file[i])) sum += cat.file[i].size;
        v.total_bytes = sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(sum);
    }
    for (uint32_t i = first_new; i < cat.nf; i++) {
        const file_rec& f = cat.file[i];
        if (is_member(f)) continue;
        if (same_ci(f.name, "COMMAND") && same_ci(f.ext, "COM")) {
            v.system_flag = 'Y';
            break;
        }
    }
}

// What indexing one disk comes to. Within the stages, DISK_GO_ON: the
// stage is done and the next one runs; DISK_RELABELLED: a label was just
// written, to be read again.
enum disk_result { DISK_NEXT, DISK_AGAIN, DISK_END, DISK_GO_ON, DISK_RELABELLED };

// One disk being indexed, handed from stage to stage.
struct disk_run {
    int mode;
    char d;                      // drive letter
    const std::string& start_path;
    int* option_key;             // the naming-menu key, ' ' when none was asked
    char root[4];                // "A:\"
    char dmask[8];               // "A:\*.*"
    std::string walk_root;       // the drive and start path with a backslash
    dos_space sp;
    vol_rec scratch;             // stands in for the volume in error reports before it exists
    char name[LABEL_LEN + 1];    // the name the disk gets in the database
    long replaced;               // the older copy of the disk, -1 none
    uint32_t first_new;          // the disk's first record
    rec_count ns0;               // the disk's first subdirectory
    uint32_t id_made;            // 1 when the disk's .ID entry was recorded
    bool sick;                   // a disk error during the walk
    uint32_t added_for_comment;  // records the auto-comment pass offers
};

// The volume record being filled: the slot after the last disk.
vol_rec& new_volume() { return cat.vol[cat.nv]; }

// The error ending of a walk that recorded part of a disk: the disk stays,
// renamed; the volume it would replace is kept.
disk_result keep_sick_disk(const disk_run& r) {
    dos_disk_done(r.d - 'A');
    disk_error_report(0, &new_volume());
    idx.disks_kept++;
    idx.disks_sick++;
    cat.unsaved = 1;
    cat.sel_valid = 0;
    return DISK_END;
}

// A disk error that ends the disk: reported, and an image of a collection
// counts as read, so the next Space brings the next one instead of this
// one again.
void unreadable_disk(disk_run& r) {
    if (r.mode != MODE_LIST) dos_disk_done(r.d - 'A');
    disk_error_report(1, &r.scratch);
}

// Room for the disk, the question for the next one and a ready drive.
disk_result ask_for_disk(disk_run& r) {
    if (cat.nf >= cat.max_files || !file_room()) {
        // No room for another record: add_file confirms the limit.
        if (add_file()) tell_limit(LIMIT_FILES);
        return DISK_END;
    }
    if (disk_limit()) {
        tell_limit(LIMIT_DISKS);
        return DISK_END;
    }
    if (r.mode != MODE_LIST) {
        std::string p = std::string("\vHit space bar to read next disk from drive ") + r.d +
                        ", any other key if done: ";
        if (!idx.unattended) {
            prompt_puts(p.c_str());
            if (get_answer_key(0xFF) != ' ') return DISK_END;
        }
        // A drive holding a collection of images: the next one goes in
        // once the one in the drive has been read.
        dos_next_disk(r.d - 'A');
    }
    if (Readychk(r.root)) return DISK_END;
    std::string image = dos_disk_status(r.d - 'A');
    if (!image.empty()) {
        scr_fresh_line();
        scr_puts_nl((std::string("Disk image in drive ") + r.d + ": " + image).c_str(), 1);
    }
    return DISK_GO_ON;
}

// The drive's size and free space, under the critical-error handler that
// stays installed until the disk is done.
disk_result read_free_space(disk_run& r) {
    stop_flag = 0;
    crit_install();
    int fr = dos_freespace(r.d - 'A', &r.sp);
    if (crit_error) {
        unreadable_disk(r);
        return DISK_END;
    }
    if (fr == 0xFFFF) {
        crit_remove();
        char msg[64];
        std::snprintf(msg, sizeof msg, "Invalid indexing drive mode letter %c:", r.d);
        message(msg, 0);
        return DISK_END;
    }
    return DISK_GO_ON;
}

// "IndeX ignoring labels": the name is always typed; Enter keeps the label.
disk_result typed_name(disk_run& r, bool have, const char* label) {
    idx.label_date = idx.label_time = 0;
    std::string p = have ? std::string("Volume label is ") + label + " enter name in database if different: "
                         : std::string("Disk is unlabeled, enter name to use in database: ");
    if (!read_typed_name(p.c_str(), !idx.mixed_case, r.name)) {
        crit_remove();
        return DISK_END;
    }
    if (!r.name[0]) {
        if (!have) {
            crit_remove();
            return DISK_END;
        }
        std::memcpy(r.name, label, sizeof r.name);
    }
    return DISK_GO_ON;
}

// A disk without a label: the options menu.
disk_result unlabelled_options(disk_run& r) {
    std::string menu = std::string("No volume name found, enter\n    \fL\t  - to write a label on the disk in drive ") +
                       r.d +
                       "\n    \fE\t  - to enter a name to use without writing on disk\n"
                       "    \f^E\t - to enter a mixed-case name\n"
                       "    \fD\t  - to list directory\n"
                       "    \fENTER\t - to return to menu\n";
    prompt_puts(menu.c_str());
    prompt_puts("Enter option L,E,^E,D,ENTER: ");
    int k = get_answer_key(0xFF);
    *r.option_key = k;
    if (k == 'L') {
        char* nl = write_label(r.root);
        if (!nl) {
            crit_remove();
            return DISK_END;
        }
        std::free(nl);
        return DISK_RELABELLED;
    }
    if (k == 'E' || k == 5) {
        // An image file offers its own name.
        char image_name[LABEL_LEN + 1];
        if (dos_disk_name(r.d - 'A', image_name) != 0) image_name[0] = 0;
        if (!read_typed_name("Enter name for this disk: ", k == 'E', r.name, image_name)) {
            crit_remove();
            return DISK_END;
        }
        if (!r.name[0]) {
            crit_remove();
            return DISK_AGAIN;
        }
        return DISK_GO_ON;
    }
    if (k == 'D' || k == 4) {
        crit_remove();
        list_reset();
        tvnifl(r.root, MODE_LIST, 0);
        return DISK_AGAIN;
    }
    crit_remove();
    return DISK_END;
}

// The disk's name: its label, a typed name or one chosen from the options;
// the label is read again after option L writes one.
disk_result name_disk(disk_run& r) {
    for (;;) {
        scr_fresh_line();
        char* lab = filedirx(r.dmask, FD_LABEL, r.mode);
        if (crit_error) {
            std::free(lab);
            unreadable_disk(r);
            return DISK_END;
        }
        bool have = lab && !blank_label(lab);
        char label[LABEL_LEN + 1] = {};
        if (have) pad_label(label, lab);
        std::free(lab);
        if (r.mode == MODE_LIST) return DISK_GO_ON;
        if (r.mode == MODE_MANUAL) return typed_name(r, have, label);
        if (have) {
            std::memcpy(r.name, label, sizeof r.name);
            return DISK_GO_ON;
        }
        if (idx.unattended) {
            if (!idx.unattended_name[0]) {
                crit_remove();
                return DISK_END;
            }
            pad_label(r.name, idx.unattended_name);
            return DISK_GO_ON;
        }
        disk_result o = unlabelled_options(r);
        if (o != DISK_RELABELLED) return o;
    }
}

// The new volume record (after the replace question for a disk of the same
// name) and the disk's .ID entry.
disk_result start_volume(disk_run& r) {
    r.first_new = cat.nf;
    r.ns0 = cat.ns;
    long_names_forget();
    vol_rec& v = new_volume();
    if (r.mode != MODE_LIST) {
        std::string p = std::string("Volume name: ") + r.name + "\n";
        scr_puts(p.c_str(), 1);
        for (rec_count i = 0; i < cat.nv; i++) {
            if (std::memcmp(cat.vol[i].label, r.name, LABEL_LEN) != 0) continue;
            if (cfg.flag[F_ASK_REPLACE] && !ask_replace(i)) {
                crit_remove();
                return DISK_END;
            }
            r.replaced = i;
            break;
        }
        v = vol_rec{};
        std::memcpy(v.label, r.name, sizeof v.label);
        v.date_indexed = prog.today;
        uint32_t bpc = uint32_t(r.sp.sectors_per_cluster) * r.sp.bytes_per_sector;
        v.total_bytes = uint32_t(uint64_t(r.sp.total_clusters) * bpc);
        v.free_bytes = uint32_t(uint64_t(r.sp.free_clusters) * bpc);
    }
    idx.cur_subdir = 0;
    if (r.mode != MODE_LIST && cfg.flag[F_MAKE_ID]) {
        make_id_entry(ID_DISK);
        // The disk's own longer name, when the disk goes by its label.
        std::string long_label;
        if (cat.nf < cat.max_files && dos_long_label(r.d - 'A', &long_label) == 0 &&
            starts_as_label(long_label, r.name) &&
            attach_long_path(&cat.file[cat.nf], long_label.data(), long_label.size(), 1)) {
            message("Out of memory in diskadd, in-memory data for this disk garbaged", 0);
            crit_remove();
            return DISK_END;
        }
        if (commit_file(cat.file[cat.nf])) {
            crit_remove();
            return DISK_END;
        }
        r.id_made = 1;
    }
    user_break = 0;
    return DISK_GO_ON;
}

// "Dummy entry index": the .ID entry stands for the disk, with the
// subdirectory tree when that is asked for.
disk_result read_dummy(disk_run& r) {
    vol_rec& v = new_volume();
    v.file_count = 1;
    v.subdir_count = 0;
    v.system_flag = '?';
    if (cfg.flag[F_DUMMY_TREE]) {
        tvnifl(r.root, MODE_DUMMY, 1);
        v.subdir_count = subdir_count_of(cat.ns - r.ns0);
        if (crit_error) r.sick = true;
    }
    r.added_for_comment = 1;
    return DISK_GO_ON;
}

// The starting subdirectory of "Indexing sTarts from": it must exist, and
// it becomes the subdirectory the walk records under.
disk_result enter_start_dir(disk_run& r) {
    std::string sd = std::string(1, r.d) + ":" + r.start_path;
    char* found = filedirx(sd.c_str(), FD_DIRS, r.mode);
    if (!found) {
        crit_remove();
        message(SICK_OOM, 0);
        return DISK_END;
    }
    bool ok = found[0] != 0;
    std::free(found);
    if (crit_error) {
        if (r.mode == MODE_LIST) {
            unreadable_disk(r);
            return DISK_END;
        }
        finish_totals(new_volume(), r.first_new, r.ns0, r.sp);
        return keep_sick_disk(r);
    }
    if (!ok) {
        if (r.id_made) {
            cat.nf--;
            r.id_made = 0;
        }
        crit_remove();
        message("Starting subdirectory not found", 0);
        return DISK_END;
    }
    if (r.mode != MODE_LIST) {
        int c = commit_subdir(r.start_path.c_str());
        if (c) {
            crit_remove();
            if (c == 2) message(SICK_OOM, 0);
            return DISK_END;
        }
        idx.cur_subdir = rec_index(cat.ns - 1);
    }
    return DISK_GO_ON;
}

// The walk over the disk (or over the start directory), then its totals.
disk_result read_tree(disk_run& r) {
    if (r.mode != MODE_LIST) scr_puts("Indexing...", 1);
    list_reset();  // the "--More--" page starts with this disk's output
    if (!r.start_path.empty()) {
        disk_result s = enter_start_dir(r);
        if (s != DISK_GO_ON) return s;
    }
    wk.stack.clear();
    wk.next_id.clear();
    tvnifl(r.walk_root.c_str(), r.mode, 0);
    if (crit_error) r.sick = true;
    if (r.mode == MODE_LIST) {
        if (r.sick) unreadable_disk(r);
        else crit_remove();
        return DISK_END;
    }
    finish_totals(new_volume(), r.first_new, r.ns0, r.sp);
    r.added_for_comment = cat.nf - r.first_new;
    return DISK_GO_ON;
}

disk_result read_contents(disk_run& r) { return r.mode == MODE_DUMMY ? read_dummy(r) : read_tree(r); }

// The disk joins the catalogue, replacing its older copy; then the memory
// warning and the auto-comment pass.
disk_result keep_disk(disk_run& r) {
    if (r.sick) return keep_sick_disk(r);
    crit_remove();
    dos_disk_done(r.d - 'A');
    uint32_t end_new = cat.nf;
    cat.nv++;
    idx.disks_kept++;
    if (r.replaced >= 0) {
        if (!carry_over(rec_index(r.replaced), r.first_new, end_new)) {
            message(SICK_OOM, 0);
            cat.unsaved = 1;
            cat.sel_valid = 0;
            return DISK_END;
        }
        char label[LABEL_LEN + 1];
        std::memcpy(label, cat.vol[r.replaced].label, LABEL_LEN);
        label[LABEL_LEN] = '\0';
        if (remove_disk(label, 0) == 0)
            tell_removed(label, "replaced ");
        else
            message("Internal error, unable to remove old disk from database", 0);
    }
    cat.unsaved = 1;
    cat.sel_valid = 0;
    idx.drive_idx = 1 - idx.drive_idx;
    scr_fresh_line();
    if (*r.option_key == 'E' || r.mode == MODE_MANUAL) scr_puts_nl("Name used but not written to disk", 1);
    uint32_t mem = dos_free_memory();
    if (mem < MEMORY_FLOOR) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "Warning, only %lu bytes of memory left", (unsigned long)mem);
        message(msg, MSG_NO_ALARM | MSG_NO_WAIT);
    }
    if (stop_flag) return DISK_END;
    if (cfg.flag[F_AUTO_COMMENT]) {
        uint32_t count = r.added_for_comment;
        if (count > cat.nf) count = cat.nf;
        if (count == 0) {
            scr_puts_nl("No files for auto-commenting", 1);
        } else if (idx_hook.auto_comment) {
            for (uint32_t i = 0; i < count; i++) cat.sel_list[i] = sel_entry(cat.nf - count + i);
            idx_hook.auto_comment(rec_count(count));
            scr_clear(1);
        }
    }
    return DISK_NEXT;
}

// One disk from drive letter d, stage by stage until one ends the disk.
// option_key is the naming-menu key.
disk_result index_one(int mode, char d, const std::string& start_path, int* option_key) {
    disk_run r{mode, d, start_path, option_key, {d, ':', '\\', 0}, {d, ':', '\\', '*', '.', '*', 0},
               std::string(1, d) + ":" + start_path + "\\", dos_space{}, vol_rec{}, {}, -1,
               cat.nf, cat.ns, 0, false, 0};
    cfg.start_dir[0] = d;
    *option_key = ' ';
    for (disk_result (*stage)(disk_run&) : {ask_for_disk, read_free_space, name_disk, start_volume, read_contents}) {
        disk_result s = stage(r);
        if (s != DISK_GO_ON) return s;
    }
    return keep_disk(r);
}

}  // namespace

void tell_removed(const char* label, const char* verb) {
    char line[LABEL_LEN + 1];
    std::strncpy(line, label, LABEL_LEN);  // the stored label is at most LABEL_LEN
    line[LABEL_LEN] = '\0';
    scr_puts("Volume ", 1);
    scr_puts(line, 1);
    scr_puts(" ", 1);
    scr_puts(verb, 1);
}

void diskadd(int mode) {
    idx.mode = mode;
    idx.mixed_case = 0;
    if (mode == MODE_DUMMY) {
        if (!cfg.flag[F_MAKE_ID]) {
            message("Must enable .ID entries to make dummy entries", MSG_NO_ALARM | MSG_NO_WAIT);
            return;
        }
        message("Making dummy entries into database (file names not entered)", MSG_NO_ALARM | MSG_NO_WAIT);
    }
    if (mode == MODE_MANUAL) {
        prompt_puts("Indexing with manual name override.  Do you want mixed-case labels? ");
        idx.mixed_case = ask_yn(0);
    }
    std::string start_path = normalise_start_dir();
    idx.drive_idx = 0;
    cat.index_stopped = 0;
    for (;;) {
        char d = cfg.drive[idx.drive_idx ? DRV_INDEX2 : DRV_INDEX1];
        d = upper(d);
        int option_key = ' ';
        disk_result r = index_one(mode, d, start_path, &option_key);
        if (r == DISK_END || idx.unattended) break;
    }
    idx.mode = MODE_INDEX;
}

void list_directory() {
    scr.screen_dirty = 1;
    std::string p = std::string("Hit return for all files on disk ") + char(upper(cfg.drive[DRV_INDEX1])) +
                    ", or enter path and file spec\n";
    prompt_puts(p.c_str());
    char* spec = getname(FILE_NAME_MAX, 1, "");
    if (entry_aborted) {
        std::free(spec);
        return;
    }
    if (!spec) {
        diskadd(MODE_LIST);
    } else {
        if (!Readychk(spec)) {
            list_reset();
            crit_install();
            char* r = filedirx(spec, FD_FILES, MODE_LIST);
            crit_remove();
            std::free(r);
        }
        std::free(spec);
    }
    wait_menu_key();
}
