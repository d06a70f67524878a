// Entry point of the main program.
#include "config/usage.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    if (usage_request(argc, argv, "TALVOREN disk indexing program version 5.31",
                      "Usage: talvoren [configuration file] [database file]\n"
                      "  With a database file named the start-up load does not ask for it;\n"
                      "  \"=\" as the second argument is the configuration name with .DIR.\n"
                      "  TVNPRINT names the printer definition file."))
        return 0;
    return talvoren_main(argc, argv);
}
