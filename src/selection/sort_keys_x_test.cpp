// The prepared-key sort's equivalence cases on the extended catalogue
// (32-bit entries and record indices).
#include "selection/sort_keys_test.cpp"
