#!/bin/sh
# Makes the LZH archives and the images the reader tests read, with the
# Debian tools: jlha-utils (lha), lhasa (listings), nasm, imagemagick,
# netpbm, libjpeg-turbo-progs and libtiff-tools. Writes next to itself.
# Members get fixed dates (touch -t, in UTC) so the archives do not change
# with the day they are made. Their listings are kept beside them
# (*.lst) as the tools report them.
set -eu
export TZ=UTC
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
IM=/usr/bin/convert   # ImageMagick itself, not any wrapper earlier in PATH

# ---- LZH archives -----------------------------------------------------------
# Several members, two directory levels, an empty member and a long name.
mkdir -p tree/docs/sub
i=0; while [ $i -lt 40 ]; do echo 'hello world'; i=$((i + 1)); done > tree/README.TXT
: > tree/EMPTY.DAT
printf 'abc' > tree/docs/notes.txt
seq 1 500 > tree/docs/sub/numbers.list
printf 'x' > tree/LongFileName.text
touch -t 199403151230.44 tree/README.TXT
touch -t 199001020304.06 tree/EMPTY.DAT tree/docs/notes.txt tree/docs/sub/numbers.list \
    tree/LongFileName.text tree/docs/sub tree/docs
for level in 0 1 2; do
    rm -f "$here/lha_l$level.lzh"
    (cd tree && lha "a$level" "$here/lha_l$level.lzh" README.TXT EMPTY.DAT docs LongFileName.text >/dev/null)
    lhasa v "$here/lha_l$level.lzh" | sed -E "/Total/s/ +[A-Z][a-z]{2} +[0-9]+ +[0-9:]+\$//" > "$here/lha_l$level.lst"
done
# A level-2 member dated before 1980.
mkdir old && printf 'old' > old/OLD.TXT && touch -t 197507040000 old/OLD.TXT
rm -f "$here/lha_old.lzh"
(cd old && lha a2 "$here/lha_old.lzh" OLD.TXT >/dev/null)
lhasa v "$here/lha_old.lzh" | sed -E "/Total/s/ +[A-Z][a-z]{2} +[0-9]+ +[0-9:]+\$//" > "$here/lha_old.lst"
# A level-2 header of more than 256 bytes (a deep path), then another member.
long=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa
mkdir -p "deep/$long/$long/$long/$long"
printf 'deep' > "deep/$long/$long/$long/$long/deep.txt"
printf 'after' > deep/after.txt
touch -t 200102030405.06 "deep/$long/$long/$long/$long/deep.txt" deep/after.txt
rm -f "$here/lha_long.lzh"
(cd deep && lha a2 "$here/lha_long.lzh" "$long/$long/$long/$long/deep.txt" after.txt >/dev/null)
lhasa v "$here/lha_long.lzh" | sed -E "/Total/s/ +[A-Z][a-z]{2} +[0-9]+ +[0-9:]+\$//" > "$here/lha_long.lst"
# Self-extracting form: a small DOS program in front of the archive.
nasm -f bin -o stub.bin "$here/sfxstub.asm"
cat stub.bin "$here/lha_l1.lzh" > "$here/lha_sfx.exe"

