// TVNSPLIT: the renumbering writer, the marking grid and the program.
#include "utilities/split/split.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "catalogue/database.h"
#include "commands/config_dialog.h"
#include "config/file_name.h"
#include "config/settings.h"
#include "platform/dos.h"
#include "selection/select.h"
#include "ui/keys.h"
#include "ui/listedit.h"
#include "ui/prompt.h"
#include "ui/screen.h"
#include "utilities/companion/companion.h"

namespace {

// A run of records (or subdirectory entries) of one disk, and how many of
// the earlier ones went to each output. Runs follow the input order, so a
// record index finds its run by binary search.
struct run {
    // Input index of the first item; the run reaches up to the next run's first.
    uint32_t first;
    uint32_t vol;
    // For files the two add up to first; for subdirectories to first - 1, because "Root" is not
    // counted.
    uint32_t before[2];
};

// Number of items before index p that went to output x, r the run holding p.
uint32_t before_at(const run& r, const uint8_t* assign, uint32_t p, int x) {
    return r.before[x] + (assign[r.vol] == x ? p - r.first : 0);
}

// The run holding index p (callers ensure p >= runs[0].first). Records
// point mostly into the run the last one did: that one is tried first.
inline const run& run_of(const std::vector<run>& runs, uint32_t p, size_t* hint) {
    size_t h = *hint;
    if (h < runs.size() && runs[h].first <= p && (h + 1 == runs.size() || p < runs[h + 1].first)) return runs[h];
    auto it = std::upper_bound(runs.begin(), runs.end(), p, [](uint32_t v, const run& r) { return v < r.first; });
    *hint = size_t(it - runs.begin()) - 1;
    return *(it - 1);
}

// The file records, with the width a constant: the loop runs a million times.
template <int W>
int split_files(db_in* in, uint32_t nv, uint32_t ns, uint32_t nf, const uint8_t* assign, const uint32_t* vol_new,
                const std::vector<run>& subruns, db_out* out[2], split_counts res[2]) {
    std::vector<run> fileruns;
    uint32_t fcount[2] = {0, 0};
    size_t sub_hint = 0;
    // Records whose bytes pass through (most, with their disk and parent
    // renumbered in place) are copied as bytes, unchanged ones in runs.
    db_run runs[2] = {{nullptr, 0}, {nullptr, 0}};
    // The plain records of the disk being read, renumbered in bulk: its
    // output, its new number, and what its members' and its folders'
    // parents move down by (folders of the run at sub_lo, sub_len long).
    struct {
        bool on;
        int o;
        uint32_t at;  // index of the lane's first record
        uint32_t vol, vol_new, first, member_shift, sub_lo, sub_len, sub_shift;
    } lane{};
    constexpr uint32_t bit = db_member_bit(W);
    // The checks and numbers of the loop below, for one plain record.
    auto put = [&](const uint8_t* b, uint8_t* d, uint32_t k) -> size_t {
        uint32_t v = db_raw_volume<W>(b), parent = db_raw_parent<W>(b), i = lane.at + k;
        if ((v & (bit - 1)) != lane.vol) return 0;
        if (v & bit) {
            if (parent - lane.first >= i - lane.first) return 0;
            parent -= lane.member_shift;
        } else if (parent != 0) {
            if (parent - lane.sub_lo >= lane.sub_len) return 0;
            parent -= lane.sub_shift;
        }
        std::memcpy(d, b, DB_PLAIN_MOVE);
        db_raw_patch<W>(d, lane.vol_new | (v & bit), parent);
        return db_plain_size(W);
    };
    for (uint32_t i = 0; i < nf; ++i) {
        if (lane.on) {
            int o = lane.o;
            if (db_run_flush(out[o], &runs[o]) != 0) return SPLIT_WRITE_ERROR;
            lane.at = i;
            uint32_t k = db_plain_run<W>(in, out[o], nf - i, DB_PLAIN_MOVE, put);
            fcount[o] += k;
            res[o].nf += k;
            i += k;
            if (i == nf) break;
        }
        db_raw_record raw{};
        db_file f;
        bool whole = db_take_raw(in, W, 0, &raw) != 0;
        if (whole) {
            f.volume = raw.volume;
            f.member = raw.member;
            f.parent = raw.parent;
        } else {
            for (int o = 0; o < 2; ++o)
                if (db_run_flush(out[o], &runs[o]) != 0) return SPLIT_WRITE_ERROR;
            if (db_get_file(in, W, &f) != 0) return SPLIT_READ_ERROR;
        }
        if (f.volume >= nv || (!fileruns.empty() && f.volume < fileruns.back().vol)) return SPLIT_READ_ERROR;
        if (fileruns.empty() || f.volume != fileruns.back().vol)
            fileruns.push_back(run{i, f.volume, {fcount[0], fcount[1]}});
        int o = assign[f.volume] ? 1 : 0;
        if (f.member) {
            // The archive record comes earlier on the same disk.
            if (f.parent >= i || f.parent < fileruns.back().first) return SPLIT_READ_ERROR;
            f.parent -= before_at(fileruns.back(), assign, f.parent, 1 - o);
        } else if (f.parent != 0) {
            if (f.parent >= ns) return SPLIT_READ_ERROR;
            f.parent -= before_at(run_of(subruns, f.parent, &sub_hint), assign, f.parent, 1 - o);
        }
        f.volume = vol_new[f.volume];
        if (whole) {
            int rc = f.volume == raw.volume && f.parent == raw.parent
                         ? db_run_add(out[o], &runs[o], raw)
                         : (db_run_flush(out[o], &runs[o]), db_put_raw(out[o], W, raw, f.volume, f.parent));
            if (rc != 0) return SPLIT_WRITE_ERROR;
        } else {
            if (db_put_file(out[o], W, f) != 0) return SPLIT_WRITE_ERROR;
            for (int t = 0; t < 2; ++t) {
                int r = util_copy_text(in, out[o], DB_COMMENT_BOUND);
                if (r) return r == 1 ? SPLIT_READ_ERROR : SPLIT_WRITE_ERROR;
            }
        }
        ++fcount[o];
        ++res[o].nf;
        // What the records after this one need, while they are on its disk
        // and in the folders of the run it pointed into: the same numbers
        // as above. A member's archive is in the disk's own run, so nothing
        // of that run went to the other output before it; a folder of a
        // disk going to the other output would move with the record's
        // index and is left to this loop. Unchanged records are left to
        // the runs above.
        const run& r = fileruns.back();
        int x = 1 - o;
        lane.o = o;
        lane.vol = r.vol;
        lane.vol_new = vol_new[r.vol];
        lane.first = r.first;
        lane.member_shift = r.before[x];
        lane.sub_lo = lane.sub_len = lane.sub_shift = 0;
        if (sub_hint < subruns.size() && assign[subruns[sub_hint].vol] != x) {
            const run& sr = subruns[sub_hint];
            lane.sub_lo = sr.first;
            lane.sub_len = (sub_hint + 1 < subruns.size() ? subruns[sub_hint + 1].first : ns) - sr.first;
            lane.sub_shift = sr.before[x];
        }
        lane.on = lane.vol_new != r.vol || lane.member_shift != 0 || lane.sub_shift != 0;
    }
    for (int o = 0; o < 2; ++o)
        if (db_run_flush(out[o], &runs[o]) != 0) return SPLIT_WRITE_ERROR;
    return SPLIT_OK;
}

}  // namespace

