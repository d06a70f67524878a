// The directory walk: reading one directory (filedirx), the recursive walk
// of a tree (tvnifl), .ID entries and the listing output of both.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "config/filespec.h"
#include "config/settings.h"
#include "indexing/indexing.h"
#include "indexing/walkpriv.h"
#include "platform/dos.h"
#include "readers/libarc.h"
#include "readers/member.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

indexing_state idx;
indexing_hooks idx_hook;
walk_state wk;

void indexing_reset() {
    idx = indexing_state{};
    idx_hook = indexing_hooks{};
    wk = walk_state{};
    crit_reset();
    drive_strings_reset();
}

namespace {

constexpr uint32_t MEMORY_FLOOR = 4096;  // keeps room for the rest of the program
// The longest subdirectory path (without the drive) a database line keeps.
constexpr size_t SUBDIR_PATH_MAX = 254;

// Polling the keyboard costs a system call and a screen flush, too much for
// every entry: the walk polls every POLL_ENTRIES entries or POLL_INTERVAL,
// and at the next entry after a listing line, since a page pause may have
// taken keys from the type-ahead.
constexpr int POLL_ENTRIES = 64;
constexpr auto POLL_INTERVAL = std::chrono::milliseconds(20);

void walk_poll() {
    auto now = std::chrono::steady_clock::now();
    if (--wk.poll_countdown > 0 && now - wk.poll_last < POLL_INTERVAL) return;
    wk.poll_countdown = POLL_ENTRIES;
    wk.poll_last = now;
    key_poll();
}

char* dup_text(const char* s) {
    size_t n = std::strlen(s) + 1;
    char* p = static_cast<char*>(std::malloc(n));
    if (p) std::memcpy(p, s, n);
    return p;
}

char* heap_bytes(const std::string& s) {
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    if (!p) return nullptr;
    std::memcpy(p, s.data(), s.size());
    p[s.size()] = 0;
    return p;
}

// The category a new record gets: a copy of "Auto cateGory string" when
// "Auto caTegory for all files" is on; false when the copy failed.
bool auto_category(file_rec& f) {
    rec_set_category(f, nullptr);
    if (!cfg.flag[F_AUTO_CATEGORY] || !cfg.auto_category[0]) return true;
    char* c = dup_text(cfg.auto_category);
    return c && rec_set_category(f, c) == 0;
}

// Splits a DOS name at its first dot: up to 8 and 3 characters.
void split_dos_name(const char* dos, char name[9], char ext[4]) {
    const char* dot = std::strchr(dos, '.');
    size_t n = dot ? size_t(dot - dos) : std::strlen(dos);
    if (n > 8) n = 8;
    std::memcpy(name, dos, n);
    name[n] = 0;
    ext[0] = 0;
    if (dot) {
        size_t e = std::strlen(dot + 1);
        if (e > 3) e = 3;
        std::memcpy(ext, dot + 1, e);
        ext[e] = 0;
    }
}

}  // namespace

void run_readers(const char* mask, const char* dos_name, const char* ext) {
    bool row = false;  // a row of the table names the extension, on or off
    // Asked for every file: a row whose pattern starts with a letter can
    // match only an extension that starts with it, so most rows are passed
    // over without the full match.
    char first = ext[0] >= 'a' && ext[0] <= 'z' ? char(ext[0] - 'a' + 'A') : ext[0];
    for (int i = 0; i < READER_ROWS; i++) {
        char p = reader_table[i].pattern[0];
        if (p != '*' && p != '?' && p != '\0' && p != first) continue;
        if (!pattern_match(reader_table[i].pattern, ext)) continue;
        row = true;
        if (cfg.ext_flag[i] == 0) continue;
        reader_table[i].reader(mask, dos_name, cfg.ext_flag[i]);
        break;
    }
    // Today's archives and CD images, beyond the table: members and comments.
    if (!row)
        if (reader_fn extra = extra_reader(ext)) extra(mask, dos_name, 1);
    if (std::strcmp(ext, "EXE") != 0) return;
    for (int i = 0; i < SFX_READER_ROWS; i++) {
        if (cfg.sfx_flag[i] == 0) continue;
        if (sfx_reader_table[i].reader(mask, dos_name, cfg.sfx_flag[i]) != READ_NOT_THIS_FORMAT) break;
    }
}

