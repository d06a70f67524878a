// TVNMARK: the copy with .ID entries, and the program around it.
#include "utilities/mark/mark.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "catalogue/database.h"
#include "commands/config_dialog.h"
#include "config/file_name.h"
#include "config/settings.h"
#include "platform/dos.h"
#include "ui/keys.h"
#include "ui/listedit.h"
#include "ui/prompt.h"
#include "ui/screen.h"
#include "utilities/companion/companion.h"

namespace {

// Stands for "no disk or folder yet". Masked disk numbers stay below the member bit, so none
// equals it and the first record goes through the single-record steps of mark_files.
const uint32_t NONE = 0xFFFFFFFFu;

// The entry's bytes at d: a plain record named ".ID" (db_plain_size).
template <int W>
void encode_id_entry(uint8_t* d, uint32_t volume, uint32_t parent) {
    // The zeroed record leaves the name empty, with only the extension set. That empty name is how
    // mark_files recognises an entry already in place.
    db_file e{};
    std::strcpy(e.ext, "ID");
    e.volume = volume;
    e.parent = parent;
    db_encode_file(d, W, e);
    d[db_file_fixed_size(W)] = d[db_file_fixed_size(W) + 1] = ' ';  // no comment, no category
}

// Writes straight to the stream, so a caller that has gathered a run must flush it first, or the
// entry would land ahead of records that precede it.
template <int W>
int put_id_entry(db_out* out, uint32_t volume, uint32_t parent) {
    uint8_t b[db_plain_size(W)];
    encode_id_entry<W>(b, volume, parent);
    return db_write(out, b, sizeof b);
}

}  // namespace