int split_write(db_in* in, int width, const db_volume* vols, uint32_t nv, uint32_t ns, uint32_t nf,
                const uint8_t* assign, db_out* out[2], split_counts res[2]) {
    for (int o = 0; o < 2; ++o) {
        res[o] = split_counts{0, 1, 0};
        db_put_header(out[o], width, DB_VERSION, 0, 1, 0);
    }
    // Volumes, in input order; each one's number in its own output.
    std::vector<uint32_t> vol_new(nv);
    for (uint32_t v = 0; v < nv; ++v) {
        int o = assign[v] ? 1 : 0;
        vol_new[v] = res[o].nv++;
        db_put_volume(out[o], width, vols[v]);
    }

    char path[DB_PATH_BOUND];
    uint32_t vol;
    if (ns == 0) {
        for (int o = 0; o < 2; ++o) db_put_subdir(out[o], width, 0, "Root");
    } else {
        if (db_get_subdir(in, width, &vol, path) != 0) return SPLIT_READ_ERROR;
        for (int o = 0; o < 2; ++o) db_put_subdir(out[o], width, 0, path);
    }
    std::vector<run> subruns;
    uint32_t count[2] = {0, 0};
    for (uint32_t i = 1; i < ns; ++i) {
        db_raw_record raw;
        bool whole = db_take_raw_subdir(in, width, &vol, &raw);
        if (!whole && db_get_subdir(in, width, &vol, path) != 0) return SPLIT_READ_ERROR;
        // Entries of one disk are contiguous and disks ascend; anything else
        // cannot be renumbered and would index past the volume table.
        if (vol >= nv || (!subruns.empty() && vol < subruns.back().vol)) return SPLIT_READ_ERROR;
        if (subruns.empty() || vol != subruns.back().vol) subruns.push_back(run{i, vol, {count[0], count[1]}});
        int o = assign[vol] ? 1 : 0;
        if (whole) db_put_raw_subdir(out[o], width, raw, vol_new[vol]);
        else db_put_subdir(out[o], width, vol_new[vol], path);
        ++count[o];
        ++res[o].ns;
    }
    for (int o = 0; o < 2; ++o)
        if (out[o]->error) return SPLIT_WRITE_ERROR;

    return width == DB_EXTENDED ? split_files<DB_EXTENDED>(in, nv, ns, nf, assign, vol_new.data(), subruns, out, res)
                                : split_files<DB_STANDARD>(in, nv, ns, nf, assign, vol_new.data(), subruns, out, res);
}

