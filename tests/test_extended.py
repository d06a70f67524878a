"""TALVOREN/Extended in a real terminal: a new user indexes, finds, lists and
saves; standard files become extended ones; the companions' extended
outputs load and save back unchanged; the standard edition refuses them."""
import os
import unittest

import tvn_db
from tvn_steps import index_one_disk, past_start_up, save_database, start_talvoren, temp_folder
from tvn_tmux import Session, bin_path


def records(files):
    """(name, ext, volume, parent[, member]) tuples as build takes them."""
    out = []
    for f in files:
        name, ext, volume, parent = f[:4]
        out.append(dict(name=name, ext=ext, volume=volume, parent=parent, member=len(f) > 4 and f[4],
                        size=len(name) * 1000, date=0x5A21, time=0x6000,
                        comment="about " + name if name.startswith("C") else None,
                        category="cat" if ext == "ZIP" else None))
    return out


def sample(extended, disks=("ZETA", "ALPHA", "MIDDLE")):
    vols = [dict(label=l, files=2, subdirs=1, total=1457664, free=1000 * i, date=0x5A21 + i,
                 system="YN?"[i % 3]) for i, l in enumerate(disks)]
    dirs = [(0, "Root")] + [(i, "\\SUB%d" % i) for i in range(len(disks))]
    files = []
    for i in range(len(disks)):
        archive = len(files)
        files.append(("CARC%d" % i, "ZIP", i, i + 1))
        files.append(("INNER%d" % i, "TXT", i, archive, True))
    return tvn_db.build(vols, dirs, records(files), extended)


