// Entry point of tvn.
#include "utilities/tvn/tvn.h"

int main(int argc, char** argv) { return tvn_main(argc, argv); }
