// Entry point of TVNMARK.
#include "utilities/mark/mark.h"

int main(int argc, char** argv) { return tvnmark(argc, argv); }
