"""The database file for the whole-program tests, standard and extended:
one reader and one writer over one description of the layout.

    magic line "TALVOREN\\n" (extended "TVNEXTND\\n"), version line
                 ("5.31\\n"), nv ns nf (w bytes each)
    nv volumes:  label 11, total 4, free 4, file_count w, subdir_count 2,
                 date 2, flag 1
    ns subdirs:  volume w, path line
    nf files:    name 9, ext 4, date 2, time 2, size 4, volume w (member
                 bit 15, extended bit 31), parent w, then comment and
                 category: 'C' + line, or ' '
w is 2 in the standard file and 4 in the extended one. All numbers
little-endian."""
import struct

MAGIC = "TALVOREN"
EXTENDED_MAGIC = "TVNEXTND"
VERSION = "5.31"


class Layout:
    """The structs of one width."""
    def __init__(self, magic, n):
        self.magic = magic
        self.member_bit = 1 << (8 * struct.calcsize(n) - 1)
        self.counts = struct.Struct("<" + n * 3)
        self.volume = struct.Struct("<11sII" + n + "HHc")   # label, total, free, files, subdirs, date, system
        self.subdir = struct.Struct("<" + n)                 # volume, then the path line
        self.file = struct.Struct("<9s4sHHI" + n + n)        # name, ext, date, time, size, volume, parent


STANDARD = Layout(MAGIC, "H")
EXTENDED = Layout(EXTENDED_MAGIC, "I")
LAYOUTS = {MAGIC: STANDARD, EXTENDED_MAGIC: EXTENDED}

MEMBER_BIT = STANDARD.member_bit
COUNTS = STANDARD.counts
TEXT_FIELDS = ("comment", "category")


def counts_pos(version=VERSION):
    return len(MAGIC) + 1 + len(version) + 1


def _line(data, pos):
    end = data.index(b"\n", pos)
    return data[pos:end].decode("cp437"), end + 1


def _field(raw):
    return raw.split(b"\0")[0].decode("cp437")


def layout_of(data):
    """The layout a database image's magic line names."""
    magic, _ = _line(data, 0)
    assert magic in LAYOUTS, magic
    return LAYOUTS[magic]


def parse(data):
    """Header, volumes, subdirectories and files of a database image in
    either width: (vols, dirs, recs) with dirs as (volume, path) pairs."""
    lay = layout_of(data)
    _magic, pos = _line(data, 0)
    _version, pos = _line(data, pos)
    nv, ns, nf = lay.counts.unpack_from(data, pos)
    pos += lay.counts.size
    vols = []
    for _ in range(nv):
        label, total, free, files, subdirs, date, system = lay.volume.unpack_from(data, pos)
        vols.append(dict(label=label.decode("cp437"), total=total, free=free, files=files,
                         subdirs=subdirs, date=date, system=system.decode("cp437")))
        pos += lay.volume.size
    dirs = []
    for _ in range(ns):
        vol, = lay.subdir.unpack_from(data, pos)
        name, pos = _line(data, pos + lay.subdir.size)
        dirs.append((vol, name))
    recs = []
    bit = lay.member_bit
    for _ in range(nf):
        name, ext, date, time, size, volume, parent = lay.file.unpack_from(data, pos)
        pos += lay.file.size
        rec = dict(name=_field(name), ext=_field(ext), date=date, time=time, size=size,
                   volume=volume & ~bit, member=bool(volume & bit), parent=parent)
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
    """nv, ns, nf of a database file in either width."""
    with open(path, "rb") as f:
        data = f.read()
    lay = layout_of(data)
    head = (lay.magic + "\n" + VERSION + "\n").encode()
    assert data.startswith(head), data[:16]
    return lay.counts.unpack_from(data, counts_pos())


def build(vols, dirs, recs, extended=False):
    """A database image (the extended layout with extended set). vols:
    labels or dicts as parse gives them; dirs: (volume, path); recs: dicts
    with at least name, ext, volume and parent (the other fields default to
    a 10-byte undated file)."""
    lay = EXTENDED if extended else STANDARD
    b = (lay.magic + "\n" + VERSION + "\n").encode() + lay.counts.pack(len(vols), len(dirs), len(recs))
    for v in vols:
        if isinstance(v, str):
            v = dict(label=v)
        b += lay.volume.pack(v["label"].ljust(11).encode("cp437"), v.get("total", 1440000),
                         v.get("free", 5000), v.get("files", 1), v.get("subdirs", 0),
                         v.get("date", 0x5A21), v.get("system", "N").encode("cp437"))
    for volume, path in dirs:
        b += lay.subdir.pack(volume) + path.encode("cp437") + b"\n"
    for r in recs:
        volume = r["volume"] | (lay.member_bit if r.get("member") else 0)
        b += lay.file.pack(r["name"].encode("cp437"), r["ext"].encode("cp437"), r.get("date", 0),
                       r.get("time", 0), r.get("size", 10), volume, r["parent"])
        for field in TEXT_FIELDS:
            text = r.get(field)
            b += b"C" + text.encode("cp437") + b"\n" if text else b" "
    return b
