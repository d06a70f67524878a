// Entry point of TVNMERGE.
#include "config/usage.h"
#include "utilities/merge/merge.h"

// Answers a usage request with the help text and exit code 0; otherwise hands the whole command
// line to tvnmerge and returns its exit code.
int main(int argc, char** argv) {
    if (usage_request(argc, argv, "TALVOREN database merging utility version 5.3",
                      "Usage: tvnmerge [configuration file] [input 1] [input 2] [output]\n"
                      "                [category 1] [category 2]\n"
                      "  A name given is not asked for; a category \"-\" is an empty common category."))
        return 0;
    return tvnmerge(argc, argv);
}
