// Disk labels: small sticky labels, several across, each with the disk's
// name, space, date, comments and its largest files.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "output/covers.h"
#include "output/listing.h"
#include "output/output.h"
#include "output/prtdef.h"
#include "selection/select.h"
#include "selection/sort.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

// Prints a label for each run of selected entries that belong to one disk. print_labels reads the
// label sizes from the printer definition, lets the user choose disks and output, and sorts the
// files. It then builds each label as a list of lines, places it beside the others in a label_row,
// and prints the row once its columns are full. The row must be printed before another label is
// placed, since place works out its position from the number already there.
std::string disk_date_text(uint16_t date) {
    char b[32];
    if (cfg.num[N_DATE_STYLE] == 3) {
        std::snprintf(b, sizeof b, "%2u-%.3s-%2u", unsigned(date & 31), month_abbrev((date >> 5) & 15),
                      unsigned(((date >> 9) + 80) % 100));
    } else {
        unsigned v[3];
        date_numbers(date, v);
        std::snprintf(b, sizeof b, "%u/%2u/%2u", v[0], v[1], v[2]);
    }
    return b;
}

// The count of subdirectories is left out when subdir_count is 0; the number shown comes from
// vol_subdirs.
std::string disk_count_text(const vol_rec& v) {
    std::string s = disk_date_text(v.date_indexed);
    char b[48];
    std::snprintf(b, sizeof b, "  %lu files", (unsigned long)v.file_count);
    s += b;
    if (v.subdir_count) {
        std::snprintf(b, sizeof b, ",  %lu subdirs", (unsigned long)vol_subdirs(v));
        s += b;
    }
    return s;
}

namespace {

struct label_row {
    int printable, width, separation, columns;
    std::vector<std::string> lines;  // printable lines of the row being filled
    int used;                        // labels placed in the row
};

// The lines of one label, never more than the printable length (a short
// label drops what does not fit).
struct label_text {
    std::vector<std::string> lines;
    int printable;
    // A line that does not fit is dropped; callers here ignore the result and rely on that.
    bool add(const std::string& s) {
        if (int(lines.size()) >= printable) return false;
        lines.push_back(s);
        return true;
    }
    int size() const { return int(lines.size()); }
};

// Keeps two lines back for a blank and the label id: 8 printable lines leave 6 for text.
int text_lines(const label_row& r) {
    int n = r.printable - (prt.label_id.empty() ? 0 : 2);
    return n < 0 ? 0 : n;
}

// The blank line is given up first. With 4 printable lines, the two headers and their blank fill
// three, so the id goes straight onto the fourth.
void add_label_id(label_text& t) {
    if (prt.label_id.empty()) return;
    if (t.size() + 2 <= t.printable) t.add("");
    t.add(prt.label_id);
}

// With width 35 and separation 2, the second label starts at offset 37. Each line is padded up to
// the offset first, so a short line in the label to the left does not shift this one.
void place(label_row& r, const label_text& t) {
    const size_t offset = size_t(r.used) * size_t(r.width + r.separation);
    for (int i = 0; i < t.size() && i < r.printable; i++) {
        std::string s = t.lines[size_t(i)].substr(0, size_t(r.width));
        std::string& line = r.lines[size_t(i)];
        if (line.size() < offset) line.resize(offset, ' ');
        line.replace(offset, std::string::npos, s);
    }
    r.used++;
}

// d - 1 is the full row: three labels of width 30 with separation 2 give 94 characters. Printing
// also empties the lines and sets used to 0, which readies the row for the next labels.
void print_row(label_row& r, int to_screen) {
    const size_t d = size_t(r.width) * size_t(r.columns) + size_t(r.separation) * size_t(r.columns - 1) + 1;
    for (std::string& line : r.lines) {
        std::string s = line.substr(0, d - 1);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        if (!s.empty()) out_spaces(out.left_margin, to_screen);
        out_puts(s.c_str(), to_screen);
        out_newline(to_screen);
        line.clear();
    }
    // Feeds the unprinted rest of the label, so that the next row starts at the top of its labels.
    for (int i = int(prt.label_length) - r.printable; i > 0; i--) out_newline(to_screen);
    r.used = 0;
}

label_text sample_label(const label_row& r) {
    label_text t{{}, r.printable};
    const bool style3 = cfg.num[N_DATE_STYLE] == 3;
    const int text = text_lines(r);
    t.add("TALVORENSMP   360K, 123K free");
    t.add(style3 ? "01-Jan-80  222 files, 2 subdirs" : "01/01/80  222 files, 2 subdirs");
    t.add("");
    if (text >= 4) {
        t.add("Comment about this disk");
        t.add("");
    }
    while (t.size() < text) t.add(style3 ? "Filename Ext   123456  01-Jan-80" : "Filename Ext   123456  01/01/80");
    add_label_id(t);
    return t;
}

// The label of the disk whose entries run from first to last (exclusive)
// in the sel_list.
label_text disk_label(const label_row& r, rec_index disk, rec_count first, rec_count last) {
    label_text t{{}, r.printable};
    const vol_rec& v = cat.vol[disk];
    const int text = text_lines(r);
    char b[160];
    std::snprintf(b, sizeof b, "%11s  %ldK, %ldK free", v.label, long(v.total_bytes / 1000), long(v.free_bytes / 1000));
    t.add(b);
    t.add(disk_count_text(v));
    t.add("");
    bool any_comment = false;
    // Comments of the ID entries come first, and the files share what is left up to the text
    // limit. Files are taken in sorted order, so those that sort last are the ones left out.
    for (rec_count k = first; k < last && t.size() < text; k++) {
        const file_rec& f = cat.file[cat.sel_list[k] & SEL_INDEX_MASK];
        if (is_id_entry(f) && rec_comment(f)) {
            t.add(rec_comment(f));
            any_comment = true;
        }
    }
    if (any_comment && t.size() < text) t.add("");
    const bool sep = cfg.num[N_THOUSANDS] >= 1 && cfg.num[N_THOUSANDS] <= 3;
    for (rec_count k = first; k < last && t.size() < text; k++) {
        const file_rec& f = cat.file[cat.sel_list[k] & SEL_INDEX_MASK];
        if (is_id_entry(f)) continue;
        std::snprintf(b, sizeof b, "%-9s%-3s ", f.name, f.ext);
        std::string line = b;
        format_number(b, sizeof b, f.size, sep ? 10 : 8);
        line += b;
        line += "  ";
        std::string d = disk_date_text(f.date);
        // disk_date_text does not pad its first number, which would shift the dates of
        // single-digit values; in this column all three are padded to two.
        if (cfg.num[N_DATE_STYLE] != 3) {
            unsigned v3[3];
            date_numbers(f.date, v3);
            std::snprintf(b, sizeof b, "%2u/%2u/%2u", v3[0], v3[1], v3[2]);
            d = b;
        }
        line += d;
        t.add(line);
    }
    add_label_id(t);
    return t;
}

}  // namespace

