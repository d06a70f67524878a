// Start-up, files and the way out, shared by the three companion programs.
#include "utilities/companion/companion.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue/database.h"
#include "commands/config_dialog.h"
#include "config/file_name.h"
#include "config/settings.h"
#include "config/usage.h"
#include "indexing/crit.h"
#include "indexing/indexing.h"
#include "indexing/readychk.h"
#include "platform/dos.h"
#include "platform/replace.h"
#include "ui/keys.h"
#include "ui/listedit.h"
#include "ui/prompt.h"
#include "ui/screen.h"

// Gives a command-line program its start-up, its database streams and its exit, with utl as the
// state they share. util_start sets up the screen and switches break checking off; util_error
// shows a text and keeps it in utl.last_error, which util_leave can repeat on stderr once the
// screen is gone. An input goes through util_open, util_header and util_close, an output through
// util_output_check, util_create and then util_finish or util_drop. Handles become -1 once closed,
// so a second close does nothing.
util_state utl = {0, "", -1};

namespace {


void restore_break() {
    // Does nothing while break_saved is -1, so it may run before util_start, or again at exit
    // after util_reset.
    if (utl.break_saved >= 0) dos_break_check(utl.break_saved);
}

}  // namespace

void util_start(const char* title) {
    crit_setup();
    // The permanent hooks of the layers below (the README lists them).
    dos_hook.crit_prompt = crit_dos_prompt;
    ui_hook.list_names = picker_names;  // the Tab file picker of the name prompts
    if (utl.break_saved < 0) {
        utl.break_saved = dos_break_check(0);
        std::atexit(restore_break);
    }
    // The colours of the defaults until the configuration file is read.
    settings_defaults(false);
    int16_t method = -1;
    display_setup(&method);
    scr_stream_set(nullptr);
    scr_clear(1);
    scr_puts_n(7, 1, title, RELEASE_DATE, "\n", "Built by the TALVOREN developers; free to use and share.\n",
               "\n", "Standard version for most MS/PC-DOS machines", "\n\n");
    utl.last_error[0] = '\0';
}

void util_reset() {
    restore_break();  // so a later util_start saves the setting of before
    utl = util_state{0, "", -1};
}

void util_pause() {
    if (utl.no_pause) return;
    reading_pause();  // let the banner be read
}

void util_config() {
    macros_menu(0);
    settings_defaults(false);
    getconf(1);
    scr_clear(1);
}

int util_workdir(char dir[80]) {
    std::string cwd = dos_getcwd_full();
    // 70 characters, an added backslash and the end byte take 72 of the 80 in dir. An empty or
    // longer name gives the root and -1.
    if (cwd.empty() || cwd.size() > 70) {
        std::strcpy(dir, "C:\\");
        return -1;
    }
    std::snprintf(dir, 80, "%s%s", cwd.c_str(), cwd.back() == '\\' ? "" : "\\");
    return 0;
}

void util_arg_name(char* target, const char* arg) {
    // complete writes to target and takes the same name as its default, so the default is read
    // from a copy.
    char old[FILE_NAME_MAX + 1];
    std::snprintf(old, sizeof old, "%s", target);
    if (complete(target, arg, old, "") != 0) {
        std::snprintf(prog.work_buffer, WORK_BUFFER_SIZE, "File name %.200s is too long, default kept", arg);
        message(prog.work_buffer, 0);
    }
}

void util_startup_name(char* out, const char* env, const char* directory, const char* dflt) {
    if (startup_name(out, env, directory, dflt) == 0) return;
    std::snprintf(prog.work_buffer, WORK_BUFFER_SIZE, "File name %.200s is too long, default kept", dos_getenv(env));
    message(prog.work_buffer, 0);
}

void util_extra_args(const char* first_extra) {
    scr_puts_n(3, 1, "Extra command line parameter(s) starting with ", first_extra, " ignored\n");
}

