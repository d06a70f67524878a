// The layout of one listing entry: the fixed columns (name, duplicate flag,
// size, date, time), then the text fields that may wrap onto continuation
// lines marked with WRAP_MARK.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "catalogue/catalogue.h"
#include "config/settings.h"
#include "output/listing.h"
#include "selection/access.h"

// Builds the text of one listing entry in lst.entry. format_entry writes the fixed columns that
// cfg switches on, then hands the subdirectory, archive name, comment and category to
// append_field, which breaks them over continuation lines. lst.line_start follows the start of the
// current line, and the count k goes from field to field so that they share one limit of extra
// lines. The line width, the volume switch and the previous file are read from lst and must be set
// before the call.
listing_state lst = {std::string(), 0, 79, -1, 0, 0, 1, 1};

void listing_reset() { lst = listing_state{std::string(), 0, 79, -1, 0, 0, 1, 1}; }

namespace {

const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char thousands_chars[] = {0, ',', '.', ' '};
const char open_delims[] = {0, '(', '<', '['};
const char close_delims[] = {0, ')', '>', ']'};

char thousands_char() {
    unsigned t = cfg.num[N_THOUSANDS];
    return t < 4 ? thousands_chars[t] : 0;
}

void trim_right(std::string& s, size_t floor) {
    while (s.size() > floor && s.back() == ' ') s.pop_back();
}

void trim_left(std::string& s) {
    size_t n = 0;
    while (n < s.size() && s[n] == ' ') n++;
    s.erase(0, n);
}

// The indentation of a continuation line is not stored in the entry, so it is not counted here;
// append_field adds it as d.
int line_length() { return int(lst.entry.size() - lst.line_start); }

// line_start moves past the mark, so the mark does not count towards the length of the new line.
void start_continuation() {
    trim_right(lst.entry, lst.line_start);
    lst.entry += WRAP_MARK;
    lst.line_start = lst.entry.size();
}

}  // namespace

const char* month_abbrev(unsigned month) { return month >= 1 && month <= 12 ? months[month - 1] : "???"; }

// The year field counts from 1980: 19 gives 99, and 20 gives (20 + 80) % 100 = 0. Style 3 takes
// the default order of day, month, year.
void date_numbers(uint16_t date, unsigned v[3]) {
    unsigned d = date & 31, m = (date >> 5) & 15, y = ((date >> 9) + 80) % 100;
    switch (cfg.num[N_DATE_STYLE]) {
    case 0: v[0] = m, v[1] = d, v[2] = y; break;
    case 2: v[0] = y, v[1] = m, v[2] = d; break;
    default: v[0] = d, v[1] = m, v[2] = y; break;
    }
}

// A separator goes before a digit when a multiple of three digits is left: 1234567 has n = 7, so
// they fall at i = 1 and i = 4 and give 1,234,567. The width only pads; a longer number is written
// whole and pushes later columns right.
int format_number(char* buf, size_t size, uint32_t value, int width) {
    char digits[16];
    int n = std::snprintf(digits, sizeof digits, "%lu", (unsigned long)value);
    char sep = thousands_char();
    char grouped[32];
    int g = 0;
    for (int i = 0; i < n; i++) {
        if (sep && i > 0 && (n - i) % 3 == 0) grouped[g++] = sep;
        grouped[g++] = digits[i];
    }
    grouped[g] = 0;
    return std::snprintf(buf, size, "%*s", width, grouped);
}

void format_name(char* buf, size_t size, const char* name, const char* ext, int style) {
    if (style == 1) std::snprintf(buf, size, "%s.%s", name, ext);
    else std::snprintf(buf, size, "%-9s%-3s", name, ext);
}

// Has to add up to what format_entry writes under the same flags. With all of them on, a thousands
// separator and date style 3 it is 12 + 1 + 10 + 11 + 7 + 3 = 44. The volume field is not
// included.
int fixed_width() {
    int w = 12;
    if (cfg.flag[F_DUP_FLAG]) w += 1;
    if (cfg.flag[F_SIZE]) w += thousands_char() ? 10 : 8;
    if (cfg.flag[F_DATE]) {
        w += cfg.num[N_DATE_STYLE] == 3 ? 11 : 10;
        if (cfg.flag[F_TIME]) {
            w += 7;
            if (cfg.flag[F_SECONDS]) w += 3;
        }
    }
    return w;
}

