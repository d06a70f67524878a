// TVNMERGE: the streaming merge and the program around it.
#include "utilities/merge/merge.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "config/file_name.h"
#include "config/settings.h"
#include "platform/dos.h"
#include "ui/keys.h"
#include "ui/listedit.h"
#include "ui/prompt.h"
#include "ui/screen.h"
#include "utilities/companion/companion.h"

namespace {

// The limit applies to each sum of counts, not to each input: a sum of 16383 still gets the
// standard layout, 16384 does not.
enum { STANDARD_LIMIT = 16383 };

// Turns the input's index into the result that blames it, so the program can name the damaged
// file.
int read_error(int which) { return which == 0 ? MERGE_READ_1 : MERGE_READ_2; }

}  // namespace

// The widths of the inputs play no part, so two extended files with small counts merge into a
// standard one. The sums are 64-bit because two 32-bit counts could wrap to a small number. Both
// "Root" entries are counted although only one is written: 5 and 3 entries are tested as 8, while
// the output holds 7.
int merge_width(const merge_input& a, const merge_input& b) {
    uint64_t sums[3] = {uint64_t(a.nv) + b.nv, uint64_t(a.ns) + b.ns, uint64_t(a.nf) + b.nf};
    for (uint64_t s : sums)
        if (s > STANDARD_LIMIT) return DB_EXTENDED;
    return DB_STANDARD;
}

int merge_volumes(merge_input* a, merge_input* b, db_out* out, int width, char* labels) {
    // Every database has its "Root" entry; without it nothing can be renumbered.
    if (a->ns == 0) return MERGE_READ_1;
    if (b->ns == 0) return MERGE_READ_2;
    // The second input's "Root" is dropped, hence the - 1: with 5 and 3 entries the header says 7.
    // The header is written before any record is read, so merge_records must deliver exactly these
    // counts or fail.
    uint64_t nv = uint64_t(a->nv) + b->nv, ns = uint64_t(a->ns) + b->ns - 1, nf = uint64_t(a->nf) + b->nf;
    // Disk numbers share their field with the member bit, bit 31 in the extended layout, so the
    // disk count has a lower ceiling than the other two. Sums beyond the ceilings are reported as
    // damage in the second input.
    if (nv > 0x7FFFFFFF || ns > 0xFFFFFFFF || nf > 0xFFFFFFFF) return MERGE_READ_2;
    db_put_header(out, width, DB_VERSION, uint32_t(nv), uint32_t(ns), uint32_t(nf));
    merge_input* ins[2] = {a, b};
    uint32_t k = 0;
    for (int i = 0; i < 2; ++i) {
        // k is not reset between the inputs, so the label table follows the output's disk numbers:
        // disk 0 of the second input lands at entry a->nv.
        for (uint32_t v = 0; v < ins[i]->nv; ++v, ++k) {
            db_volume vol;
            if (db_get_volume(ins[i]->in, ins[i]->width, &vol) != 0) return read_error(i);
            if (db_put_volume(out, width, vol) != 0) return MERGE_WRITE;
            if (labels) std::memcpy(labels + size_t(k) * MERGE_LABEL_SIZE, vol.label, MERGE_LABEL_SIZE);
        }
    }
    return MERGE_OK;
}

