// The catalogue store's commands: allocation with its questions, the load
// and merge command, "Write database to disk" and the statistics.
#include <cctype>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <cstring>

#include "catalogue/database.h"
#include "commands/commands.h"
#include "config/settings.h"
#include "output/output.h"
#include "platform/dos.h"
#include "platform/replace.h"
#include "ui/listedit.h"
#include "ui/prompt.h"
#include "ui/screen.h"

#include "commands/config_dialog.h"
#include "indexing/readychk.h"
#include "output/listing.h"
#include "output/vollist.h"
#include "selection/select.h"

namespace {

void show(const char* text, int flags) { message(text, flags); }

void print(const char* text) { scr_puts(text, 1); }


// A fresh copy in place of a file-spec list; out of memory keeps the old one.
void renew_list(spec_node** head) {
    // An empty list has nothing to copy; leaving here means a null from list_copy below can be
    // read as out of memory.
    if (!*head) return;
    spec_node* copy = list_copy(*head);
    if (!copy) return;
    // The old list is freed after its copy exists, so a failed copy leaves the caller's pointer as
    // it was.
    list_free(*head);
    *head = copy;
}

// DOS file names compare without regard to case.
bool same_file_name(const char* a, const char* b) {
    // The uint8_t casts matter: toupper is undefined for a negative char, which a name with
    // accented letters can hold.
    for (; *a && *b; ++a, ++b)
        if (std::toupper(uint8_t(*a)) != std::toupper(uint8_t(*b))) return false;
    // The loop stops at the end of the shorter name, so both must have ended here: "A.DIR" and
    // "A.DIRX" differ.
    return *a == *b;
}

// Brings a size setting into the range 1 to SETTING_CAPACITY_MAX, so 0 becomes 1. alloc_catalogue
// uses it both to compare and to allocate, which keeps the two in step.
uint16_t capped(uint16_t v) {
    if (v < 1) return 1;
    return v >= SETTING_CAPACITY_MAX ? uint16_t(SETTING_CAPACITY_MAX) : v;
}

// Shows what db_load noted, in the order it was noted. The caller runs this before it looks at the
// result code, so the events appear for a failed load too.
void report_events(const load_report& r) {
    for (const load_event& e : r.events) {
        switch (e.kind) {
        case EV_INCONSISTENT_SUBDIR:
            print("\nInconsistent subdirectory info found starting at disk ");
            print(e.label);
            print("\nContact Halvern for help with data recovery");
            wait_menu_key();
            break;
        case EV_MEMBER_WARNING:
            show("Invalid volume number found for archive file member(s).  Attempting\n"
                 "repair, some disks may be flagged for reindexing", 0);
            break;
        case EV_REINDEX:
            // No wait here: many disks may be listed, and load_named_database waits once after
            // them all.
            print("\nPlease reindex ");
            print(e.label);
            break;
        }
    }
}

// The line of a save, once its file has been created.
void saving_to(const char* name) {
    print("\nSaving to file ");
    print(name);
    print("...");
}

// Another program holds the file for its save: this one waits its turn.
void save_waiting(const char* name) {
    print("\nWaiting for another program's save of ");
    print(name);
    print("...");
}

int overwrite_changed(const char* name) {
    print("\n");
    print(name);
    print(" was changed by another program since it was loaded or saved,\nOK to overwrite it (Y/N)? ");
    return ask_yn(-1);
}

// "not found", with the files where the data of a save that was cut off
// (or the previous copy) is.
void say_not_found(const char* name) {
    // The message is built up piece by piece in the shared work buffer, with n as the length so
    // far.
    save_leftover l;
    save_leftovers(name, &l);
    char* text = prog.work_buffer;
    int n = std::snprintf(text, WORK_BUFFER_SIZE,
                          "File %s not found, any in-memory\ndata preserved, default name updated", name);
    // snprintf returns the length it wanted, which can exceed the buffer. Without the test on n,
    // the remaining size would go negative and turn huge as a size_t.
    if (l.temp[0] && n > 0 && n < WORK_BUFFER_SIZE)
        n += std::snprintf(text + n, size_t(WORK_BUFFER_SIZE - n), "\nA complete new copy is in %s", l.temp);
    if (l.bak[0] && n > 0 && n < WORK_BUFFER_SIZE)
        std::snprintf(text + n, size_t(WORK_BUFFER_SIZE - n), "\nThe previous copy is in %s", l.bak);
    show(text, 0);
}

// Loads or merges prog.database_name, as cat.merge says; gettvn must have settled that flag before
// the call. Failures are reported here and nothing is returned.
void load_named_database() {
    if (!prog.db_name_given) {
        ask_db_name(0);
        if (entry_aborted) return;
    }
    // The flag serves for one load: the next one asks for the name again unless a caller sets it
    // anew.
    prog.db_name_given = 0;
    if (Readychk(prog.database_name)) return;
    char* text = prog.work_buffer;
    // The file is opened before anything is freed, so a missing file leaves the catalogue in
    // memory, as the message of say_not_found promises.
    int h = dos_open(prog.database_name, DOS_READ);
    if (h < 0) {
        say_not_found(prog.database_name);
        return;
    }
    // A merge changes the catalogue as well, so the old selection is dropped in both cases.
    cat.sel_valid = 0;
    if (!cat.merge) {
        tell_freeing();
        free_catalogue();
    }
    print("\nLoading from ");
    print(prog.database_name);
    print("...");

    std::unique_ptr<db_in> in_buffer(new db_in);  // a large buffer: on the heap
    db_in& in = *in_buffer;
    int64_t size = dos_filesize(h);
    // An unknown or failed file size is passed on as 0 rather than as a negative number turned
    // into a huge one.
    db_in_source(&in, db_fill_from_handle, &h, size > 0 ? uint64_t(size) : 0);
    load_report r;
    int rc = db_load(&in, cat.merge, &r);
    report_events(r);
    switch (rc) {
    case LOAD_OK:
        // After a merge the memory no longer matches the file just read, so the name and stamp of
        // the earlier file stay.
        if (!cat.merge) {
            cat.disk_name = prog.database_name;
            // A stamp that cannot be read is cleared, since the old one may belong to a different
            // file.
            if (dos_file_stamp(prog.database_name, &cat.disk_stamp) != 0) cat.disk_stamp.clear();
        }
        if (dos_close(h) != 0)
            show("\nError closing file", 0);
        else
            print("\n\nDatabase load completed");
        if (r.truncated) show("Warning, long comment(s) were found and truncated", 0);
        // One key press is enough however many disks were listed for reindexing, hence the break
        // after the first match.
        for (const load_event& e : r.events)
            if (e.kind == EV_REINDEX) {
                wait_menu_key();
                break;
            }
        if (cat.merge) {
            // The duplicate-name form of the volume listing, by name.
            vls.sort_option = 0;
            // A merge can bring in disks whose names are already present, so they are listed
            // straight away.
            vollist(VOL_DUPLICATES);
        }
        return;
    case LOAD_READ_ERROR:
        std::snprintf(text, WORK_BUFFER_SIZE, "Error reading database, nv, ns, nf = %d, %d, %d.",
                      int(r.prog_v), int(r.prog_s), int(r.prog_f));
        show(text, 0);
        break;
    case LOAD_EXTENDED:
        show("This database requires TALVOREN/Extended", 0);
        break;
    case LOAD_FOREIGN:
        std::snprintf(text, WORK_BUFFER_SIZE, "%s is not a TALVOREN database!", prog.database_name);
        show(text, 0);
        break;
    case LOAD_TOO_LARGE:
        std::snprintf(text, WORK_BUFFER_SIZE,
                      "Database too large, requires %lu files, %lu subdirectories, %lu disks",
                      (unsigned long)r.need_files, (unsigned long)r.need_subdirs, (unsigned long)r.need_disks);
        // Shown without a wait because the next message completes it.
        show(text, MSG_NO_WAIT);
        // The extended catalogue grows: only counts past its index range stop it.
        show(CAT_EXTENDED ? "That is more than a catalogue can hold." : "Configuration info must be changed to read this database.",
             MSG_NO_ALARM);
        break;
    case LOAD_NO_MEMORY:
        // This case returns at once and so closes the file itself; the other failures break out to
        // the shared close below.
        dos_close(h);
        show("Out of memory in routine gettvn, quit and restart recommended", 0);
        return;
    }
    // Reached by the failed loads that break out of the switch. The file was only read, so the
    // result of closing it is of no interest.
    dos_close(h);
}

}  // namespace

