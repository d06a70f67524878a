// placeholder
#include "output/listing.h"
int multi_column_listing(int) { return 0; }
int multi_column_choice() { return 0; }
