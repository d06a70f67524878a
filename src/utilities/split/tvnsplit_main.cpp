// Entry point of TVNSPLIT.
#include "utilities/split/split.h"

int main(int argc, char** argv) { return tvnsplit(argc, argv); }
