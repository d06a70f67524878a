// The configuration file's dialogue: asking for its name, reading it into
// the settings and writing them, with the messages around it. The byte
// layout itself is config/config_file.
#include "commands/config_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/database.h"
#include "config/config_file.h"
#include "config/settings.h"
#include "indexing/crit.h"
#include "indexing/readychk.h"
#include "platform/dos.h"
#include "platform/replace.h"
#include "ui/keys.h"
#include "ui/listedit.h"
#include "ui/prompt.h"
#include "ui/screen.h"

namespace {

// The largest file getconf reads; far above any real configuration.
constexpr size_t CONF_MAX_BYTES = 1 << 20;

uint16_t ask_name(char* name, const char* what, int output) {
    scr_puts_n(7, 1, "Enter/edit ", output ? "output" : "input", what, ", TAB popup,", " or ",
               esc_key_name, ":\n");
    uint16_t key = edit_line(FILE_NAME_MAX, FILE_NAME_MAX, -1, 0, name,
                             ED_MACROS | ED_UPPER | ED_ALARM | ED_TAB_ENDS);
    if (key == K_TAB) selwin(name);  // the pop-up file picker
    return key;
}

bool drive_ready(const char* name) { return Readychk(name) == 0; }

// Reads the whole file; false on a read error.
bool read_file(int h, std::vector<uint8_t>& data) {
    uint8_t chunk[4096];
    for (;;) {
        int64_t got = dos_read(h, chunk, sizeof chunk);
        if (got < 0) return false;
        if (got == 0) return true;
        if (data.size() + size_t(got) > CONF_MAX_BYTES) return true;  // the rest is never needed
        data.insert(data.end(), chunk, chunk + got);
    }
}

void read_error(const char* name) {
    int16_t method = int16_t(scr.detected_method);
    display_setup(&method);
    scr_clear(1);
    std::snprintf(prog.work_buffer, sizeof prog.work_buffer, "\nError reading configuration file %s", name);
    message(prog.work_buffer, MSG_NO_WAIT);
    message("possibly created by a previous version of TALVOREN?", MSG_NO_ALARM);
}

// The temporary file written first, in the directory of the configuration
// file, so that a failed write never destroys the old file.
std::string temp_name(const char* name) {
    std::string s = name;
    size_t cut = s.find_last_of("\\:");
    s.erase(cut == std::string::npos ? 0 : cut + 1);
    return s + "TVNCONF.$$$";
}

}  // namespace

uint16_t ask_conf_name(int output) { return ask_name(prog.config_name, " configuration file name", output); }
uint16_t ask_db_name(int output) { return ask_name(prog.database_name, " database file name", output); }

int getconf(int use_current) {
    scr.screen_dirty = 1;
    if (!use_current) {
        ask_conf_name(0);
        if (entry_aborted) return 1;
    }
    const char* name = prog.config_name;
    if (!drive_ready(name)) return 1;

    int h = dos_open(name, DOS_READ);
    if (h < 0) {
        std::snprintf(prog.work_buffer, sizeof prog.work_buffer,
                      "Configuration file %s not found.\nConfiguration unchanged", name);
        message(prog.work_buffer, MSG_NO_ALARM);
        return 1;
    }
    std::vector<uint8_t> data;
    bool read_ok = read_file(h, data);
    dos_close(h);
    int r = read_ok ? conf_parse(data.data(), data.size()) : CONF_READ_ERROR;
    if (r == CONF_NO_MEMORY) {
        message("Out of memory in getconf", 0);
        return 1;
    }
    if (r != CONF_OK) {
        read_error(name);
        return 1;
    }
    raw_mode(1);
    int16_t method = int16_t(cfg.num[N_SCREEN_METHOD]);
    display_setup(&method);
    scr_clear(1);
    scr_puts_n(3, 1, "Configuration initialized from file ", name, "\n");
    return 0;
}

void putconf() {
    ask_conf_name(1);
    if (entry_aborted) return;
    if (name_has_blank(prog.config_name)) return;
    const char* name = prog.config_name;
    if (!drive_ready(name)) return;

    // The numbers of the display in use are saved, not the menu's choices;
    // the screen size is the one set up, not its cut to a smaller terminal
    // (display set-up keeps it in the numbers).
    if (scr.set_up) {
        cfg.num[N_SCREEN_METHOD] = scr.screen_method;
        cfg.num[N_VIDEO_SEGMENT] = scr.video_segment;
    }
    std::string image = conf_build();
    // One save of the file at a time; the new copy is a new file of its
    // own, never a link planted at its name.
    int lock = dos_lock_replace(name);
    struct unlock_at_end {
        int lock;
        ~unlock_at_end() { dos_unlock_replace(lock); }
    } unlock{lock};
    char tmp_name[FILE_NAME_MAX + 16];
    crit_install();
    int h = save_create_temp(temp_name(name).c_str(), name, tmp_name, sizeof tmp_name);
    std::string tmp = tmp_name;
    if (h < 0 || crit_error) {
        if (h >= 0) {
            dos_close(h);
            dos_delete(tmp.c_str());
        }
        if (crit_error) {
            message("Can't write, check disk for write protection", 0);
        } else {
            std::snprintf(prog.work_buffer, sizeof prog.work_buffer,
                          "Unable to open %s, configuration info not saved", tmp.c_str());
            message(prog.work_buffer, 0);
        }
        crit_remove();
        return;
    }
    bool ok = dos_write(h, image.data(), image.size()) == int64_t(image.size());
    ok = dos_close(h) == 0 && ok;
    // Synced before it takes the name, which it does in one step: the old
    // file is there until the new one replaces it.
    ok = ok && dos_sync(tmp.c_str()) == 0;
    crit_remove();
    if (!ok) {
        dos_delete(tmp.c_str());  // the old file is still there
        message("Error writing configuration file", 0);
        return;
    }
    if (dos_replace(tmp.c_str(), name) != 0) {
        // The new settings stay in the temporary file; nothing is deleted.
        message("Error writing configuration file", 0);
        return;
    }
    scr_puts_n(3, 1, "\nConfiguration file ", name, " saved");
}
