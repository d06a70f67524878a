#!/usr/bin/env bash
# Makes the archive fixtures of the reader tests with the real tools
# (Debian packages zip, arj, arc, nasm). Run from this folder; the results
# are committed, so the tests never depend on a tool's version.
# Every file gets a fixed date (touch -t, UTC) so names, sizes, dates and
# times are known. ZOO fixtures are built byte by byte in zoo_test.cpp.
set -euo pipefail
export TZ=UTC
here="$(cd "$(dirname "$0")" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A small tree: files at the top, two levels of subdirectories, a
# zero-length file, a long name (ZIP only).
mkdir -p tree/docs/sub
printf 'Hello from the top of the tree.\r\n' > tree/readme.txt
: > tree/empty.dat
printf 'A guide with some words in it, repeated. %.0s' {1..20} > tree/docs/guide.txt
python3 -c 'import sys; sys.stdout.buffer.write(bytes((i*7+3)&255 for i in range(3000)))' > tree/docs/sub/deep.bin
printf 'long name\n' > tree/docs/longfilename.text
touch -t 199403151230.44 tree/readme.txt
touch -t 200001010000.00 tree/empty.dat
touch -t 201112312359.58 tree/docs/guide.txt
touch -t 198501020304.06 tree/docs/sub/deep.bin
touch -t 202305061718.20 tree/docs/longfilename.text
touch -t 199907040800.00 tree/docs/sub tree/docs
nasm -f bin -o stub.exe "$here/stub.asm"

# ---- ZIP ------------------------------------------------------------------
(cd tree && printf 'Archive comment\r\nsecond line\r\n' |
   zip -q -X -z -r ../basic.zip readme.txt empty.dat docs)
# Member comments (zip -c reads one line per file).
(cd tree && printf 'first member\ncomment two\n' | zip -q -X -c ../mcomment.zip readme.txt docs/guide.txt)
# A 1000-byte and a 2100-byte archive comment.
(cd tree && python3 -c 'print("c" * 999)' | zip -q -X -z ../comment1000.zip readme.txt)
(cd tree && python3 -c 'print("d" * 2099)' | zip -q -X -z ../comment2100.zip readme.txt)
# A 1517-byte comment (zip breaks it into lines) on a few KB stored: the end
# record lies across the edge of the last two search windows.
(cd tree && python3 -c 'print("e" * 1507)' | zip -q -X -0 -j -z ../comment1517.zip readme.txt docs/sub/deep.bin)
# Zip64 end records.
(cd tree && zip -q -X -fz ../zip64.zip readme.txt docs/guide.txt)
# The program part in front: the directory offset still counts from the
# start of the ZIP data.
cat stub.exe basic.zip > sfxzip.exe
cp stub.exe plain.exe

# ---- ARC ------------------------------------------------------------------
mkdir arcin
cp tree/readme.txt tree/empty.dat arcin/
cp tree/docs/guide.txt arcin/GUIDE.TXT
cp tree/docs/sub/deep.bin arcin/DEEP.BIN
(cd arcin && mv readme.txt README.TXT && mv empty.dat EMPTY.DAT &&
   touch -t 199403151230.44 README.TXT && touch -t 200001010000.00 EMPTY.DAT &&
   touch -t 201112312359.58 GUIDE.TXT && touch -t 198501020304.06 DEEP.BIN &&
   arc aw ../basic.arc README.TXT EMPTY.DAT GUIDE.TXT DEEP.BIN >/dev/null)

# ---- ARJ ------------------------------------------------------------------
printf 'ARJ archive comment\r\nline two\r\n' > arjcomment.txt
(cd tree && arj a -r -i -y -z../arjcomment.txt ../basic.arj '*' >/dev/null)
cat stub.exe basic.arj > sfxarj.exe
# A multi-volume set: one file larger than a volume, split over three.
mkdir vol
python3 -c 'import sys
x = 12345
out = bytearray()
for i in range(60000):
    x = (x * 1103515245 + 12345) & 0x7fffffff
    out.append(x >> 16 & 255)
sys.stdout.buffer.write(out)' > vol/big.bin
printf 'small one\n' > vol/small.txt
touch -t 199912312359.58 vol/big.bin
touch -t 199601011200.00 vol/small.txt
(cd vol && arj a -i -y -m0 -v25k ../multi.arj small.txt big.bin >/dev/null)

for f in basic.zip mcomment.zip comment1000.zip comment1517.zip comment2100.zip zip64.zip sfxzip.exe plain.exe \
         basic.arc basic.arj sfxarj.exe multi.arj multi.a01 multi.a02; do
  cp "$f" "$here/"
done