// k is the number of continuation lines the entry already has, R what is left of the limit, and d
// the indentation of the current line. A field wraps while R lasts and is cut after that. The
// result counts only the lines added by this call.
int append_field(const char* text, int delimiter, int on, int new_line, int may_wrap, int width, int k) {
    std::string& e = lst.entry;
    const int L = lst.line_width > 1 ? lst.line_width : 1;
    // An indentation as wide as the line would leave no room at all.
    int I = cfg.num[N_WRAP_INDENT];
    if (I > L - 1) I = L - 1;
    int R = int(cfg.num[N_MAX_WRAP]) - k;
    int d = k > 0 ? I : 0;
    if (!on || R < 0) return 0;
    const bool empty = !text || !*text;
    if (empty && (new_line || width == 0)) return 0;
    const int dl = (!empty && delimiter >= 1 && delimiter <= 3) ? delimiter : 0;

    int added = 0;
    bool fresh = false;
    auto new_line_start = [&]() {
        if (R <= 0) return false;
        start_continuation();
        R--;
        added++;
        d = I;
        fresh = true;
        return true;
    };

    e += "  ";
    bool must_new = new_line != 0;
    // No column is left after the two blanks. The line is cut back to its width (at L = 79 and d =
    // 0, a line of 78 + 2 loses one blank), and the field opens a new line or, with R used up, is
    // dropped.
    if (L - line_length() - d <= 0) {
        e.resize(lst.line_start + size_t(std::max(0, L - d)));
        must_new = true;
    }
    if (must_new && !new_line_start()) return 0;

    std::string field;
    if (dl) field += open_delims[dl];
    if (!empty) field += text;
    if (dl) field += close_delims[dl];
    if (width > 0) {
        field.resize(size_t(width), ' ');
        R = 0;  // a fixed-width field is cut, never wrapped
    }
    trim_left(field);

    while (line_length() + int(field.size()) + d > L) {
        int room = L - line_length() - d;
        if (!may_wrap || R <= 0) {
            field.resize(size_t(std::max(0, room)));
            break;
        }
        // Starting at index room, one past the last free column, keeps a word that ends exactly at
        // the edge: with room 10, "large disk files" breaks into "large disk" and "files".
        int p = std::min(room, int(field.size()) - 1);
        while (p > 0 && field[size_t(p)] != ' ') p--;
        if (p > 0) {
            e.append(field, 0, size_t(p));
            field.erase(0, size_t(p) + 1);
        } else if (fresh && room > 0) {
            // A word without a blank in reach is split only on a fresh line; elsewhere the branch
            // below opens a new line and tries again.
            e.append(field, 0, size_t(room));
            field.erase(0, size_t(room));
        } else {
            new_line_start();
            continue;
        }
        start_continuation();
        R--;
        added++;
        d = I;
        fresh = true;
        trim_left(field);
    }
    e += field;
    return added;
}

