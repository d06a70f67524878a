"""The selection-option prompt at 80x25: the whole table of options, and
each complaint about a typed list together with the table and prompt shown
again below it, readable on the screen."""
import os
import time
import unittest

from tvn_steps import index_one_disk, past_start_up, start_talvoren, temp_folder

TABLE = [
    "Available selection options (-1 through -10 are rejection options):",
    "   (-)1 - file names and extensions  (-)10 - category",
    "   (-)2 - subdirectory name             11 - date range",
    "   (-)8 - disks numerically from        17 - name, comment or category",
    "   (-)9 - comment",
    "Enter/edit list of desired options (none for all files) or ESC:",
]

# (typed list, the complaint)
BAD_LISTS = [
    ("99", "Illegal selection option 99"),
    ("18", "Illegal selection option 18"),  # no previous subset yet
    ("13,13", "Duplicate selection option 13"),  # 13 asks nothing more
    (",".join(["1"] * 31), "Too many selection options"),
    ("x", "Error, bad selection option X"),
]


class SelectionPrompt(unittest.TestCase):
    def screen_has(self, s, lines, timeout=3.0):
        end = time.time() + timeout
        while True:
            screen = [l.rstrip() for l in s.capture()]
            missing = [l for l in lines if l not in screen]
            if not missing:
                return screen
            if time.time() > end:
                self.fail("not on the screen: %r\n%s" % (missing, "\n".join(screen)))
            time.sleep(0.05)

    def test_table_and_every_complaint_readable(self):
        d = temp_folder(self, "tvnsel")
        with open(os.path.join(d, "README.TXT"), "w") as f:
            f.write("hello\n")
        s = start_talvoren(self, d)
        past_start_up(s)
        index_one_disk(s, "DISK1")
        s.keys("p")
        s.wait_for("File/volume listing Menu")
        s.keys("p")
        self.screen_has(s, TABLE)
        for typed, complaint in BAD_LISTS:
            with self.subTest(typed=typed):
                s.keys("C-End")
                s.type(typed)
                s.keys("Enter")
                screen = self.screen_has(s, [complaint] + TABLE)
                # Asked again below the complaint: the last table is whole
                # and below it, with the prompt's field on the last row.
                last = len(screen) - 1 - screen[::-1].index(TABLE[0])
                self.assertLess(screen.index(complaint), last)
                for line in TABLE:
                    self.assertIn(line, screen[last:])
        s.keys("Escape")
        s.wait_for("File/volume listing Menu")


if __name__ == "__main__":
    unittest.main()
