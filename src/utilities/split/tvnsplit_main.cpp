// Entry point of TVNSPLIT.
#include "config/usage.h"
#include "utilities/split/split.h"

int main(int argc, char** argv) {
    // A usage request ends here with exit code 0, before tvnsplit can prompt for names or create
    // output files.
    if (usage_request(argc, argv, "TVNSPLIT - TALVOREN database splitting utility version 5.31",
                      "Usage: tvnsplit [configuration file] [input database] [output 1] [output 2]"))
        return 0;
    return tvnsplit(argc, argv);
}
