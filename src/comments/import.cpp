// Comment import: attaches comments and categories from an annotated text
// listing (one file per line, fields in columns the user names) to every
// catalogue file of the same name and extension.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalogue/catalogue.h"
#include "output/output.h"
#include "comments/comments.h"
#include "config/settings.h"
#include "platform/dos.h"
#include "selection/select.h"
#include "selection/sort.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

namespace {

enum {
    NAME_BUF = 60,
    PREVIEW_LINES = 15,
    COLUMN_MAX = 254,     // a column past the longest line is never useful
    NO_MIN = 999,         // minimum line length while neither field is asked for
    NO_END = 9999,        // field end while no other field follows it
    CATEGORY_CAP = 64,
    CTRL_Z = 0x1A,        // end of a text file, as DOS text reading has it
};

inline bool is_junk(unsigned char c) { return c < 32 || c == 127 || c == 255; }

int next_byte(text_file* f) {
    if (f->ended) return -1;
    if (f->handle < 0) {
        if (f->pos >= f->size) {
            f->ended = 1;
            return -1;
        }
        return f->data[f->pos++];
    }
    if (f->pos >= f->len) {
        int64_t got = dos_read(f->handle, f->buf, sizeof f->buf);
        if (got <= 0) {  // a read error ends the file like its end does
            f->ended = 1;
            return -1;
        }
        f->len = size_t(got);
        f->pos = 0;
    }
    return f->buf[f->pos++];
}

int peek_byte(text_file* f) {
    int c = next_byte(f);
    if (c >= 0) --f->pos;
    return c;
}

}  // namespace

void text_open_bytes(text_file* f, const void* data, size_t size) {
    f->handle = -1;
    f->data = static_cast<const uint8_t*>(data);
    f->size = size;
    f->pos = f->len = 0;
    f->ended = 0;
}

void text_open_handle(text_file* f, int handle) {
    f->handle = handle;
    f->data = nullptr;
    f->size = f->pos = f->len = 0;
    f->ended = 0;
}

int text_rewind(text_file* f) {
    f->pos = f->len = 0;
    f->ended = 0;
    if (f->handle >= 0 && dos_seek(f->handle, 0, DOS_SEEK_SET) < 0) {
        f->ended = 1;
        return -1;
    }
    return 0;
}

char* read_text_line(char* buf, int capacity, text_file* f, int strip) {
    if (capacity < 1) return nullptr;
    int c = next_byte(f);
    if (c < 0 || c == CTRL_Z) {
        f->ended = 1;
        return nullptr;
    }
    int limit = capacity - 1;
    int raw = 0, out = 0;
    for (; c >= 0; c = next_byte(f)) {
        if (c == CTRL_Z) {
            f->ended = 1;
            break;
        }
        if (c == '\n') break;
        if (c == '\r' && peek_byte(f) == '\n') {
            next_byte(f);
            break;
        }
        // The character past the limit is lost; the rest is the next line.
        if (raw == limit) break;
        ++raw;
        if (strip) c &= 0x7F;
        if (c == '\t') {
            if (out < limit) {
                do buf[out++] = ' ';
                while (out % 8 && out < limit);
            }
        } else if (out < limit) {
            // A NUL would end the text early and shift every column after it.
            buf[out++] = c ? char(c) : ' ';
        }
    }
    buf[out] = 0;
    return buf;
}

int take_field(char* dest, const char* line, int start, int end, int max) {
    dest[0] = 0;
    int len = int(std::strlen(line));
    if (start < 0 || len <= start || max <= 0) return 0;
    if (end >= len) end = len - 1;
    int i = start;
    // Leading control bytes go with the leading blanks: a comment starting
    // with 01h would begin with the listings' wrap marker.
    while (i <= end && (line[i] == ' ' || is_junk(static_cast<unsigned char>(line[i])))) ++i;
    int n = 0;
    for (; i <= end && n < max; ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        // Control bytes inside a stored text would act as screen markup, and
        // a line feed (0x8A stripped) would split the line of the database file.
        dest[n++] = is_junk(c) ? ' ' : char(c);
    }
    while (n > 0 && (dest[n - 1] == ' ' || is_junk(static_cast<unsigned char>(dest[n - 1])))) --n;
    dest[n] = 0;
    return n;
}

