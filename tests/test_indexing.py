"""A new user indexes a folder and a floppy image, writes the database and
quits; the saved TALVOREN.DIR is then read record by record."""
import os
import shutil
import subprocess
import time
import unittest

import tvn_db
from tvn_steps import past_start_up, save_database, start_one_disk, start_talvoren, temp_folder

HERE = os.path.dirname(os.path.abspath(__file__))
FLOPPY = os.path.join(HERE, "..", "src", "drives", "testdata", "floppy360.img")

def dos_name(r):
    return r["name"] + ("." + r["ext"] if r["ext"] else "")


class Indexing(unittest.TestCase):
    def setUp(self):
        self.dir = temp_folder(self, "tvnidx")

    def start(self, env=None):
        e = {"TVNDISP": ""}
        e.update(env or {})
        s = start_talvoren(self, self.dir, env=e)
        past_start_up(s)
        return s

    def save_and_quit(self, s):
        save_database(s)
        s.keys("q")
        s.wait_for("Return to DOS? Y")
        s.keys("y")
        self.assertTrue(s.wait_exit())
        self.assertEqual(s.exit_status(), 0)
        return tvn_db.read(os.path.join(self.dir, "TALVOREN.DIR"))

    def test_folder_with_subdirectories_hidden_empty_and_zip(self):
        d = self.dir
        os.makedirs(os.path.join(d, "DOCS", "LETTERS"))
        with open(os.path.join(d, "README.TXT"), "w") as f:
            f.write("hello\n")
        open(os.path.join(d, "EMPTY.DAT"), "w").close()
        with open(os.path.join(d, ".secret"), "w") as f:
            f.write("hidden\n")
        with open(os.path.join(d, "DOCS", "LETTERS", "MEMO.TXT"), "w") as f:
            f.write("memo\n")
        work = os.path.join(d, "zipwork")
        os.makedirs(os.path.join(work, "in"))
        with open(os.path.join(work, "ONE.TXT"), "w") as f:
            f.write("zip member one\n")
        with open(os.path.join(work, "in", "TWO.DOC"), "w") as f:
            f.write("two\n")
        subprocess.run(["zip", "-q", "-X", "-r", os.path.join(d, "DOCS", "PACK.ZIP"), "ONE.TXT", "in"],
                       cwd=work, check=True)
        shutil.rmtree(work)

        s = self.start()
        s.keys("a")
        s.wait_for("Talvoren Indexing Menu")
        s.keys("i")
        s.wait_for("Hit space bar to read next disk from drive A")
        s.keys("Space")
        s.wait_for("Enter option L,E,^E,D,ENTER:")
        s.keys("e")
        s.wait_for("Enter name for this disk:")
        s.type("folder1")
        s.keys("Enter")
        s.wait_for("Volume name: FOLDER1")
        s.wait_for("Hit space bar to read next disk", 10)
        self.assertIn("Name used but not written to disk", s.text())
        s.keys("x", "Escape")
        s.wait_for("Talvoren Main Menu")
        vols, dirs, recs = self.save_and_quit(s)

        self.assertEqual(len(vols), 1)
        v = vols[0]
        self.assertEqual(v["label"], "FOLDER1    ")
        self.assertEqual(v["system"], "N")
        self.assertEqual(v["subdirs"], 2)
        self.assertEqual([name for _vol, name in dirs], ["Root", "\\DOCS", "\\DOCS\\LETTERS"])
        self.assertTrue(all(vol == 0 for vol, _name in dirs))
        files = [r for r in recs if r["name"]]
        names = [dos_name(r) for r in files]
        # Root files in name order, then \DOCS with the archive's members
        # right after it, then \DOCS\LETTERS. The hidden file is left out.
        self.assertEqual(names, ["EMPTY.DAT", "README.TXT", "PACK.ZIP", "ONE.TXT", "TWO.DOC", "MEMO.TXT"])
        self.assertEqual(v["files"], len(files))
        by = {dos_name(r): r for r in files}
        self.assertEqual(by["EMPTY.DAT"]["size"], 0)
        self.assertEqual(by["README.TXT"]["size"], 6)
        self.assertEqual(by["README.TXT"]["parent"], 0)
        zip_index = recs.index(by["PACK.ZIP"])
        self.assertEqual(by["PACK.ZIP"]["parent"], 1)
        for m in ("ONE.TXT", "TWO.DOC"):
            self.assertTrue(by[m]["member"], m)
            self.assertEqual(by[m]["parent"], zip_index)
        self.assertEqual(by["ONE.TXT"]["size"], 15)
        self.assertEqual(by["MEMO.TXT"]["parent"], 2)
        # .ID entries (on by default): the disk's first, then one before
        # each subdirectory's files.
        ids = [i for i, r in enumerate(recs) if not r["name"] and r["ext"] == "ID"]
        self.assertEqual(len(ids), 3)
        self.assertEqual(ids[0], 0)
        self.assertEqual([recs[i]["parent"] for i in ids], [0, 1, 2])
        self.assertEqual(len(recs), len(files) + 3)

    def make_paging_tree(self, d):
        """40 empty folders, enough "No files match" lines for a page pause,
        then 5 folders of 5 files each."""
        for i in range(40):
            os.mkdir(os.path.join(d, "A%02d" % i))
        for z in range(1, 6):
            os.mkdir(os.path.join(d, "Z%d" % z))
            for f in range(1, 6):
                with open(os.path.join(d, "Z%d" % z, "F%d.TXT" % f), "w") as out:
                    out.write("x\n")

    def index_to_pause(self, s, name):
        start_one_disk(s, name)
        s.wait_for("--More-- - hit any key", 10)

    def test_break_key_at_the_page_pause_ends_the_run(self):
        # Any other key goes on: the whole tree is read.
        self.make_paging_tree(self.dir)
        s = self.start()
        self.index_to_pause(s, "WHOLE")
        s.keys("Space")
        s.wait_for("Hit space bar to read next disk", 10)
        self.assertIn("No files match A:\\A39\\*.*", s.text())
        s.keys("x", "Escape")
        s.wait_for("Talvoren Main Menu")
        vols, dirs, recs = self.save_and_quit(s)
        self.assertEqual(len([r for r in recs if r["ext"] == "TXT"]), 25)

        # Ctrl-C or Esc as the answer: the disk keeps what was read and the
        # run ends; no later folder is read as empty.
        for key in ["C-c", "Escape"]:
            with self.subTest(key=key):
                d = temp_folder(self, "tvnidx")
                self.make_paging_tree(d)
                s = start_talvoren(self, d)
                past_start_up(s)
                self.index_to_pause(s, "STOPPED")
                s.keys(key)
                s.wait_for("Talvoren Indexing Menu")
                time.sleep(0.5)
                text = s.text()
                self.assertNotIn("No files match A:\\Z", text)
                self.assertNotIn("Hit space bar to read next disk", text)
                s.keys("Escape")
                s.wait_for("Talvoren Main Menu")
                save_database(s)
                vols, dirs, recs = tvn_db.read(os.path.join(d, "TALVOREN.DIR"))
                self.assertEqual([v["label"].strip() for v in vols], ["STOPPED"])
                self.assertFalse([n for _, n in dirs if n.startswith("\\Z")], dirs)
                self.assertLess(vols[0]["subdirs"], 40)
                self.assertEqual(vols[0]["subdirs"], len(dirs) - 1)

    def test_files_named_like_devices_are_read_as_files(self):
        # A disk holding PRN.ZIP, NUL.ZIP, LPT2.ZIP and LPT1.GIF: each is
        # read as the file it is. No print command runs, no device file is
        # written, and the archives' members are recorded.
        d = self.dir
        disk = os.path.join(d, "disk")
        work = os.path.join(d, "zipwork")
        os.makedirs(disk)
        os.makedirs(work)
        for base in ("PRN", "NUL", "LPT2"):
            member = os.path.join(work, base + "IN.TXT")
            with open(member, "w") as f:
                f.write("member of %s\n" % base)
            subprocess.run(["zip", "-q", "-X", "-j", os.path.join(disk, base + ".ZIP"), member], check=True)
        with open(os.path.join(disk, "LPT1.GIF"), "wb") as f:
            f.write(b"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                    b",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;")
        shutil.rmtree(work)
        traces = {n: os.path.join(d, n) for n in ("PRN.TRACE", "LPT2.TRACE", "LPT1.PRN", "NUL.PRN")}
        devices = "PRN=|touch '%s';LPT2=%s" % (traces["PRN.TRACE"], traces["LPT2.TRACE"])

        s = self.start({"TVNDRIVES": "A=%s;C=%s" % (disk, d), "TVNDEVICES": devices})
        s.keys("a")
        s.wait_for("Talvoren Indexing Menu")
        s.keys("i")
        s.wait_for("Hit space bar to read next disk from drive A")
        s.keys("Space")
        s.wait_for("Enter option L,E,^E,D,ENTER:")
        s.keys("e")
        s.wait_for("Enter name for this disk:")
        s.type("devices")
        s.keys("Enter")
        s.wait_for("Hit space bar to read next disk", 10)
        self.assertNotIn("corrupted", s.text().lower())
        s.keys("x", "Escape")
        s.wait_for("Talvoren Main Menu")
        _vols, _dirs, recs = self.save_and_quit(s)

        for name, path in traces.items():
            self.assertFalse(os.path.exists(path), name)
        by = {dos_name(r): r for r in recs if r["name"]}
        for base in ("PRN", "NUL", "LPT2"):
            self.assertIn(base + ".ZIP", by)
            member = by.get(base + "IN.TXT")
            self.assertIsNotNone(member, base)
            self.assertTrue(member["member"], base)
            self.assertEqual(recs[member["parent"]], by[base + ".ZIP"])
        self.assertIn("LPT1.GIF", by)

    def test_floppy_image_as_drive_a(self):
        img = os.path.join(self.dir, "disk.img")
        shutil.copyfile(FLOPPY, img)
        s = self.start({"TVNDRIVES": "A=" + img})
        s.keys("a")
        s.wait_for("Talvoren Indexing Menu")
        s.keys("i")
        s.wait_for("Hit space bar to read next disk from drive A")
        s.keys("Space")
        s.wait_for("Volume name: TVN_DISK01")
        s.wait_for("Hit space bar to read next disk", 10)
        s.keys("x", "Escape")
        s.wait_for("Talvoren Main Menu")
        vols, dirs, recs = self.save_and_quit(s)

        self.assertEqual([v["label"] for v in vols], ["TVN_DISK01 "])
        v = vols[0]
        self.assertEqual(v["total"], 362496)  # 354 clusters of 1024 bytes
        self.assertEqual(v["free"], 347136)
        self.assertEqual([name for _vol, name in dirs],
                         ["Root", "\\DOCS", "\\DOCS\\LETTERS", "\\DOCS\\LETTERS\\OLD"])
        names = [dos_name(r) for r in recs if r["name"]]
        # Directory order of the image; the hidden HIDDEN.SYS is left out.
        self.assertEqual(names, ["README.TXT", "FRAG.BIN", "PLAIN.DAT", "EMPTY.DAT", "LONGFI~1.TXT", "MEMO.TXT"])
        self.assertEqual(v["files"], 6)
        by = {dos_name(r): r for r in recs if r["name"]}
        self.assertEqual(by["FRAG.BIN"]["size"], 5000)
        self.assertEqual(by["MEMO.TXT"]["parent"], 3)
        # The disk's .ID entry carries the label entry's date: 2024-05-17.
        self.assertEqual(recs[0]["ext"], "ID")
        with open(os.path.join(self.dir, "TALVOREN.DIR"), "rb") as f:
            data = f.read()
        self.assertIn(b"TVN_DISK01 ", data)


if __name__ == "__main__":
    unittest.main()
