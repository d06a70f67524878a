"""A collection of disk images behind drive A in a real terminal at 80x25: 20
floppy images made with mkfs.fat and mtools (some labelled, some not) and a
CD-ROM image made with genisoimage, indexed one after another with Space
after each. Unlabelled images take their file name at E with Enter. After the
last image the drive is empty and N ends the run. The saved catalogue is then
checked disk by disk against mdir and isoinfo listings of the images."""
import os
import re
import shutil
import subprocess
import time
import unittest

import tvn_db
from tvn_steps import past_start_up, save_database, start_talvoren, temp_folder

TOOLS = ["mkfs.fat", "mcopy", "mmd", "mdir", "genisoimage", "isoinfo"]
HAVE_TOOLS = all(shutil.which(t) or shutil.which(t, path="/usr/sbin:/sbin") for t in TOOLS)
FLOPPIES = 20
PROMPT_NEXT = "Hit space bar to read next disk from drive A, any other key if done:"
PROMPT_OPTION = "Enter option L,E,^E,D,ENTER:"
ENV = dict(os.environ, TZ="UTC", MTOOLS_SKIP_CHECK="1", PATH=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True, env=ENV, check=True).stdout


def labelled(i):
    return i % 3 != 0


def make_floppy(folder, work, i):
    """DISKi.IMG: 360 KiB, a few files of sizes and dates of its own, a
    subfolder on every fourth disk."""
    image = os.path.join(folder, "DISK%d.IMG" % i)
    args = ["mkfs.fat", "-C", "-i", "%08X" % (0x1000 + i)]
    if labelled(i):
        args += ["-n", "VOL%02d" % i]
    run(*args, image, "360")
    names = []
    for k in range(1 + i % 4):
        name = "F%02d_%d.TXT" % (i, k)
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(b"x" * (100 * i + 7 * k))
        stamp = "%04d%02d%02d%02d%02d" % (1990 + i, 1 + k, 10 + k, 8 + k, 2 * i)
        run("touch", "-t", stamp, path)
        names.append(path)
    run("mcopy", "-m", "-i", image, *names, "::")
    if i % 4 == 0:
        run("mmd", "-i", image, "::SUB")
        run("mcopy", "-m", "-i", image, names[0], "::SUB/INNER.DAT")
    return image


def make_cdrom(folder, work):
    tree = os.path.join(work, "cd")
    os.makedirs(os.path.join(tree, "DOCS"))
    for rel, size in [("README.TXT", 3000), ("SETUP.EXE", 12345), ("DOCS/MANUAL.DOC", 777)]:
        with open(os.path.join(tree, rel), "wb") as f:
            f.write(b"c" * size)
    run("find", tree, "-exec", "touch", "-t", "199706151230.00", "{}", "+")
    image = os.path.join(folder, "DISK21.ISO")
    run("genisoimage", "-quiet", "-V", "TVN COLLECTION CD", "-o", image, tree)
    return image


def mdir_files(image):
    """(directory, NAME.EXT) -> (size, date, hour, minute) from mdir -/ -a."""
    out, where = {}, ""
    for line in run("mdir", "-/", "-a", "-i", image, "::").splitlines():
        m = re.match(r"Directory for ::(/.*)$", line)
        if m:
            where = m.group(1).rstrip("/").replace("/", "\\")
            continue
        m = re.match(r"^(\S{1,8}) +(\S{0,3}) +(\d+) (\d{4})-(\d\d)-(\d\d) +(\d+):(\d\d)", line)
        if m:
            name = m.group(1) + ("." + m.group(2) if m.group(2) else "")
            out[(where, name)] = (int(m.group(3)), (int(m.group(4)), int(m.group(5)), int(m.group(6))),
                                  int(m.group(7)), int(m.group(8)))
    return out


def isoinfo_files(image):
    """(directory, NAME.EXT) -> (size, (year, month, day)) from isoinfo -l."""
    months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()
    out, where = {}, ""
    for line in run("isoinfo", "-l", "-i", image).splitlines():
        m = re.match(r"Directory listing of (/.*)$", line)
        if m:
            where = m.group(1).rstrip("/").replace("/", "\\")
            continue
        m = re.match(r"^-\S+\s+\d+\s+\d+\s+\d+\s+(\d+) (\w{3}) +(\d+) (\d{4}) \[.*\]\s+(\S+);1", line)
        if m:
            day = (int(m.group(4)), months.index(m.group(2)) + 1, int(m.group(3)))
            out[(where, m.group(5))] = (int(m.group(1)), day)
    return out


def unpack_date(d):
    return (1980 + (d >> 9), (d >> 5) & 15, d & 31)