// ---- Listing output ---------------------------------------------------------

void list_reset() { wk.list_lines = 0; }

// One line of a screen listing; "--More--" once a screen page is full.
void list_line(const char* text) {
    scr_fresh_line();
    scr_puts(text, 1);
    scr_newline(1);
    if (++wk.list_lines >= (scr.rows > 2 ? scr.rows - 1 : 1)) {
        // The pause takes the key the walk's poll would have seen: Ctrl-C or
        // Esc here stops the walk as anywhere else in it. The break flag
        // alone would only make every later directory read come back empty.
        uint16_t key = message("--More--", MSG_LAST_ROW | MSG_NO_ALARM);
        if (key == K_CTRL_C || key == K_ESC) {
            stop_flag = 1;
            user_break = 1;
        }
        scr_clear(1);
        wk.list_lines = 0;
    }
    wk.poll_countdown = 0;
}

// ---- Records ----------------------------------------------------------------

int commit_file(const file_rec& rec) {
    // add_file fails without storing when the array is already full.
    if (cat.nf < cat.max_files) cat.file[cat.nf] = rec;
    int r = add_file();
    if (r) tell_limit(LIMIT_FILES);
    if (r && cat.nf < cat.max_files) rec_free_texts(cat.file[cat.nf]);
    if (r) stop_flag = 1;
    return r;
}

int commit_subdir(const char* name) {
    if (cat.ns >= cat.max_subdirs) {
        if (add_subdir() == 0) return 0;
        tell_limit(LIMIT_SUBDIRS);
        stop_flag = 1;
        return 1;
    }
    char* copy = dup_text(name);
    if (!copy) return 2;
    cat.subdir_name[cat.ns] = copy;
    cat.subdir_volume[cat.ns] = cat.nv;
    rec_count slot = cat.ns;
    if (add_subdir()) {
        tell_limit(LIMIT_SUBDIRS);
        // The entry was dropped: its copy goes with it.
        if (cat.subdir_name[slot] == copy) {
            std::free(copy);
            cat.subdir_name[slot] = nullptr;
        }
        stop_flag = 1;
        return 1;
    }
    return 0;
}

void make_id_entry(int kind) {
    if (cat.nf >= cat.max_files) return;
    file_rec& f = cat.file[cat.nf];
    f = file_rec{};
    std::strcpy(f.ext, "ID");
    f.volume = cat.nv;
    f.parent = idx.cur_subdir;
    if (kind == ID_DISK) {
        f.date = idx.label_date;
        f.time = idx.label_time;
    }
}

// ---- filedirx -----------------------------------------------------------------

