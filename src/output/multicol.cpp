// The multi-column listing: entries formatted to a narrow column, filled
// down the columns of a page held in memory, then printed row by row.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "output/listing.h"
#include "output/output.h"
#include "output/prtdef.h"
#include "output/postscript.h"
#include "selection/analysis.h"
#include "selection/select.h"
#include "selection/sort.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

namespace {

const char* product_name(int product) {
    switch (product) {
    case MULTI_UNBACKED: return "files not backed up";
    case MULTI_DUPLICATES: return "duplicate files";
    case MULTI_UNIQUE: return "unique files";
    default: return "multi-column listing";
    }
}

// Adds what a page header needs to the column state of column_page. page is the number the next
// header prints; multi_run starts it at 1 and write_page_header raises it. title is borrowed: it
// points into a local buffer of multi_run, so a page_layout must not outlive that call.
struct page_layout : column_page {
    int page;
    int to_screen;
    const char* title;
};

void write_page_header(page_layout& p) {
    const int to_screen = p.to_screen;
    if (to_screen) {
        if (p.page > 1) out_screen_page();
        else scr_clear(1);
    } else {
        // filler makes up the bottom margin of the page before when neither a pause nor a form
        // feed moves the paper. With margins of 3 and 3, page 2 then starts with 6 blank lines,
        // while page 1, or a page begun by a form feed, gets the 3 of the top margin.
        int filler = 0;
        if (out.destination == 'P' && cfg.flag[F_PAUSE_PAGES]) ready_printer();
        else if (p.page <= 1) {
        } else if (cfg.flag[F_FORM_FEEDS]) out_putc(12, 0);
        else filler = cfg.num[N_BOTTOM_MARGIN];  // the page itself is always printed full
        for (int i = filler + cfg.num[N_TOP_MARGIN]; i > 0; i--) out_newline(0);
    }
    if (out.headers_on) {
        char text[256];
        title_text(text, sizeof text, p.title);
        out_spaces(out.left_margin, to_screen);
        out_puts(text, to_screen);
        char num[16];
        std::snprintf(num, sizeof num, "page%4d", p.page);
        // An extended listing can pass page 9999: the number keeps its right edge.
        out_spaces(p.full_width - int(std::strlen(text)) - (CAT_EXTENDED ? int(std::strlen(num)) : 8), to_screen);
        out_puts(num, to_screen);
        out_newline(to_screen);
        if (!to_screen)
            for (int i = 0; i < cfg.num[N_LINES_BETWEEN_HEADERS]; i++) out_newline(0);
        std::string h = heading_text();
        // resize pads a short heading and cuts a long one, so with the two blanks added below,
        // each copy stands right above its column as column_row lays it out.
        h.resize(size_t(p.column_width), ' ');
        std::string row;
        for (int c = 0; c < p.columns; c++) {
            if (c) row += "  ";
            row += h;
        }
        while (!row.empty() && row.back() == ' ') row.pop_back();
        out_spaces(out.left_margin, to_screen);
        out_puts(row.c_str(), to_screen);
        out_newline(to_screen);
        if (!to_screen)
            for (int i = 0; i < cfg.num[N_LINES_AFTER_HEADER]; i++) out_newline(0);
    }
    p.page++;
}

// Prints the page held in p; false when the user chose to abort.
bool print_page(page_layout& p) {
    write_page_header(p);
    // The paper is printed full; the screen stops at the last row in use.
    int rows = p.rows;
    if (p.to_screen) {
        size_t used = 0;
        for (const auto& c : p.col) used = c.size() > used ? c.size() : used;
        if (int(used) < rows) rows = int(used);
    }
    for (int r = 0; r < rows; r++) {
        std::string row = column_row(p.col, r, p.column_width);
        out_spaces(out.left_margin, p.to_screen);
        out_puts(row.c_str(), p.to_screen);
        out_newline(p.to_screen);
        // A failed write ends the page like a Yes to the abort question. Output is buffered, so
        // out.error may turn up some rows after the write that caused it.
        if (out.error) return false;
        key_poll();
        if (abort_requested()) return false;
    }
    // The columns are emptied and current goes back to 0, because multi_run puts the entry that
    // did not fit into p right after this call.
    for (auto& c : p.col) c.clear();
    p.current = 0;
    return true;
}

int multi_run(int product) {
    long columns = 0;
    if (!ask_columns(product_name(product), &columns)) return 0;
    if (choose_output(0, 0, 0) != OUT_READY) return 0;
    page_layout p;
    // Comes after choose_output, which sets out.line_width. When the columns are too narrow,
    // multi_column_width has already closed the output and shown the message, so nothing is left
    // to close here.
    if (!start_columns(p, columns, out.line_width)) return 0;
    p.to_screen = out.destination == 'S';
    out.screen_more = p.to_screen;
    p.page = 1;
    // Entries are laid out to the column, not to the paper; the title line goes by full_width
    // instead.
    lst.line_width = p.column_width;
    lst.volume_field = cfg.flag[F_VOLUME];

    char title[80] = " File Listing";
    sel.backup_restrict = 0;
    sel.exclude_id = product != MULTI_LISTING;
    bool chosen = false;
    if (product == MULTI_LISTING) {
        chosen = select_files(0) == SEL_OK && sort_files(SORT_PROMPT) == 0;
    } else if (product == MULTI_UNBACKED) {
        chosen = find_unbacked() == 0 && sel.count > 0;
        std::snprintf(title, sizeof title, " Files on %s without current backups",
                      cat.vol[sel.backup_disk < cat.nv ? sel.backup_disk : 0].label);
    } else {
        chosen = select_files(0) == SEL_OK && find_duplicates(product) == 0;
        std::strcpy(title, product == MULTI_DUPLICATES ? " Duplicate Files" : " Unique Files");
    }
    sel.key_count = 1;
    if (!chosen) {
        close_output();
        return 0;
    }
    p.title = title;
    lst.blank_lines = ask_group_blank_lines(product != MULTI_UNBACKED);
    if (lst.blank_lines < 0) {
        close_output();
        return 0;
    }
    if (out.destination == 'P') ready_printer();
    if (out.headers_on && !p.to_screen) write_control_string(prt.init, 0, 0);

    // Two lines for title and heading, plus the configured blank lines on paper. With 60 lines per
    // page and one blank line after both, 60 - 4 leaves 56 rows; a header taller than the page
    // still leaves one.
    int header_lines = out.headers_on ? 2 + (p.to_screen ? 0 : cfg.num[N_LINES_BETWEEN_HEADERS] + cfg.num[N_LINES_AFTER_HEADER]) : 0;
    p.rows = int(out.lines_per_page) - header_lines;
    if (p.rows < 1) p.rows = 1;

    bool aborted = false;
    lst.prev = -1;
    for (rec_count k = 0; k < sel.count && !aborted; k++) {
        rec_index f = cat.sel_list[k] & SEL_INDEX_MASK;
        if (f >= cat.nf) continue;
        std::vector<std::string> lines = column_entry(p, f);
        // The order of the tests matters: current moves on when the entry does not fit, and once
        // it has passed the last column the page is printed, which sets it back to 0. Either way
        // the entry then goes into the column current points at.
        if (!fits_column(p, lines) && ++p.current == p.columns && !print_page(p)) {
            aborted = true;
            break;
        }
        put_in_column(p, std::move(lines));
        lst.prev = f;
    }
    // The page still being filled is printed here; an empty selection leaves no lines in p and so
    // prints no page, not even a header.
    bool any = false;
    for (auto& c : p.col) any = any || !c.empty();
    if (!aborted && any && !print_page(p)) aborted = true;
    for (rec_count i = 0; i < sel.count; i++) cat.sel_list[i] &= SEL_INDEX_MASK;
    return finish_pages(aborted, p.to_screen, out.headers_on);
}

}  // namespace

