// "Push to DOS": a second command processor, with the screen handed back
// to the terminal while it runs.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/settings.h"
#include "platform/dos.h"
#include "shell/shell.h"
#include "ui/keys.h"
#include "ui/prompt.h"
#include "ui/screen.h"

namespace {
const char RETURN_LINE[] = "type EXIT to return to Talvoren";
// bash's start-up files set PS1 again, so the prompt from PROMPT never
// shows there; bash still runs PROMPT_COMMAND before each prompt. Fixed
// text: nothing from outside is run through it.
const char RETURN_LINE_COMMAND[] =
    "case \"$PS1\" in *'type EXIT to return to Talvoren'*) ;; "
    "*) echo 'type EXIT to return to Talvoren' ;; esac";
}

namespace {
bool runs_bash(const std::string& program) {
    size_t slash = program.rfind('/');
    return program.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, "bash") == 0;
}
}  // namespace

void push_to_dos() {
    std::string program = dos_shell_path();
    display_leave();
    if (!shl.prompt_changed && cfg.flag[F_CHANGE_PROMPT]) {
        const char* old = dos_getenv("PROMPT");
        std::string p = std::string(RETURN_LINE) + "$_" + (old ? old : "$n$g");
        // Not stored: left as it was, and tried again next time.
        if (dos_setenv("PROMPT", p.c_str()) == 0) {
            shl.prompt_changed = 1;
            const char* cmd = dos_getenv("PROMPT_COMMAND");  // the user's own goes on after ours
            std::string c = std::string(RETURN_LINE_COMMAND) + (cmd && *cmd ? std::string("; ") + cmd : "");
            dos_setenv("PROMPT_COMMAND", c.c_str());
        }
    }
    std::fputs("\nLoading secondary command processor, type EXIT to return to TALVOREN\n", stdout);
    // Shown whatever the shell makes of its prompt; bash shows it already,
    // from PS1 or PROMPT_COMMAND, before its first prompt.
    if (cfg.flag[F_CHANGE_PROMPT] && !(shl.prompt_changed && runs_bash(program))) std::printf("%s\n", RETURN_LINE);
    std::fflush(stdout);
    int rc = dos_exec(program.c_str());

    int16_t method = int16_t(scr.screen_method);
    display_setup(&method);
    scr_invalidate();
    scr.menu_intact = 0;
    scr.screen_dirty = 1;
    if (rc != 0) {
        message("Error executing program or unable to load ", MSG_LAST_ROW | MSG_NO_ALARM | MSG_NO_WAIT);
        message(program.c_str(), MSG_NO_ALARM | MSG_HERE);
    }
    raw_mode(1);
    break_check_state(1);
}
