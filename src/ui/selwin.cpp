// The pop-up file picker of file-name prompts: subdirectories and matching
// files of the directory typed so far, chosen with the arrow keys.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "ui/keys.h"
#include "ui/listedit.h"
#include "ui/prompt.h"
#include "ui/screen.h"


namespace {

// State of one picker run: split_pattern fills the name parts, read_names the entries, and selwin
// moves page, col and row. Entries below ndirs are directories, the rest files; col and row are
// relative to page, so a position means nothing once the list is read again.
struct picker {
    std::string drive;  // "C:"
    std::string dir;    // "\DATA\" (always ends in a backslash once known), or ""
    std::string spec;   // name and extension pattern, "*.DIR"
    std::vector<std::string> entries;  // directories first, then files
    int ndirs;
    int page;            // first entry shown
    int col, row;
    int per_col, cols;
};

// The copy comes from malloc, so the caller releases it with std::free; null when memory runs out.
char* dup_text(const std::string& s) {
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    if (p) std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// Splits a name pattern into drive, directory and the name.ext part.
void split_pattern(const std::string& pat, picker* p) {
    size_t start = 0;
    p->drive.clear();
    if (pat.size() >= 2 && pat[1] == ':') {
        p->drive = pat.substr(0, 2);
        start = 2;
    }
    size_t slash = pat.find_last_of("\\/");
    if (slash == std::string::npos || slash < start) {
        p->dir.clear();
        p->spec = pat.substr(start);
    } else {
        p->dir = pat.substr(start, slash + 1 - start);
        p->spec = pat.substr(slash + 1);
    }
    if (p->drive.empty()) p->drive = std::string(1, char('A' + dos_getdrive())) + ":";
    if (p->spec.empty()) p->spec = "*.*";
}

// Reads the names of the directory being listed; false when out of memory.
bool read_names(picker* p) {
    std::string dirpat = p->drive + p->dir + "*.*";
    std::string namepat = p->drive + p->dir + p->spec;
    if (!ui_hook.list_names) {
        p->entries.clear();
        p->ndirs = 0;
        return true;
    }
    char* dirs = ui_hook.list_names(dirpat.c_str(), 1);
    char* files = dirs ? ui_hook.list_names(namepat.c_str(), 0) : nullptr;
    if (!dirs || !files) {
        std::free(dirs);
        std::free(files);
        return false;
    }
    p->entries.clear();
    // Each name is followed by its NUL and an empty name ends the list, so the step is the length
    // plus one.
    for (const char* n = dirs; *n; n += std::strlen(n) + 1) p->entries.push_back(n);
    p->ndirs = int(p->entries.size());
    for (const char* n = files; *n; n += std::strlen(n) + 1) p->entries.push_back(n);
    std::free(dirs);
    std::free(files);
    return true;
}

int page_size(const picker* p) { return p->per_col * p->cols; }
int total(const picker* p) { return int(p->entries.size()); }
// Entries run down a column before going on to the next: with 23 rows per column on page 0, column
// 1 row 2 is entry 25.
int entry_at(const picker* p, int col, int row) { return p->page + p->per_col * col + row; }
int cur_entry(const picker* p) { return entry_at(p, p->col, p->row); }
// The grid limits are tested before the index, because row per_col of one column would otherwise
// count as row 0 of the next.
bool exists(const picker* p, int col, int row) {
    return col >= 0 && row >= 0 && row < p->per_col && col < p->cols && entry_at(p, col, row) < total(p);
}

void paint(const picker* p, bool on) {
    scr_goto(LIST_CELL * p->col, p->row, 1);
    if (on) scr_paint_bar(12);
    else scr_paint_normal(12);
}

void show_page(const picker* p) {
    scr_clear(1);
    for (int i = p->page; i < total(p) && i < p->page + page_size(p); i++) {
        int k = i - p->page;
        scr_goto(LIST_CELL * (k / p->per_col), k % p->per_col, 1);
        // The brackets are only drawn; the stored name stays bare, as change_dir appends it to the
        // path.
        std::string cell = i < p->ndirs ? "[" + p->entries[i] + "]" : p->entries[i];
        // One column less than the cell keeps a long name from touching its neighbour.
        scr_field(LIST_CELL - 1, cell.c_str(), 1);
    }
    // The footer has two rows of its own below the grid.
    scr_goto(0, scr.rows - 2, 1);
    std::string foot = "Files matching " + p->drive + p->dir + p->spec;
    scr_puts(foot.c_str(), 1);
    scr_goto(0, scr.rows - 1, 1);
    scr_puts("Space/enter - select, arrows or PgUp/PgDn - move cursor", 1);
}

// With 50 entries on page 0 and 23 rows per column, column 2 has 50 - 46 = 4 left, so its last row
// is 3.
int last_row_of_col(const picker* p, int col) {
    int left = total(p) - entry_at(p, col, 0);
    if (left <= 0) return 0;
    return left < p->per_col ? left - 1 : p->per_col - 1;
}

int last_col_in_row(const picker* p, int row) {
    int c = p->cols - 1;
    while (c > 0 && !exists(p, c, row)) c--;
    return c;
}

// Enters a directory of the list; ".." goes to the parent.
void change_dir(picker* p, const std::string& name) {
    // A relative directory cannot be cut back to its parent, so the drive's current directory is
    // put in front first, or the root if that cannot be read.
    if (p->dir.empty() || p->dir[0] != '\\') {
        char cwd[256];
        // The low five bits number the letter in either case: 'C' and 'c' give 3, less one is 2.
        int drive = (p->drive[0] & 0x1F) - 1;
        if (dos_getcwd(drive, cwd, sizeof cwd) != 0) std::strcpy(cwd, "\\");
        std::string full = cwd;
        if (full.empty() || full.back() != '\\') full += '\\';
        p->dir = full + p->dir;
    }
    if (name == "..") {
        if (p->dir.size() > 1) {
            // The search starts before the closing backslash: "\DATA\SUB\" is cut to "\DATA\". The
            // root is left as it is.
            size_t cut = p->dir.find_last_of('\\', p->dir.size() - 2);
            p->dir.resize(cut == std::string::npos ? 1 : cut + 1);
        }
    } else {
        p->dir += name + "\\";
    }
}

}  // namespace

// Writes the chosen full name over buf, which must hold FILE_NAME_MAX + 1 bytes. On Esc or lack of
// memory buf keeps what was typed; only Esc sets entry_aborted.
void selwin(char* buf) {
    picker p{};
    char* typed = dup_text(buf);
    char* namepat = typed ? merge_file_name(const_cast<char*>("*"), typed, "*.*", 0, 0) : nullptr;
    std::free(typed);
    if (!namepat) {
        message("Out of memory in selwin", 0);
        return;
    }
    split_pattern(namepat, &p);
    std::free(namepat);
    // Two rows go to the footer, so 25 rows leave 23. The minimum of 1 here and for the columns
    // keeps the later divisions from dividing by zero.
    p.per_col = scr.rows > 3 ? scr.rows - 2 : 1;
    p.cols = scr.columns / LIST_CELL > 0 ? scr.columns / LIST_CELL : 1;
    entry_aborted = 0;
    for (;;) {
        if (!read_names(&p)) {
            message("Out of memory in selwin", 0);
            return;
        }
        p.page = 0;
        // The bar starts on the first file, or on entry 0 when there are no files or the first one
        // lies beyond the first page.
        int start = p.ndirs < total(&p) ? p.ndirs : 0;
        if (start >= page_size(&p)) start = 0;
        p.col = start / p.per_col;
        p.row = start % p.per_col;
        show_page(&p);
        if (total(&p) > 0) paint(&p, true);
        bool reread = false;
        while (!reread) {
            uint16_t key = key_get();
            if (key == K_ESC) {
                entry_aborted = 1;
                scr_clear(1);
                return;
            }
            // With nothing listed there is no current entry to index, so Esc is the only key that
            // does anything.
            if (total(&p) == 0) {
                alarm();
                continue;
            }
            // The bar is taken off before the key moves col and row, since paint finds the cell
            // through them.
            paint(&p, false);
            int e = cur_entry(&p);
            switch (key) {
            case K_ENTER:
            case K_SPACE:
                if (e >= p.ndirs) {
                    std::string full = p.drive + p.dir + p.entries[e];
                    if (full.size() <= FILE_NAME_MAX) {
                        std::memcpy(buf, full.c_str(), full.size() + 1);
                        scr_clear(1);
                        return;
                    }
                    message("File name too long", 0);
                    show_page(&p);
                } else {
                    // The name passed is a reference into entries; change_dir alters only dir, so
                    // it stays valid until read_names runs again.
                    change_dir(&p, p.entries[e]);
                    reread = true;
                }
                break;
            case K_HOME: p.col = p.row = 0; break;
            case K_END: p.row = last_row_of_col(&p, p.col); break;
            case K_CTRL_END: {
                int last = total(&p) - 1 - p.page;
                // Stays on the shown page: with 200 entries and 138 per page, 199 is cut to 137,
                // which is column 5, row 22 at 23 rows per column.
                if (last >= page_size(&p)) last = page_size(&p) - 1;
                p.col = last / p.per_col;
                p.row = last % p.per_col;
                break;
            }
            case K_UP: p.row = p.row > 0 ? p.row - 1 : last_row_of_col(&p, p.col); break;
            case K_DOWN: p.row = exists(&p, p.col, p.row + 1) ? p.row + 1 : 0; break;
            case K_LEFT: p.col = p.col > 0 ? p.col - 1 : last_col_in_row(&p, p.row); break;
            case K_RIGHT: p.col = exists(&p, p.col + 1, p.row) ? p.col + 1 : 0; break;
            case K_CTRL_LEFT: p.col = 0; break;
            case K_CTRL_RIGHT: p.col = last_col_in_row(&p, p.row); break;
            case K_PGUP:
                if (p.page > 0) {
                    p.page -= page_size(&p);
                    if (p.page < 0) p.page = 0;
                    p.col = p.row = 0;
                    show_page(&p);
                }
                break;
            case K_PGDN:
                if (p.page + page_size(&p) < total(&p)) {
                    p.page += page_size(&p);
                    p.col = p.row = 0;
                    show_page(&p);
                } else {
                    // No limit is needed here: this branch runs only when the last entry is
                    // already on the shown page.
                    int last = total(&p) - 1 - p.page;
                    p.col = last / p.per_col;
                    p.row = last % p.per_col;
                }
                break;
            default: alarm(); break;
            }
            // After a directory change the position belongs to the old list, so the outer loop
            // sets a new one before anything is painted.
            if (!reread) {
                if (!exists(&p, p.col, p.row)) p.col = p.row = 0;
                paint(&p, true);
            }
        }
    }
}
