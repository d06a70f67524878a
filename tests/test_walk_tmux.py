"""A new user's first session in a real terminal at 80x25: index the folder
the program started in, try to leave unsaved, save, quit, start again, and use
the information commands of the Main Menu, reading the screen at each step."""
import os
import time
import unittest

from tvn_steps import past_configuration, past_start_up, save_database, start_talvoren, temp_folder

MAIN_BOX_ROWS = 17


class NewUser(unittest.TestCase):
    def setUp(self):
        self.dir = temp_folder(self, "tvnwalk")
        os.mkdir(os.path.join(self.dir, "sub"))
        for name, text in [("readme.txt", "hello\n"), ("Long File Name.text", "x" * 28),
                           ("sub/a.dat", "x\n")]:
            with open(os.path.join(self.dir, name), "w") as f:
                f.write(text)

    def start(self):
        return start_talvoren(self, self.dir)

    def menu_intact(self, s, main):
        end = time.time() + 3
        while s.capture()[:MAIN_BOX_ROWS] != main and time.time() < end:
            time.sleep(0.05)
        self.assertEqual(s.capture()[:MAIN_BOX_ROWS], main)

    def statistics(self, s, main):
        s.keys("d")
        s.wait_for("Hit any key to return to menu")
        text = s.text()
        for line in ["         5  files          (3000 max)",  # 3 files and 2 .ID entries
                     "         2  subdirectories (600 max)",
                     "         1  disks          (300 max)",
                     "Current database name: C:\\TALVOREN.DIR"]:
            self.assertIn(line, text)
        s.keys("Enter")
        self.menu_intact(s, main)

    def test_first_session(self):
        s = self.start()
        past_start_up(s, "No database loaded")
        main = s.capture()[:MAIN_BOX_ROWS]

        s.keys("a")
        s.wait_for("Talvoren Indexing Menu")
        s.keys("i")
        s.wait_for("Hit space bar to read next disk from drive A")
        s.keys("Space")
        s.wait_for("No volume name found")
        s.keys("e")
        s.wait_for("Enter name for this disk:")
        s.type("walkdisk")
        s.keys("Enter")
        s.wait_for("Name used but not written to disk")
        s.wait_for("Hit space bar to read next disk", 10)
        s.keys("x")
        s.keys("Escape")
        self.menu_intact(s, main)
        self.statistics(s, main)

        # Leaving with unsaved work asks, and the default keeps the program.
        s.keys("C-q")
        s.wait_for("Warning: in-memory data has not been saved to disk")
        s.wait_for("Return to DOS? N")
        s.keys("Enter")
        self.menu_intact(s, main)
        self.assertIsNone(s.exit_status())

        save_database(s)
        s.keys("q")
        s.wait_for("Return to DOS? Y")
        s.keys("Enter")
        self.assertTrue(s.wait_exit())
        self.assertEqual(s.exit_status(), 0)

        s = self.start()
        past_configuration(s)
        s.wait_for("Talvoren Main Menu")
        time.sleep(0.3)
        self.assertNotIn("No database loaded", s.text())
        self.menu_intact(s, main)
        self.statistics(s, main)

        # ^D with Enter lists the whole of drive A and records nothing.
        s.keys("C-d")
        s.wait_for("Hit return for all files on disk A, or enter path and file spec")
        s.keys("Enter")
        s.wait_for("Hit any key to return to menu")
        listing = [l.strip() for l in s.capture()[MAIN_BOX_ROWS:]]
        for name in ["A:\\*.*", "LONGFI~1.TEX", "README.TXT", "TALVOREN.DIR", "A:\\SUB\\*.*", "A.DAT"]:
            self.assertIn(name, listing)
        s.keys("Enter")
        self.menu_intact(s, main)
        s.keys("C-d")
        s.wait_for("Hit return for all files on disk A")
        s.type("A:\\*.TXT")
        s.keys("Enter")
        s.wait_for("Hit any key to return to menu")
        listing = [l.strip() for l in s.capture()[MAIN_BOX_ROWS:]]
        self.assertIn("README.TXT", listing)
        self.assertNotIn("LONGFI~1.TEX", listing)
        s.keys("Enter")
        self.menu_intact(s, main)
        self.statistics(s, main)  # the listings added nothing

        s.keys("b")
        s.wait_for("Hit any key to return to menu")
        text = s.text()
        self.assertIn("TALVOREN disk indexing program version 5.31 - ", text)
        self.assertIn("Standard version for most MS/PC-DOS machines", text)
        s.keys("Enter")
        self.menu_intact(s, main)

        # Nothing unsaved: ^Q leaves at once.
        s.keys("C-q")
        self.assertTrue(s.wait_exit())
        self.assertEqual(s.exit_status(), 0)
        self.assertNotIn("Return to DOS?", s.text())


if __name__ == "__main__":
    unittest.main()