namespace {

// The file records, with the width a constant: the loop runs a million times.
template <int W>
int mark_files(db_in* in, uint32_t nf, db_out* out, uint32_t* added) {
    // Counts the entries inserted so far. It decides whether records can pass as unchanged bytes,
    // how far members' parents are raised, and what the caller adds to the file count.
    uint32_t k = 0;
    uint32_t prev_volume = NONE, prev_parent = NONE;
    // Records whose bytes pass through unchanged are copied in runs; a
    // member whose archive moved gets its parent patched in its bytes.
    db_run run{nullptr, 0};
    // A raw volume field holds the disk number with the member flag as one bit above it, so bit -
    // 1 masks out the disk.
    constexpr uint32_t bit = db_member_bit(W);
    // Plain records that need no entry before them (the disk and folder of
    // the one before, or a member) in bulk: as runs while no entry has
    // been added, else copied with the members' parents moved down.
    auto same_place = [&](uint32_t v, uint32_t parent) {
        // A root file needs no entry and leaves prev_parent alone. After a file in folder 5, a
        // root file and then another file in folder 5 both pass, while one in folder 6 does not.
        return (v & (bit - 1)) == prev_volume && ((v & bit) || parent == 0 || parent == prev_parent);
    };
    // Used only while k is 0, when a member's parent needs no change and the bytes can go out
    // exactly as they came.
    auto keep = [&](const uint8_t* b, uint32_t) { return same_place(db_raw_volume<W>(b), db_raw_parent<W>(b)); };
    // A record in a folder other than the one before's gets its entry
    // first, as below, unless its name is empty.
    auto put = [&](const uint8_t* b, uint8_t* d, uint32_t) -> size_t {
        uint32_t v = db_raw_volume<W>(b), parent = db_raw_parent<W>(b);
        size_t at = 0;
        if (!same_place(v, parent)) {
            // Returning 0 hands the record to the single-record steps below. The refusals here
            // come before k and prev_parent change, so that a refused record is not counted twice.
            // A new disk, a member out of place and an empty name are all left to those steps.
            if ((v & (bit - 1)) != prev_volume || (v & bit) || !b[DB_FILE_NAME]) return 0;
            if (W == DB_STANDARD && uint64_t(nf) + k + 1 > 0xFFFF) return 0;
            encode_id_entry<W>(d, prev_volume, parent);
            prev_parent = parent;
            ++k;
            at = db_plain_size(W);
        } else if (v & bit) {
            // A member's parent is a file record number, which insertions shift: with k at 2,
            // parent 3 becomes 5. Other records hold a folder number, which stays valid because
            // the folder table is copied in its order.
            parent += k;
            if (W == DB_STANDARD && parent > 0xFFFF) return 0;
        }
        std::memcpy(d + at, b, DB_PLAIN_MOVE);
        db_raw_patch<W>(d + at, v, parent);
        return at + db_plain_size(W);
    };
    for (uint32_t i = 0; i < nf; ++i) {
        // Once a standard database has outgrown 16-bit record numbers, the bulk paths are skipped
        // and the next record reaches the check that returns MARK_TOO_MANY.
        if (!(W == DB_STANDARD && uint64_t(nf) + k > 0xFFFF)) {
            uint32_t n = 0;
            if (k == 0) {
                // Bulk copying without an entry lasts until the first insertion. After that
                // db_plain_run writes to the stream itself, so the gathered run has to be flushed
                // before it to keep the records in order. Its room per record allows for an entry
                // followed by a full DB_PLAIN_MOVE copy.
                n = db_plain_pass<W>(in, out, &run, nf - i, keep);
            } else if (db_run_flush(out, &run) == 0) {
                n = db_plain_run<W>(in, out, nf - i, db_plain_size(W) + DB_PLAIN_MOVE, put);
            }
            if (out->error) return MARK_WRITE_ERROR;
            // The bulk step took n records. The one now at i stopped it and is handled singly
            // below, with the loop's own increment counting it.
            i += n;
            if (i == nf) break;
        }
        db_raw_record raw{};
        db_file f;
        bool whole = db_take_raw(in, W, 0, &raw) != 0;
        if (whole) {
            // Only these three fields are filled from a whole record. Name and extension are read
            // in place from its bytes, and the remaining fields of f stay unset unless the record
            // is decoded later.
            f.volume = raw.volume;
            f.member = raw.member;
            f.parent = raw.parent;
        } else {
            if (db_run_flush(out, &run) != 0) return MARK_WRITE_ERROR;
            if (db_get_file(in, W, &f) != 0) return MARK_READ_ERROR;
        }
        const char* name = whole ? reinterpret_cast<const char*>(raw.bytes + DB_FILE_NAME) : f.name;
        const char* ext = whole ? reinterpret_cast<const char*>(raw.bytes + DB_FILE_EXT) : f.ext;
        bool renamed = false;
        uint32_t v = f.volume;
        if (v != prev_volume) {
            // Folder tracking restarts with each disk, so its first file in a folder gets an entry
            // whatever folder the previous disk ended in.
            prev_volume = v;
            prev_parent = NONE;
            // A dummy record at a disk's start is turned into the disk's .ID entry instead of
            // getting one before it. Its name becomes empty, so the test below inserts nothing and
            // k stays as it was.
            if (std::strcmp(name, "DUMMY_EN") == 0 && std::strcmp(ext, "TRY") == 0) {
                // The record will be written from f, so the fields not picked out above, such as
                // size and date, must be decoded first.
                if (whole) db_decode_file(raw.bytes, W, &f);
                std::memset(f.name, 0, sizeof f.name);
                std::memset(f.ext, 0, sizeof f.ext);
                std::strcpy(f.ext, "ID");
                name = f.name;
                renamed = true;
            }
            // An empty name means the record is itself an entry, so marking a database again does
            // not double it. A disk whose first file lies in folder 4 gets two entries, one for
            // the root here and one for folder 4 below, and k rises by 2.
            if (name[0]) {
                db_run_flush(out, &run);
                put_id_entry<W>(out, v, 0);
                ++k;
            }
        }
        // Members are left out because their parent is an archive's record number, not a folder.
        // An entry already present still sets prev_parent, so the files after it in that folder
        // get no second one.
        if (!f.member && f.parent != 0 && f.parent != prev_parent) {
            prev_parent = f.parent;
            if (name[0]) {
                db_run_flush(out, &run);
                put_id_entry<W>(out, v, f.parent);
                ++k;
            }
        }
        // The archive record has moved down by the entries inserted before it.
        if (f.member) f.parent += k;
        // Checked after this record's own insertions, in 64 bits so that the sum cannot wrap. With
        // 65530 records the sixth insertion brings the total to 65536 and ends the copy.
        if (W == DB_STANDARD && (uint64_t(nf) + k > 0xFFFF || f.parent > 0xFFFF)) return MARK_TOO_MANY;
        if (whole && !renamed) {
            // An unchanged parent lets the bytes join the run. A changed one needs the run written
            // first and the record put out on its own with the new number.
            int rc = f.parent == raw.parent ? db_run_add(out, &run, raw)
                                            : (db_run_flush(out, &run), db_put_raw(out, W, raw, f.volume, f.parent));
            if (rc != 0) return MARK_WRITE_ERROR;
            continue;
        }
        // A renamed dummy record goes after the records gathered before it.
        if (db_run_flush(out, &run) != 0 || db_put_file(out, W, f) != 0) return MARK_WRITE_ERROR;
        if (whole) {
            // The text fields as they are.
            size_t fixed = db_file_fixed_size(W);
            // Everything after the fixed part is the comment and category, already whole in
            // raw.bytes, so nothing more is read from the input for this record.
            if (db_write(out, raw.bytes + fixed, raw.size - fixed) != 0) return MARK_WRITE_ERROR;
            continue;
        }
        int r = util_copy_text(in, out, DB_COMMENT_BOUND);
        if (r == 0) r = util_copy_text(in, out, DB_CATEGORY_BOUND);
        if (r) return r == 1 ? MARK_READ_ERROR : MARK_WRITE_ERROR;
    }
    if (db_run_flush(out, &run) != 0) return MARK_WRITE_ERROR;
    // The 32-bit count of an extended database is tested once at the end. The 64-bit sum keeps an
    // overflow visible.
    if (W == DB_EXTENDED && uint64_t(nf) + k > 0xFFFFFFFFu) return MARK_TOO_MANY;
    *added = k;
    return MARK_OK;
}

}  // namespace

