// Volume labels through the platform's label calls.
#include "indexing/label.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "config/settings.h"
#include "indexing/crit.h"
#include "indexing/indexing.h"
#include "indexing/readychk.h"
#include "platform/dos.h"
#include "ui/prompt.h"
#include "ui/screen.h"

// Reads, cleans and writes 11-character volume labels, and runs the console dialogue for changing
// one. Reading gives a blank-padded heap string and leaves the entry's date and time in idx.
// Writing asks for the name, checks the drive, then reads the current label to choose between
// renaming and creating.
enum { LABEL_CHARS = 11 };

// Zero-based drive number. The mask drops the case bit, so 'B' (42h) and 'b' (62h) both give 2 - 1
// = 1; without a drive letter the current drive counts.
static int drive_of(const char* s) { return s[0] && s[1] == ':' ? (s[0] & 0x1F) - 1 : dos_getdrive(); }

char* read_label(const char* mask, int mode) {
    // Cleared first, so a failed read or listing mode leaves 0, not the previous disk's stamp.
    idx.label_date = idx.label_time = 0;
    char raw[12];
    uint16_t date, time;
    int r = dos_getlabel(drive_of(mask), raw, &date, &time);
    if (crit_error || r == -DOSE_CRITICAL) return nullptr;  // the caller reports it
    if (r < 0) {
        if (mode == MODE_LIST) prompt_puts("\vVolume is not labeled\n");
        return nullptr;
    }
    if (mode == MODE_LIST) {
        std::string line = std::string("Volume label is ") + std::string(raw, LABEL_CHARS) + "\n";
        prompt_puts(line.c_str());
        return nullptr;
    }
    char* s = static_cast<char*>(std::calloc(LABEL_CHARS + 1, 1));
    if (!s) {
        message("Out of memory in filedirx", 0);
        return nullptr;
    }
    // The zeroed buffer ends the text wherever the copy stops, so the padding can start at strlen:
    // "LINE\nTWO" becomes "LINE" and seven blanks.
    for (int i = 0; i < LABEL_CHARS && raw[i] && raw[i] != '\r' && raw[i] != '\n'; i++)
        s[i] = uint8_t(raw[i]) == 0xFF ? ' ' : raw[i];
    for (size_t i = std::strlen(s); i < LABEL_CHARS; i++) s[i] = ' ';
    idx.label_date = date;
    idx.label_time = time;
    return s;
}

char* write_label(const char* root) {
    prompt_puts("\nEnter desired volume name: ");
    char* typed = getname(LABEL_CHARS, 1, nullptr);
    if (!typed || !*typed) {
        std::free(typed);
        return nullptr;
    }
    char* name = static_cast<char*>(std::calloc(LABEL_CHARS + 1, 1));
    if (!name) {
        std::free(typed);
        message("Out of memory in filedirx", 0);
        return nullptr;
    }
    std::strncpy(name, typed, LABEL_CHARS);
    std::free(typed);
    for (size_t i = std::strlen(name); i < LABEL_CHARS; i++) name[i] = ' ';
    if (Readychk(root)) {
        std::free(name);
        return nullptr;
    }
    int drive = drive_of(root);
    // MODE_LIST would return null even for a labeled disk and lead to the create branch.
    char* cur = read_label(root, 0);
    if (cur) {
        std::free(cur);
        if (dos_label_rename(drive, name) < 0) {
            message("Unable to change volume name", 0);
            std::free(name);
            return nullptr;
        }
        std::string done = std::string("Volume label changed to ") + name + "\n";
        prompt_puts(done.c_str());
        return name;
    }
    if (dos_label_create(drive, name) < 0) {
        message("Unable to write volume name", 0);
        std::free(name);
        return nullptr;
    }
    std::string done = std::string("New volume label ") + name + " written\n";
    prompt_puts(done.c_str());
    return name;
}

void label_disk() {
    const char* mask = drive_mask(DRV_LABEL);
    if (Readychk(mask)) return;
    char* l = read_label(mask, 0);
    if (!l) {
        prompt_puts("\nDisk is not labeled");
    } else {
        std::string line = std::string("\nVolume name: ") + l;
        prompt_puts(line.c_str());
        std::free(l);
    }
    // Only the messages matter here; free also takes the null of a cancelled or failed write.
    std::free(write_label(drive_root(DRV_LABEL)));
}
