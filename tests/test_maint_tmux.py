"""Two folders indexed as two disks through one drive letter; one disk is
renamed, the other removed; the database is written, read back from the
file and loaded again by a second run."""
import os
import shutil
import time
import unittest

import tvn_db
from tvn_steps import past_configuration, past_start_up, save_database, start_talvoren, temp_folder


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


class Maintenance(unittest.TestCase):
    def setUp(self):
        self.dir = temp_folder(self, "tvnmaint")
        self.first = os.path.join(self.dir, "first")
        self.second = os.path.join(self.dir, "second")
        write(os.path.join(self.first, "ONE.TXT"), "one\n")
        write(os.path.join(self.first, "SUB", "INNER.TXT"), "inner\n")
        write(os.path.join(self.second, "TWO.TXT"), "two two\n")
        # Drive A: is a link, pointed at the next folder like a new floppy.
        self.drive = os.path.join(self.dir, "drive_a")
        os.symlink(self.first, self.drive)

    def start(self):
        s = start_talvoren(self, self.dir, env={"TVNDISP": "", "TVNDRIVES": "A=" + self.drive})
        past_configuration(s)
        return s

    def index_disk(self, s, name):
        s.wait_for("Hit space bar to read next disk from drive A")
        s.keys("Space")
        s.wait_for("Enter option L,E,^E,D,ENTER:")
        s.keys("e")
        s.wait_for("Enter name for this disk:")
        s.type(name)
        s.keys("Enter")
        s.wait_for("Volume name: " + name.upper())

    def test_rename_and_remove_survive_save_and_load(self):
        s = self.start()
        s.wait_for("not found, any in-memory")
        s.keys("Enter")
        s.wait_for("Talvoren Main Menu")
        s.keys("a")
        s.wait_for("Talvoren Indexing Menu")
        s.keys("i")
        self.index_disk(s, "first")
        s.wait_for("Hit space bar to read next disk", 10)
        os.remove(self.drive)
        os.symlink(self.second, self.drive)
        self.index_disk(s, "second")
        s.wait_for("Hit space bar to read next disk", 10)
        s.keys("x", "Escape")
        s.wait_for("Talvoren Main Menu")

        s.keys("n")
        s.wait_for("Enter old disk name:")
        s.type("first")
        s.keys("Enter")
        s.wait_for("Enter new disk name:")
        s.type("renamed")
        s.keys("Enter")
        s.wait_for("Name changed to RENAMED     in database.")

        s.keys("r")
        s.wait_for("to enter by")
        s.keys("e")
        s.wait_for("Enter name of volume to remove:")
        s.type("second")
        s.keys("Enter")
        s.wait_for("Volume SECOND      deleted")
        s.wait_for("return to main menu:", 5)
        s.keys("Enter")

        save_database(s)
        s.keys("q")
        s.wait_for("Return to DOS? Y")
        s.keys("y")
        self.assertTrue(s.wait_exit())

        vols, dirs, recs = tvn_db.read(os.path.join(self.dir, "TALVOREN.DIR"))
        self.assertEqual([v["label"] for v in vols], ["RENAMED    "])
        self.assertEqual([name for _vol, name in dirs], ["Root", "\\SUB"])
        names = sorted(r["name"] for r in recs if r["name"])
        self.assertEqual(names, ["INNER", "ONE"])
        self.assertTrue(all(r["volume"] == 0 for r in recs))
        self.assertEqual(vols[0]["files"], 2)

        s = self.start()
        s.wait_for("Talvoren Main Menu")
        s.keys("d")
        s.wait_for("1  disks")
        text = s.text()
        self.assertIn("%d  files" % len(recs), text)  # .ID entries included
        self.assertIn("2  subdirectories", text)

    def test_push_to_dos_and_back(self):
        s = start_talvoren(self, self.dir, env={"TVNDISP": "", "COMSPEC": "/bin/sh"})
        past_start_up(s)
        s.keys("s")
        s.wait_for("Loading secondary command processor, type EXIT to return to TALVOREN")
        s.wait_for("type EXIT to return to Talvoren")
        s.type("touch SHELL.RAN")
        s.keys("Enter")
        s.type("exit")
        s.keys("Enter")
        s.wait_for("Talvoren Main Menu")
        self.assertTrue(os.path.exists(os.path.join(self.dir, "SHELL.RAN")))
        s.keys("d")  # keys reach the menu again
        s.wait_for("0  disks")

    def test_return_line_under_bash_whose_start_up_sets_the_prompt(self):
        if not shutil.which("bash"):
            self.skipTest("no bash")
        home = temp_folder(self, "tvnhome")
        with open(os.path.join(home, ".bashrc"), "w") as f:
            f.write("PS1='user$ '\n")
        s = start_talvoren(self, self.dir, env={"TVNDISP": "", "COMSPEC": "", "SHELL": shutil.which("bash"),
                                                "HOME": home})
        past_start_up(s)
        s.keys("s")
        s.wait_for("user$")
        lines = [l.rstrip() for l in s.capture()]
        self.assertIn("type EXIT to return to Talvoren", lines)
        s.type("echo one")
        s.keys("Enter")
        s.wait_for("one")
        time.sleep(0.3)
        lines = [l.rstrip() for l in s.capture()]
        after = lines[lines.index("one") + 1:]
        # Before the next prompt too, not only once at the start.
        self.assertEqual(after[:2], ["type EXIT to return to Talvoren", "user$"])
        s.type("exit")
        s.keys("Enter")
        s.wait_for("Talvoren Main Menu")


if __name__ == "__main__":
    unittest.main()
