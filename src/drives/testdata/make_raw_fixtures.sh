#!/bin/sh
# Makes the raw floppy fixtures of fat_test.cpp (raw_floppy_sizes): one
# image of each standard floppy size with mkfs.fat and mtools, one file in
# it, and then the parameter block of the boot sector wiped (bytes 11..61),
# as on a DOS 1.x disk or a dump whose boot sector was never written. The
# reader must then know the layout by the image size alone.
# The images are mostly zeros: each is kept up to its last sector holding
# data (rawNNNN.img) and the test pads it back with zeros to the size in
# its name (in KiB). The mdir listing before the wipe is kept in raw.txt.
set -eu
cd "$(dirname "$0")"
export TZ=UTC MTOOLS_SKIP_CHECK=1 PATH="$PATH:/usr/sbin:/sbin"
clock='2024-05-17 13:45:30'
at() { faketime "$clock" "$@"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'raw floppy payload\r\n' >"$work/RAW.TXT"

# KiB  mkfs.fat geometry options (standard DOS FORMAT layouts)
: >raw.txt
while read -r kib opts; do
    f=raw$kib.img
    t="$work/$f"
    # shellcheck disable=SC2086
    at mkfs.fat -C -i 0000$kib $opts "$t" $kib >/dev/null
    at mcopy -i "$t" "$work/RAW.TXT" ::RAW.TXT
    { echo "== $f ($opts)"; minfo -i "$t" :: | grep -E 'cluster size|root dir|small size|sectors per fat|media'; mdir -a -i "$t" ::; } >>raw.txt
    dd if=/dev/zero of="$t" bs=1 seek=11 count=51 conv=notrunc 2>/dev/null
    # Keep up to the last sector that is not all zeros.
    last=$(od -An -v -tx1 -w512 "$t" | awk '/[1-9a-f]/ { n = NR } END { print n }')
    head -c $((last * 512)) "$t" >"$f"
done <<'LIST'
180 -g 1/9 -f 2 -r 64 -s 1 -M 0xFC
320 -g 2/8 -f 2 -r 112 -s 2 -M 0xFF
720 -g 2/9 -f 2 -r 112 -s 2 -M 0xF9
1200 -g 2/15 -f 2 -r 224 -s 1 -M 0xF9
1440 -g 2/18 -f 2 -r 224 -s 1 -M 0xF0
1680 -g 2/21 -f 2 -r 16 -s 4 -M 0xF0
2880 -g 2/36 -f 2 -r 240 -s 2 -M 0xF0
LIST