// Sorts volume numbers and leaves vols alone, because split_write needs the volumes in input
// order.
void split_sort(uint32_t* order, const db_volume* vols, uint32_t nv, int option) {
    std::vector<uint32_t> number;
    // The numeric names are worked out once per disk, not again at each comparison.
    if (option == 3) {
        number.resize(nv);
        for (uint32_t v = 0; v < nv; ++v) number[v] = disk_name_number(vols[v].label);
    }
    auto by_label = [&](uint32_t a, uint32_t b) {
        int c = std::memcmp(vols[a].label, vols[b].label, DB_LABEL_LEN);
        // Equal labels fall back on the volume number, so no two disks compare equal and the
        // result is definite although std::sort is not stable.
        return c != 0 ? c < 0 : a < b;
    };
    auto less = [&](uint32_t a, uint32_t b) {
        const db_volume& x = vols[a];
        const db_volume& y = vols[b];
        // Free space and date sort downwards, the numeric name upwards. A tie, option 0 and any
        // other value end up at the label comparison.
        switch (option) {
        case 1: if (x.free_bytes != y.free_bytes) return x.free_bytes > y.free_bytes; break;
        case 2: if (x.date_indexed != y.date_indexed) return x.date_indexed > y.date_indexed; break;
        case 3: if (number[a] != number[b]) return number[a] < number[b]; break;
        default: break;
        }
        return by_label(a, b);
    };
    for (uint32_t i = 0; i < nv; ++i) order[i] = i;
    std::sort(order, order + nv, less);
}

// ---- Marking grid -------------------------------------------------------------