namespace {

// The file records of input i (0 first, 1 second), with the width of the
// output a constant: the loop runs a million times.
template <int W>
int merge_files(merge_input* m, const merge_input* a, int i, db_out* out, int width) {
    char text[DB_COMMENT_BOUND + 1];
    // Records of the output's width are copied as bytes: the first
    // input's in runs, the second's with their disk and parent
    // renumbered in place; a blank category given the common one.
    bool raw_ok = m->width == width;
    // Neighbouring records that need no change are gathered here and written together. Whatever
    // else writes to out must flush the run first, or its bytes would land ahead of records that
    // come before them.
    db_run run{nullptr, 0, nullptr};
    // What a blank category becomes: the marker, the common one, its line feed.
    char tail[DB_CATEGORY_BOUND + 2];
    size_t tail_len = 0;
    // snprintf returns the full length even when it had to cut the text, which is how tail_whole
    // finds out whether the category fitted. "SET" gives "CSET\n", 5 bytes; an empty category
    // still gives "C\n", 2 bytes.
    if (m->category) tail_len = size_t(std::snprintf(tail, sizeof tail, "C%s\n", m->category));
    bool tail_whole = tail_len < sizeof tail;
    // Plain records in bulk, with the same checks and numbers as below:
    // the first input's without a common category as runs, the others
    // copied, renumbered, with the common category after their comment.
    constexpr uint32_t bit = db_member_bit(W);
    constexpr size_t fixed = db_file_fixed_size(W);
    // By value: the record stores may alias anything reached by a pointer.
    const uint32_t nv = m->nv, ns = m->ns, vol_shift = i ? a->nv : 0, member_shift = i ? a->nf : 0,
                   sub_shift = i ? a->ns - 1 : 0;
    // Number of the first record of the current bulk call. The lambdas hold it by reference,
    // because the loop below moves it on before each call.
    uint32_t at = 0;
    // The one field holds the disk number and the member bit, and the bit decides what parent
    // means: for a member an earlier record, so strictly below its own number n, otherwise an
    // index into the subdirectory table.
    auto valid = [nv, ns](uint32_t v, uint32_t parent, uint32_t n) {
        return (v & (bit - 1)) < nv && ((v & bit) ? parent < n : parent < ns);
    };
    // For records that pass through unchanged only the check is needed; k counts from the start of
    // the bulk call, so at + k is the record's number within its input.
    auto keep = [&valid, &at](const uint8_t* b, uint32_t k) {
        return valid(db_raw_volume<W>(b), db_raw_parent<W>(b), at + k);
    };
    // The common category in 16-byte moves where it fits them.
    uint8_t tail16[16] = {};
    const bool add = m->category != nullptr, short_tail = tail_len <= sizeof tail16;
    if (short_tail) std::memcpy(tail16, tail, tail_len);
    // The size a record really takes in the output: fixed part, one byte for the blank comment and
    // the tail, or a plain record as it was.
    const size_t out_size = add ? fixed + 1 + tail_len : db_plain_size(W);
    // Writes one renumbered record at d and returns its size, or 0 when its numbers fail the
    // check. With 5 subdirectory entries in the first input sub_shift is 4, so directory 1 of the
    // second becomes 5, while parent 0 stays the shared "Root".
    auto put = [=, &at](const uint8_t* b, uint8_t* d, uint32_t k) -> size_t {
        uint32_t v = db_raw_volume<W>(b), parent = db_raw_parent<W>(b);
        if (!valid(v, parent, at + k)) return 0;
        if (v & bit) parent += member_shift;
        else if (parent != 0) parent += sub_shift;
        std::memcpy(d, b, DB_PLAIN_MOVE);
        // The member bit is taken off before the disk number is shifted and put back afterwards,
        // so the addition cannot disturb it.
        db_raw_patch<W>(d, (((v & (bit - 1)) + vol_shift) & (bit - 1)) | (v & bit), parent);
        // Moves 16 bytes whatever the tail's length, but out_size counts only the real ones. For
        // "CSET\n" 11 surplus bytes are written past the record's end, and room below has to allow
        // for them.
        if (add && short_tail) std::memcpy(d + fixed + 1, tail16, sizeof tail16);
        else if (add) std::memcpy(d + fixed + 1, tail, tail_len);
        return out_size;
    };
    // A tail that was cut to fit its buffer must not be used here, so such a category keeps its
    // input out of the bulk lane; the record loop then writes it through write_line.
    bool pass = i == 0 && !add, lane = raw_ok && (!add || tail_whole);
    // Upper bound of what put may touch for one record, including the surplus of its fixed-size
    // moves. It is larger than the record itself and must grow with any wider move in put.
    size_t room = std::max<size_t>(DB_PLAIN_MOVE, fixed + 1 + std::max(tail_len, sizeof tail16));
    for (uint32_t n = 0; n < m->nf; ++n) {
        if (lane) {
            at = n;
            // Passed records join the pending run, whereas renumbered ones are written straight to
            // out, so the run has to go out before them.
            uint32_t k = pass ? db_plain_pass<W>(m->in, out, &run, m->nf - n, keep)
                              : (db_run_flush(out, &run), db_plain_run<W>(m->in, out, m->nf - n, room, put));
            if (out->error) return MERGE_WRITE;
            // Skips the k records already handled; record n is then the first one the bulk call
            // did not take, and the code below handles it singly. If none is left the loop must
            // end here, before another record is read.
            n += k;
            if (n == m->nf) break;
        }
        db_raw_record raw{};
        db_file f;
        // Tries to get the record in one piece, comment and category included. When that fails, or
        // the widths differ, the record is read field by field instead.
        bool whole = raw_ok && db_take_raw(m->in, W, 0, &raw) != 0;
        if (whole) {
            f.volume = raw.volume;
            f.member = raw.member;
            f.parent = raw.parent;
        } else {
            // The fields of this record are written directly to out, so the records gathered
            // before it have to go first.
            if (db_run_flush(out, &run) != 0) return MERGE_WRITE;
            if (db_get_file(m->in, m->width, &f) != 0) return read_error(i);
        }
        // Numbers beyond the input's own tables would spill into the
        // member bit or point outside the merged file.
        if (f.volume >= m->nv || (f.member ? f.parent >= n : f.parent >= m->ns)) return read_error(i);
        // Same shifts as in put. It comes after the check, which compares with the input's own
        // counts and so needs the old numbers.
        if (i == 1) {
            f.volume += a->nv;
            if (f.member) f.parent += a->nf;
            else if (f.parent != 0) f.parent += a->ns - 1;
        }
        if (whole) {
            // The category field comes last: one blank, or a line.
            bool add_category = m->category && raw.bytes[raw.size - 1] == ' ';
            int rc;
            if (add_category && tail_whole) {
                db_run_flush(out, &run);
                // Drops the blank category marker, the record's last byte, so that the tail takes
                // its place. The blank comment or comment line before it stays.
                --raw.size;
                rc = db_put_raw(out, W, raw, f.volume, f.parent, tail, tail_len);
            } else if (add_category) {
                // The category was too long for tail, so the record goes out without its marker
                // and the line follows in separate writes.
                db_run_flush(out, &run);
                --raw.size;
                db_put_raw(out, W, raw, f.volume, f.parent);
                db_write(out, "C", 1);
                rc = write_line(m->category, out);
            } else if (f.volume == raw.volume && f.parent == raw.parent) {
                // The test is on the numbers, not on i: records of the second input also come here
                // when every shift is 0, as with a first input that has no disks and only its
                // "Root" entry.
                rc = db_run_add(out, &run, raw);
            } else {
                db_run_flush(out, &run);
                rc = db_put_raw(out, W, raw, f.volume, f.parent);
            }
            if (rc != 0) return MERGE_WRITE;
            // The raw bytes held the comment and the category as well, so nothing of this record
            // is left to read.
            continue;
        }
        if (db_put_file(out, width, f) != 0) return MERGE_WRITE;
        // A result of 1 means the input failed, any other nonzero result the output.
        int r = util_copy_text(m->in, out, DB_COMMENT_BOUND);
        if (r) return r == 1 ? read_error(i) : MERGE_WRITE;
        uint8_t marker;
        if (db_read(m->in, &marker, 1) != 1) return read_error(i);
        // Only a blank marker lets the common category in; an existing line is kept even if it is
        // empty.
        if (marker == ' ') {
            if (m->category) {
                db_write(out, "C", 1);
                write_line(m->category, out);
            } else {
                db_write(out, " ", 1);
            }
        } else {
            // A negative length covers a line that exceeds the bound as well as input that ends
            // too early; both count as damage to this input.
            long len = db_read_line(m->in, text, DB_CATEGORY_BOUND);
            if (len < 0) return read_error(i);
            db_write(out, "C", 1);
            write_line(text, out);
        }
        // The single writes above are not checked one by one; a failure among them shows in
        // out->error.
        if (out->error) return MERGE_WRITE;
    }
    // The last records may still be waiting in the run.
    if (db_run_flush(out, &run) != 0) return MERGE_WRITE;
    return MERGE_OK;
}

}  // namespace