// Copies header, disks, folders and files in file order. The header gets the input's file count,
// since the number of entries is known only at the end; the caller must patch it by added, which
// stays 0 unless the copy succeeds.
int mark_copy(db_in* in, int width, uint32_t nv, uint32_t ns, uint32_t nf, db_out* out, uint32_t* added) {
    *added = 0;
    db_put_header(out, width, DB_VERSION, nv, ns, nf);
    for (uint32_t v = 0; v < nv; ++v) {
        db_volume vol;
        if (db_get_volume(in, width, &vol) != 0) return MARK_READ_ERROR;
        db_put_volume(out, width, vol);
    }
    char path[DB_PATH_BOUND];
    db_run run{nullptr, 0, nullptr};  // entries passing through as bytes
    for (uint32_t s = 0; s < ns; ++s) {
        uint32_t vol;
        db_raw_record raw;
        if (db_take_raw_subdir(in, width, &vol, &raw)) {
            db_run_add(out, &run, raw);
            continue;
        }
        // The folders gathered as bytes must be written before this one, which is read and written
        // field by field, or the folder numbers that files refer to would shift.
        db_run_flush(out, &run);
        if (db_get_subdir(in, width, &vol, path) != 0) return MARK_READ_ERROR;
        db_put_subdir(out, width, vol, path);
    }
    if (db_run_flush(out, &run) != 0) return MARK_WRITE_ERROR;

    // Chooses the loop compiled for this width; a width other than DB_EXTENDED is handled as
    // standard.
    return width == DB_EXTENDED ? mark_files<DB_EXTENDED>(in, nf, out, added) : mark_files<DB_STANDARD>(in, nf, out, added);
}

// ---- The program ----------------------------------------------------------------

namespace {

struct mark_run {
    util_input in;
    util_output out;
    char out_name[FILE_NAME_MAX + 1];
};

// The common way out, also after Esc and after success. By then the input may never have been
// opened, or be closed already, and the output may be finished, so both calls here must cope with
// those states.
int leave(mark_run* m, int code) {
    util_close(&m->in);
    util_drop(&m->out);
    return util_leave(code, 1);
}

int fail(mark_run* m, const char* text) {
    util_error(text, 1);
    return leave(m, 1);
}

// The defaults come first because util_arg_name completes an argument against the name already in
// the target. The first argument is the configuration file, the second the database.
void set_names(int argc, char** argv) {
    char dir[80];
    if (util_workdir(dir) != 0) message("Unable to determine current working directory", 0);
    util_startup_name(prog.config_name, "TVNICNF", dir, "TALVOREN.CNF");
    util_startup_name(prog.database_name, "TVNIDIR", dir, "TALVOREN.DIR");
    char* target[2] = {prog.config_name, prog.database_name};
    for (int i = 1; i < argc; ++i) {
        if (i > 2) {
            util_extra_args(argv[i]);
            break;
        }
        // Set before the "*" test, so a "*" as second argument accepts the default database
        // without a question.
        if (i == 2) prog.db_name_given = 1;
        if (std::strcmp(argv[i], "*") != 0) util_arg_name(target[i - 1], argv[i]);
    }
}

// 0 with the output created; 1 on Esc.
int ask_output(mark_run* m) {
    char dflt[FILE_NAME_MAX + 1];
    if (complete(dflt, "ID-ADDED", prog.database_name, "") != 0) std::strcpy(dflt, "ID-ADDED.DIR");
    for (;;) {
        // Each new attempt starts from the default again, not from the name just refused.
        std::strcpy(m->out_name, dflt);
        scr_puts_n(7, 1, "Enter/edit ", "output", " database file name", ", TAB popup,", " or ", esc_key_name, ":\n");
        uint16_t key = edit_line(FILE_NAME_MAX, FILE_NAME_MAX, -1, 0, m->out_name,
                                 ED_MACROS | ED_UPPER | ED_ALARM | ED_TAB_ENDS);
        if (key == K_TAB) selwin(m->out_name);
        if (key == K_ESC) return 1;
        scr_newline(1);
        // Naming the input here makes the check refuse it as output, which would otherwise be
        // replaced while it is being read.
        const char* others[1] = {prog.database_name};
        if (util_output_check(m->out_name, others, 1) != 0) continue;
        if (util_create(m->out_name, &m->out) == 0) return 0;
        std::snprintf(prog.work_buffer, WORK_BUFFER_SIZE, "Can't open output file %s\n", m->out_name);
        util_error(prog.work_buffer, 0);
    }
}

}  // namespace

