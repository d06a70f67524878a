"""The main program in a real terminal: start-up names, quit, index, save and load."""
import os
import time
import unittest

from tvn_steps import index_one_disk, past_configuration, past_start_up, save_database, start_talvoren, temp_folder


class Talvoren(unittest.TestCase):
    def folder(self):
        return temp_folder(self, "tvnmain")

    def start(self, cwd, args=(), env=None):
        return start_talvoren(self, cwd, args, env)

    def to_menu(self, s):
        past_start_up(s)

    def test_empty_folder_banner_notice_and_quit(self):
        s = self.start(self.folder())
        s.wait_for("TALVOREN disk indexing program version 5.31")
        self.to_menu(s)
        s.wait_for("No database loaded")
        s.keys("q")
        s.wait_for("Return to DOS? Y")
        s.keys("y")
        self.assertTrue(s.wait_exit())
        self.assertEqual(s.exit_status(), 0)

    def test_main_menu_is_drawn_in_the_default_colours(self):
        # Normal text is white on black and the selector bar black on
        # magenta, before any configuration file has been read.
        s = self.start(self.folder())
        self.to_menu(s)
        screen = "\n".join(s.capture(escapes=True))
        self.assertRegex(screen, r"\x1b\[[0-9;]*45m")           # the selector bar
        self.assertNotRegex(screen.split("Talvoren Main Menu")[0], r"\x1b\[30m\x1b\[40m")

    def test_quick_quit_with_nothing_unsaved_asks_nothing(self):
        s = self.start(self.folder())
        self.to_menu(s)
        s.keys("C-q")
        self.assertTrue(s.wait_exit())
        self.assertEqual(s.exit_status(), 0)
        self.assertNotIn("Return to DOS?", s.text())

    def test_third_argument_leaves_the_first_two(self):
        s = self.start(self.folder(), ["A.CNF", "B.DIR", "EXTRA"])
        # Told with the banner, for its pause; the start goes on without a key.
        self.assertTrue(s.wait_for("Extra command line parameter(s) starting with EXTRA ignored"), s.text())
        self.assertNotIn("hit any key", s.text())
        self.assertTrue(s.wait_for("C:\\A.CNF not found"), s.text())
        s.keys("Enter")
        s.wait_for("C:\\B.DIR")

    def test_names_from_the_environment_too_long_are_told(self):
        # As a name on the command line: the default is kept, and said so.
        long_name = "C:\\" + "D" * 70 + "\\X.DIR"
        for var, default in (("TVNIDIR", "C:\\TALVOREN.DIR"), ("TVNICNF", "C:\\TALVOREN.CNF")):
            with self.subTest(var=var):
                s = self.start(self.folder(), [], {"TVNDISP": "", var: long_name})
                self.assertTrue(s.wait_for("is too long, default kept - hit any key"), s.text())
                self.assertIn("File name " + long_name[:40], s.text())
                s.keys("Enter")
                if var == "TVNICNF":
                    self.assertTrue(s.wait_for(default + " not found"), s.text())
                else:
                    past_configuration(s)
                    self.assertTrue(s.wait_for(default + " not found"), s.text())
                s.close()

    def test_second_argument_names_the_database(self):
        d = self.folder()
        b = os.path.join(d, "b")
        os.mkdir(b)
        s = self.start(d, ["*", "B:OLD"], {"TVNDISP": "", "TVNDRIVES": "B=" + b})
        s.wait_for("C:\\TALVOREN.CNF not found")
        s.keys("Enter")
        s.wait_for("B:\\OLD.DIR")

    def test_equals_takes_the_configuration_name(self):
        s = self.start(self.folder(), ["MY.CNF", "="])
        s.wait_for("C:\\MY.CNF not found")
        s.keys("Enter")
        s.wait_for("C:\\MY.DIR")

    def test_index_save_and_load_again(self):
        d = self.folder()
        with open(os.path.join(d, "README.TXT"), "w") as f:
            f.write("hello\n")
        s = self.start(d)
        self.to_menu(s)
        index_one_disk(s, "MYDISK")
        save_database(s)
        self.assertTrue(os.path.exists(os.path.join(d, "TALVOREN.DIR")))
        s.keys("q")
        s.wait_for("Return to DOS? Y")  # nothing unsaved
        s.keys("y")
        self.assertTrue(s.wait_exit())

        s = self.start(d)
        past_configuration(s)
        s.wait_for("Talvoren Main Menu")
        s.keys("d")
        s.wait_for("1  disks")
        s.wait_for("Current database name: C:\\TALVOREN.DIR")


if __name__ == "__main__":
    unittest.main()