// Must follow merge_volumes on the same streams, which then stand at the subdirectory entries. The
// output wants all entries before all file records, so the reading goes a, b, a, b, and both
// inputs have to stay open throughout.
int merge_records(merge_input* a, merge_input* b, db_out* out, int width) {
    merge_input* ins[2] = {a, b};
    char path[DB_PATH_BOUND];
    for (int i = 0; i < 2; ++i) {
        merge_input* m = ins[i];
        // Entries of the output's width as bytes: the first input's as runs.
        db_run run{nullptr, 0, nullptr};
        for (uint32_t s = 0; s < m->ns; ++s) {
            uint32_t vol;
            db_raw_record raw;
            bool whole = m->width == width && db_take_raw_subdir(m->in, m->width, &vol, &raw);
            if (!whole) {
                // The entry about to be read is written separately, so earlier ones must leave the
                // run first.
                if (db_run_flush(out, &run) != 0) return MERGE_WRITE;
                if (db_get_subdir(m->in, m->width, &vol, path) != 0) return read_error(i);
            }
            if (i == 1 && s == 0) continue;  // one "Root" is enough
            // "Root" is exempt, so a first input without disks still passes. The check uses the
            // old number, before a->nv is added.
            if (s > 0 && vol >= m->nv) return read_error(i);
            int rc = !whole  ? db_put_subdir(out, width, i ? vol + a->nv : vol, path)
                     : i == 0 ? db_run_add(out, &run, raw)
                              : db_put_raw_subdir(out, width, raw, vol + a->nv);
            if (rc != 0) return MERGE_WRITE;
        }
        if (db_run_flush(out, &run) != 0) return MERGE_WRITE;
    }
    for (int i = 0; i < 2; ++i) {
        // The template argument is the output's width; merge_files uses it on input bytes only
        // after finding that the input has the same width.
        int r = width == DB_EXTENDED ? merge_files<DB_EXTENDED>(ins[i], a, i, out, width)
                                     : merge_files<DB_STANDARD>(ins[i], a, i, out, width);
        if (r != MERGE_OK) return r;
    }
    return MERGE_OK;
}

