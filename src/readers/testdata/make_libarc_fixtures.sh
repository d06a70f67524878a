#!/usr/bin/env bash
# Makes the fixtures of the 7z, RAR, tar, CAB, cpio, xar and CD-image
# readers with the real tools (Debian packages tar, gzip, bzip2, xz-utils,
# zstd, 7zip, gcab, cpio, libarchive-tools, genisoimage). Run from anywhere;
# the results are committed, so the tests never depend on a tool's version.
# Beside each archive NAME goes NAME.lst: what `bsdtar -tv` lists for it
# (TZ=UTC), which the tests hold the catalogue to.
# The RAR fixtures are not made here (no tool among Debian's packages writes
# RAR): the tests read them from the shared corpora.
set -euo pipefail
export TZ=UTC LC_ALL=C
here="$(cd "$(dirname "$0")" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The tree: files at the top, two levels of subdirectories, an empty file, a
# name longer than 8.3 and one whose extension is longer than 3.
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
touch -t 199907040800.00 tree/docs/sub tree/docs tree
members=(readme.txt empty.dat docs docs/guide.txt docs/sub docs/sub/deep.bin docs/longfilename.text)

# ---- tar, plain and compressed -----------------------------------------------
(cd tree && tar --format=gnu --owner=0 --group=0 --no-recursion -cf ../basic.tar "${members[@]}")
gzip -9 -n -c basic.tar > basic.tgz
bzip2 -9 -c basic.tar > basic.tbz
xz -c basic.tar > basic.txz
zstd -q -c basic.tar > tarball.zst
cp basic.tgz tarball.gz

# ---- single compressed files ---------------------------------------------------
# gzip keeps the name and the date in its header (-N); the others keep neither.
printf 'Notes kept in a compressed file, line after line.\n%.0s' {1..40} > notes.txt
touch -t 200206071011.12 notes.txt
gzip -9 -N -c notes.txt > notes.gz
bzip2 -9 -c notes.txt > notes.bz2
xz -c notes.txt > notes.xz

# ---- 7z ------------------------------------------------------------------------
(cd tree && 7zz a -bd -bso0 -mtm=on -mx=5 ../basic.7z "${members[@]}")
# Headers encrypted with the password: nothing can be listed without it.
(cd tree && 7zz a -bd -bso0 -mhe=on -psecret ../enchdr.7z readme.txt)

# ---- CAB -------------------------------------------------------------------------
(cd tree && gcab -c -z ../basic.cab readme.txt empty.dat docs/guide.txt docs/sub/deep.bin docs/longfilename.text)

# ---- cpio and xar ------------------------------------------------------------------
(cd tree && printf '%s\n' "${members[@]}" | cpio -o -H newc --quiet -R 0:0 > ../basic.cpi)
(cd tree && bsdtar --format xar --uid 0 --gid 0 --no-recursion -cf ../basic.xar "${members[@]}")

# ---- a CD image ----------------------------------------------------------------------
# ISO 9660 names up to 31 characters (-l), no Joliet or Rock Ridge: what the
# project's own ISO 9660 reader reads.
genisoimage -quiet -no-pad -l -V BASICCD -o basic.iso tree
# With Joliet names beside the 8.3 ones: the disc's own names are the long names.
genisoimage -quiet -no-pad -J -V JOLIETCD -o joliet.iso tree
# Rock Ridge names of 200 characters six folders deep: a path of 1.2 KB.
mkdir deep
d=deep
for c in a b c d e f; do d="$d/$(printf "$c%.0s" $(seq 200))"; done
mkdir -p "$d"
printf 'deep down\n' > "$d/the file at the bottom.txt"
printf 'top\n' > deep/top.txt
find deep -exec touch -t 202001020304.00 {} +
genisoimage -quiet -no-pad -R -V DEEPCD -o deep.iso deep

for f in basic.tar basic.tgz basic.tbz basic.txz tarball.zst tarball.gz basic.7z basic.cab basic.cpi \
         basic.xar basic.iso joliet.iso; do
  bsdtar -tvf "$f" > "$f.lst"
done
for f in basic.tar basic.tgz basic.tbz basic.txz tarball.zst tarball.gz notes.gz notes.bz2 notes.xz \
         basic.7z enchdr.7z basic.cab basic.cpi basic.xar basic.iso joliet.iso deep.iso; do
  cp "$f" "$here/"
  [ -f "$f.lst" ] && cp "$f.lst" "$here/"
done
