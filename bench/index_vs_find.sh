#!/usr/bin/env bash
# Times indexing a generated tree (through bench/indexing_bench) against
# find listing the same tree with names, sizes and times, warm cache, in
# one run. Usage: bench/index_vs_find.sh [build dir] [large]
#   default: 16,000 files in 1,000 directories, the standard edition;
#   large:   250,000 files in 12,500 directories, the extended edition
#            (bench/indexing_xbench).
# Reports elapsed and CPU time (user + system; find's as a child's).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build=${1:-$here/build}
shape=${2:-standard}
if [ "$shape" = large ]; then
  tops=500; files=20; prog=indexing_xbench
else
  tops=40; files=16; prog=indexing_bench
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The shape the benchmark makes when it is given no tree.
python3 - "$work" "$tops" "$files" <<'PY'
import os, sys
root, tops, per_dir = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
seed = 0
def fill(d):
    global seed
    os.makedirs(d, exist_ok=True)
    for i in range(per_dir):
        if i % 4 == 3:
            name = "a rather long name %d-%d.text" % (seed, i)
        else:
            name = "F%05d%02d.DAT" % (seed % 100000, i)
        with open(os.path.join(d, name), "w") as f:
            f.write(name)
    seed += 1
for t in range(tops):
    top = os.path.join(root, "TOP%d" % t)
    fill(top)
    for s in range(24):
        fill(os.path.join(top, "sub%d" % s))
PY
echo "tree: $(find "$work" -type f | wc -l) files in $(find "$work" -mindepth 1 -type d | wc -l) directories"
runs=5
# find, warm: one run first, then the timed runs; CPU from the children's usage.
find "$work" -printf '%p %s %T@\n' >/dev/null
read -r find_ms find_cpu_ms < <(python3 - "$work" "$runs" <<'PY'
import resource, subprocess, sys, time
work, runs = sys.argv[1], int(sys.argv[2])
t0 = time.monotonic()
for _ in range(runs):
    subprocess.run(["find", work, "-printf", "%p %s %T@\n"], stdout=subprocess.DEVNULL, check=True)
wall = (time.monotonic() - t0) / runs
u = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.1f %.1f" % (wall * 1e3, (u.ru_utime + u.ru_stime) / runs * 1e3))
PY
)
echo "find -printf, mean of $runs runs: ${find_ms} ms elapsed, ${find_cpu_ms} ms CPU (process start included)"
out=$(TVN_BENCH_TREE="$work" "$build/bin/$prog" --benchmark_filter=index_tree \
      --benchmark_repetitions=$runs --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null)
# CSV columns: name, iterations, real_time, cpu_time, time_unit (ms here).
read -r index_ms index_cpu_ms < <(printf '%s\n' "$out" | awk -F, '/_mean"/ { printf "%.1f %.1f\n", $3, $4 }')
echo "indexing (diskadd), mean of $runs runs: ${index_ms} ms elapsed, ${index_cpu_ms} ms CPU"
awk -v a="$index_ms" -v b="$find_ms" -v c="$index_cpu_ms" -v d="$find_cpu_ms" \
  'BEGIN { printf "ratio: %.2f elapsed, %.2f CPU\n", a / b, c / d }'
