#!/bin/sh
# Makes the CD-ROM image fixtures of iso9660_test.cpp with genisoimage at a
# fixed clock (faketime, UTC), every file dated 2024-05-17 13:45:30 UTC
# except where noted, and keeps isoinfo -l's listing of each beside it
# (*.txt); the test also compares its reading with a fresh isoinfo run.
#   level1.iso  8.3 names, label longer than 11 characters, a hidden file,
#               an empty file, a name without extension, nested folders
#   level2.iso  names longer than 8.3 (aliases), a folder of 120 files whose
#               records span several sectors, no label
# It also writes the fuzz seeds (fuzz/corpus/iso9660): small images
# without their 32 KiB system area, which the fuzz target supplies.
set -eu
cd "$(dirname "$0")"
export TZ=UTC
clock='2024-05-17 13:45:30'
stamp=202405171345.30
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

t="$work/one"
mkdir -p "$t/DOCS/SUB"
i=0; : >"$t/README.TXT"
while [ $i -lt 250 ]; do printf 'line %03d of the readme\r\n' $i >>"$t/README.TXT"; i=$((i+1)); done
printf 'memo in the old letters\r\n' >"$t/DOCS/MEMO.TXT"
printf 'deep down\n' >"$t/DOCS/SUB/DEEP.DAT"
printf 'system file' >"$t/HIDDEN.SYS"
: >"$t/EMPTY.DAT"
printf 'no extension' >"$t/NOEXT"
find "$t" -exec touch -t $stamp {} +
touch -t 199912312359.58 "$t/DOCS/MEMO.TXT"
faketime "$clock" genisoimage -quiet -no-pad -V 'TVN CD VOLUME 01' -hidden HIDDEN.SYS -o level1.iso "$t"

t="$work/two"
mkdir -p "$t/MANY" "$t/Long folder name"
printf 'named the long way' >"$t/Long file name.txt"
printf 'first archive' >"$t/ARCHIVE_COLLECTION_1.ZIP"
printf 'second archive' >"$t/ARCHIVE_COLLECTION_2.ZIP"
printf 'inside' >"$t/Long folder name/inside.txt"
i=1
while [ $i -le 120 ]; do printf 'file %d\n' $i >"$t/MANY/$(printf 'FILE%03d.TXT' $i)"; i=$((i+1)); done
find "$t" -exec touch -t $stamp {} +
faketime "$clock" genisoimage -quiet -no-pad -iso-level 2 -V '' -o level2.iso "$t"

for f in level1 level2; do isoinfo -l -i $f.iso >$f.txt; done

# Fuzz seeds: level1.iso and a small level 2 disc with a deeper tree.
t="$work/three"
mkdir -p "$t/A/B/C"
printf 'deep' >"$t/A/B/C/A file with a long name.txt"
printf 'top' >"$t/TOP.TXT"
find "$t" -exec touch -t $stamp {} +
faketime "$clock" genisoimage -quiet -no-pad -iso-level 3 -V 'SEED' -hidden TOP.TXT -o "$work/seed.iso" "$t"
seeds=../../../fuzz/corpus/iso9660
mkdir -p $seeds
tail -c +32769 level1.iso >$seeds/level1_tail.iso
tail -c +32769 "$work/seed.iso" >$seeds/level3_tail.iso
