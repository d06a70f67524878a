#!/usr/bin/env bash
# Times indexing a collection of 500 floppy images of 30 files each
# (through bench/collection_bench) against 500 runs of mdir -/ -a listing
# the same images, CPU time (user + system) of both, side by side in one
# run. Usage: bench/collection_vs_mdir.sh [build dir]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build=${1:-$here/build}
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/files" "$work/images"
for i in $(seq -w 0 29); do head -c $((100 + 37 * 10#$i)) /dev/zero | tr '\0' x >"$work/files/FILE$i.DAT"; done
for n in $(seq -w 1 500); do
    mkfs.fat -C -n "DISK$n" "$work/images/DISK$n.IMG" 1440 >/dev/null
    mcopy -i "$work/images/DISK$n.IMG" "$work/files"/* ::
done
echo "collection: $(ls "$work/images" | wc -l) images of $(ls "$work/files" | wc -l) files"

# CPU seconds (user + system) of a command and its children.
cpu() {
    local TIMEFORMAT='%U %S' t
    t=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
    awk -v t="$t" 'BEGIN { split(t, p, " "); printf "%.3f", p[1] + p[2] }'
}
mdir_all() { for f in "$work/images"/*.IMG; do mdir -/ -a -i "$f" :: >/dev/null; done; }
index_once() {
    TVN_BENCH_IMAGES="$work/images" "$build/bin/collection_bench" --benchmark_min_time=0.001 >/dev/null 2>&1
}
mdir_s=$(cpu mdir_all)
index_s=$(cpu index_once)
echo "500 runs of mdir -/ -a, CPU: ${mdir_s} s"
echo "indexing the collection (diskadd), CPU: ${index_s} s"
echo "ratio: $(awk -v a="$index_s" -v b="$mdir_s" 'BEGIN { printf "%.2f", a / b }')"
