// Entry point of the main program.
#include "shell/shell.h"

int main(int argc, char** argv) { return talvoren_main(argc, argv); }
