// Readychk: ask the drive for its free space under the critical-error
// handler, and offer a retry while it does not answer.
#include "indexing/readychk.h"

#include <cstdio>
#include <string>

#include "config/settings.h"
#include "indexing/crit.h"
#include "platform/dos.h"
#include "ui/prompt.h"
#include "ui/screen.h"

int Readychk(const char* path) {
    dos_reset();  // flush, and take the medium now behind the letter
    int drive = path[0] && path[1] == ':' ? (path[0] & 0x1F) - 1 : dos_getdrive();
    char letter = char('A' + drive);
    for (;;) {
        crit_install();
        dos_space s;
        int r = dos_freespace(drive, &s);
        crit_remove();
        if (crit_error) {
            // What the platform knows of the cause (an image that is none,
            // the end of a collection) follows on a line of its own.
            std::string why = dos_not_ready_why(drive);
            std::snprintf(prog.work_buffer, WORK_BUFFER_SIZE, "Error reading drive %c:, is disk properly inserted?\n%s%s",
                          letter, why.c_str(), why.empty() ? "" : "\n");
            message(prog.work_buffer, MSG_NO_WAIT);
            prompt_puts("Hit Y to retry, N to cancel operation: ");
            if (ask_yn(-1)) continue;
            return 1;
        }
        if (r == 0xFFFF) {
            std::snprintf(prog.work_buffer, WORK_BUFFER_SIZE, "Readychk: Invalid drive mode letter %c:", letter);
            message(prog.work_buffer, 0);
            return 1;
        }
        dos_reset();
        return 0;
    }
}

drive_strings drv_str;

void drive_strings_reset() { drv_str = drive_strings{}; }

const char* drive_root(int which) {
    std::snprintf(drv_str.root[which], 4, "%c:\\", cfg.drive[which]);
    return drv_str.root[which];
}

const char* drive_mask(int which) {
    std::snprintf(drv_str.mask[which], 7, "%c:\\*.*", cfg.drive[which]);
    return drv_str.mask[which];
}
