// The guards of the commands that need a catalogue with disks or files in
// it: the catalogue only counts, the message is the user's.
#include "output/output.h"

#include "catalogue/catalogue.h"
#include "ui/prompt.h"

int no_disks() {
    if (cat.nv == 0) {
        message("No disks in database", 0);
        return 1;
    }
    return 0;
}

int no_files() {
    if (cat.nf == 0) {
        message("No files in database", 0);
        return 1;
    }
    return 0;
}