void tell_freeing() {
    if (cat.nv > 0) print("Freeing previously used space...");
}

// Settles whether the load merges or replaces, and passes the answer on in cat.merge. With g_flag
// set the load comes by way of alloc_catalogue, which reads the configuration and then calls back
// with 0. If merging was chosen in the outer call, the flag is already set and the nested call
// asks nothing.
void gettvn(int g_flag) {
    scr.screen_dirty = 1;
    if (cat.nv > 0 && !cat.merge) {
        show("\nMerge with in-memory database? ", MSG_NO_ALARM | MSG_NO_WAIT);
        if (ask_yn(-1)) {
            cat.merge = 1;
        } else if (cat.unsaved) {
            // Asked after a merge has been declined, since a merge keeps the data in memory.
            show("\nDatabase has not been saved, reading will destroy the in-memory data.\n"
                 "Do you want to do this? ",
                 MSG_NO_WAIT);
            if (!ask_yn(0)) return;
        }
    }
    if (g_flag) {
        ask_conf_name(0);
        if (!entry_aborted) alloc_catalogue(ALLOC_CONFIG_DB);
    } else {
        load_named_database();
    }
    // Cleared after a cancelled or failed load as well, so that the next request starts as a plain
    // load.
    cat.merge = 0;
}

// Runs in a fixed order: settings first, then the allocation if the sizes differ from those last
// asked for, then what the request ends with, which is the statistics or a load through gettvn.
int alloc_catalogue(int request) {
    if (request == ALLOC_STARTUP) {
        settings_defaults(dos_free_memory() <= 119000);
        scr_clear(1);
        // Without a configuration the start-up load asks for the name.
        if (getconf(1) != 0) prog.db_name_given = 0;
    } else if (request == ALLOC_CONFIG_DB) {
        getconf(1);
    }
    // Pointers into the settings, not copies: capping or restoring a size below changes the
    // configuration itself.
    uint16_t* want[3] = {&cfg.num[N_MAX_FILES], &cfg.num[N_MAX_SUBDIRS], &cfg.num[N_MAX_DISKS]};
    // Compared as they would be allocated, so a setting above the cap does
    // not ask again at every request.
    bool need = request == ALLOC_STARTUP || capped(*want[0]) != cat.asked_files ||
                capped(*want[1]) != cat.asked_subdirs || capped(*want[2]) != cat.asked_disks;
    if (CAT_EXTENDED && need && cat.nv > 0 && request != ALLOC_CONFIG_DB && request != ALLOC_STARTUP) {
        // The settings are only the first room of a catalogue that grows:
        // the one in memory stays and gets at least the new room (or finds
        // it later, as it grows).
        cat_reserve(capped(*want[0]), capped(*want[1]), capped(*want[2]));
        // Recorded so that the next request finds no difference. With 100 files asked for before
        // and a setting of 40000, room is reserved once and asked_files becomes 40000.
        cat.asked_files = capped(*want[0]);
        cat.asked_subdirs = capped(*want[1]);
        cat.asked_disks = capped(*want[2]);
        need = false;
    }
    // ALLOC_CONFIG_DB is left out because gettvn has already put its own questions about the data
    // in memory.
    if (need && cat.nv > 0 && request != ALLOC_CONFIG_DB) {
        show("Size limits cannot be changed with a database in memory.\n"
             "Do you want to erase data in memory? ",
             MSG_NO_WAIT);
        // On refusal the settings go back to the sizes in force; otherwise they would misstate the
        // catalogue and the same question would return at the next request.
        if (!ask_yn(0)) {
            *want[0] = cat.asked_files;
            *want[1] = cat.asked_subdirs;
            *want[2] = cat.asked_disks;
            need = false;
        }
    }
    if (need) {
        cat.sel_valid = 0;
        renew_list(&cfg.exceptions);
        renew_list(&sel.spec_list);
        renew_list(&sel.reject_list);
        // The capped sizes are stored back, so a setting of 0 reads as 1 from here on.
        for (uint16_t* w : want) *w = capped(*w);
        tell_freeing();
        if (cat_allocate(*want[0], *want[1], *want[2]) != 0) {
            show("Not enough memory.  Do you want to give up and return to DOS? ", MSG_NO_WAIT);
            if (ask_yn(0)) {
                // The display has to be given back before exit, which ends the program without
                // returning through the callers.
                display_leave();
                std::exit(1);
            }
            // The user goes on without the new allocation; the statistics or the load that would
            // have followed are skipped.
            return 1;
        }
    }
    if (request == ALLOC_MENU) show_statistics();
    if (request == ALLOC_STARTUP) {
        gettvn(0);
    } else if (request == ALLOC_CONFIG_DB) {
        // The nested load: with the unsaved flag clear it does not warn
        // again, but a plain load may still be turned into a merge.
        if (replace_ext(prog.database_name, sizeof prog.database_name, prog.config_name, ".DIR") != 0) {
            std::snprintf(prog.work_buffer, WORK_BUFFER_SIZE, "File name %s is too long, default kept",
                          prog.config_name);
            show(prog.work_buffer, 0);
            // The allocation itself succeeded, so this is 0 although no database is loaded.
            return 0;
        }
        // Makes the nested load take the derived name without asking.
        prog.db_name_given = 1;
        cat.unsaved = 0;
        gettvn(0);
    }
    return 0;
}