char* filedirx(const char* mask, int attr, int mode) {
    if (attr == FD_LABEL) return read_label(mask, mode);

    bool hidden = cfg.flag[F_INDEX_HIDDEN] != 0;
    bool names = attr == FD_DIRS || mode == MODE_NAMES;
    std::string result;
    bool any_file = false;
    if (mode == MODE_LIST && attr == FD_FILES && !user_break) list_line(mask);

    // The walk reads each directory once: the file search also gathers the
    // subdirectory names for the directory search right after it.
    bool walk_search = mode != MODE_NAMES;
    if (attr == FD_DIRS) {
        wk.found_ids.clear();
        wk.found_longs.clear();
    }
    if (walk_search && attr == FD_DIRS && wk.dirs_valid && wk.dirs_mask == mask) {
        wk.dirs_valid = false;
        wk.found_ids.swap(wk.dirs_ids);
        wk.found_longs.swap(wk.dirs_longs);
        wk.dirs_found.push_back(0);
        char* out = heap_bytes(wk.dirs_found);
        if (!out) message("Out of memory in filedirx", 0);
        return out;
    }
    bool gather = walk_search && attr == FD_FILES;
    if (gather) {
        wk.dirs_valid = false;
        wk.dirs_found.clear();
        wk.dirs_ids.clear();
        wk.dirs_longs.clear();
    }

    int base = DOS_A_RDONLY | DOS_A_ARCHIVE | (hidden ? DOS_A_HIDDEN | DOS_A_SYSTEM : 0);
    int search = attr | (hidden ? DOS_A_HIDDEN | DOS_A_SYSTEM : 0) | (gather ? FD_DIRS : 0);
    std::string dir_mask = mask;  // the walk's mask, handed to the readers
    dos_find f;
    int r = dos_findfirst(mask, search, &f);
    for (; r == 0; r = dos_findnext(&f)) {
        if (crit_error) break;
        walk_poll();
        if (stop_flag || user_break) break;
        dos_dirent e = f.e;
        bool is_dir = (e.attr | base) == (FD_DIRS | base);
        if (!is_dir && (e.attr | base) != (attr | base)) continue;
        if (is_dir && attr != FD_DIRS && !gather) continue;
        if (e.name[0] == '.' && !(mode == MODE_NAMES && std::strcmp(e.name, "..") == 0)) continue;
        bool altered = false;
        for (char* p = e.name; *p; p++) {
            if (*p == '\r' || *p == '\n') {
                *p = 0;
                altered = true;
                break;
            }
            if (uint8_t(*p) == 0xFF) {
                *p = ' ';
                altered = true;
            }
        }
        if (!e.name[0]) continue;
        // A directory's identity as the listing read it; an altered name is
        // looked up again by the walk, as any name it cannot vouch for.
        std::string id;
        if (is_dir && !altered && dos_find_id(&f, &id) != 0) id.clear();
        // The disk's own name for the entry, where the 8.3 name is not it.
        std::string long_name;
        if (dos_find_long_name(&f, &long_name) != 0) long_name.clear();
        if (is_dir && gather) {
            wk.dirs_found.append(e.name, std::strlen(e.name) + 1);
            wk.dirs_ids.push_back(std::move(id));
            wk.dirs_longs.push_back(std::move(long_name));
            continue;
        }
        if (names) {
            result.append(e.name, std::strlen(e.name) + 1);
            if (attr == FD_DIRS) {
                wk.found_ids.push_back(std::move(id));
                wk.found_longs.push_back(std::move(long_name));
            }
            continue;
        }
        if (cfg.flag[F_IGNORE_BACKED_UP] && !(e.attr & DOS_A_ARCHIVE)) continue;
        any_file = true;
        if (mode == MODE_LIST) {
            std::string line = "  ";
            line += e.name;
            list_line(line.c_str());
            key_poll();
            continue;
        }
        file_rec rec{};
        split_dos_name(e.name, rec.name, rec.ext);
        rec.date = e.date;
        rec.time = e.time;
        rec.size = e.size;
        rec.volume = cat.nv;
        rec.parent = idx.cur_subdir;
        if (!auto_category(rec)) {
            message("Out of memory in filedirx", 0);
            return nullptr;
        }
        if (commit_file(rec)) break;
        // Before the readers and the description file, whose comments replace
        // it. A disk's name is one name, never a path: a '\\' in it stays.
        if (!long_name.empty() &&
            attach_long_path(&cat.file[cat.nf - 1], long_name.data(), long_name.size(), 1)) {
            message("Out of memory in filedirx", 0);
            return nullptr;
        }
        if (dos_free_memory() < MEMORY_FLOOR) {
            message("Almost out of memory, directory partially processed", 0);
            stop_flag = 1;
            break;
        }
        if (e.size != 0) {
            char ext[4];
            std::strcpy(ext, rec.ext);
            run_readers(dir_mask.c_str(), e.name, ext);
            // A reader that met the file limit ends the disk as a file would.
            if (cat.index_stopped) {
                stop_flag = 1;
                break;
            }
        }
    }
    if (gather && r != 0) {  // searched to the end: the names are complete
        wk.dirs_mask = mask;
        wk.dirs_valid = true;
    }
    if (names) result.push_back(0);  // the empty name that ends the list
    char* out = heap_bytes(names ? result : std::string(any_file ? 1 : 0, 'F'));
    if (!out) message("Out of memory in filedirx", 0);
    return out;
}

// ---- tvnifl --------------------------------------------------------------------

