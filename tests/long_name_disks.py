"""The disks of the long-name whole-program tests, made with the real tools:
a host folder, a FAT floppy image written by mcopy (which stores VFAT long
names as Windows does), CD-ROM images made with genisoimage -J -R and -R
alone, and a ZIP whose member names are UTF-8 (Python's zipfile sets flag
bit 11). LONG_NAMES says which 8.3 name each disk gives which long name.

    from long_name_disks import HAVE_TOOLS, make_disks, LONG_NAMES
    host, images = make_disks(folder)   # the host folder, the image folder
"""
import os
import shutil
import subprocess
import zipfile

TOOLS = ["mkfs.fat", "mcopy", "mmd", "genisoimage"]
HAVE_TOOLS = all(shutil.which(t) or shutil.which(t, path="/usr/sbin:/sbin") for t in TOOLS)
ENV = dict(os.environ, TZ="UTC", MTOOLS_SKIP_CHECK="1", PATH=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")
STAMP = "202405171345.30"
CAFE = "caf\u00e9 cr\u00e8me.txt"

# (disk, 8.3 name, long name): every long name the catalogue must keep,
# as code page 437 text; the disk is the volume name.
LONG_NAMES = [
    ("HOST", "CAF_CR~1.TXT", CAFE),
    ("HOST", "ANNUAL~1.PDF", "Annual Report 2024.pdf"),
    ("HOST", "MYNOTE~1.TXT", "My Notes.txt"),
    ("HOST", "REPORTS.ZIP>QUARTERL.TXT", "Quarterly report.txt"),
    ("HOST", "REPORTS.ZIP>CR\u00e8ME.TXT", None),  # an 8.3 name but for case: none
    ("HOST", "REPORTS.ZIP>BR\u00fbL\u00e9E R.TXT", "br\u00fbl\u00e9e report.txt"),
    ("WINFLOPPY", "CAF\u00c9CR~1.TXT", CAFE),
    ("WINFLOPPY", "SALESR~1.TXT", "Sales report March.txt"),
    ("JOLIETCD", "INSTALLA.TXT", "Installation Guide.txt"),
    ("JOLIETCD", "ANNUAL_R.PDF", "Annual Report 2024.pdf"),
    ("ROCKCD", "ROCK_RID.TXT", "Rock Ridge report.txt"),
]
DESCRIBED = ("HOST", "DESCRI~1.TXT", "from the description file")


def run(*args, cwd=None):
    subprocess.run(list(args), capture_output=True, check=True, env=ENV, cwd=cwd)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    run("touch", "-t", STAMP, path)


def make_disks(base):
    host, images, work = (os.path.join(base, n) for n in ("host", "images", "work"))
    for d in (host, images, work):
        os.makedirs(d)
    # The host folder: names that need aliases, one that does not
    # (README.md), one with a DESCRIPT.ION comment, and a ZIP.
    for name in (CAFE, "Annual Report 2024.pdf", "My Notes.txt", "README.md", "Described Thing.txt"):
        write(os.path.join(host, name), "text of " + name)
    write(os.path.join(host, "DESCRIPT.ION"), "DESCRI~1.TXT from the description file\r\n")
    with zipfile.ZipFile(os.path.join(host, "REPORTS.ZIP"), "w") as z:
        for name in ("Quarterly report.txt", "cr\u00e8me.txt", "br\u00fbl\u00e9e report.txt"):
            z.writestr(zipfile.ZipInfo(name, (2024, 5, 17, 13, 45, 30)), "x")
    run("touch", "-t", STAMP, os.path.join(host, "REPORTS.ZIP"))
    # A floppy image written the way Windows writes one.
    img = os.path.join(images, "DISK1.IMG")
    run("mkfs.fat", "-C", "-n", "WINFLOPPY", "-i", "20240517", img, "1440")
    for name in (CAFE, "Sales report March.txt"):
        write(os.path.join(work, name), "on the floppy")
        run("mcopy", "-m", "-i", img, os.path.join(work, name), "::" + name)
    # CD-ROM images: Joliet and Rock Ridge, and Rock Ridge alone.
    for image, label, opts, names in (("DISK2.ISO", "JOLIETCD", ["-J", "-R"],
                                       ("Installation Guide.txt", "Annual Report 2024.pdf")),
                                      ("DISK3.ISO", "ROCKCD", ["-R"], ("Rock Ridge report.txt",))):
        tree = os.path.join(work, label)
        for name in names:
            write(os.path.join(tree, name), "on the disc: " + name)
        run("genisoimage", "-quiet", "-input-charset", "utf-8", "-V", label, *opts,
            "-o", os.path.join(images, image), tree)
    return host, images
