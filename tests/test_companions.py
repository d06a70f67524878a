"""The three companion programs in a real terminal: split, merge, mark."""
import os
import tempfile
import unittest

import tvn_db
from tvn_tmux import Session, bin_path


def database(labels, subs, files):
    """A standard database: labels, (volume, path) entries, (name, ext, volume, parent)."""
    return tvn_db.build(labels, subs, [dict(name=n, ext=e, volume=v, parent=p) for n, e, v, p in files])


SAMPLE = database(["ZETA", "ALPHA", "MIDDLE"], [(0, "Root"), (1, "\\SUB")],
                  [("A", "TXT", 0, 0), ("B", "", 1, 1), ("C", "", 2, 0)])


class Companions(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tvncomp")

    def start(self, program, *args):
        s = Session([bin_path(program)] + list(args), env={"TVNDISP": ""}, cwd=self.dir)
        self.addCleanup(s.close)
        s.wait_for("Configuration unchanged - hit any key")
        s.keys("Enter")
        return s

    def put(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_split_by_marked_disk(self):
        self.put("TALVOREN.DIR", SAMPLE)
        s = self.start("tvnsplit")
        s.wait_for("Enter/edit input database file name")
        s.keys("Enter")
        s.wait_for("Enter/edit name for output database number 1:")
        s.keys("Enter")
        s.wait_for("Enter/edit name for output database number 2:")
        s.keys("Enter")
        s.wait_for("space - toggle mark")
        self.assertEqual(s.capture()[:3], ["ALPHA", "MIDDLE", "ZETA"])
        s.keys("Down", "Space", "W")
        self.assertTrue(s.wait_exit())
        self.assertEqual(s.exit_status(), 0)
        self.assertIn("** Done **", s.text())
        self.assertEqual(tvn_db.counts(self.path("1ST_HALF.DIR")), (2, 2, 2))
        self.assertEqual(tvn_db.counts(self.path("2ND_HALF.DIR")), (1, 1, 1))

    def test_merge_from_the_command_line(self):
        self.put("A.DIR", SAMPLE)
        self.put("B.DIR", database(["OTHER"], [(0, "Root"), (0, "\\X")], [("X", "", 0, 1)]))
        s = self.start("tvnmerge", "*", "A", "B", "OUT", "-", "-")
        self.assertTrue(s.wait_exit())
        self.assertEqual(s.exit_status(), 0)
        self.assertIn("** Done **", s.text())
        self.assertEqual(tvn_db.counts(self.path("OUT.DIR")), (4, 3, 4))

    def test_merge_refuses_an_input_as_output_without_done(self):
        self.put("A.DIR", SAMPLE)
        self.put("B.DIR", database(["OTHER"], [(0, "Root")], [("X", "", 0, 0)]))
        s = self.start("tvnmerge", "*", "A", "B", "A", "-", "-")
        s.wait_for("is the same file as")
        s.keys("Enter")
        self.assertTrue(s.wait_exit())
        self.assertEqual(s.exit_status(), 1)
        self.assertNotIn("** Done **", s.text())
        with open(self.path("A.DIR"), "rb") as f:
            self.assertEqual(f.read(), SAMPLE)

    def test_mark_refuses_the_input_as_output(self):
        self.put("TALVOREN.DIR", SAMPLE)
        s = self.start("tvnmark", "*", "TALVOREN.DIR")
        s.wait_for("Enter/edit output database file name")
        s.keys(*["DC"] * 20)
        s.type("TALVOREN.DIR")
        s.keys("Enter")
        s.wait_for("is the same file as")
        s.keys("Enter")
        s.wait_for("C:\\ID-ADDED.DIR")
        s.keys("Enter")
        self.assertTrue(s.wait_exit())
        self.assertEqual(s.exit_status(), 0)
        with open(self.path("TALVOREN.DIR"), "rb") as f:
            self.assertEqual(f.read(), SAMPLE)
        self.assertEqual(tvn_db.counts(self.path("ID-ADDED.DIR")), (3, 2, 7))  # 3 disks + 1 subdirectory


if __name__ == "__main__":
    unittest.main()
