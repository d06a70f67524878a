"""A new user indexes a folder, finds files with a wildcard, pages through the
listing on the screen and leaves it with Esc."""
import os
import shutil
import tempfile
import unittest

from tvn_tmux import Session, bin_path


class Listing(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tvnlist")
        self.addCleanup(shutil.rmtree, self.dir, True)
        for i in range(1, 41):
            with open(os.path.join(self.dir, "F%02d.TXT" % i), "w") as f:
                f.write("x" * i)
        with open(os.path.join(self.dir, "OTHER.DAT"), "w") as f:
            f.write("other\n")
        self.s = Session([bin_path("talvoren")], cwd=self.dir, env={"TVNDISP": ""})
        self.addCleanup(self.s.close)

    def index_folder(self):
        s = self.s
        s.wait_for("Configuration unchanged")
        s.keys("Enter")
        s.wait_for("Enter/edit input database file name")
        s.keys("Enter")
        s.wait_for("not found, any in-memory")
        s.keys("Enter")
        s.wait_for("Talvoren Main Menu")
        s.keys("a")
        s.wait_for("Talvoren Indexing Menu")
        s.keys("i")
        s.wait_for("Hit space bar to read next disk")
        s.keys("Space")
        s.wait_for("Enter option")
        s.keys("e")
        s.wait_for("Enter name for this disk")
        s.type("FLOPPY1")
        s.keys("Enter")
        s.wait_for("Hit space bar to read next disk", 10)
        s.keys("x", "Escape")
        s.wait_for("Talvoren Main Menu")

    def find(self, spec):
        s = self.s
        s.keys("p")
        s.wait_for("File/volume listing Menu")
        s.keys("f")
        s.wait_for("list of desired options")
        s.type("1")
        s.keys("Enter")
        s.wait_for("Enter file selection specs")
        s.type(spec)
        s.keys("Enter", "Enter")

    def test_find_page_and_abort(self):
        s = self.s
        self.index_folder()
        self.find("F*.TXT")
        s.wait_for("---Top: PgDn or Q for menu---")
        first = s.text()
        self.assertIn("File Listing", first)
        self.assertIn("page   1", first)
        self.assertIn("F01      TXT", first)
        self.assertNotIn("OTHER", first)
        s.keys("PageDown")
        s.wait_for("---End: PgUp or Q for menu---")
        self.assertIn("page   2", s.text())
        self.assertIn("F40      TXT", s.text())
        s.keys("PageUp")
        s.wait_for("---Top: PgDn or Q for menu---")
        s.keys("q")
        s.wait_for("File/volume listing Menu")

        # Esc at the pager ends the listing too.
        s.keys("f")
        s.wait_for("list of desired options")
        s.keys("Enter")
        s.wait_for("---Top: PgDn or Q for menu---")
        s.keys("Escape")
        s.wait_for("File/volume listing Menu")


if __name__ == "__main__":
    unittest.main()
