#!/usr/bin/env bash
# Times indexing a tree of 16,000 files in 1,000 directories (through
# bench/indexing_bench) against find listing the same tree with names,
# sizes and times. Usage: bench/index_vs_find.sh [build dir]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build=${1:-$here/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The shape indexing_bench makes when it is given no tree.
python3 - "$work" <<'PY'
import os, sys
root = sys.argv[1]
seed = 0
def fill(d):
    global seed
    os.makedirs(d, exist_ok=True)
    for i in range(16):
        if i % 4 == 3:
            name = "a rather long name %d-%d.text" % (seed, i)
        else:
            name = "F%05d%02d.DAT" % (seed % 100000, i)
        with open(os.path.join(d, name), "w") as f:
            f.write(name)
    seed += 1
for t in range(40):
    top = os.path.join(root, "TOP%d" % t)
    fill(top)
    for s in range(24):
        fill(os.path.join(top, "sub%d" % s))
PY
echo "tree: $(find "$work" -type f | wc -l) files in $(find "$work" -mindepth 1 -type d | wc -l) directories"
now() { date +%s%N; }
runs=5
t0=$(now)
for i in $(seq $runs); do find "$work" -printf '%p %s %T@\n' >/dev/null; done
t1=$(now)
find_ms=$(( (t1 - t0) / runs / 1000000 ))
echo "find -printf, mean of $runs runs: ${find_ms} ms (process start included)"
out=$(TVN_BENCH_TREE="$work" "$build/bin/indexing_bench" --benchmark_filter=index_tree \
      --benchmark_repetitions=$runs --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null)
# CSV columns: name, iterations, real_time, cpu_time, time_unit (ms here).
index_ms=$(printf '%s\n' "$out" | awk -F, '/_mean"/ { printf "%d", $3 }')
echo "indexing (diskadd), mean of $runs runs: ${index_ms} ms"
[ "$find_ms" -gt 0 ] || find_ms=1
echo "ratio: $(awk -v a="$index_ms" -v b="$find_ms" 'BEGIN { printf "%.2f", a / b }')"