namespace {

// Screen columns from one label to the next; a screen of 80 columns holds 6 of them.
enum { CELL_WIDTH = 13 };

// Labels run down the columns: index k stands in column k / rows and row k % rows. assign is
// indexed by volume number, not by place on the screen, so the marks survive a new sort order.
struct grid {
    const db_volume* vols;
    uint32_t* order;
    uint8_t* assign;
    uint32_t nv;
    uint32_t rows, cols, per_page;
    uint32_t page, k;  // page number, label index on the page
};

uint32_t on_page(const grid& g) {
    uint32_t start = g.page * g.per_page;
    // The last page may be short: 100 disks at 72 a page leave 28. The page must begin within the
    // table, or the unsigned difference would wrap.
    return std::min(g.per_page, g.nv - start);
}

void draw_label(const grid& g, uint32_t k) {
    uint32_t v = g.order[g.page * g.per_page + k];
    char text[DB_LABEL_LEN + 1];
    for (int i = 0; i < DB_LABEL_LEN; ++i) {
        unsigned char c = static_cast<unsigned char>(g.vols[v].label[i]);
        text[i] = c < 0x20 || c == 0x7F ? '?' : char(c);  // no markup from the file
    }
    text[DB_LABEL_LEN] = '\0';
    // With 24 rows, index 30 is drawn in row 6 of the second column, at screen column 13.
    scr_goto(int(k / g.rows) * CELL_WIDTH, int(k % g.rows), 1);
    scr_colour(g.assign[v] ? COL_HIGHLIGHT : COL_NORMAL);
    scr_puts(text, 1);
    scr_colour(COL_NORMAL);
}

void draw_page(const grid& g) {
    scr_colour(COL_NORMAL);
    scr_clear(1);
    for (uint32_t k = 0; k < on_page(g); ++k) draw_label(g, k);
    scr_goto(0, int(g.rows), 1);
    scr_puts("space - toggle mark, arrows or PgUp/PgDn - move, S - sort, W - write, A - abort", 1);
}

// Writes over the bottom rows of the grid, so the caller has to draw the page again.
int ask_sort_option() {
    for (;;) {
        scr_goto(0, scr.rows > 6 ? scr.rows - 6 : 0, 1);
        for (int r = 0; r < 6 && r < scr.rows; ++r) {
            scr_clear_eol(1);
            if (r < 5) scr_newline(1);
        }
        scr_goto(0, scr.rows > 6 ? scr.rows - 6 : 0, 1);
        scr_puts("\nEnter sort option, 0 = volume name\n                   1 = decreasing free space\n"
                 "                   2 = date indexed, most recent first\n"
                 "                   3 = numeric volume name: ",
                 1);
        char text[8] = "0";
        uint16_t key = edit_line(3, 3, -1, 0, text, ED_MACROS | ED_PLACEHOLDER | ED_ALARM);
        // Esc also means option 0: the disks are sorted by name, not left as they were.
        if (key == K_ESC) return 0;
        long value;
        char extra;
        // The extra %c catches anything behind the number: "2" converts one item and is accepted,
        // "2x" converts two and is refused.
        if (std::sscanf(text, "%ld%c", &value, &extra) == 1 && value >= 0 && value <= 3) return int(value);
        alarm();
    }
}

}  // namespace

