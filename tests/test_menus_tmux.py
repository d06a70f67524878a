"""Every menu of the main program in a real terminal at 80x25: each opens with
its title, Esc brings back the menu it came from exactly as it was drawn, and
settings edited through the keys survive a saved configuration and a restart."""
import os
import time
import unittest

from tvn_steps import past_start_up, start_talvoren, temp_folder

# (hot key, text that shows the screen is open, what opens from there)
CONFIG_TREE = [
    ("p", "Printer configuration menu", [("o", "Postscript Printer Setup", [])]),
    ("z", "Database size limits", []),
    ("i", "Indexing configuration menu", [
        ("a", "Archive file extraction configuration menu", []),
        ("p", "Graphics file extraction configuration menu", []),
        ("s", "Self-extracting files configuration menu", []),
    ]),
    ("m", "Screen, keyboard and miscellaneous configuration", [
        ("v", "Video board configuration", []),
        ("c", "Color Selection", []),
    ]),
    ("d", "Default Sorting and Selection Options", []),
    ("k", "Keyboard macros (with Alt key)", []),
    ("e", "F10 - done", []),
    ("w", "Output fields configuration menu", []),
    ("f", "Output format configuration menu", []),
]

MAIN_TREE = [
    ("a", "Talvoren Indexing Menu", [("o", "Primary Configuration Menu", [])]),
    ("p", "File/volume listing Menu", [("o", "Primary Configuration Menu", [])]),
    ("o", "Primary Configuration Menu", CONFIG_TREE),
]

MAIN_BOX_ROWS = 17  # the main menu's box covers rows 0 to 16


class Menus(unittest.TestCase):
    def folder(self):
        return temp_folder(self, "tvnmenus")

    def start(self, cwd):
        return start_talvoren(self, cwd)

    def wait_screen(self, s, want, rows=None, timeout=5.0):
        """Waits until the first `rows` lines equal `want` and the rest are blank."""
        rows = rows if rows is not None else len(want)
        end = time.time() + timeout
        while True:
            screen = s.capture()
            if screen[:rows] == want[:rows] and not "".join(screen[rows:]).strip():
                return
            if time.time() > end:
                self.fail("screen not restored; want:\n%s\ngot:\n%s"
                          % ("\n".join(want[:rows]), "\n".join(screen)))
            time.sleep(0.05)

    def walk(self, s, tree, parent):
        for key, title, children in tree:
            with self.subTest(menu=title):
                s.keys(key)
                s.wait_for(title)
                time.sleep(0.2)  # let the whole screen arrive before it is kept
                here = s.capture()
                self.walk(s, children, here)
                s.keys("Escape")
                self.wait_screen(s, parent)

    def test_every_menu_opens_and_esc_restores_the_one_below(self):
        s = self.start(self.folder())
        past_start_up(s, "No database loaded")
        main = s.capture()
        self.assertIn("Talvoren Main Menu", main[1])
        self.assertTrue(main[0].strip().startswith("\u2554") and main[0].strip().endswith("\u2557"))
        self.assertTrue(main[16].strip().startswith("\u255a") and main[16].strip().endswith("\u255d"))
        self.walk(s, MAIN_TREE, main[:MAIN_BOX_ROWS])
        # Esc in the main menu, which has no return item, only redraws it.
        s.keys("Escape")
        self.wait_screen(s, main, MAIN_BOX_ROWS)

    def value_line(self, s, label):
        for line in s.capture():
            if label in line:
                return line.split(label, 1)[1].strip(" \u2551")
        self.fail("%r not on the screen:\n%s" % (label, s.text()))

    def test_edited_settings_survive_save_and_restart(self):
        d = self.folder()
        s = self.start(d)
        past_start_up(s)
        s.keys("o")
        s.wait_for("Primary Configuration Menu")
        s.keys("p")
        s.wait_for("Printer configuration menu")
        self.assertEqual(self.value_line(s, "Pause at page breaks"), "NO")
        s.keys("p")  # a toggle flips on its hot key
        s.wait_for("Pause at page breaks                  YES")
        s.keys("l")  # a number field opens its editor
        s.type("72")
        s.keys("Enter")
        s.wait_for("Paper Length                           72")
        s.keys("Escape")
        s.wait_for("Primary Configuration Menu")
        s.keys("i")
        s.wait_for("Indexing configuration menu")
        s.keys("g")
        s.type("Games disk")
        s.keys("Enter")
        s.wait_for("Auto cateGory string          Games disk")
        s.keys("Escape")
        s.wait_for("Primary Configuration Menu")
        s.keys("s")
        s.wait_for("Enter/edit output configuration file name")
        s.keys("Enter")
        s.wait_for("Configuration file C:\\TALVOREN.CNF saved")
        self.assertTrue(os.path.exists(os.path.join(d, "TALVOREN.CNF")))
        s.keys("Escape")
        s.wait_for("Talvoren Main Menu")
        s.keys("C-q")
        self.assertTrue(s.wait_exit())

        s = self.start(d)
        s.wait_for("Configuration initialized from file C:\\TALVOREN.CNF")
        s.wait_for("Enter/edit input database file name")
        s.keys("Enter")
        s.wait_for("not found, any in-memory")
        s.keys("Enter")
        s.wait_for("Talvoren Main Menu")
        s.keys("o")
        s.wait_for("Primary Configuration Menu")
        s.keys("p")
        s.wait_for("Printer configuration menu")
        self.assertEqual(self.value_line(s, "Pause at page breaks"), "YES")
        self.assertEqual(self.value_line(s, "Paper Length"), "72")
        self.assertEqual(self.value_line(s, "Paper Width excluding right margin"), "80")
        s.keys("Escape")
        s.wait_for("Primary Configuration Menu")
        s.keys("i")
        s.wait_for("Indexing configuration menu")
        self.assertEqual(self.value_line(s, "Auto cateGory string"), "Games disk")
        # The same setting shows in the Indexing Menu under its other label.
        s.keys("Escape")
        s.wait_for("Primary Configuration Menu")
        s.keys("Escape")
        s.wait_for("Talvoren Main Menu")
        s.keys("a")
        s.wait_for("Talvoren Indexing Menu")
        self.assertEqual(self.value_line(s, "Auto-category strinG"), "Games disk")

    def test_macro_edit_saved_under_the_name_asked(self):
        d = self.folder()
        s = self.start(d)
        past_start_up(s)
        s.keys("o")
        s.wait_for("Primary Configuration Menu")
        s.keys("k")
        s.wait_for("Hit Alt+key to be changed")
        s.keys("M-a")
        s.type("hello")
        s.keys("Enter")
        s.wait_for(" A: hello")
        s.keys("Escape")
        s.wait_for("Save configuration file (Y/N)? Y")
        s.keys("y")
        s.wait_for("Enter/edit output configuration file name")
        s.keys("Enter")
        s.wait_for("Primary Configuration Menu")
        name = os.path.join(d, "TALVOREN.CNF")
        end = time.time() + 3
        while not os.path.exists(name) and time.time() < end:
            time.sleep(0.05)
        with open(name, "rb") as f:
            self.assertIn(b"hello", f.read())


if __name__ == "__main__":
    unittest.main()
