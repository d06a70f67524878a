// Entry point of TVNMARK.
#include "config/usage.h"
#include "utilities/mark/mark.h"

// Answers a usage request with the help text and exit code 0; otherwise the exit code is whatever
// tvnmark returns.
int main(int argc, char** argv) {
    if (usage_request(argc, argv, "TVNMARK - TALVOREN database modification utility version 5.31",
                      "Usage: tvnmark [configuration file] [input database]\n"
                      "  With an input database named it is not asked for."))
        return 0;
    return tvnmark(argc, argv);
}
