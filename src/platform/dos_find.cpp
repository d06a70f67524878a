// Find-first/next over host directories and disk images, and
// DOS's name matching.
#include "platform/dos.h"

#include "platform/dos_impl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// ---- Find first / next -----------------------------------------------------

// An 8.3 name as the 11 bytes of a directory entry; in a pattern '*' fills
// the rest of its part with '?'.
static void fcb_form(const char* s, char out[11]) {
    memset(out, ' ', 11);
    if (s[0] == '.') {  // "." and ".."
        for (int i = 0; s[i] && i < 8; i++) out[i] = s[i];
        return;
    }
    int i = 0, k = 0;
    for (; s[i] && s[i] != '.'; i++) {
        if (s[i] == '*') {
            while (k < 8) out[k++] = '?';
            while (s[i + 1] && s[i + 1] != '.') i++;
            continue;
        }
        if (k < 8) out[k++] = char(toupper((unsigned char)s[i]));
    }
    if (s[i] != '.') return;
    k = 8;
    for (i++; s[i] && s[i] != '.'; i++) {
        if (s[i] == '*') {
            while (k < 11) out[k++] = '?';
            break;
        }
        if (k < 11) out[k++] = char(toupper((unsigned char)s[i]));
    }
}

bool dos_name_match(const char* pattern, const char* name) {
    char p[11], n[11];
    fcb_form(pattern, p);
    fcb_form(name, n);
    for (int i = 0; i < 11; i++)
        if (p[i] != '?' && p[i] != n[i]) return false;
    return true;
}

// DOS's rule: hidden, system and directory entries only when asked for;
// the label only when 08h is asked for, and alone when 08h is all.
static bool attr_passes(uint8_t entry, int search) {
    if (search == DOS_A_VOLUME) return entry & DOS_A_VOLUME;
    if (entry & DOS_A_VOLUME) return search & DOS_A_VOLUME;
    return (entry & (DOS_A_HIDDEN | DOS_A_SYSTEM | DOS_A_DIR) & ~search) == 0;
}

static void label_entry(dos_dirent& d, const char* label11, uint16_t date, uint16_t time) {
    d = dos_dirent{};
    // A label lists as its 11 characters run together, blanks trimmed.
    std::string s(label11, 11);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    memcpy(d.name, s.data(), s.size());
    d.name[s.size()] = 0;
    d.attr = DOS_A_VOLUME;
    d.date = date;
    d.time = time;
}

int dos_findfirst(const char* mask, int attr, dos_find* f) {
    f->entries.clear();
    f->ids.clear();
    f->longs.clear();
    f->pos = 0;
    dos_path p;
    int r = parse_path(mask, p);
    if (r < 0) return r;
    drive_slot& s = dos.drv[p.drive];
    struct stat root;
    if ((r = medium_ready(s, &root)) < 0) return r;
    std::string pat = p.parts.empty() ? "*.*" : p.parts.back();
    size_t ndir = p.parts.empty() ? 0 : p.parts.size() - 1;
    // The pattern in its 11-byte form once, not once per entry; all '?'
    // matches every name.
    char pf[11];
    fcb_form(pat.c_str(), pf);
    bool match_all = std::all_of(pf, pf + 11, [](char c) { return c == '?'; });
    std::vector<dos_dirent>& all = f->entries;
    std::vector<std::string>& ids = f->ids;
    std::vector<std::string>& longs = f->longs;  // filled only once some entry has a long name
    if (is_image(s)) {
        std::string path = join_parts(p.parts, ndir);
        r = s.vol->list(path.c_str(), (attr & DOS_A_VOLUME) != 0, all, dos_classic() ? nullptr : &longs);
        if ((r = from_fat(r)) < 0) {
            all.clear();
            longs.clear();
            return r;
        }
        // A directory's identity is its path in the image: the same
        // directory reached twice is known as such.
        ids.resize(all.size());
        for (size_t i = 0; i < all.size(); i++) {
            const dos_dirent& d = all[i];
            if ((d.attr & DOS_A_DIR) && !(d.attr & DOS_A_VOLUME) && d.name[0] != '.')
                ids[i] = "I" + s.host + "|" + path + "\\" + dos_upper(d.name);
        }
    } else {
        std::string dir;
        if ((r = host_dir(s.host, p.parts, ndir, dir, &root)) < 0) return r;
        if (ndir == 0 && (attr & DOS_A_VOLUME)) {
            char label[12];
            if (host_label(s.host, label) == 0) {
                dos_dirent d;
                label_entry(d, label, 0, 0);
                all.push_back(d);
                ids.emplace_back();
            }
        }
        // "." and ".." come first, dated as the directory: their places are
        // kept and filled once the directory has been read.
        size_t dots = all.size();
        bool with_dots = ndir > 0 && (attr & DOS_A_DIR);
        if (with_dots) {
            all.resize(dots + 2);
            ids.resize(dots + 2);
        }
        int64_t dir_mtime = 0;
        if (attr != DOS_A_VOLUME && (r = host_list(dir, all, ids, (attr & DOS_A_DIR) != 0, &dir_mtime,
                                                     dos_classic() ? nullptr : &longs)) < 0) {
            all.clear();
            ids.clear();
            longs.clear();
            return r;
        }
        if (with_dots) {
            dos_dirent dot{};
            dot.attr = DOS_A_DIR;
            dos_pack_time(dir_mtime, &dot.date, &dot.time);
            strcpy(dot.name, ".");
            all[dots] = dot;
            strcpy(dot.name, "..");
            all[dots + 1] = dot;
        }
    }
    // Keep, in place, the entries the search can return.
    size_t kept = 0;
    for (size_t i = 0; i < all.size(); i++) {
        const dos_dirent& d = all[i];
        if (!attr_passes(d.attr, attr)) continue;
        if (!(d.attr & DOS_A_VOLUME) && !match_all) {
            char n[11];
            fcb_form(d.name, n);
            bool ok = true;
            for (int k = 0; k < 11 && ok; k++) ok = pf[k] == '?' || pf[k] == n[k];
            if (!ok) continue;
        }
        if (kept != i) {
            all[kept] = d;
            ids[kept] = std::move(ids[i]);
            if (!longs.empty()) longs[kept] = std::move(longs[i]);
        }
        kept++;
    }
    all.resize(kept);
    ids.resize(kept);
    if (!longs.empty()) longs.resize(kept);
    if (all.empty()) return -DOSE_NOT_FOUND;
    f->e = all[0];
    f->pos = 1;
    return 0;
}

int dos_findnext(dos_find* f) {
    if (f->pos >= f->entries.size()) {
        f->entries.clear();
        f->ids.clear();
        f->longs.clear();
        f->pos = 0;
        return -DOSE_NO_MORE;
    }
    f->e = f->entries[f->pos++];
    return 0;
}

int dos_find_id(const dos_find* f, std::string* id) {
    if (f->pos == 0 || f->pos > f->ids.size() || f->ids[f->pos - 1].empty()) return -DOSE_NOT_FOUND;
    *id = f->ids[f->pos - 1];
    return 0;
}

int dos_find_long_name(const dos_find* f, std::string* name) {
    if (f->pos == 0 || f->pos > f->longs.size() || f->longs[f->pos - 1].empty()) return -DOSE_NOT_FOUND;
    *name = f->longs[f->pos - 1];
    return 0;
}
