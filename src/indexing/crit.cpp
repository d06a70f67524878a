// Critical errors: the handler records the DOS code of a failed disk call;
// callers look at crit_error after crit_remove.
#include "indexing/crit.h"

#include <cstring>
#include <string>

#include "catalogue/catalogue.h"
#include "platform/dos.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

crit_state crit = {0, 3, 0, nullptr};

const char* const crit_names[CRIT_NAMES] = {
    "Write protect", "Unknown unit", "Drive not ready", "Unknown command", "CRC", "Bad request",
    "Seek", "Unknown media type", "Sector not found", "Printer out of paper (\?\?\?)", "Write fault",
    "Read fault", "General failure", "Unknown", "Unknown", "Invalid disk change", "FCB unavailable",
    "Sharing buffer overflow",
};

namespace {
// Runs inside the failing call: it only stores the code.
void crit_handler(int code) { crit_error = uint16_t((code & 0x7F) + 1); }
}  // namespace

// DOS's own question for a critical error met where the program holds no
// handler ("Label disk" writes the label without one). Abort fails the
// call as Fail does: ending the program from inside a disk call would lose
// the catalogue in memory.
int crit_dos_prompt(int code, int drive, int writing, int can_retry) {
    std::string line = std::string("\n") + crit_name(uint16_t((code & 0x7F) + 1)) + " error " +
                       (writing ? "writing" : "reading") + " drive " + char('A' + (drive & 31)) + "\n";
    prompt_puts(line.c_str());
    for (;;) {
        prompt_puts(can_retry ? "Abort, Retry, Fail? " : "Abort, Fail? ");
        int key = get_answer_key(0xFF);
        if (key == 'R' && can_retry) return 1;
        if (key == 'A' || key == 'F' || key == K_ESC) return 0;
    }
}

void crit_reset() {
    if (crit.depth) dos_crit_restore(crit.saved);
    crit = crit_state{0, 3, 0, nullptr};
}

void crit_setup() {
    crit_action = (dos_version() & 0xFF) > 2 ? 3 : 0;
}

void crit_install() {
    crit_error = 0;
    if (crit.depth++ == 0) {
        crit.saved = dos_crit_set(crit_handler);
    }
}

void crit_remove() {
    if (crit.depth == 0) return;  // an extra remove on an error path changes nothing
    if (--crit.depth == 0) dos_crit_restore(crit.saved);
}

const char* crit_name(uint16_t code) {
    if (code == 0 || code > CRIT_NAMES) code = 15;
    return crit_names[code - 1];
}

void disk_error_report(int listing, vol_rec* v) {
    crit_remove();
    if (crit_error > CRIT_NAMES) crit_error = 15;
    if (!listing) {
        std::memcpy(v->label, "Sick Disk  ", LABEL_LEN + 1);
        cat.nv++;
    }
    if (prm.unattended) {
        // Nobody reads the prompt lines: the error goes to the notice hook
        // in one line; the caller, which knows the disk, says what became
        // of it.
        message((std::string(crit_name(crit_error)) + " error reading disk").c_str(), MSG_NO_WAIT);
        return;
    }
    std::string line = std::string("\f") + crit_name(crit_error) + " error reading disk.\n\t";
    prompt_puts(line.c_str());
    if (listing) {
        message("", 0);
        // Read: the lines below the menu are cleared, as a menu clears
        // them before its next command.
        if (scr.menu_bottom > 0 && scr.menu_bottom < scr.rows) {
            scr_clear_lines(scr.menu_bottom, scr.rows - 1);
            scr.msg_line = scr.menu_bottom;
            scr_goto(0, scr.menu_bottom, 1);
        }
        return;
    }
    prompt_puts("Volume name changed to \"Sick Disk\" in database.\nAny previous indexing of this disk has been "
                "preserved.\nSuggest reviewing and then deleting database entry for");
    message("volume \"Sick Disk\"", 0);
}