class Extended(unittest.TestCase):
    def setUp(self):
        self.dir = temp_folder(self, "tvnext")

    def path(self, name):
        return os.path.join(self.dir, name)

    def put(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def get(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def start(self, program="talvorex", args=()):
        return start_talvoren(self, self.dir, args, program=program)

    def quit(self, s):
        s.keys("q")
        s.wait_for("Return to DOS? Y")
        s.keys("y")
        self.assertTrue(s.wait_exit())
        self.assertEqual(s.exit_status(), 0)

    def resave(self, name):
        """Loads a database in talvorex at start-up and saves it again."""
        s = self.start(args=["*", name])
        s.wait_for("C:\\TALVOREN.CNF not found")
        s.keys("Enter")
        s.wait_for("Enter/edit input database file name")
        s.keys("Enter")
        s.wait_for("Talvoren Main Menu", 20)
        s.keys("w")
        s.wait_for("Enter/edit output database file name")
        s.keys("Enter")
        s.wait_for("Ready", 20)
        self.quit(s)

    def companion(self, program, *args):
        s = Session([bin_path(program)] + list(args), env={"TVNDISP": ""}, cwd=self.dir)
        self.addCleanup(s.close)
        s.wait_for("Configuration unchanged - hit any key")
        s.keys("Enter")
        return s

    def test_index_find_list_save_and_quit(self):
        for i in range(1, 41):
            with open(self.path("F%02d.TXT" % i), "w") as f:
                f.write("x" * i)
        s = self.start()
        s.wait_for("Extended version")
        past_start_up(s)
        index_one_disk(s, "BIGDISK", 20)
        s.keys("d")
        s.wait_for("disks          (room for")
        self.assertRegex(s.text(), r" +41  files +\(room for \d+, grows as filled\)")
        s.keys("Enter")
        s.keys("p")
        s.wait_for("File/volume listing Menu")
        s.keys("f")
        s.wait_for("list of desired options")
        s.type("1")
        s.keys("Enter")
        s.wait_for("Enter file selection specs")
        s.type("F1*.TXT")
        s.keys("Enter", "Enter")
        s.wait_for("Hit any key to return to menu")  # one page
        screen = s.text()
        self.assertIn("File Listing", screen)
        for i in range(10, 20):
            self.assertIn("F%02d      TXT" % i, screen)
        self.assertNotIn("F20", screen)
        s.keys("Enter")
        s.wait_for("File/volume listing Menu")
        s.keys("Escape")
        s.wait_for("Talvoren Main Menu")
        save_database(s)
        self.quit(s)
        vols, dirs, recs = tvn_db.read(self.path("TALVOREN.DIR"))
        self.assertTrue(self.get("TALVOREN.DIR").startswith(b"TVNEXTND\n5.31\n"))
        self.assertEqual(tvn_db.counts(self.path("TALVOREN.DIR")), (1, 1, 41))
        self.assertEqual(vols[0]["label"], "BIGDISK    ")
        self.assertEqual(vols[0]["files"], 40)
        self.assertEqual(sorted(r["size"] for r in recs if r["ext"] == "TXT"), list(range(1, 41)))

    def test_standard_file_becomes_extended_with_every_value(self):
        standard = sample(False)
        self.put("TALVOREN.DIR", standard)
        self.resave("TALVOREN.DIR")
        self.assertEqual(self.get("TALVOREN.BAK"), standard)
        extended = self.get("TALVOREN.DIR")
        self.assertEqual(extended, sample(True))
        self.assertEqual(tvn_db.parse(extended), tvn_db.parse(standard))

    def test_companion_outputs_load_and_save_back_unchanged(self):
        self.put("TALVOREN.DIR", sample(True))
        self.split("Down", "Space")

        s = self.companion("tvnmark", "*", "TALVOREN.DIR")
        s.wait_for("Enter/edit output database file name")
        s.keys(*["DC"] * 20)
        s.type("MARKED.DIR")
        s.keys("Enter")
        self.assertTrue(s.wait_exit(10))

        # Past 16,383 files the merged file is extended.
        many = [("N%05d" % i, "DAT", 0, 0) for i in range(9000)]
        self.put("A.DIR", tvn_db.build(["BIGA"], [(0, "Root")], records(many), True))
        self.put("B.DIR", tvn_db.build(["BIGB"], [(0, "Root")], records(many), True))
        s = self.companion("tvnmerge", "*", "A", "B", "MERGED", "FROM A", "FROM B")
        self.assertTrue(s.wait_exit(20))

        for name in ("1ST_HALF.DIR", "2ND_HALF.DIR", "MARKED.DIR", "MERGED.DIR"):
            with self.subTest(name):
                made = self.get(name)
                self.assertTrue(made.startswith(b"TVNEXTND\n"), made[:10])
                self.resave(name)
                self.assertEqual(self.get(name), made)
        vols, dirs, recs = tvn_db.read(self.path("MERGED.DIR"))
        self.assertEqual((len(vols), len(dirs), len(recs)), (2, 1, 18000))
        self.assertEqual({r["category"] for r in recs[9000:]}, {"FROM B"})

    def split(self, *marks):
        """TVNSPLIT of TALVOREN.DIR with the keys given on its grid."""
        s = self.companion("tvnsplit")
        s.wait_for("Enter/edit input database file name")
        s.keys("Enter")
        s.wait_for("Enter/edit name for output database number 1:")
        s.keys("Enter")
        s.wait_for("Enter/edit name for output database number 2:")
        s.keys("Enter")
        s.wait_for("space - toggle mark")
        s.keys(*marks, "W")
        self.assertTrue(s.wait_exit())
        self.assertEqual(s.exit_status(), 0)

    def test_back_to_standard_with_split_and_merge(self):
        # Split with nothing marked: the second output is an empty
        # extended database; merged with it, a small catalogue is standard.
        extended = sample(True)
        self.put("TALVOREN.DIR", extended)
        self.split()
        self.assertEqual(self.get("1ST_HALF.DIR"), extended)
        s = self.companion("tvnmerge", "*", "TALVOREN", "2ND_HALF", "BACK")
        for which in ("first", "second"):
            s.wait_for("Enter common category for files from %s database:" % which)
            s.keys("Enter")  # none
        self.assertTrue(s.wait_exit(20))
        self.assertEqual(s.exit_status(), 0)
        self.assertEqual(self.get("BACK.DIR"), sample(False))

    def test_standard_edition_refuses_an_extended_file(self):
        self.put("TALVOREN.DIR", sample(True))
        s = self.start("talvoren", ["*", "TALVOREN.DIR"])
        s.wait_for("C:\\TALVOREN.CNF not found")
        s.keys("Enter")
        s.wait_for("Enter/edit input database file name")
        s.keys("Enter")
        s.wait_for("This database requires TALVOREN/Extended")


if __name__ == "__main__":
    unittest.main()
