"""A new user indexes a folder of a few hundred files, finds them with a
wildcard, pages through the listing on the screen, and stops it with Esc and
the abort question."""
import os
import re
import time
import unittest

from tvn_steps import index_one_disk, past_start_up, start_talvoren, temp_folder

FILES = 300
PER_PAGE = 22  # 24 lines of a page less the title and heading lines

TOP = "---Top: PgDn or Q for menu---"
MIDDLE = "---PgUp/PgDn or Q for menu---"
END = "---End: PgUp or Q for menu---"
ABORT = "Abort printing (Y/N)?"  # capture drops the trailing blank


def name(i):
    return "F%03d     TXT" % i


class Listing(unittest.TestCase):
    def setUp(self):
        self.dir = temp_folder(self, "tvnlist")
        for i in range(1, FILES + 1):
            with open(os.path.join(self.dir, "F%03d.TXT" % i), "w") as f:
                f.write("x" * i)
        with open(os.path.join(self.dir, "OTHER.DAT"), "w") as f:
            f.write("other\n")
        self.s = start_talvoren(self, self.dir)
        self.index_folder()

    def index_folder(self):
        s = self.s
        past_start_up(s)
        index_one_disk(s, "FLOPPY1", 20)
        s.keys("p")
        s.wait_for("File/volume listing Menu")

    def find(self, spec):
        s = self.s
        s.keys("f")
        s.wait_for("list of desired options")
        s.type("1")
        s.keys("Enter")
        s.wait_for("Enter file selection specs")
        s.type(spec)
        s.keys("Enter", "Enter")
        s.wait_for(TOP)

    def bottom(self):
        return self.s.capture()[-1]

    def test_find_and_page(self):
        s = self.s
        self.find("F*.TXT")
        first = s.text()
        self.assertIn("File Listing", first)
        self.assertIn("page   1", first)
        self.assertIn(name(1), first)
        self.assertIn(name(PER_PAGE), first)
        self.assertNotIn(name(PER_PAGE + 1), first)
        self.assertNotIn("OTHER", first)
        s.keys("PageDown")
        s.wait_for("page   2")
        s.wait_for(MIDDLE)
        self.assertIn(name(PER_PAGE + 1), s.text())
        s.keys("PageDown")
        s.wait_for("page   3")
        s.keys("PageUp")
        s.wait_for("page   2")
        self.assertIn(name(PER_PAGE + 1), s.text())
        s.keys("Home")
        s.wait_for(TOP)
        self.assertIn(name(1), s.text())
        # PgUp on the first page is ignored.
        s.keys("PageUp")
        s.wait_for(TOP)
        self.assertIn("page   1", s.text())
        last = (FILES + PER_PAGE - 1) // PER_PAGE
        for page in range(2, last + 1):
            s.keys("PageDown")
            s.wait_for("page %3d" % page)
        s.wait_for(END)
        self.assertIn(name(FILES), s.text())
        s.keys("q")
        s.wait_for("File/volume listing Menu")

    def test_esc_asks_and_no_goes_on(self):
        s = self.s
        self.find("F*.TXT")
        # Esc while the listing waits at a page break: the abort question.
        s.keys("Escape")
        s.wait_for(ABORT)
        s.keys("n")
        s.wait_for(TOP)
        screen = s.text()
        self.assertNotIn(ABORT, screen)
        self.assertIn("page   1", screen)  # the page did not scroll
        s.keys("PageDown")
        s.wait_for("page   2")
        # Esc typed with the page key, so it arrives while the next page is
        # being written: the question again, and No finishes that page.
        s._tmux("send-keys", "PageDown", "Escape")
        s.wait_for(ABORT)
        s.keys("n")
        s.wait_for(MIDDLE)
        screen = s.text()
        self.assertIn("page   3", screen)
        self.assertIn(name(3 * PER_PAGE), screen)
        s.keys("PageDown")
        s.wait_for("page   4")
        s.keys("Escape")
        s.wait_for(ABORT)
        s.keys("y")
        s.wait_for("File/volume listing Menu")
        self.assertNotIn(ABORT, s.text())

    def test_esc_during_output_yes_ends(self):
        s = self.s
        self.find("F*.TXT")
        s._tmux("send-keys", "PageDown", "Escape")
        s.wait_for(ABORT)
        s.keys("y")
        s.wait_for("File/volume listing Menu")
        # The next listing starts afresh, without a stale abort request.
        self.find("F1*.TXT")
        self.assertIn(name(100), s.text())
        self.assertNotIn(ABORT, s.text())
        s.keys("q")
        s.wait_for("File/volume listing Menu")


class PaperLengthToTheScreen(unittest.TestCase):
    """A multi-column listing and the disk covers are laid out at the
    paper's length; to the screen they pause with "--More--" whenever the
    screen is full, so no file scrolls out of view."""

    MORE = "--More-- - hit any key"
    BACK = "Hit any key to return to menu..."
    setUp = Listing.setUp
    index_folder = Listing.index_folder

    def screens(self):
        """The files seen on each screen until the output ends."""
        s, seen, pauses = self.s, [], 0
        for _ in range(100):
            for _ in range(200):
                text = s.text()
                if self.MORE in text or self.BACK in text:
                    break
                time.sleep(0.05)
            seen += re.findall(r"F(\d{3})     TXT", text)
            if self.BACK in text:
                return seen, pauses
            self.assertEqual(s.capture()[-1].strip(), self.MORE.strip())
            pauses += 1
            s.keys("Space")
            for _ in range(200):  # on to the next screen
                if s.text() != text:
                    break
                time.sleep(0.02)
        self.fail("the output never ended:\n" + s.text())

    def printer_definition(self):
        s = self.s
        self.assertTrue(s.wait_for("Enter/edit printer configuration file name"), s.text())
        s.keys("Enter")
        self.assertTrue(s.wait_for("Configured for"), s.text())

    def test_multi_column_listing_pages_on_the_screen(self):
        s = self.s
        s.keys("m")
        self.printer_definition()
        self.assertTrue(s.wait_for("How many columns for multi-column listing:"), s.text())
        s.keys("BSpace")
        s.type("2")
        s.keys("Enter")
        self.assertTrue(s.wait_for("Output to Printer, Screen or Disk (P/S/D)?"), s.text())
        s.keys("s")
        self.assertTrue(s.wait_for("list of desired options"), s.text())
        s.keys("Enter")
        self.assertTrue(s.wait_for("sort options separated by commas"), s.text())
        s.type("1")
        s.keys("Enter")
        seen, pauses = self.screens()
        self.assertGreater(pauses, 2)
        self.assertEqual(sorted(set(seen)), ["%03d" % i for i in range(1, FILES + 1)])

    def test_disk_covers_page_on_the_screen(self):
        s = self.s
        s.keys("c")
        self.printer_definition()
        self.assertTrue(s.wait_for("How many columns for disk covers:"), s.text())
        s.keys("Enter")
        self.assertTrue(s.wait_for("Output to Printer, Screen or Disk (P/S/D)?"), s.text())
        s.keys("s")
        self.assertTrue(s.wait_for("RETURN for all disks"), s.text())
        s.keys("Enter")
        self.assertTrue(s.wait_for("sort options separated by commas"), s.text())
        s.keys("Enter")
        seen, pauses = self.screens()
        self.assertGreater(pauses, 2)
        self.assertEqual(sorted(set(seen)), ["%03d" % i for i in range(1, FILES + 1)])


if __name__ == "__main__":
    unittest.main()