namespace {

// Parameters of one pass; columns are 0-based, -1 for "none".
struct import_pass {
    int strip, fn_ext;
    int name_col, ext_col, comment_col, category_col;
    char* common;   // common category, or null
    int replace;
    int min_len, comment_end, category_end;
    long lines, matched, comments, categories;
};

struct import_run {
    int sorted;                 // the lookup table exists (first pass done)
    rec_count first[256], last[256];  // per first character: [first, last) into sel_list
};

void put_num_text(long n, const char* text) {
    char num[24];
    std::snprintf(num, sizeof num, "%ld", n);
    prompt_puts(num);
    prompt_puts(text);
}

// Moves the cursor back over the n characters just written.
void cursor_back(int n) {
    scr_where();
    int c = scr.cur_col - n;
    scr_goto(c < 0 ? 0 : c, scr.cur_row, 1);
}

// A column prompt with a shown default: getnum, then the range check.
// -1 when the prompt was left with Esc.
long ask_column(const char* prompt, long def, int show, long low) {
    prompt_puts(prompt);
    if (show) {
        char num[24];
        int n = std::snprintf(num, sizeof num, "%ld", def);
        prompt_puts(num);
        cursor_back(n);
    }
    long v = getnum(def, 3);
    if (entry_aborted) return -1;
    if (v < low || v > COLUMN_MAX) {
        alarm();
        v = def;
    }
    return v;
}

void preview(text_file* f, int strip) {
    prompt_puts("Beginning lines of comment file (and ruler):");
    scr_newline(1);
    char line[IMPORT_LINE_CAP];
    int shown = 0, longest = 0;
    while (shown < PREVIEW_LINES && read_text_line(line, IMPORT_LINE_CAP, f, strip)) {
        int len = int(std::strlen(line));
        for (int i = 0; i < len; ++i)
            if (is_junk(static_cast<unsigned char>(line[i]))) line[i] = ' ';
        scr_puts(line, 1);
        scr_newline(1);
        if (len > longest) longest = len;
        shown += len >= scr.columns ? 2 : 1;
    }
    char ruler[IMPORT_LINE_CAP + 1];
    int n = 0;
    for (int ten = 1; ten * 10 <= longest; ++ten) {
        std::memcpy(ruler + n, "....+....", 9);
        n += 9;
        ruler[n++] = char('0' + ten % 10);
    }
    ruler[n] = 0;
    scr_puts(ruler, 1);
    text_rewind(f);
}

// The smallest line that can hold a field, and where each field stops.
void derive_limits(import_pass& p) {
    int n = p.name_col, m = p.comment_col, k = p.category_col;
    p.min_len = NO_MIN;
    if (m >= 0) p.min_len = m < NO_MIN ? m : NO_MIN;
    if (k >= 0 && k < p.min_len) p.min_len = k;
    p.comment_end = NO_END;
    if (k >= 0 && m < k) p.comment_end = k - 1;
    if (m < n && n - 1 < p.comment_end) p.comment_end = n - 1;
    p.category_end = NO_END;
    if (m >= 0 && k < m) p.category_end = m - 1;
    if (k < n && n - 1 < p.category_end) p.category_end = n - 1;
}

void build_table(import_run& run) {
    for (rec_count i = 0; i < cat.nf; ++i) cat.sel_list[i] = sel_entry(i);
    sel.count = cat.nf;
    cat.sel_valid = 0;  // the caller's selection is gone
    sel.key[0] = 1;
    sel.dir[0] = 1;
    sel.key[1] = 2;
    sel.dir[1] = 1;
    sel.key_count = 2;
    prompt_puts("Sorting...");
    sort_selection();
    for (int c = 0; c < 256; ++c) run.first[c] = run.last[c] = 0;
    for (uint32_t i = cat.nf; i-- > 0;) {
        unsigned char c = static_cast<unsigned char>(cat.file[cat.sel_list[i]].name[0]);
        if (run.first[c] == run.last[c]) run.last[c] = rec_count(i + 1);
        run.first[c] = rec_count(i);
    }
    run.sorted = 1;
}

void upper_cut(char* s) {
    for (char* p = s; *p; ++p) {
        if (*p == ' ') {
            *p = 0;
            break;
        }
        if (*p >= 'a' && *p <= 'z') *p = char(*p - 32);
    }
}

// Name and extension of a line by the pass layout.
void take_name(const import_pass& p, const char* line, char name[9], char ext[4]) {
    int len = int(std::strlen(line));
    name[0] = ext[0] = 0;
    const char* at = p.name_col < len ? line + p.name_col : "";
    const char* dot = p.fn_ext ? std::strchr(at, '.') : nullptr;
    // The period may follow a full eight-character name.
    if (dot && dot - at <= 8) {
        std::snprintf(name, 9, "%.*s", int(dot - at), at);
        std::snprintf(ext, 4, "%s", dot + 1);
    } else {
        std::snprintf(name, 9, "%s", at);
        if (!p.fn_ext && p.ext_col < len) std::snprintf(ext, 4, "%s", line + p.ext_col);
    }
    upper_cut(name);
    upper_cut(ext);
}

// Replaces a record's text with a copy. 0 when memory ran out.
int replace_text(file_rec& f, int kind, const char* text) {
    int ok = 1;
    char* copy = cat_strdup(text, &ok);
    if (!ok || rec_set_text(f, kind, copy) != 0) return 0;
    cat.unsaved = 1;
    return 1;
}

// One line of the input file: its fields onto every matching file. 0 when
// memory ran out.
int import_line(import_pass& p, const import_run& run, const char* line) {
    ++p.lines;
    if (int(std::strlen(line)) < p.min_len) return 1;
    char name[9], ext[4];
    take_name(p, line, name, ext);
    int max_comment = cfg.num[N_MAX_COMMENT];
    int max_category = cfg.num[N_MAX_CATEGORY];
    if (max_category > CATEGORY_CAP) max_category = CATEGORY_CAP;
    char comment[1024 + 1] = "", category[CATEGORY_CAP + 1] = "";
    if (max_comment > 1024) max_comment = 1024;
    if (p.comment_col >= 0) take_field(comment, line, p.comment_col, p.comment_end, max_comment);
    if (p.category_col >= 0) take_field(category, line, p.category_col, p.category_end, max_category);
    if (!comment[0] && !category[0]) return 1;
    ++p.matched;

    unsigned char c = static_cast<unsigned char>(name[0]);
    for (uint32_t i = run.first[c]; i < run.last[c]; ++i) {
        file_rec& f = cat.file[cat.sel_list[i] & SEL_INDEX_MASK];
        int r = std::strcmp(f.name, name);
        if (r > 0) break;  // sorted by name: nothing later can match
        if (r < 0 || std::strcmp(f.ext, ext) != 0) continue;
        if (comment[0] && (p.replace || !rec_comment(f))) {
            if (!replace_text(f, REC_COMMENT, comment)) return 0;
            ++p.comments;
            if (p.common) {
                if (!p.replace && rec_category(f)) continue;
                if (!replace_text(f, REC_CATEGORY, p.common)) return 0;
            }
        }
        if (category[0] && (p.replace || !rec_category(f))) {
            if (!replace_text(f, REC_CATEGORY, category)) return 0;
            ++p.categories;
        }
    }
    return 1;
}

// One pass over an open file: the questions on its layout, then every
// line imported and the counts shown. 0 when the run must end.
int import_pass_run(import_run& run, text_file* f) {
    import_pass p{};
    prompt_puts("Strip high-bits from file? (Y/N): ");
    p.strip = ask_yn(1);
    preview(f, p.strip);
    prompt_puts("\nIs input format fn.ext (Y/N): ");
    p.fn_ext = ask_yn(-1);

    long name_col = ask_column("Enter starting column for filename: ", 1, 1, 1);
    if (name_col < 0) return 0;
    long ext_col = name_col + 9;
    if (!p.fn_ext) {
        ext_col = ask_column("Enter starting column for extension: ", name_col + 9, 1, 1);
        if (ext_col < 0) return 0;
    }
    long comment_col = ask_column("Enter starting column for comments (0 if none): ", ext_col + 4, 1, 0);
    if (comment_col < 0) return 0;
    long category_col = ask_column("Enter starting column for categories (or 0 if none): ", 0, 0, 0);
    if (category_col < 0) return 0;

    if (category_col == 0) {
        prompt_puts("Enter common category for all files or return:\n");
        int len = cfg.num[N_MAX_CATEGORY] < int(CATEGORY_CAP) ? int(cfg.num[N_MAX_CATEGORY]) : int(CATEGORY_CAP);
        p.common = getname(len, 0, "");
        if (entry_aborted) return 0;
    }
    prompt_puts("Do you want to replace previously existing comments in database? (Y/N): ");
    p.replace = ask_yn(-1);

    p.name_col = int(name_col - 1);
    p.ext_col = int(ext_col - 1);
    p.comment_col = int(comment_col - 1);
    p.category_col = int(category_col - 1);
    derive_limits(p);

    if (!run.sorted) build_table(run);
    prompt_puts("\nProcessing...");
    char line[IMPORT_LINE_CAP];
    int ok = 1;
    while (read_text_line(line, IMPORT_LINE_CAP, f, p.strip)) {
        if (!import_line(p, run, line)) {
            message("Out of memory in tvnimport", MSG_NO_ALARM);
            ok = 0;
            break;
        }
    }
    std::free(p.common);
    if (!ok) return 0;
    prompt_puts("\n\n");
    put_num_text(p.lines, " input lines\n");
    put_num_text(p.matched, " appeared to have a filename and comment\n");
    put_num_text(p.comments, " comments added to database\n");
    put_num_text(p.categories, " categories added to database\n");
    return 1;
}

}  // namespace