// Sorts in place, so afterwards the table no longer follows the disk numbers. Sorted as ONE, ONE,
// OTHER, SHARED, SHARED, SHARED, TWO, it reports at entry 1 and entry 4; entry 5 equals the one
// two places before it and is skipped.
void merge_duplicates(char* labels, uint32_t n, void (*report)(const char* label, void* ctx), void* ctx) {
    struct entry {
        char t[MERGE_LABEL_SIZE];
    };
    auto* e = reinterpret_cast<entry*>(labels);
    std::sort(e, e + n, [](const entry& x, const entry& y) { return std::memcmp(x.t, y.t, DB_LABEL_LEN) < 0; });
    for (uint32_t i = 1; i < n; ++i) {
        if (std::memcmp(e[i].t, e[i - 1].t, DB_LABEL_LEN) != 0) continue;
        if (i >= 2 && std::memcmp(e[i].t, e[i - 2].t, DB_LABEL_LEN) == 0) continue;  // once per name
        report(e[i].t, ctx);
    }
}

// ---- The program ----------------------------------------------------------------

namespace {

// given and cat_given mean that the command line settled the matter and no question is asked.
// has_category is separate, because an empty category is still a category: it gives files an empty
// line, while none leaves them blank.
struct merge_run {
    char name[3][FILE_NAME_MAX + 1];  // first input, second input, output
    int given[3];
    int cat_given[2];
    char category[2][DB_CATEGORY_BOUND];
    int has_category[2];
    util_input in[2];
    util_output out;
    char* labels;
};

// Every way out passes through here, also after a good run, when the inputs and the output have
// already been closed once. labels is cleared so that a repeated call frees nothing twice.
void close_all(merge_run* m) {
    for (auto& u : m->in) util_close(&u);
    util_drop(&m->out);
    std::free(m->labels);
    m->labels = nullptr;
}

// Shows the error and ends through the exit path.
int fail(merge_run* m, const char* text) {
    util_error(text, 1);
    close_all(m);
    return util_leave(1, 1);
}

// The text is built in the shared work buffer, so name must not point into that buffer.
int fail_named(merge_run* m, const char* format, const char* name) {
    std::snprintf(prog.work_buffer, WORK_BUFFER_SIZE, format, name);
    return fail(m, prog.work_buffer);
}

// Fills in the defaults first and lets the arguments replace them: 1 is the configuration, 2 and 3
// the inputs, 4 the output, 5 and 6 the categories. A default that gets too long with TVNIDIR is
// built again without it.
void set_names(merge_run* m, int argc, char** argv) {
    char dir[80];
    if (util_workdir(dir) != 0) message("Unable to determine current working directory", 0);
    util_startup_name(prog.config_name, "TVNICNF", dir, "TALVOREN.CNF");
    const char* idir = dos_getenv("TVNIDIR");
    bool too_long = false;
    for (int i = 0; i < 2; ++i)
        if (complete(m->name[i], idir, dir, ".DIR") != 0) {
            complete(m->name[i], nullptr, dir, ".DIR");
            too_long = true;
        }
    if (too_long) {
        std::snprintf(prog.work_buffer, WORK_BUFFER_SIZE, "File name %.200s is too long, default kept", idir);
        message(prog.work_buffer, 0);
    }
    if (complete(m->name[2], "MERGED.DIR", idir, dir) != 0) complete(m->name[2], "MERGED.DIR", dir, "");
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (i > 6) {
            util_extra_args(a);
            break;
        }
        // Categories are handled before the test for "*", so in these two places "*" is ordinary
        // category text.
        if (i >= 5) {
            int c = i - 5;
            m->cat_given[c] = 1;
            m->has_category[c] = 1;
            // "-": an empty category line; a category line must fit the readers' bound.
            if (std::strcmp(a, "-") != 0) std::snprintf(m->category[c], sizeof m->category[c], "%s", a);
            continue;
        }
        // Set before the "*" test: a "*" keeps the default name and also suppresses the question.
        if (i >= 2) m->given[i - 2] = 1;
        if (std::strcmp(a, "*") == 0) continue;
        util_arg_name(i == 1 ? prog.config_name : m->name[i - 2], a);
    }
}