int print_labels() {
    if (no_files()) return 0;
    if (read_printer_definition(0)) return 0;
    label_row r;
    r.printable = prt.label_printable;
    r.width = prt.label_width;
    r.separation = prt.label_separation;
    r.columns = prt.label_columns;
    r.used = 0;
    // With 0 columns, used would already be past the column count after the first label, and no
    // row would print in the loop.
    if (r.printable == 0 || r.width == 0 || r.columns == 0) {
        message("Label size of 0 in printer configuration file", 0);
        return 0;
    }
    r.lines.assign(size_t(r.printable), std::string());
    scr_clear(1);
    if (select_disks(r.printable == 1) != SEL_OK) return 0;
    if (choose_output(0, 0, 0) != OUT_READY) return 0;
    const int to_screen = out.destination == 'S';
    if (!to_screen) out.left_margin = prt.label_margin;
    const uint16_t keys[5] = {3, 6, 1, 2, 5};
    const int16_t dirs[5] = {1, -1, 1, 1, 1};
    for (int i = 0; i < 5; i++) sel.key[i] = keys[i], sel.dir[i] = dirs[i];
    sel.key_count = 5;
    sort_files(SORT_SILENT);
    sel.key_count = 1;
    if (out.destination == 'P') ready_printer();
    if (!to_screen) write_control_string(prt.label_init, 0, 0);

    label_text sample = sample_label(r);
    // Each yes prints a whole row of samples, so the paper can be adjusted until the user
    // declines.
    for (;;) {
        prompt_puts("Do you want to print an alignment record? ");
        if (!ask_yn(1)) break;
        for (int c = 0; c < r.columns; c++) place(r, sample);
        print_row(r, to_screen);
    }

    bool aborted = false;
    rec_count k = 0;
    while (k < sel.count) {
        key_poll();
        if (abort_requested()) {
            aborted = true;
            break;
        }
        rec_index disk = file_disk(cat.file[cat.sel_list[k] & SEL_INDEX_MASK]);
        // Finds the end of the run of entries on the same disk. The entries of a disk must be
        // adjacent after the sort, or it would get one label per run. Entry k matches itself, so
        // end passes k and the outer loop moves on.
        rec_count end = k;
        while (end < sel.count && file_disk(cat.file[cat.sel_list[end] & SEL_INDEX_MASK]) == disk) end++;
        place(r, disk_label(r, disk, k, end));
        if (r.used == r.columns) print_row(r, to_screen);
        k = end;
        if (out.error) break;
    }
    // The last row may be only partly filled; after an abort it is not printed.
    if (!aborted && r.used > 0) print_row(r, to_screen);
    // Labels reset the printer whether or not headers are on: the label
    // set-up string was sent at the start either way.
    return finish_pages(aborted, to_screen, true);
}
