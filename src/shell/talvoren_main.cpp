// Entry point of the main program.
#include "config/usage.h"
#include "platform/dos.h"
#include "platform/term.h"
#include "shell/shell.h"

#include <cstdio>

#ifdef TVN_EXTENDED
// Chooses the edition's name and version text at compile time, answers a usage request with them,
// and otherwise starts the program proper.
#define TVN_EDITION_VERSION "TALVOREN/Extended disk indexing program version 5.31"
#define TVN_PROGRAM "talvorex"
#else
#define TVN_EDITION_VERSION "TALVOREN disk indexing program version 5.31"
#define TVN_PROGRAM "talvoren"
#endif

int main(int argc, char** argv) {
    if (usage_request(argc, argv, TVN_EDITION_VERSION,
                      "Usage: " TVN_PROGRAM " [configuration file] [database file]\n"
                      "  With a database file named the start-up load does not ask for it;\n"
                      "  \"=\" as the second argument is the configuration name with .DIR.\n"
                      "  TVNPRINT names the printer definition file."))
        return 0;
    // Screens drawn where they cannot show are garbage: said in one line
    // instead, before anything reaches the terminal. A method chosen in
    // TVNDISP is taken as it is.
    const char* method = dos_getenv("TVNDISP");
    if (!method || !*method) {
        if (const char* why = con_unusable()) {
            std::fprintf(stderr, "%s\n", why);
            return 2;
        }
    }
    return talvoren_main(argc, argv);
}