// The entry text as column lines: continuation lines start with the wrap
// indentation.
std::vector<std::string> entry_lines(int column_width) {
    std::vector<std::string> lines;
    int indent = cfg.num[N_WRAP_INDENT];
    // At least one column stays for text: an indentation of 20 in a column of 12 becomes 11.
    // Testing for below 0 last also covers a column width of 0.
    if (indent > column_width - 1) indent = column_width - 1;
    if (indent < 0) indent = 0;
    size_t start = 0;
    for (;;) {
        size_t end = lst.entry.find(WRAP_MARK, start);
        std::string l = lst.entry.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!lines.empty()) l.insert(0, size_t(indent), ' ');
        while (!l.empty() && l.back() == ' ') l.pop_back();
        lines.push_back(l);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

std::string column_row(const std::vector<std::vector<std::string>>& col, int r, int column_width) {
    std::string row;
    for (size_t c = 0; c < col.size(); c++) {
        std::string cell = size_t(r) < col[c].size() ? col[c][size_t(r)] : "";
        if (c + 1 < col.size()) cell.resize(size_t(column_width) + 2, ' ');
        row += cell;
    }
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
}

bool start_columns(column_page& p, long columns, int line_width) {
    const int width = multi_column_width(columns, line_width);
    if (width == 0) return false;
    p.columns = int(columns);
    p.column_width = width;
    // The last column has no blanks after it, hence the 2 taken off: three columns of 25 give 27 *
    // 3 - 2 = 79. rows stays 1 until the caller knows its page height.
    p.full_width = (width + 2) * p.columns - 2;
    p.rows = 1;
    p.current = 0;
    p.col.assign(size_t(p.columns), {});
    return true;
}

std::vector<std::string> column_entry(column_page& p, rec_index f) {
    std::vector<std::string>& col = p.col[size_t(p.current)];
    // The gap goes into the current column before it is known whether the entry fits there. If it
    // does not, the blanks stay at the foot of that column and the next one starts with the entry.
    if (lst.prev >= 0 && first_key_changed(lst.prev, f))
        for (int i = 0; i < lst.blank_lines && int(col.size()) < p.rows; i++) col.push_back("");
    format_entry(f);
    return entry_lines(p.column_width);
}

bool fits_column(const column_page& p, const std::vector<std::string>& lines) {
    const std::vector<std::string>& col = p.col[size_t(p.current)];
    // An empty column takes an entry of any height, which put_in_column then cuts; otherwise a
    // tall first entry would move on and leave an empty column behind it.
    return col.empty() || int(col.size() + lines.size()) <= p.rows;
}

void put_in_column(column_page& p, std::vector<std::string> lines) {
    // An entry taller than an empty column is cut at the column end.
    if (int(lines.size()) > p.rows) lines.resize(size_t(p.rows));
    std::vector<std::string>& col = p.col[size_t(p.current)];
    for (std::string& l : lines) col.push_back(std::move(l));
}

int multi_column_width(long columns, int line_width) {
    enum { MIN_SLOT = 14 };  // a 12-character name and the two blanks between columns
    // A count of 0 leaves no room for any column, like a negative one; so
    // does a line width of 0 or below.
    const long slot = columns > 0 && line_width > 0 ? (long(line_width) + 2) / columns : 0;
    if (slot < MIN_SLOT) {
        close_output();
        message("Columns too narrow", 0);
        return 0;
    }
    return int(slot - 2);
}

bool ask_columns(const char* what, long* columns) {
    std::string question = std::string("How many columns for ") + what + ": ";
    prompt_puts(question.c_str());
    int digits = scr_put_num(lst.columns, 0, 2);
    scr_spaces(-digits, 1);
    *columns = getnum(lst.columns, 2);
    if (entry_aborted) return false;
    lst.columns = int(*columns);
    return true;
}

int multi_column_listing(int product) {
    if (no_files()) return 0;
    if (read_printer_definition(0)) return 0;
    return multi_run(product);
}

int multi_column_choice() {
    prompt_puts("\fD\tuplicate, \fU\tnique or not \fB\tacked up: ");
    int key = get_answer_key(0xFF);
    switch (key) {
    case 'B': return multi_column_listing(MULTI_UNBACKED);
    case 'D': return multi_column_listing(MULTI_DUPLICATES);
    case 'U': return multi_column_listing(MULTI_UNIQUE);
    default: return 0;
    }
}
