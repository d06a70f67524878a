#!/bin/sh
# Makes the FAT image fixtures of fat_test.cpp with dosfstools (mkfs.fat)
# and mtools, at a fixed clock (faketime, UTC) so every directory entry and
# the label entries carry known dates. Run from anywhere; writes next to
# itself. The listings the tools then show are kept beside each image
# (*.txt) as the expectations the tests hold.
set -eu
cd "$(dirname "$0")"
export TZ=UTC MTOOLS_SKIP_CHECK=1
clock='2024-05-17 13:45:30'
at() { faketime "$clock" "$@"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Host files with known contents. README.TXT spans three 1024-byte clusters.
i=0; : >"$work/README.TXT"
while [ $i -lt 100 ]; do printf 'line %03d of the readme\r\n' $i >>"$work/README.TXT"; i=$((i+1)); done
printf 'memo in the old letters\r\n' >"$work/MEMO.TXT"
printf 'system file' >"$work/HIDDEN.SYS"
printf 'plain' >"$work/PLAIN.DAT"
: >"$work/EMPTY.DAT"
printf 'named the long way' >"$work/Long file name.txt"
head -c 3000 /dev/zero | tr '\0' 'J' >"$work/JUNK.TMP"
head -c 5000 /dev/zero | tr '\0' 'F' >"$work/FRAG.BIN"
printf 'fat16 payload\n' >"$work/DATA.TXT"

# 360K floppy: label, nested directories, attributes, a long name, a
# deleted entry before DOCS, and FRAG.BIN fragmented around PLAIN.DAT
# (it reuses the clusters of the deleted JUNK.TMP).
f=floppy360.img
rm -f $f
at mkfs.fat -C -n TVN_DISK01 -i 1234ABCD $f 360 >/dev/null
at mcopy -i $f "$work/README.TXT" ::README.TXT
at mcopy -i $f "$work/JUNK.TMP" ::JUNK.TMP
at mcopy -i $f "$work/PLAIN.DAT" ::PLAIN.DAT
at mdel -i $f ::JUNK.TMP
at mcopy -i $f "$work/FRAG.BIN" ::FRAG.BIN
at mcopy -i $f "$work/HIDDEN.SYS" ::HIDDEN.SYS
at mcopy -i $f "$work/EMPTY.DAT" ::EMPTY.DAT
at mcopy -i $f "$work/Long file name.txt" "::Long file name.txt"
at mcopy -i $f "$work/PLAIN.DAT" ::KILLED.TMP
at mmd -i $f ::DOCS ::DOCS/LETTERS ::DOCS/LETTERS/OLD
at mcopy -i $f "$work/MEMO.TXT" ::DOCS/LETTERS/OLD/MEMO.TXT
at mattrib -i $f +h +s +a ::HIDDEN.SYS
at mattrib -i $f -a ::PLAIN.DAT
at mattrib -i $f +r ::EMPTY.DAT
at mdel -i $f ::KILLED.TMP
{
    mlabel -s -i $f ::
    mdir -a -i $f ::
    mdir -a -i $f ::DOCS/LETTERS/OLD
    mattrib -i $f ::/HIDDEN.SYS ::/PLAIN.DAT ::/EMPTY.DAT ::/README.TXT
} >floppy360.txt

# 160K single-sided floppy (media byte FEh, which DOS 1.x also knew
# without a parameter block), no label.
f=floppy160.img
rm -f $f
at mkfs.fat -C -M 0xFE -f 2 -r 64 -s 1 -S 512 -i 0160BEEF $f 160 >/dev/null
at mcopy -i $f "$work/PLAIN.DAT" ::PLAIN.DAT
{
    mlabel -s -i $f :: || true
    mdir -a -i $f ::
} >floppy160.txt

# The smallest FAT16 volume: one sector per cluster, just over 4085 clusters.
f=fat16.img
rm -f $f
at mkfs.fat -C -F 16 -s 1 -n 'FAT16 DISK' -i 16161616 $f 2200 >/dev/null
at mmd -i $f ::SUB
at mcopy -i $f "$work/DATA.TXT" ::SUB/DATA.TXT
at mcopy -i $f "$work/README.TXT" ::README.TXT
{
    mlabel -s -i $f ::
    minfo -i $f :: | grep -E 'sector size|cluster size|small size|big size|sectors per fat'
    mdir -a -i $f ::
    mdir -a -i $f ::SUB
} >fat16.txt