// Returns only on W or A, with that key as the result. assign comes from the caller and is changed
// in place; an unmarked disk goes to the first output, a marked one to the second.
int split_marking(const db_volume* vols, uint32_t* order, uint8_t* assign, uint32_t nv) {
    grid g{vols, order, assign, nv, 0, 0, 0, 0, 0};
    // One row is kept for the help line. Rows and columns are at least 1, since both are used as
    // divisors or page factors.
    g.rows = scr.rows > 1 ? scr.rows - 1u : 1u;
    g.cols = scr.columns >= CELL_WIDTH ? scr.columns / CELL_WIDTH : 1u;
    g.per_page = g.rows * g.cols;
    split_sort(order, vols, nv, 0);
    draw_page(g);
    for (;;) {
        uint32_t count = on_page(g);
        // With 24 rows and 30 labels, row 5 has labels in columns 0 and 1, but row 10 only in
        // column 0, as (30 - 1 - 10) / 24 is 0.
        uint32_t c = g.k / g.rows, r = g.k % g.rows;
        // Last column holding a label in row r.
        uint32_t last_col = count > r ? (count - 1 - r) / g.rows : 0;
        if (count) scr_goto(int(c) * CELL_WIDTH, int(r), 1);
        scr_sync_cursor();
        scr_present();
        uint16_t key = key_get();
        if (key >= 'a' && key <= 'z') key = uint16_t(key - 'a' + 'A');
        // Without disks count - 1 would wrap round, so only the two keys that leave the loop get
        // through.
        if (count == 0 && key != 'W' && key != 'A') continue;
        switch (key) {
        case K_SPACE: {
            uint32_t v = order[g.page * g.per_page + g.k];
            assign[v] = assign[v] ? 0 : 1;
            draw_label(g, g.k);
        }
            // Space moves on like the down arrow, so pressing it repeatedly marks a run of disks.
            [[fallthrough]];
        case K_DOWN:
            // Wraps to the top of the same column at the last row or the last label.
            g.k = r + 1 < g.rows && g.k + 1 < count ? g.k + 1 : c * g.rows;
            break;
        case K_UP:
            // Wraps to the bottom of the column; the minimum stops at the last label when the
            // final column is short.
            g.k = r > 0 ? g.k - 1 : std::min(c * g.rows + g.rows, count) - 1;
            break;
        case K_RIGHT:
            g.k = (c + 1) * g.rows + r < count ? g.k + g.rows : r;
            break;
        case K_LEFT:
            // Wraps within the row through last_col, so the cursor cannot land on an empty cell.
            g.k = c > 0 ? g.k - g.rows : last_col * g.rows + r;
            break;
        case K_HOME: g.k = 0; break;
        case K_END: g.k = std::min(c * g.rows + g.rows, count) - 1; break;
        case K_CTRL_LEFT: g.k = r; break;
        case K_CTRL_RIGHT: g.k = last_col * g.rows + r; break;
        case K_CTRL_END: g.k = count - 1; break;
        case K_PGDN:
            // The product is formed in 64 bits so that it cannot wrap. On the last page the key
            // goes to the last label instead.
            if (uint64_t(g.page + 1) * g.per_page < nv) {
                ++g.page;
                g.k = 0;
                draw_page(g);
            } else {
                g.k = count - 1;
            }
            break;
        case K_PGUP:
            if (g.page > 0) {
                --g.page;
                draw_page(g);
            }
            g.k = 0;
            break;
        case 'S': {
            int option = ask_sort_option();
            scr_puts("Sorting...", 1);
            split_sort(order, vols, nv, option);
            // The old position means nothing in the new order, so the cursor returns to the start.
            g.page = g.k = 0;
            draw_page(g);
            break;
        }
        case 'W':
        case 'A':
            return key;
        default: break;
        }
    }
}

// ---- The program ----------------------------------------------------------------

namespace {

struct split_run {
    util_input in;
    util_output out[2];
    char out_name[2][FILE_NAME_MAX + 1];
    db_volume* vols;
    uint32_t* order;
    uint8_t* assign;
};

// Serves every failure once the database is to be opened. Arrays not yet allocated are null from
// the zeroed structure, which free accepts.
int fail(split_run* s, const char* text) {
    util_error(text, 0);
    for (auto& o : s->out) util_drop(&o);
    util_close(&s->in);
    std::free(s->vols);
    std::free(s->order);
    std::free(s->assign);
    return util_leave(1, 0);
}

void set_names(split_run* s, int argc, char** argv) {
    char dir[80];
    if (util_workdir(dir) != 0) message("Unable to determine current working directory", 0);
    util_startup_name(prog.config_name, "TVNICNF", dir, "TALVOREN.CNF");
    util_startup_name(prog.database_name, "TVNIDIR", dir, "TALVOREN.DIR");
    const char* base[2] = {"1ST_HALF", "2ND_HALF"};
    for (int o = 0; o < 2; ++o) {
        if (complete(s->out_name[o], base[o], prog.database_name, ".DIR") != 0)
            std::snprintf(s->out_name[o], sizeof s->out_name[o], "%s.DIR", base[o]);
    }
    char* target[4] = {prog.config_name, prog.database_name, s->out_name[0], s->out_name[1]};
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (i > 4) {
            util_extra_args(a);
            break;
        }
        if (std::strcmp(a, "*") == 0) continue;
        if (i == 2 && std::strcmp(a, "=") == 0) {
            replace_ext(prog.database_name, sizeof prog.database_name, prog.config_name, ".DIR");
            continue;
        }
        util_arg_name(target[i - 1], a);
    }
}