// ---- Inputs ---------------------------------------------------------------

int util_open(const char* name, util_input* u) {
    u->h = dos_open(name, DOS_READ);
    if (u->h < 0) return -1;
    u->size = dos_filesize(u->h);
    // The stream gets the address of u->h, not its value, so u has to stay where it is while it is
    // read.
    db_in_source(&u->in, db_fill_from_handle, &u->h);
    return 0;
}

int util_header(util_input* u) {
    db_header h;
    int got = db_get_header(&u->in, &h);
    if (got == DB_HEADER_EMPTY || got == DB_HEADER_FOREIGN) return u->in.error ? UH_READ_ERROR : UH_FOREIGN;
    u->width = h.width;
    if (got == DB_HEADER_BAD_VERSION) return UH_READ_ERROR;
    // Tested before the general check, so an old file gets its own answer and not just a read
    // error.
    if (h.release1) return UH_RELEASE1;
    if (got != DB_HEADER_OK) return UH_READ_ERROR;
    u->nv = h.nv;
    u->ns = h.ns;
    u->nf = h.nf;
    // Tables are sized from the counts: a file whose size is unknown could
    // make them any size.
    if (u->size < 0 || db_least_size(h) > uint64_t(u->size)) return UH_READ_ERROR;
    return UH_OK;
}

void util_close(util_input* u) {
    if (u->h >= 0) dos_close(u->h);
    u->h = -1;
}

// ---- Outputs --------------------------------------------------------------

int util_output_check(const char* name, const char* const* others, int n_others) {
    char copy[FILE_NAME_MAX + 1];
    std::snprintf(copy, sizeof copy, "%s", name);
    if (name_has_blank(copy)) return 1;
    if (Readychk(name) != 0) return 1;
    // Creating the output truncates it: never one of our own inputs or the
    // other output.
    for (int i = 0; i < n_others; ++i) {
        if (!others[i] || !dos_samefile(name, others[i])) continue;
        std::snprintf(prog.work_buffer, WORK_BUFFER_SIZE, "%.60s is the same file as %.60s, choose another name",
                      name, others[i]);
        util_error(prog.work_buffer, 1);
        return 1;
    }
    dos_dirent e;
    // Asked last: by now the name has been compared with the others, so a Y can't give up an
    // input. A name that doesn't exist yet passes without a question.
    if (dos_stat(name, &e) == 0) {
        scr_puts_n(3, 1, "File ", name, " already exists, OK to overwrite it (Y/N)? ");
        if (!ask_yn(0)) return 1;
    }
    return 0;
}

namespace {

// Room is taken this far ahead of the writes at most: never much more
// than the output needs on a disk that is nearly full.
const uint64_t RESERVE_STEP = uint64_t(8) << 20;

void reserve_for(util_output* o, uint64_t end) {
    if (o->no_reserve || end <= o->reserved) return;
    if (dos_reserve(o->h, o->reserved, RESERVE_STEP) != 0) {
        o->no_reserve = true;  // the writes find their room as usual
        return;
    }
    o->reserved += RESERVE_STEP;
}

int flush_output(void* ctx, const uint8_t* data, size_t len) {
    auto* o = static_cast<util_output*>(ctx);
    reserve_for(o, o->written + len);
    if (db_flush_to_handle(&o->h, data, len) != 0) return -1;
    o->written += len;
    return 0;
}

int64_t copy_output(void* ctx, const db_in* src, uint64_t from, size_t n) {
    auto* o = static_cast<util_output*>(ctx);
    reserve_for(o, o->written + n);
    int64_t got = db_copy_to_handle(&o->h, src, from, n);
    if (got > 0) o->written += uint64_t(got);
    return got;
}

// Flushes, and a file that took room ahead gets the size of what was written.
int finish_writes(util_output* o) {
    int r = db_out_flush(&o->out);
    if (r == 0 && o->reserved && dos_set_size(o->h, o->written) != 0) r = -1;
    o->reserved = 0;
    return r;
}

}  // namespace