void save_database() {
    scr.screen_dirty = 1;
    if (no_disks()) return;
    ask_db_name(1);
    if (entry_aborted) return;
    if (name_has_blank(prog.database_name)) return;
    const char* name = prog.database_name;
    // The extra bytes hold the added extension when a name without one already fills
    // FILE_NAME_MAX.
    char bak[FILE_NAME_MAX + 8];
    replace_ext(bak, sizeof bak, name, ".BAK");
    int make_bak = cfg.flag[F_CREATE_BAK] != 0;
    // "old.bak" is the same file as "OLD.BAK": the save would erase it.
    if (make_bak && same_file_name(bak, name)) {
        show("You don't really want to use .BAK as the file extension do you?", 0);
        return;
    }
    if (Readychk(name)) return;
    dos_dirent e;
    // With backups on the old file is kept under its .BAK name, so the question is put when they
    // are off.
    if (!make_bak && dos_stat(name, &e) == 0) {
        print(name);
        print(" already exists, OK to overwrite it (Y/N)? ");
        if (!ask_yn(-1)) {
            show("Database not saved", MSG_NO_ALARM);
            return;
        }
    }
    save_report r;
    save_hooks hooks;
    hooks.created = saving_to;
    hooks.waiting = save_waiting;
    hooks.changed = overwrite_changed;
    // A stamp is passed when the target is the file last loaded or saved; for another name there
    // is nothing to compare with. It points into cat.disk_stamp, which must stay unchanged until
    // save_file returns.
    if (same_file_name(cat.disk_name.c_str(), name)) hooks.stamp = cat.disk_stamp.c_str();
    int rc = save_file(name, bak, make_bak, &r, hooks);
    // The new stamp replaces the old one, so the next save does not take this one for another
    // program's change.
    if (rc == SAVE_OK) {
        cat.disk_name = name;
        cat.disk_stamp = r.stamp;
    }
    // The old files move only after the new one is complete, so these
    // lines follow the "Saving to file" line.
    if (r.erased_bak || r.renamed_old) print("\n");
    if (r.erased_bak) print("Erasing old .BAK file\n");
    if (r.renamed_old) {
        print("Old file renamed ");
        print(bak);
        print("\n");
    }
    char* text = prog.work_buffer;
    switch (rc) {
    case SAVE_OK: print("\nReady\n"); return;
    case SAVE_CANT_CREATE:
        if (r.crit) {
            show("Can't write, check disk for write protection", 0);
        } else {
            // Names the temporary file, as that is the one being created, not the name the user
            // typed.
            std::snprintf(text, WORK_BUFFER_SIZE, "Unable to open file %s for output", r.temp_name);
            show(text, 0);
        }
        return;
    case SAVE_NOT_CONFIRMED: show("Database not saved", MSG_NO_ALARM); return;
    case SAVE_WRITE_ERROR: show("Error writing file", 0); return;
    case SAVE_CLOSE_ERROR: show("Error closing file", 0); return;
    case SAVE_BAK_ERASE: show("Unable to erase old .BAK file, new file not saved", 0); return;
    case SAVE_RENAME_OLD:
        std::snprintf(text, WORK_BUFFER_SIZE, "Unable to rename %s as %s, new file not saved", name, bak);
        show(text, 0);
        return;
    case SAVE_RENAME_NEW:
        std::snprintf(text, WORK_BUFFER_SIZE, "Unable to rename %s as %s, new file not saved",
                      r.temp_name, name);
        show(text, 0);
        return;
    }
}

