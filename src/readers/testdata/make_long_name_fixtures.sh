#!/usr/bin/env bash
# Makes the ZIP fixtures of the long-name tests with the real tools
# (Python's zipfile, Info-ZIP zip). Run from this folder; the results are
# committed. Dates are fixed so the member lines are known.
#   utf8names.zip  names with non-ASCII characters: zipfile sets flag bit 11
#   upath.zip      ASCII names with a Unicode path extra block (7075h), one
#                  of them stale (its CRC is of another name)
#   sjis.zip       a Shift-JIS name whose last character is 95h 5Ch, stored
#                  by zip as the bytes it was given
set -euo pipefail
export TZ=UTC
here="$(cd "$(dirname "$0")" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$here" <<'PY'
import struct, sys, zipfile, zlib
here = sys.argv[1]
when = (2024, 5, 17, 13, 45, 30)

def member(z, name, data=b"x", comment=b"", extra=b""):
    i = zipfile.ZipInfo(name, when)
    i.comment = comment
    i.extra = extra
    z.writestr(i, data)

with zipfile.ZipFile(here + "/utf8names.zip", "w") as z:
    member(z, "caf\u00e9 cr\u00e8me.txt", b"cream")
    member(z, "docs/Annual Report 2024.pdf", b"%PDF")
    member(z, "\u65e5\u672c\u8a9e.txt", b"nihongo")
    member(z, "README.md", b"readme")
    member(z, "\u00fcber.txt", b"u", comment=b"a member comment wins")

def upath(shown, real):
    data = b"\x01" + struct.pack("<I", zlib.crc32(shown.encode())) + real.encode()
    return struct.pack("<HH", 0x7075, len(data)) + data

with zipfile.ZipFile(here + "/upath.zip", "w") as z:
    member(z, "CAFE.TXT", extra=upath("CAFE.TXT", "caf\u00e9 noir.txt"))
    stale = upath("OLD.TXT", "stale name.txt")
    member(z, "NEW.TXT", extra=stale)
PY

cd "$work"
printf 'x' > $'\x95\\.txt'
mkdir dir && printf 'y' > $'dir/\x95\\x.txt'
touch -t 202405171345.30 $'\x95\\.txt' $'dir/\x95\\x.txt'
LANG=C LC_ALL=C zip -q -X "$here/sjis.zip" $'\x95\\.txt' $'dir/\x95\\x.txt'