int util_create(const char* name, util_output* o) {
    o->lock = -1;
    o->temp[0] = '\0';
    std::snprintf(o->name, sizeof o->name, "%s", name);
    if (dos_is_device(name)) {
        o->h = dos_create(name);
    } else {
        o->lock = dos_lock_replace(name);
        char first[FILE_NAME_MAX + 8];
        if (save_temp_name(first, sizeof first, name) != 0) std::snprintf(first, sizeof first, "%s", name);
        o->h = save_create_temp(first, name, o->temp, sizeof o->temp);
        if (o->h < 0) o->temp[0] = '\0';
    }
    if (o->h < 0) {
        dos_unlock_replace(o->lock);
        o->lock = -1;
        return -1;
    }
    o->reserved = o->written = 0;
    // Room ahead only for a new file of ours, never for a device.
    o->no_reserve = o->temp[0] == '\0';
    db_out_init(&o->out, flush_output, o);
    o->out.copy = copy_output;
    return 0;
}

int util_patch_counts(util_output* o, int width, const uint32_t* counts, int first, int n) {
    if (finish_writes(o) != 0) return -1;
    return db_patch_counts(&o->out, o->h, width, counts, first, n);
}

int util_finish(util_output* o) {
    int r = finish_writes(o);
    if (dos_close(o->h) != 0) r = -1;
    o->h = -1;
    if (o->temp[0]) {
        // On the disk before it takes the name, as a save of the database.
        if (r == 0 && (dos_sync(o->temp) != 0 || dos_replace(o->temp, o->name) != 0)) r = -1;
        if (r != 0) dos_delete(o->temp);
        o->temp[0] = '\0';
    }
    dos_unlock_replace(o->lock);
    o->lock = -1;
    return r;
}

void util_drop(util_output* o) {
    if (o->h >= 0) dos_close(o->h);
    o->h = -1;
    if (o->temp[0]) dos_delete(o->temp);
    o->temp[0] = '\0';
    dos_unlock_replace(o->lock);
    o->lock = -1;
}

// ---- Records ----------------------------------------------------------------

int util_copy_text(db_in* in, db_out* out, size_t bound) {
    uint8_t marker;
    if (db_read(in, &marker, 1) != 1) return 1;
    if (marker == ' ') return db_write(out, " ", 1) == 0 ? 0 : 2;
    char text[DB_COMMENT_BOUND + 1];
    // text holds DB_COMMENT_BOUND characters and an end byte; a larger bound would let the line
    // run past it.
    if (bound > DB_COMMENT_BOUND) bound = DB_COMMENT_BOUND;
    long n = db_read_line(in, text, bound);
    if (n < 0) return 1;
    db_write(out, "C", 1);
    db_write(out, text, size_t(n));
    return db_write(out, "\n", 1) == 0 ? 0 : 2;
}

// ---- The way out ------------------------------------------------------------

void util_error(const char* text, int wait) {
    if (!*text) return;
    // At most 511 characters are kept, which leaves room for the end byte.
    size_t n = strnlen(text, sizeof utl.last_error - 1);
    std::memcpy(utl.last_error, text, n);
    utl.last_error[n] = '\0';
    if (wait) message(text, 0);
    else scr_puts(text, 1);
}

int util_leave(int code, int done) {
    display_leave();
    // The screen is gone: repeat the last error where the user can read it.
    const char* e = utl.last_error;
    while (*e == '\n') ++e;
    // Printed only for a failing code: a refused output name followed by a good one ends with 0
    // and stays silent.
    if (*e && code != 0) std::fprintf(stderr, "%s%s", e, e[std::strlen(e) - 1] == '\n' ? "" : "\n");
    if (done) std::printf("\n** Done **\n");
    std::fflush(stdout);
    return code;
}
