// What every program says about itself on the command line, before any
// screen is set up.
#pragma once

extern const char RELEASE_DATE[];  // shown in every program's banner

// "--help" or "--version" as the first argument: prints the version (and
// for --help the usage and the environment) on standard output and returns
// 1, so the program ends with exit code 0; any other argument returns 0.
int usage_request(int argc, char** argv, const char* version, const char* usage);