// Edits a name after a question; 1 on Esc.
int ask_name(char* name, const char* question, const char* empty_text) {
    for (;;) {
        scr_puts(question, 1);
        scr_newline(1);
        uint16_t key =
            edit_line(FILE_NAME_MAX, FILE_NAME_MAX, -1, 0, name, ED_MACROS | ED_UPPER | ED_ALARM | ED_TAB_ENDS);
        // Tab ends the editing and hands the name to selwin; the result then passes the same test
        // for an empty name as a typed one.
        if (key == K_TAB) selwin(name);
        if (key == K_ESC) return 1;
        scr_newline(1);
        if (name[0]) return 0;
        message(empty_text, 0);
    }
}

// Opens and checks one input; 0, else the exit code already given.
int open_input(merge_run* m, int i, int* code) {
    const char* name = m->name[i];
    util_input* u = &m->in[i];
    // On failure fail_named has already closed everything and run the exit path, so the caller
    // only returns the code. The comma makes the function's own result 1 after the code is stored.
    if (util_open(name, u) != 0) return *code = fail_named(m, "Can't open file %s", name), 1;
    switch (util_header(u)) {
    case UH_OK: break;
    case UH_FOREIGN: return *code = fail_named(m, "%s is not a TALVOREN database!", name), 1;
    case UH_RELEASE1:
        scr_puts_n(2, 1, name,
                   " is a release 1 database.  It must be loaded and resaved by\nTALVOREN version 2.0 or later "
                   "to convert it to a form which this\nroutine can handle.\n");
        return *code = fail(m, "Bad version"), 1;
    default: return *code = fail_named(m, "Error reading input file %s", name), 1;
    }
    std::snprintf(prog.work_buffer, WORK_BUFFER_SIZE, "%s: %ld disks, %ld subdirectories, %ld files\n", name,
                  long(u->nv), long(u->ns), long(u->nf));
    scr_puts(prog.work_buffer, 1);
    return 0;
}

void ask_category(merge_run* m, int c, const char* question) {
    scr_puts(question, 1);
    scr_newline(1);
    int n = cfg.num[N_MAX_CATEGORY];
    // The configured maximum may exceed the buffer; one byte stays reserved for the terminating
    // zero.
    if (n > DB_CATEGORY_BOUND - 1) n = DB_CATEGORY_BOUND - 1;
    char* text = getname(n, 0, nullptr);
    scr_newline(1);
    if (!text) return;  // Return alone: none
    std::snprintf(m->category[c], sizeof m->category[c], "%s", text);
    m->has_category[c] = 1;
    std::free(text);
}

void report_duplicate(const char* label, void*) {
    char text[64];
    std::snprintf(text, sizeof text, "Error: duplicate volume name %.11s", label);
    message(text, 0);
}

}  // namespace

