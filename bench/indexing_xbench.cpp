// Indexing a host folder of 250,000 files in 12,500 directories with the
// extended edition: the indexing benchmark on the large tree (see
// indexing_bench.cpp; bench/index_vs_find.sh large times find beside it).
#define TVN_BENCH_LARGE_TREE
#include "indexing_bench.cpp"
