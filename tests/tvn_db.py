"""The standard database file for the whole-program tests: one reader and one
writer over one description of the layout.

    magic line "TALVOREN\\n", version line ("5.31\\n"), nv ns nf (16 bits each)
    nv volumes:  label 11, total 4, free 4, file_count 2, subdir_count 2,
                 date 2, flag 1
    ns subdirs:  volume 2, path line
    nf files:    name 9, ext 4, date 2, time 2, size 4, volume 2 (member
                 bit 15), parent 2, then comment and category: 'C' + line,
                 or ' '
All numbers little-endian."""
import struct

MAGIC = "TALVOREN"
VERSION = "5.31"
MEMBER_BIT = 0x8000

COUNTS = struct.Struct("<HHH")
VOLUME = struct.Struct("<11sIIHHHc")     # label, total, free, files, subdirs, date, system
SUBDIR = struct.Struct("<H")             # volume, then the path line
FILE = struct.Struct("<9s4sHHIHH")       # name, ext, date, time, size, volume, parent
TEXT_FIELDS = ("comment", "category")


def counts_pos(version=VERSION):
    return len(MAGIC) + 1 + len(version) + 1


def _line(data, pos):
    end = data.index(b"\n", pos)
    return data[pos:end].decode("cp437"), end + 1


def _field(raw):
    return raw.split(b"\0")[0].decode("cp437")


def parse(data):
    """Header, volumes, subdirectories and files of a database image:
    (vols, dirs, recs) with dirs as (volume, path) pairs."""
    magic, pos = _line(data, 0)
    assert magic == MAGIC, magic
    _version, pos = _line(data, pos)
    nv, ns, nf = COUNTS.unpack_from(data, pos)
    pos += COUNTS.size
    vols = []
    for _ in range(nv):
        label, total, free, files, subdirs, date, system = VOLUME.unpack_from(data, pos)
        vols.append(dict(label=label.decode("cp437"), total=total, free=free, files=files,
                         subdirs=subdirs, date=date, system=system.decode("cp437")))
        pos += VOLUME.size
    dirs = []
    for _ in range(ns):
        vol, = SUBDIR.unpack_from(data, pos)
        name, pos = _line(data, pos + SUBDIR.size)
        dirs.append((vol, name))
    recs = []
    for _ in range(nf):
        name, ext, date, time, size, volume, parent = FILE.unpack_from(data, pos)
        pos += FILE.size
        rec = dict(name=_field(name), ext=_field(ext), date=date, time=time, size=size,
                   volume=volume & ~MEMBER_BIT, member=bool(volume & MEMBER_BIT), parent=parent)
        for field in TEXT_FIELDS:
            marker = data[pos:pos + 1]
            pos += 1
            rec[field] = None
            if marker == b"C":
                rec[field], pos = _line(data, pos)
            else:
                assert marker == b" ", (rec["name"], marker)
        recs.append(rec)
    assert pos == len(data), "bytes after the last file record"
    return vols, dirs, recs


def read(path):
    with open(path, "rb") as f:
        return parse(f.read())


def counts(path):
    """nv, ns, nf of a database file."""
    with open(path, "rb") as f:
        data = f.read()
    head = (MAGIC + "\n" + VERSION + "\n").encode()
    assert data.startswith(head), data[:16]
    return COUNTS.unpack_from(data, counts_pos())


def build(vols, dirs, recs):
    """A database image. vols: labels or dicts as parse gives them;
    dirs: (volume, path); recs: dicts with at least name, ext, volume and
    parent (the other fields default to a 10-byte undated file)."""
    b = (MAGIC + "\n" + VERSION + "\n").encode() + COUNTS.pack(len(vols), len(dirs), len(recs))
    for v in vols:
        if isinstance(v, str):
            v = dict(label=v)
        b += VOLUME.pack(v["label"].ljust(11).encode("cp437"), v.get("total", 1440000),
                         v.get("free", 5000), v.get("files", 1), v.get("subdirs", 0),
                         v.get("date", 0x5A21), v.get("system", "N").encode("cp437"))
    for volume, path in dirs:
        b += SUBDIR.pack(volume) + path.encode("cp437") + b"\n"
    for r in recs:
        volume = r["volume"] | (MEMBER_BIT if r.get("member") else 0)
        b += FILE.pack(r["name"].encode("cp437"), r["ext"].encode("cp437"), r.get("date", 0),
                       r.get("time", 0), r.get("size", 10), volume, r["parent"])
        for field in TEXT_FIELDS:
            text = r.get(field)
            b += b"C" + text.encode("cp437") + b"\n" if text else b" "
    return b
