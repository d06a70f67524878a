// The command-line answers to --help and --version, shared by the four programs.
#include "config/usage.h"

#include <cstdio>
#include <cstring>

const char RELEASE_DATE[] = "Dec 22 2026";

// Only argv[1] is compared, exactly and with case, so "--HELP" or a "--help" in second place
// returns 0 and prints nothing.
int usage_request(int argc, char** argv, const char* version, const char* usage) {
    // Without arguments argv[1] is null, which strcmp must not be given.
    if (argc < 2) return 0;
    bool help = std::strcmp(argv[1], "--help") == 0;
    if (!help && std::strcmp(argv[1], "--version") != 0) return 0;
    std::printf("%s - %s\n", version, RELEASE_DATE);
    // The test above let just two words through, so not help means --version here, and its one
    // line is already printed.
    if (!help) return 1;
    // The environment text is part of the format string, so a percent sign added to it must be
    // doubled; usage goes in through %s and is printed as it stands.
    std::printf("\n%s\n\n"
                "Environment:\n"
                "  TVNDRIVES   drive letters on folders or disk images: A=/path;B=/disk.img\n"
                "              (without it C: and A: are the folder the program starts in)\n"
                "  TVNDEVICES  printer devices on files or commands: PRN=|lp;LPT2=/tmp/lpt2.txt\n"
                "  TVNDISP     screen method, first letter: M (monochrome), C, E, V (colour);\n"
                "              any other letter writes a plain ANSI stream\n"
                "  TVNICNF     configuration file name (default TALVOREN.CNF)\n"
                "  TVNIDIR     database file name (default TALVOREN.DIR)\n"
                "  TVNCLASSIC  1: catalogue only what DOS saw: no long names as comments,\n"
                "              no readers of today's archives\n"
                "A name argument \"*\" keeps the default; names are DOS names (C:\\DIR\\NAME.EXT).\n",
                usage);
    return 1;
}
