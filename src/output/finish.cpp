// The end of a product printed page by page, and the output subsystem's
// reset: the two places that reach into the printer definition and the
// volume list from the output destination's side, kept out of output.cpp so
// the destination stays below the printer definition that writes to it.
#include "output/output.h"

#include <string>

#include "output/listing.h"
#include "output/postscript.h"
#include "output/prtdef.h"
#include "output/vollist.h"
#include "ui/prompt.h"

void output_reset() {
    output_state_reset();
    listing_reset();
    printer_def_reset();
    vollist_reset();
}

int finish_pages(bool aborted, int to_screen, bool reset_printer) {
    int failed = output_error_check();
    if (aborted || failed) {
        close_output();
        return 0;
    }
    if (to_screen) {
        wait_menu_key();
        close_output();
        return 0;
    }
    if (reset_printer) write_control_string(prt.deinit, 0, 0);
    if (out.postscript_on) {
        std::string t;
        ps_trailer(t);
        out_write_raw(t.data(), t.size());
    }
    close_checked();
    return 0;
}