int format_entry(rec_index index) {
    const file_rec& f = cat.file[index];
    const file_rec& a = archive_of(f);
    std::string& e = lst.entry;
    e.clear();
    lst.line_start = 0;
    const int W = fixed_width();
    char b[512];

    if (id_record(f)) {
        const bool subdir_on = cfg.flag[F_SUBDIR] != 0;
        const char* what;
        bool word;
        const char* text;
        bool text_on;
        if (f.parent != 0) {
            text = subdir_of(f);
            // The word, a blank and the name need 13 + length columns, hence length + 12 < W. With
            // the subdirectory field on, the name is left to that field and the word stands alone.
            word = int(std::strlen(text)) + 12 < W || subdir_on;
            what = "Subdirectory";
            text_on = !subdir_on;
        } else {
            text = vol_label(f);
            word = W > 23 || lst.volume_field;
            what = "Volume label";
            text_on = !lst.volume_field;
        }
        if (word) e = what;
        if (text_on) {
            if (word) e += ' ';
            int rest = W - int(e.size());
            if (rest > 0) {
                std::snprintf(b, sizeof b, "%-*.*s", rest, rest, text);
                e += b;
            }
        }
        if (int(e.size()) < W) e.append(size_t(W) - e.size(), ' ');
    } else {
        char name[16];
        format_name(name, sizeof name, f.name, f.ext, cfg.num[N_NAME_STYLE]);
        std::snprintf(b, sizeof b, "%-12s", name);
        e = b;
        if (cfg.flag[F_DUP_FLAG]) {
            // Only the entry written just before is compared, so repeats are marked only where
            // equal names follow each other. The test against cat.nf keeps an index past the end
            // of the catalogue from being read.
            bool same = lst.prev >= 0 && uint32_t(lst.prev) < cat.nf && std::strcmp(cat.file[lst.prev].name, f.name) == 0 &&
                        std::strcmp(cat.file[lst.prev].ext, f.ext) == 0;
            e += same ? '*' : ' ';
        }
        if (cfg.flag[F_SIZE]) {
            format_number(b, sizeof b, f.size, thousands_char() ? 10 : 8);
            e += b;
        }
        if (cfg.flag[F_DATE]) {
            if (cfg.num[N_DATE_STYLE] == 3) {
                std::snprintf(b, sizeof b, "  %2u-%.3s-%2u", unsigned(f.date & 31), month_abbrev((f.date >> 5) & 15),
                              unsigned(((f.date >> 9) + 80) % 100));
            } else {
                unsigned v[3];
                date_numbers(f.date, v);
                std::snprintf(b, sizeof b, "  %2u/%2u/%2u", v[0], v[1], v[2]);
            }
            e += b;
            if (cfg.flag[F_TIME]) {
                std::snprintf(b, sizeof b, "  %2u:%02u", unsigned(f.time >> 11), unsigned((f.time >> 5) & 63));
                e += b;
                if (cfg.flag[F_SECONDS]) {
                    // Seconds are stored halved to fit five bits: 29 prints as 58.
                    std::snprintf(b, sizeof b, ":%02u", unsigned(f.time & 31) * 2);
                    e += b;
                }
            }
        }
    }
    if (lst.volume_field) {
        std::snprintf(b, sizeof b, "  %-11s", vol_label(f));
        e += b;
    }
    if (int(e.size()) > lst.line_width) e.resize(size_t(std::max(0, lst.line_width)));

    const bool comment_first = cfg.flag[F_COMMENTS_BEFORE] != 0;
    const char* first = comment_first ? rec_comment(f) : rec_category(f);
    const char* second = comment_first ? rec_category(f) : rec_comment(f);
    const int first_on = cfg.flag[comment_first ? F_COMMENT : F_CATEGORY] != 0;
    const int second_on = cfg.flag[comment_first ? F_CATEGORY : F_COMMENT] != 0;
    const bool first_present = first && *first && first_on;
    const bool second_present = second && *second && second_on;
    const int new_line = cfg.flag[F_NEWLINE_COMMENT] != 0;

    int k = 0;
    k += append_field(subdir_of(a), 0, cfg.flag[F_SUBDIR], 0, 1, cfg.num[N_SUBDIR_WIDTH], k);
    if (is_member(f) || first_present || second_present) {
        char arc[16] = "";
        if (is_member(f) && &a != &f) format_name(arc, sizeof arc, a.name, a.ext, 1);
        k += append_field(arc, cfg.num[N_ARC_DELIM], cfg.flag[F_ARCHIVE_NAME], 0, 1, cfg.num[N_ARCNAME_WIDTH], k);
    }
    if (first_present || second_present)
        k += append_field(first, cfg.num[N_COMMENT_DELIM], first_on, new_line, 1, cfg.num[N_COMMENT_WIDTH], k);
    if (second_present) k += append_field(second, 0, second_on, new_line, 1, 0, k);
    return k + 1;
}

// Each piece up to the volume is as wide as its column in format_entry: date and time without
// seconds take 10 + 7 = 17 characters in both.
std::string heading_text() {
    std::string h = "  File name ";
    if (cfg.flag[F_DUP_FLAG]) h += ' ';
    if (cfg.flag[F_SIZE]) h += thousands_char() ? "      Size" : "    Size";
    if (cfg.flag[F_DATE]) {
        if (cfg.flag[F_TIME]) h += cfg.flag[F_SECONDS] ? "     Last updated   " : "    Last updated ";
        else h += "   Updated";
        if (cfg.num[N_DATE_STYLE] == 3) h += ' ';
    }
    if (lst.volume_field) h += "  Disk volume";
    if (cfg.flag[F_SUBDIR]) h += " Subdirectory";
    return h;
}