int tvnmerge(int argc, char** argv) {
    // The streams' buffers are large: on the heap.
    std::unique_ptr<merge_run> run_holder(new merge_run{});
    merge_run& m = *run_holder;
    // The zeroed structure would hold handle 0, which is standard input's, so unopened files are
    // marked with -1 before any exit can reach close_all.
    m.in[0].h = m.in[1].h = m.out.h = -1;
    util_start("TALVOREN database merging utility version 5.3 - ");
    // Comes before util_config because it sets prog.config_name.
    set_names(&m, argc, argv);
    util_pause();
    util_config();

    const char* questions[2] = {"\nEnter/edit name of first input database:", "\nEnter/edit name of second input database:"};
    int code = 0;
    for (int i = 0; i < 2; ++i) {
        if (!m.given[i] && ask_name(m.name[i], questions[i], "Need a file name!") != 0) {
            close_all(&m);
            return util_leave(1, 1);
        }
        if (open_input(&m, i, &code) != 0) return code;
    }

    merge_input a{&m.in[0].in, m.in[0].width, m.in[0].nv, m.in[0].ns, m.in[0].nf, nullptr};
    merge_input b{&m.in[1].in, m.in[1].width, m.in[1].nv, m.in[1].ns, m.in[1].nf, nullptr};
    int width = merge_width(a, b);
    // If either input is already extended, an extended output is no surprise and the question is
    // left out.
    if (width == DB_EXTENDED && a.width == DB_STANDARD && b.width == DB_STANDARD) {
        scr_puts("\nOutput database size will require Talvoren/Extended, is this acceptable: ", 1);
        if (!ask_yn(-1)) {
            close_all(&m);
            return util_leave(1, 1);
        }
    }

    // Both counts are bounded by their files' sizes, so the product is sane.
    uint64_t labels_size = (uint64_t(a.nv) + b.nv) * MERGE_LABEL_SIZE;
    // malloc(0) may return null, which would look like a lack of memory, so at least one byte is
    // requested.
    m.labels = static_cast<char*>(std::malloc(labels_size ? size_t(labels_size) : 1));
    // Not fatal: with labels null, merge_volumes stores none and the duplicate check is skipped.
    if (!m.labels)
        message("Warning, not enough memory to do check for duplicate volume names", MSG_NO_WAIT);

    if (!m.given[2] && ask_name(m.name[2], "\nEnter/edit name for merged database:", "Need an output file name") != 0) {
        close_all(&m);
        return util_leave(1, 1);
    }
    // The inputs are still being read while the output is written, so the output must not be one
    // of them; the check has to come before util_create.
    const char* others[2] = {m.name[0], m.name[1]};
    // A refused output name ends the run with nothing merged: no "Done".
    if (util_output_check(m.name[2], others, 2) != 0) {
        close_all(&m);
        return util_leave(1, 0);
    }
    if (util_create(m.name[2], &m.out) != 0) return fail_named(&m, "Can't open output file %s", m.name[2]);

    if (!m.cat_given[0]) {
        scr_puts("\nYou may specify common categories to be assigned to all files from\n"
                 "each database, or just hit return if you do not want to do this.\n"
                 "In any case, existing categories will not be overwritten\n",
                 1);
        ask_category(&m, 0, "Enter common category for files from first database:");
    }
    if (!m.cat_given[1]) ask_category(&m, 1, "Enter common category for files from second database:");
    // The pointer stays null unless a category was given, since an empty string would add empty
    // category lines.
    if (m.has_category[0]) a.category = m.category[0];
    if (m.has_category[1]) b.category = m.category[1];

    int r = merge_volumes(&a, &b, &m.out.out, width, m.labels);
    // Duplicates are only reported; both disks stay in the output and the merge goes on.
    if (r == MERGE_OK && m.labels) merge_duplicates(m.labels, a.nv + b.nv, report_duplicate, nullptr);
    if (r == MERGE_OK) r = merge_records(&a, &b, &m.out.out, width);
    if (r == MERGE_READ_1 || r == MERGE_READ_2)
        return fail_named(&m, "Error reading input file %s", m.name[r == MERGE_READ_1 ? 0 : 1]);
    if (r != MERGE_OK) return fail(&m, "Error writing output file");
    for (auto& u : m.in) util_close(&u);
    // Closing can still fail after every write has succeeded, so success is reported only after
    // this.
    if (util_finish(&m.out) != 0) return fail(&m, "Error closing output file");
    close_all(&m);
    return util_leave(0, 1);
}
