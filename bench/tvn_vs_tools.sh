#!/usr/bin/env bash
# tvn beside the standard tools, warm cache, whole processes, in one run:
#   find:   tvn find of one name in a 1,000,000-record extended database,
#           beside grep -F of that name in the same records as text (what
#           tvn find '*.*' prints);
#   export: tvn export --format jsonl of those records, in MB/s;
#   index:  tvn index of 250,000 files in 12,500 folders into a new
#           extended database, beside find -printf over the same tree.
# Runs alternate (A B A B ...) and medians are reported, elapsed and CPU
# (user + system of the finished child).
# Usage: bench/tvn_vs_tools.sh [build dir] [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build=${1:-$here/build}
runs=${2:-11}
tvn="$build/bin/tvn"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 1000 disks of 1000 records in 20 folders each: every fiftieth record an
# archive with four members, one file in five with a comment, one in seven
# with a category.
python3 - "$here/tests" "$work/BIG.DIR" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import tvn_db
lay = tvn_db.EXTENDED
disks, per = 1000, 1000
vols, dirs, out = [], [(0, "Root")], []
n = 0
for d in range(disks):
    vols.append(lay.volume.pack(("DISK%04d" % d).ljust(11).encode(), 1440000, 5000, per, 20, 0x5A21, b"N"))
    base = len(dirs)
    dirs += [(d, "\\DIR%02d\\SUB%02d" % (s // 4, s)) for s in range(20)]
    i = 0
    while i < per:
        parent = base + i % 20
        if i % 50 == 0 and i + 5 < per:
            arc = n
            out.append(lay.file.pack(b"ARC%05d" % (d * per + i), b"ZIP", 0x2A21, 0x6000, 50000, d, parent) + b"  ")
            for m in range(4):
                out.append(lay.file.pack(b"MEM%d%04d" % (m, i), b"TXT", 0x2A21, 0x6000, 1000 + m,
                                         d | lay.member_bit, arc) + b"  ")
            n += 5
            i += 5
            continue
        rec = lay.file.pack(b"F%07d" % (d * per + i), (b"TXT", b"DOC", b"EXE", b"DAT")[i % 4], 0x2A21 + i % 300,
                            0x6000 + i, i * 37, d, parent)
        rec += b"Ca comment about file %d\n" % i if i % 5 == 0 else b" "
        rec += b"Cwork\n" if i % 7 == 0 else b" "
        out.append(rec)
        n += 1
        i += 1
head = (lay.magic + "\n" + tvn_db.VERSION + "\n").encode() + lay.counts.pack(len(vols), len(dirs), n)
with open(sys.argv[2], "wb") as f:
    f.write(head + b"".join(vols) + b"".join(lay.subdir.pack(v) + p.encode() + b"\n" for v, p in dirs))
    f.write(b"".join(out))
PY
"$tvn" find -d "$work/BIG.DIR" -o "$work/records.txt" '*.*' || true
echo "database: $(stat -c %s "$work/BIG.DIR") bytes, $(wc -l < "$work/records.txt") records; as text $(stat -c %s "$work/records.txt") bytes"

# The tree of bench/index_vs_find.sh large.
python3 - "$work/tree" 500 20 <<'PY'
import os, sys
root, tops, per_dir = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
seed = 0
def fill(d):
    global seed
    os.makedirs(d, exist_ok=True)
    for i in range(per_dir):
        name = "a rather long name %d-%d.text" % (seed, i) if i % 4 == 3 else "F%05d%02d.DAT" % (seed % 100000, i)
        with open(os.path.join(d, name), "w") as f:
            f.write(name)
    seed += 1
for t in range(tops):
    top = os.path.join(root, "TOP%d" % t)
    fill(top)
    for s in range(24):
        fill(os.path.join(top, "sub%d" % s))
PY
echo "tree: $(find "$work/tree" -type f | wc -l) files"

python3 - "$tvn" "$work" "$runs" <<'PY'
import os, resource, statistics, subprocess, sys, time
tvn, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])

# Output goes to a file, not /dev/null: grep stops at the first match when
# its output is /dev/null, and would then read only part of its input.
def timed(argv, before=None):
    if before:
        before()
    out = open(os.path.join(work, "out.txt"), "wb")
    u0 = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.monotonic()
    subprocess.run(argv, stdout=out, stderr=subprocess.DEVNULL)
    out.close()
    wall = time.monotonic() - t0
    u1 = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (u1.ru_utime - u0.ru_utime) + (u1.ru_stime - u0.ru_stime)

def pair(name_a, a, name_b, b, before_a=None):
    timed(a, before_a)
    timed(b)
    ra, rb = [], []
    for _ in range(runs):
        ra.append(timed(a, before_a))
        rb.append(timed(b))
    med = lambda rs, k: statistics.median(r[k] for r in rs)
    ratio = lambda k: statistics.median(x[k] / y[k] for x, y in zip(ra, rb))
    print("%-44s %8.1f ms elapsed %8.1f ms CPU" % (name_a, med(ra, 0) * 1e3, med(ra, 1) * 1e3))
    print("%-44s %8.1f ms elapsed %8.1f ms CPU" % (name_b, med(rb, 0) * 1e3, med(rb, 1) * 1e3))
    print("%-44s %8.2f elapsed %8.2f CPU (median of the pairs)" % ("ratio", ratio(0), ratio(1)))

db = os.path.join(work, "BIG.DIR")
name = "F0500123.DAT"
pair("tvn find " + name, [tvn, "find", "-d", db, name],
     "grep -F " + name + " (records as text)", ["grep", "-F", name, os.path.join(work, "records.txt")])

jsonl = os.path.join(work, "all.jsonl")
walls = []
timed([tvn, "export", "-d", db, "--format", "jsonl", "-o", jsonl])
for _ in range(runs):
    walls.append(timed([tvn, "export", "-d", db, "--format", "jsonl", "-o", jsonl])[0])
size = os.path.getsize(jsonl)
print("tvn export --format jsonl: %d bytes, median %.1f ms: %.0f MB/s" %
      (size, statistics.median(walls) * 1e3, size / statistics.median(walls) / 1e6))

new_db = os.path.join(work, "TREE.DIR")
def fresh():
    for n in ("TREE.DIR", "TREE.BAK"):
        try:
            os.remove(os.path.join(work, n))
        except FileNotFoundError:
            pass
tree = os.path.join(work, "tree")
pair("tvn index --extended (250,000 files)", [tvn, "index", "--extended", "-d", new_db, tree],
     "find -printf", ["find", tree, "-printf", "%p %s %T@\n"], before_a=fresh)
PY
