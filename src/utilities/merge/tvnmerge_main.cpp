// Entry point of TVNMERGE.
#include "utilities/merge/merge.h"

int main(int argc, char** argv) { return tvnmerge(argc, argv); }