class Collection(unittest.TestCase):
    def last_line(self, s):
        lines = [l for l in s.capture() if l.strip()]
        return lines[-1].rstrip() if lines else ""

    def wait_last(self, s, wanted, timeout=10):
        end = time.time() + timeout
        while time.time() < end:
            if any(self.last_line(s).startswith(w) for w in wanted):
                return self.last_line(s)
            time.sleep(0.05)
        self.fail("waited for %s, screen:\n%s" % (wanted, s.text()))

    @unittest.skipUnless(HAVE_TOOLS, "mtools, mkfs.fat or genisoimage missing")
    def test_index_a_collection_disk_by_disk(self):
        base = temp_folder(self, "tvncoll")
        folder, work, cwd = (os.path.join(base, n) for n in ("images", "work", "run"))
        for d in (folder, work, cwd):
            os.mkdir(d)
        images = [make_floppy(folder, work, i) for i in range(1, FLOPPIES + 1)]
        images.append(make_cdrom(folder, work))
        with open(os.path.join(folder, "NOTES.TXT"), "w") as f:
            f.write("not a disk image, skipped\n")
        total = len(images)

        s = start_talvoren(self, cwd, env={"TVNDISP": "", "TZ": "UTC", "TVNDRIVES": "A=" + folder + "/*"})
        past_start_up(s)
        s.keys("a")
        s.wait_for("Talvoren Indexing Menu")
        s.keys("i")
        self.wait_last(s, [PROMPT_NEXT])
        for n, image in enumerate(images, 1):
            name = os.path.basename(image)
            s.keys("Space")
            self.assertTrue(s.wait_for("Disk image in drive A: %s, %d of %d" % (name, n, total)), s.text())
            got = self.wait_last(s, [PROMPT_NEXT, PROMPT_OPTION])
            unlabelled = name.endswith(".IMG") and not labelled(n)
            self.assertEqual(got.startswith(PROMPT_OPTION), unlabelled, s.text())
            if unlabelled:
                s.keys("e")
                self.assertTrue(s.wait_for("Enter name for this disk: " + name), s.text())
                s.keys("Enter")
                self.wait_last(s, [PROMPT_NEXT])
        # The drive is now empty: the not-ready question says why.
        s.keys("Space")
        self.assertTrue(s.wait_for("Error reading drive A:, is disk properly inserted?"), s.text())
        self.assertTrue(s.wait_for("no more disk images: all %d have been read" % total), s.text())
        self.wait_last(s, ["Hit Y to retry, N to cancel operation:"])
        s.keys("n")
        s.wait_for("Talvoren Indexing Menu")
        s.keys("Escape")
        s.wait_for("Talvoren Main Menu")
        save_database(s)

        vols, dirs, recs = tvn_db.read(os.path.join(cwd, "TALVOREN.DIR"))
        self.assertEqual(len(vols), total)
        for v, image in enumerate(images):
            name = os.path.basename(image)
            with self.subTest(image=name):
                vol = vols[v]
                files = {}
                for r in recs:
                    if r["volume"] != v or r["member"] or not r["name"]:
                        continue
                    where = "" if r["parent"] == 0 else dirs[r["parent"]][1]
                    files[(where, r["name"] + ("." + r["ext"] if r["ext"] else ""))] = r
                if name.endswith(".ISO"):
                    self.assertEqual(vol["label"], "TVN COLLECT")
                    self.assertEqual(vol["free"], 0)
                    self.assertEqual(vol["total"], os.path.getsize(image))
                    want = isoinfo_files(image)
                    self.assertEqual(set(files), set(want))
                    for k, (size, day) in want.items():
                        self.assertEqual((files[k]["size"], unpack_date(files[k]["date"])), (size, day), k)
                    continue
                self.assertEqual(vol["label"], ("VOL%02d" % (v + 1) if labelled(v + 1) else name).ljust(11))
                want = mdir_files(image)
                self.assertEqual(set(files), set(want))
                for k, (size, day, hour, minute) in want.items():
                    r = files[k]
                    self.assertEqual((r["size"], unpack_date(r["date"]), r["time"] >> 11, (r["time"] >> 5) & 63),
                                     (size, day, hour, minute), k)
                subdirs = sorted(p for vol_no, p in dirs if vol_no == v and p != "Root")
                self.assertEqual(subdirs, ["\\SUB"] if (v + 1) % 4 == 0 else [])

    @unittest.skipUnless(HAVE_TOOLS, "mtools, mkfs.fat or genisoimage missing")
    def test_an_image_that_cannot_be_read_does_not_hold_up_the_collection(self):
        """The second of three images is cut to 10 KB: its read fault is
        reported, the report goes once read, and the next Space brings the
        third image rather than the second again."""
        base = temp_folder(self, "tvncut")
        folder, work, cwd = (os.path.join(base, n) for n in ("images", "work", "run"))
        for d in (folder, work, cwd):
            os.mkdir(d)
        for i in (1, 2, 3):
            image = os.path.join(folder, "d%d.img" % i)
            run("mkfs.fat", "-C", "-n", "VOL%d" % i, image, "1440")
            if i == 2:
                big = os.path.join(work, "BIG.BIN")
                with open(big, "wb") as f:
                    f.write(os.urandom(50000))
                run("mcopy", "-i", image, big, "::BIG.BIN")
                run("mmd", "-i", image, "::SUB")
                os.truncate(image, 10240)
        s = start_talvoren(self, cwd, env={"TVNDISP": "", "TZ": "UTC", "TVNDRIVES": "A=" + folder + "/*.img"})
        past_start_up(s)
        s.keys("a")
        s.wait_for("Talvoren Indexing Menu")
        s.keys("i")
        self.wait_last(s, [PROMPT_NEXT])
        s.keys("Space")
        self.assertTrue(s.wait_for("Disk image in drive A: d1.img, 1 of 3"), s.text())
        self.wait_last(s, [PROMPT_NEXT])
        s.keys("Space")
        self.assertTrue(s.wait_for("Disk image in drive A: d2.img, 2 of 3"), s.text())
        self.assertTrue(s.wait_for("Read fault error reading disk."), s.text())
        self.assertTrue(s.wait_for(" - hit any key"), s.text())
        s.keys("x")
        end = time.time() + 5
        while time.time() < end and "Read fault" in s.text():
            time.sleep(0.05)
        self.assertNotIn("Read fault", s.text())
        self.assertNotIn("d2.img", s.text())
        self.assertIn("Talvoren Indexing Menu", s.text())
        s.keys("i")
        self.wait_last(s, [PROMPT_NEXT])
        s.keys("Space")
        self.assertTrue(s.wait_for("Disk image in drive A: d3.img, 3 of 3"), s.text())
        self.wait_last(s, [PROMPT_NEXT])


if __name__ == "__main__":
    unittest.main()