void tvnimport() {
    if (no_files()) return;
    char* name = static_cast<char*>(std::malloc(NAME_BUF + 1));
    if (!name) {
        message("Out of memory in tvnimport", MSG_NO_ALARM);
        return;
    }
    text_file* f = static_cast<text_file*>(std::malloc(sizeof(text_file)));
    if (!f) {
        std::free(name);
        message("Out of memory in tvnimport", MSG_NO_ALARM);
        return;
    }
    scr_clear(1);
    import_run run{};
    for (;;) {
        name[0] = 0;
        prompt_puts("\nEnter/edit name of file containing comments:\n");
        uint16_t key = edit_line(NAME_BUF, NAME_BUF, -1, -1, name, ED_MACROS | ED_UPPER | ED_ALARM);
        if (key == K_ESC || !name[0]) break;
        if (key != K_ENTER) continue;  // Ctrl+R: ask again
        int h = dos_open(name, DOS_READ);
        if (h < 0) {
            char msg[NAME_BUF + 16];
            std::snprintf(msg, sizeof msg, "Can't open %s", name);
            message(msg, MSG_NO_ALARM);
            continue;
        }
        text_open_handle(f, h);
        int go_on = import_pass_run(run, f);
        dos_close(h);
        if (!go_on) break;
        prompt_puts("\nDo you want to make another pass? (Y/N): ");
        if (!ask_yn(0)) break;
    }
    std::free(f);
    std::free(name);
}