# ---- BMP --------------------------------------------------------------------
$IM -size 40x30 gradient:red-blue -type TrueColor BMP3:"$here/bmp24.bmp"
$IM -seed 7 -size 32x20 plasma:red-yellow -colors 200 -type Palette BMP3:"$here/bmp8.bmp"
$IM -size 48x16 gradient:green-navy -colors 12 ppm:- | ppmtobmp -windows -bpp 4 2>/dev/null > "$here/bmp4.bmp"
$IM -size 17x9 pattern:checkerboard -monochrome pbm:- | ppmtobmp -windows -bpp 1 2>/dev/null > "$here/bmp1.bmp"
$IM -size 20x10 gradient:yellow-purple -colors 16 ppm:- | ppmtobmp -os2 -bpp 4 2>/dev/null > "$here/bmp_os2.bmp"
# No packaged tool writes a top-down BMP: turn the 24-bit one over (rows in
# reverse order, height negated), which is all a top-down file is.
python3 - "$here/bmp24.bmp" "$here/bmp_top.bmp" <<'PY'
import struct, sys
d = bytearray(open(sys.argv[1], 'rb').read())
off, = struct.unpack_from('<I', d, 10)
w, h = struct.unpack_from('<ii', d, 18)
bpp, = struct.unpack_from('<H', d, 28)
row = (w * bpp // 8 + 3) // 4 * 4
rows = [d[off + i * row: off + (i + 1) * row] for i in range(h)]
struct.pack_into('<i', d, 22, -h)
open(sys.argv[2], 'wb').write(d[:off] + b''.join(reversed(rows)) + d[off + h * row:])
PY

# ---- GIF --------------------------------------------------------------------
$IM -size 100x50 gradient:black-white -colors 4 -colorspace Gray "$here/gif_grey.gif"
$IM rose: -colors 256 -comment 'made for the reader tests' "$here/gif_rose.gif"
$IM -size 33x7 pattern:checkerboard -monochrome "$here/gif_bw.gif"

# ---- JPEG -------------------------------------------------------------------
$IM rose: ppm:rose.ppm
cjpeg -quality 75 rose.ppm > "$here/jpg_rgb.jpg"
$IM -size 64x40 gradient:white-black pgm:grey.pgm
cjpeg -grayscale grey.pgm > "$here/jpg_grey.jpg"
cjpeg -progressive rose.ppm > "$here/jpg_prog.jpg"
# An empty comment segment (length 2) before the frame header.
wrjpgcom -comment '' "$here/jpg_grey.jpg" > "$here/jpg_com.jpg"

# ---- PCX --------------------------------------------------------------------
$IM -seed 3 -size 40x25 plasma:blue-orange -colors 16 ppm:- | ppmtopcx -planes 4 > "$here/pcx16.pcx" 2>/dev/null
$IM rose: -colors 256 -type Palette PCX:"$here/pcx256.pcx"
ppmtopcx -24bit rose.ppm > "$here/pcx24.pcx" 2>/dev/null
$IM -size 17x9 pattern:checkerboard -monochrome pbm:- | ppmtopcx > "$here/pcx_bw.pcx" 2>/dev/null
# 256 colours: the palette follows the image data, the header one is left zero.
$IM -seed 3 -size 24x12 plasma:red-blue -colors 200 ppm:- | ppmtopcx > "$here/pcx256_end.pcx" 2>/dev/null
$IM -size 4x40 gradient:white-black -colorspace Gray -depth 8 ppm:- | ppmtopcx > "$here/pcx256_grey.pcx" 2>/dev/null

# ---- TIFF -------------------------------------------------------------------
$IM rose: -define tiff:endian=lsb -compress None TIFF:"$here/tif_rgb_ii.tif"
tiffcp -B "$here/tif_rgb_ii.tif" "$here/tif_rgb_mm.tif"
$IM -size 30x20 gradient:white-black -colorspace Gray -depth 8 -compress None TIFF:grey.tif
tiffcp -B grey.tif "$here/tif_grey_mm.tif"
tiffcp -L grey.tif "$here/tif_grey_ii.tif"
$IM -size 64x16 pattern:checkerboard -monochrome -compress Group4 TIFF:"$here/tif_bw.tif"
$IM -seed 5 -size 24x24 plasma:green-red -colors 64 -type Palette -compress LZW TIFF:"$here/tif_pal.tif"

# What the tools say about the images, for comparison with the categories.
for f in "$here"/*.bmp "$here"/*.gif "$here"/*.jpg "$here"/*.pcx "$here"/*.tif; do
    printf '%s %s\n' "$(basename "$f")" "$(/usr/bin/identify -format '%wx%h %z-bit %[type] %[colorspace]' "$f[0]")"
done > "$here/images.lst"

# ---- Fuzz seeds ----------------------------------------------------------------
# The LZH and image targets take a leading byte (self-extracting flag; image
# format 0 BMP, 1 GIF, 2 JPEG, 3 PCX, 4 TIFF). LBR and HYPER files are built
# byte by byte: no packaged tool writes them.
corpus=$here/../../../fuzz/corpus
mkdir -p "$corpus/lzh" "$corpus/lbr" "$corpus/hyp" "$corpus/image"
for f in lha_l0.lzh lha_l1.lzh lha_l2.lzh; do
    { printf '\000'; cat "$here/$f"; } > "$corpus/lzh/$f"
done
{ printf '\001'; cat "$here/lha_sfx.exe"; } > "$corpus/lzh/lha_sfx.exe"
seed() { { printf "\\00$1"; cat "$here/$2"; } > "$corpus/image/$2"; }
seed 0 bmp8.bmp; seed 0 bmp_os2.bmp; seed 1 gif_grey.gif; seed 2 jpg_grey.jpg
seed 3 pcx16.pcx; seed 4 tif_grey_mm.tif; seed 4 tif_bw.tif
python3 - "$corpus" <<'PY'
import struct, sys
corpus = sys.argv[1]
# Library: one directory sector; two active members, one deleted, then free.
d = bytearray(128)
d[0:32] = bytes([0]) + b' ' * 11 + struct.pack('<HH', 0, 1) + bytes(16)
ents = [(0, b'MAIN    C  ', 1, 2, 28, 5845), (0xFE, b'OLD     TXT', 3, 1, 0, 731),
        (0, b'READ    ME ', 4, 1, 100, 6000)]
for i, (st, name, idx, ln, pad, days) in enumerate(ents, 1):
    e = bytes([st]) + name + struct.pack('<HHHHHHH', idx, ln, 0, days, 0, 0x6000, 0) + bytes([pad]) + bytes(5)
    d[32 * i:32 * i + 32] = e
d += b'\x1a' * (4 * 128)
open(corpus + '/lbr/plain.lbr', 'wb').write(bytes(d))
t = bytearray(d)
t[1:12] = b'********DIR'
t[32 + 16:32 + 32] = b'3/15/91 12:30:44'
open(corpus + '/lbr/textdate.lbr', 'wb').write(bytes(t))
# HYPER: a packed member with a path, then a stored one.
h = b''
for kind, name, data, size, time, date in [(b'HP', b'SRC\\MAIN.C', b'Z' * 40, 95, 0x4138, 0x18C7),
                                          (b'ST', b'READ.ME', b'hello world\n', 12, 0xBF7D, 0x1A42)]:
    h += b'\x1a' + kind + b'\x26' + struct.pack('<IIHH', len(data), size, time, date) + bytes(5)
    h += bytes([len(name)]) + name + data
open(corpus + '/hyp/two.hyp', 'wb').write(h)
PY
