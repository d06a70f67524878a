#!/bin/sh
# Makes the disk images of the long-name tests of iso9660_test.cpp and
# fat_test.cpp with genisoimage, mkfs.fat and mtools at a fixed clock
# (faketime, UTC). Run from anywhere; writes next to itself.
#   lfn160.img     160K floppy written by mcopy, which stores VFAT long
#                  names as Windows does: names of one, two and three
#                  long-name parts, accents, a folder, an 8.3 name in
#                  lower case
#   joliet.iso     -J -R: a Joliet tree beside the primary one (and Rock
#                  Ridge names in the primary one)
#   rockridge.iso  -R alone: Rock Ridge names only
# and fuzz seeds made from them (fuzz/corpus/iso9660, fuzz/corpus/fat).
# Both hold the same tree: long and accented names, a folder with a long
# name holding a file, an empty folder with a long name, an 8.3 name in
# lower case (no long name) and an empty file.
set -eu
cd "$(dirname "$0")"
export TZ=UTC MTOOLS_SKIP_CHECK=1
clock='2024-05-17 13:45:30'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

t="$work/tree"
mkdir -p "$t/Long Folder Name" "$t/Empty Folder"
printf 'install it' >"$t/Installation Guide.txt"
printf 'cream' >"$t/caf$(printf '\303\251') cr$(printf '\303\250')me.txt"
printf 'numbers' >"$t/Annual Report 2024.pdf"
printf 'inside' >"$t/Long Folder Name/inside file.txt"
printf 'short' >"$t/readme.txt"
: >"$t/empty file.dat"
find "$t" -exec touch -t 202405171345.30 {} +
faketime "$clock" genisoimage -quiet -no-pad -J -R -input-charset utf-8 -V 'LONG NAMES' -o joliet.iso "$t"
faketime "$clock" genisoimage -quiet -no-pad -R -input-charset utf-8 -V 'LONG NAMES' -o rockridge.iso "$t"

f=lfn160.img
rm -f $f
faketime "$clock" mkfs.fat -C -n LONGNAMES -i 20240517 $f 160 >/dev/null
at() { faketime "$clock" "$@"; }
at mcopy -i $f "$t/caf$(printf '\303\251') cr$(printf '\303\250')me.txt" "::caf$(printf '\303\251') cr$(printf '\303\250')me.txt"
at mcopy -i $f "$t/Installation Guide.txt" "::Installation Guide.txt"
at mcopy -i $f "$t/Annual Report 2024.pdf" "::Annual Report 2024 final version.pdf"
at mcopy -i $f "$t/readme.txt" ::readme.txt
at mmd -i $f "::Long Folder Name"
at mcopy -i $f "$t/Long Folder Name/inside file.txt" "::Long Folder Name/inside file.txt"

# Fuzz seeds: the CD images without their 32 KiB system area (the fuzz
# target supplies it), the head of the floppy up to its folder's cluster.
seeds=../../../fuzz/corpus
tail -c +32769 joliet.iso >$seeds/iso9660/joliet_tail.iso
tail -c +32769 rockridge.iso >$seeds/iso9660/rockridge_tail.iso
head -c 4608 lfn160.img >$seeds/fat/lfn160_head.img
