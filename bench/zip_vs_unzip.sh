#!/usr/bin/env bash
# Times listing a ~200 MB ZIP of 10,000 stored members: unzip -Z1 against
# zipadd (through bench/zip_bench). Usage: bench/zip_vs_unzip.sh [build dir]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build=${1:-$here/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/big.zip" <<'PY'
import random, struct, sys, zlib
random.seed(7)
out = open(sys.argv[1], "wb")
cd = bytearray()
off = 0
for i in range(10000):
    data = random.randbytes(20000)
    name = b"dir%02d/file%05d.bin" % (i % 50, i)
    crc = zlib.crc32(data)
    fields = struct.pack("<HHHHIIIH", 10, 0, 0, 0x6000, 0x2821, crc, 20000, 20000)
    out.write(b"PK\3\4" + fields[:22] + struct.pack("<HH", len(name), 0) + name + data)
    cd += b"PK\1\2" + struct.pack("<H", 20) + fields[:22] + struct.pack("<HHHHHII", len(name), 0, 0, 0, 0, 0, off) + name
    off += 30 + len(name) + 20000
out.write(cd + b"PK\5\6" + struct.pack("<HHHHIIH", 0, 0, 10000, 10000, len(cd), off, 0))
PY
ls -l "$work/big.zip"
echo "unzip -Z1, 5 runs:"
time (for i in 1 2 3 4 5; do unzip -Z1 "$work/big.zip" >/dev/null; done)
echo "zipadd:"
"$build/bin/zip_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
