// Entry point of the main program.
#include "config/usage.h"
#include "shell/shell.h"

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
    // Answered before talvoren_main touches the display or the Ctrl-Break state, so the process
    // just ends with status 0.
    if (usage_request(argc, argv, TVN_EDITION_VERSION,
                      "Usage: " TVN_PROGRAM " [configuration file] [database file]\n"
                      "  With a database file named the start-up load does not ask for it;\n"
                      "  \"=\" as the second argument is the configuration name with .DIR.\n"
                      "  TVNPRINT names the printer definition file."))
        return 0;
    return talvoren_main(argc, argv);
}
