// Disk covers: one boxed sheet per disk with the disk's name, space, date
// and comment on top and its files in columns below, sized by the cover
// measures of the printer definition.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "output/covers.h"
#include "output/listing.h"
#include "output/output.h"
#include "output/postscript.h"
#include "output/prtdef.h"
#include "selection/select.h"
#include "selection/sort.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

namespace {

// The columns' full width is W, the text width inside the box; their rows
// are those under the cover's header lines.
struct cover_layout : column_page {
    int to_screen;
    int disk;        // disk of the cover being filled, -1 none yet
};

bool single_blank(const pd_string& s) { return s.len == 1 && s.bytes[0] == ' '; }

void box_left(const cover_layout& c) {
    out_spaces(out.left_margin, c.to_screen);
    if (single_blank(prt.box_side)) {
        out_spaces(2, c.to_screen);
        return;
    }
    write_control_string(prt.box_side, c.to_screen, 1);
    out_spaces(1, c.to_screen);
}

// n: characters written since box_left.
void box_right(const cover_layout& c, int n) {
    if (single_blank(prt.box_side)) return;
    out_spaces(c.full_width - n + 1, c.to_screen);
    write_control_string(prt.box_side, c.to_screen, 1);
}

void boxed_line(const cover_layout& c, const std::string& text) {
    box_left(c);
    out_puts(text.c_str(), c.to_screen);
    box_right(c, int(text.size()));
    out_newline(c.to_screen);
}

void box_edge(const cover_layout& c, const pd_string& left, const pd_string& right) {
    out_spaces(out.left_margin, c.to_screen);
    write_control_string(left, c.to_screen, 1);
    for (int i = 0; i < c.full_width + 2; i++) write_control_string(prt.box_top, c.to_screen, 1);
    write_control_string(right, c.to_screen, 1);
    out_newline(c.to_screen);
}

// The comment of the disk's own .ID entry, or null.
const char* disk_comment(rec_index disk) {
    for (rec_count i = 0; i < cat.nf; i++) {
        const file_rec& f = cat.file[i];
        if (is_id_entry(f) && f.parent == 0 && file_disk(f) == disk && rec_comment(f)) return rec_comment(f);
    }
    return nullptr;
}

bool own_id_entry(const file_rec& f) { return is_id_entry(f) && f.parent == 0; }

std::vector<std::string> header_lines(const cover_layout& c, rec_index disk) {
    std::vector<std::string> h;
    if (!out.headers_on) return h;
    const vol_rec& v = cat.vol[disk];
    char b[160];
    std::snprintf(b, sizeof b, "%11s  %ldK,  %ldK free", v.label, long(v.total_bytes / 1000), long(v.free_bytes / 1000));
    h.push_back(b);
    h.push_back(disk_count_text(v));
    h.push_back("");
    if (const char* comment = disk_comment(disk)) {
        h.push_back(std::string(comment).substr(0, size_t(c.full_width)));
        h.push_back("");
    }
    return h;
}

// Starts the cover of a disk: the rows left under its header lines. A
// header taller than the cover still leaves one row (the entry is cut).
void start_cover(cover_layout& c, rec_index disk) {
    c.disk = disk;
    int rows = int(out.lines_per_page) - int(header_lines(c, disk).size());
    c.rows = rows < 1 ? 1 : rows;
    for (auto& col : c.col) col.clear();
    c.current = 0;
}

// Prints the cover being filled; false when the output must end.
bool print_cover(cover_layout& c) {
    if (c.disk < 0) return true;
    if (out.destination == 'P' && prt.cover_advance.len == 0) ready_printer();
    box_edge(c, prt.box_upper_left, prt.box_upper_right);
    for (const std::string& h : header_lines(c, rec_index(c.disk))) boxed_line(c, h);
    bool go_on = true;
    for (int r = 0; r < c.rows && go_on; r++) {
        boxed_line(c, column_row(c.col, r, c.column_width));
        if (out.error) return false;
        key_poll();
        if (abort_requested()) go_on = false;
    }
    if (!go_on) return false;
    box_edge(c, prt.box_lower_left, prt.box_lower_right);
    if (!c.to_screen && !(prt.cover_advance.len == 1 && prt.cover_advance.bytes[0] == 0)) {
        const char* bytes = reinterpret_cast<const char*>(prt.cover_advance.bytes);
        if (out.postscript_on) {
            out_write_raw(") L\n", 4);
            out_write_raw(bytes, prt.cover_advance.len);
            out_write_raw("\n(", 2);
        } else {
            out_write_raw(bytes, prt.cover_advance.len);
        }
    }
    c.disk = -1;
    return !out.error;
}

// Places the files of the sel_list on covers; false when aborted.
bool fill_covers(cover_layout& c) {
    lst.prev = -1;
    for (rec_count k = 0; k < sel.count; k++) {
        rec_index f = cat.sel_list[k] & SEL_INDEX_MASK;
        if (f >= cat.nf || own_id_entry(cat.file[f])) continue;
        rec_index disk = file_disk(cat.file[f]);
        if (c.disk != int(disk)) {
            if (!print_cover(c)) return false;
            start_cover(c, disk);
            lst.prev = -1;  // no group gap at the top of a new cover
        }
        std::vector<std::string> lines = column_entry(c, f);
        if (!fits_column(c, lines) && ++c.current == c.columns) {
            // The disk goes on on a fresh cover with its header again.
            if (!print_cover(c)) return false;
            start_cover(c, disk);
        }
        put_in_column(c, std::move(lines));
        lst.prev = f;
    }
    return print_cover(c);
}

}  // namespace

int print_covers() {
    if (no_files()) return 0;
    if (read_printer_definition(0)) return 0;
    long columns = 0;
    if (!ask_columns("disk covers", &columns)) return 0;
    if (choose_output(0, 0, 0) != OUT_READY) return 0;
    int length = int(prt.cover_length) - 2;
    out.lines_per_page = uint16_t(length < 1 ? 1 : length);
    out.left_margin = prt.cover_margin;
    out.line_width = int(prt.cover_width) - int(prt.cover_margin) - 4;
    lst.volume_field = 0;
    cover_layout c;
    if (!start_columns(c, columns, out.line_width)) return 0;
    c.to_screen = out.destination == 'S';
    out.screen_more = c.to_screen;
    c.disk = -1;
    lst.line_width = c.column_width;

    sel.exclude_id = 0;
    if (select_disks(0) != SEL_OK) {
        close_output();
        return 0;
    }
    sel.key[0] = 3;
    sel.dir[0] = 1;
    sel.key_count = 1;
    if (sort_files(SORT_APPEND)) {
        close_output();
        return 0;
    }
    // Every cover holds one disk, so the group gaps follow the first key
    // the user added.
    lst.blank_lines = 0;
    if (sel.key_count > 1) {
        sel.key[0] = sel.key[1];
        sel.dir[0] = sel.dir[1];
        lst.blank_lines = ask_group_blank_lines(1);
    }
    sel.key_count = 1;
    if (lst.blank_lines < 0) {
        close_output();
        return 0;
    }
    if (out.destination == 'P') ready_printer();
    if (out.headers_on && !c.to_screen) write_control_string(prt.cover_init, 0, 0);
    if (c.to_screen) scr_clear(1);  // a screen of covers at a time, from the top

    return finish_pages(!fill_covers(c), c.to_screen, out.headers_on);
}