namespace {

void walk_out_of_memory() {
    message("Out of memory in routine tvnifl", 0);
    stop_flag = 1;
}

// The identity of a directory (a path ending in a backslash); "" when it
// cannot be told.
std::string dir_id(const std::string& dir) {
    std::string self = dir.size() > 3 ? dir.substr(0, dir.size() - 1) : dir;
    std::string id;
    if (dos_file_id(self.c_str(), &id) != 0) id.clear();
    return id;
}

// True when the directory is one the walk is already inside: a loop (a
// mount of a folder inside itself), which would otherwise be walked for ever.
bool is_ancestor(const std::string& id) {
    if (id.empty()) return false;
    for (const std::string& a : wk.stack)
        if (a == id) return true;
    return false;
}

}  // namespace

void tvnifl(const char* dir, int mode, int dirs_only) {
    wk.dirs_valid = false;  // names gathered elsewhere are never this directory's
    std::string self_id;    // known when the caller has just looked it up
    self_id.swap(wk.next_id);
    if (stop_flag) return;
    if (idx_hook.progress) idx_hook.progress(dir);
    std::string d = dir;
    std::string mask = d;
    mask += "*.*";
    if (!dirs_only) {
        rec_count first = cat.nf;
        char* r = filedirx(mask.c_str(), FD_FILES, mode);
        if (!r) {
            walk_out_of_memory();
            return;
        }
        bool none = r[0] == 0;
        std::free(r);
        // A directory that could not be read is reported by diskadd, not as empty.
        if (stop_flag || crit_error) return;
        if (none) {
            std::string msg = "No files match ";
            msg += mask;
            list_line(msg.c_str());
        } else if (mode != MODE_LIST && descript_ion(dir, first, "")) {
            return;
        }
    }
    if (crit_error) return;
    char* names = filedirx(mask.c_str(), FD_DIRS, mode);
    wk.dirs_valid = false;
    std::vector<std::string> ids;  // of the names, as the search read them
    ids.swap(wk.found_ids);
    std::vector<std::string> longs;  // and their long names
    longs.swap(wk.found_longs);
    if (!names) {
        walk_out_of_memory();
        return;
    }
    wk.stack.push_back(self_id.empty() ? dir_id(d) : self_id);
    size_t k = 0;
    for (const char* n = names; *n && !stop_flag && !crit_error; n += std::strlen(n) + 1, k++) {
        std::string path = d;
        path += n;
        std::string sub = path;
        sub += '\\';
        std::string id = k < ids.size() && !ids[k].empty() ? std::move(ids[k]) : dir_id(sub);
        if (is_ancestor(id)) continue;
        if (path.size() - 2 > SUBDIR_PATH_MAX) {
            // It would be stored cut short; its siblings still are read.
            std::string msg = "Path too long, not indexed: " + path;
            list_line(msg.c_str());
            continue;
        }
        if (mode != MODE_LIST) {
            int r = commit_subdir(path.c_str() + 2);
            if (r == 2) {
                walk_out_of_memory();
                break;
            }
            if (r) break;
            idx.cur_subdir = rec_index(cat.ns - 1);
            if (cfg.flag[F_MAKE_ID]) {
                if (cat.nf < cat.max_files) {
                    make_id_entry(ID_SUBDIR);
                    if (descript_ion(dir, cat.nf, n)) break;
                    // The folder's long name, when its description gave no comment.
                    if (k < longs.size() && !longs[k].empty() &&
                        attach_long_path(&cat.file[cat.nf], longs[k].data(), longs[k].size(), 1)) {
                        rec_set_comment(cat.file[cat.nf], nullptr);
                        walk_out_of_memory();
                        break;
                    }
                    if (!auto_category(cat.file[cat.nf])) {
                        rec_set_comment(cat.file[cat.nf], nullptr);
                        walk_out_of_memory();
                        break;
                    }
                }
                if (commit_file(cat.nf < cat.max_files ? cat.file[cat.nf] : file_rec{})) break;
            }
        }
        if (mode == MODE_LIST && user_break) break;
        wk.next_id = id;
        tvnifl(sub.c_str(), mode, dirs_only);
    }
    wk.stack.pop_back();
    std::free(names);
}