// Runs the steps in a fixed order: names before util_config, which needs the configuration name,
// and the input's header before the output question, so a database that cannot be handled leaves
// no output file. Gives 0 on success, 1 on failure or Esc.
int tvnmark(int argc, char** argv) {
    // The streams' buffers are large: on the heap.
    std::unique_ptr<mark_run> run_holder(new mark_run{});
    mark_run& m = *run_holder;
    // util_input gives its handle no default, so it would start as 0, a number a real handle can
    // have. leave closes the input even when nothing was opened.
    m.in.h = m.out.h = -1;
    prog.db_name_given = 0;
    util_start("TVNMARK - TALVOREN database modification utility version 5.31 - ");
    util_pause();
    set_names(argc, argv);
    util_config();

    // The first pass asks only when no name was given. After a failed open, ask is 1 and the user
    // must enter another name or press Esc.
    for (int ask = !prog.db_name_given;; ask = 1) {
        if (ask) {
            ask_db_name(0);
            if (entry_aborted) return leave(&m, 1);
            scr_newline(1);
        }
        if (util_open(prog.database_name, &m.in) == 0) break;
        std::snprintf(prog.work_buffer, WORK_BUFFER_SIZE, "Can't open file %s\n", prog.database_name);
        util_error(prog.work_buffer, 0);
    }
    switch (util_header(&m.in)) {
    case UH_OK: break;
    case UH_FOREIGN: return fail(&m, "Not a TALVOREN database!");
    case UH_RELEASE1:
        scr_puts("This is a release 1 database.  It must be loaded and resaved by\nany TALVOREN 2.xx or 3.xx "
                 "version to convert it to a form which this\nroutine can handle.\n",
                 1);
        return fail(&m, "Bad version");
    default: return fail(&m, "Error reading input file");
    }
    std::snprintf(prog.work_buffer, WORK_BUFFER_SIZE, "%ld disks, %ld subdirectories, %ld files\n", long(m.in.nv),
                  long(m.in.ns), long(m.in.nf));
    scr_puts(prog.work_buffer, 1);

    if (ask_output(&m) != 0) return leave(&m, 1);
    scr_puts_n(3, 1, "\nWriting to ", m.out_name, "...");
    scr_present();

    uint32_t k = 0;
    int r = mark_copy(&m.in.in, m.in.width, m.in.nv, m.in.ns, m.in.nf, &m.out.out, &k);
    if (r == MARK_READ_ERROR) return fail(&m, "Error reading input file");
    if (r == MARK_TOO_MANY) {
        scr_puts("\nToo many file records for a standard database", 1);
        return fail(&m, "Error writing output file");
    }
    if (r != MARK_OK) return fail(&m, "Error writing output file");
    if (k > 0) {
        std::snprintf(prog.work_buffer, WORK_BUFFER_SIZE, "\n%d .ID entries made", int(k));
        scr_puts(prog.work_buffer, 1);
        // The sum fits the header field, as mark_copy has already refused a total too large for
        // the width. With 100 files and 7 entries, count 2 becomes 107; with no entries the header
        // is already right.
        uint32_t nf = m.in.nf + k;
        if (util_patch_counts(&m.out, m.in.width, &nf, 2, 1) != 0) {
            scr_puts("\nError positioning to patch number of files", 1);
            return fail(&m, "Error writing output file");
        }
    }
    util_close(&m.in);
    if (util_finish(&m.out) != 0) return fail(&m, "Error closing output file");
    return leave(&m, 0);
}