// 0, or 1 when the user gave up or the name was refused.
int ask_output(split_run* s, int o) {
    char line[64];
    std::snprintf(line, sizeof line, "\nEnter/edit name for output database number %d:\n", o + 1);
    scr_puts(line, 1);
    char* name = s->out_name[o];
    uint16_t key = edit_line(FILE_NAME_MAX, FILE_NAME_MAX, -1, 0, name, ED_MACROS | ED_UPPER | ED_ALARM | ED_TAB_ENDS);
    if (key == K_TAB) selwin(name);
    if (key == K_ESC) return 1;
    scr_newline(1);
    // The second output is also compared with the first; for the first output a null fills that
    // place.
    const char* others[2] = {prog.database_name, o == 1 ? s->out_name[0] : nullptr};
    return util_output_check(name, others, 2);
}

}  // namespace

int tvnsplit(int argc, char** argv) {
    // The streams' buffers are large: on the heap.
    std::unique_ptr<split_run> run_holder(new split_run{});
    split_run& s = *run_holder;
    s.in.h = s.out[0].h = s.out[1].h = -1;
    util_start("TVNSPLIT - TALVOREN database splitting utility version 5.31 - ");
    set_names(&s, argc, argv);
    util_pause();
    util_config();

    ask_db_name(0);
    if (entry_aborted) return util_leave(1, 0);
    scr_newline(1);
    if (util_open(prog.database_name, &s.in) != 0) return fail(&s, "Can't open file\n");
    switch (util_header(&s.in)) {
    case UH_OK: break;
    case UH_FOREIGN: return fail(&s, "Not a TALVOREN database!\n");
    case UH_RELEASE1:
        return fail(&s, "This is a release 1 database.  It must be loaded and resaved by\n"
                        "TALVOREN version 2.0 or later to convert it to a form which this\n"
                        "routine can handle.\nBad version\n");
    default: return fail(&s, "\nError reading input file\n");
    }
    uint32_t nv = s.in.nv;
    std::snprintf(prog.work_buffer, WORK_BUFFER_SIZE, "%ld disks, %ld subdirectories, %ld files\n", long(nv),
                  long(s.in.ns), long(s.in.nf));
    scr_puts(prog.work_buffer, 1);

    // The header check has bounded nv by the size of the file.
    s.vols = static_cast<db_volume*>(std::calloc(nv ? nv : 1, sizeof(db_volume)));
    s.order = static_cast<uint32_t*>(std::calloc(nv ? nv : 1, sizeof(uint32_t)));
    s.assign = static_cast<uint8_t*>(std::calloc(nv ? nv : 1, 1));
    if (!s.vols || !s.order || !s.assign) return fail(&s, "Not enough memory\n");
    for (uint32_t v = 0; v < nv; ++v)
        if (db_get_volume(&s.in.in, s.in.width, &s.vols[v]) != 0) return fail(&s, "\nError reading input file\n");

    for (int o = 0; o < 2; ++o) {
        if (ask_output(&s, o) != 0) return fail(&s, "");
        if (util_create(s.out_name[o], &s.out[o]) != 0) return fail(&s, "Can't open output file\n");
    }

    if (split_marking(s.vols, s.order, s.assign, nv) == 'A') {
        scr_clear(1);
        // Nothing has been written: the outputs take their empty files.
        for (auto& o : s.out) util_finish(&o);
        return fail(&s, "\nAborting, zero-byte output files have already been created\n");
    }
    scr_clear(1);
    scr_puts("\nWriting...", 1);
    scr_present();
    db_out* outs[2] = {&s.out[0].out, &s.out[1].out};
    split_counts res[2];
    int r = split_write(&s.in.in, s.in.width, s.vols, nv, s.in.ns, s.in.nf, s.assign, outs, res);
    if (r == SPLIT_READ_ERROR) return fail(&s, "\nError reading input file\n");
    if (r != SPLIT_OK) return fail(&s, "\nError writing output file\n");
    for (int o = 0; o < 2; ++o) {
        uint32_t counts[3] = {res[o].nv, res[o].ns, res[o].nf};
        if (util_patch_counts(&s.out[o], s.in.width, counts, 0, 3) != 0)
            return fail(&s, "\nError positioning to patch number of files\n");
        if (util_finish(&s.out[o]) != 0) return fail(&s, "\nError closing output file\n");
    }
    util_close(&s.in);
    std::free(s.vols);
    std::free(s.order);
    std::free(s.assign);
    return util_leave(0, 1);
}