void show_statistics() {
    // The extended counts reach ten digits: their column is wider there.
    const int width = CAT_EXTENDED ? 13 : 10;
    char n[3][24];
    // Numbers are right-aligned to a common width: with the thousands separator on, 70000 at width
    // 13 becomes seven blanks and 70,000.
    format_number(n[0], sizeof n[0], cat.nf, width);
    format_number(n[1], sizeof n[1], cat.ns, width);
    format_number(n[2], sizeof n[2], cat.nv, width);
    char mem[24];
    format_number(mem, sizeof mem, dos_free_memory(), width);
    char* text = prog.work_buffer;
    // Both formats take their arguments in the same order, each count followed by its limit. The
    // casts to unsigned match %u whatever the width of the limit fields.
    if (CAT_EXTENDED)
        std::snprintf(text, WORK_BUFFER_SIZE,
                      "%s  files          (room for %u, grows as filled)\n"
                      "%s  subdirectories (room for %u, grows as filled)\n"
                      "%s  disks          (room for %u, grows as filled)\n"
                      "%s  bytes of (contiguous) memory remaining.\n\nCurrent database name: %s",
                      n[0], unsigned(cat.max_files), n[1], unsigned(cat.max_subdirs), n[2],
                      unsigned(cat.max_disks), mem, prog.database_name);
    else
        std::snprintf(text, WORK_BUFFER_SIZE,
                      "%s  files          (%u max)\n%s  subdirectories (%u max)\n"
                      "%s  disks          (%u max)\n%s  bytes of (contiguous) memory remaining."
                      "\n\nCurrent database name: %s",
                      n[0], unsigned(cat.max_files), n[1], unsigned(cat.max_subdirs), n[2],
                      unsigned(cat.max_disks), mem, prog.database_name);
    print(text);
}
