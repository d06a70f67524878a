"""A listing written to a disk file in a real terminal, with links put at
the file's name while the program asks its questions: a file the user did
not agree to overwrite is never written, through a link or in place, and a
link the user made and agreed to is written through. Printed output that
goes to the program's own LPT1.PRN-style file never follows a link put
there."""
import os
import unittest

from tvn_steps import index_one_disk, list_all_files_to, past_start_up, start_talvoren, temp_folder

VICTIM = "someone else's file\n"


class DiskOutput(unittest.TestCase):
    def setUp(self):
        self.dir = temp_folder(self, "tvnout")
        for i in range(3):
            with open(os.path.join(self.dir, "FILE%02d.TXT" % i), "w") as f:
                f.write("x" * i)
        self.victim = os.path.join(temp_folder(self, "tvnvictim"), "victim")
        with open(self.victim, "w") as f:
            f.write(VICTIM)
        self.s = start_talvoren(self, self.dir)
        past_start_up(self.s)
        index_one_disk(self.s, "DISK1")

    def to_disk(self, name):
        """From the Main Menu: every file, unsorted, to the disk file named;
        at the question that follows the name."""
        s = self.s
        s.keys("p")
        s.wait_for("File/volume listing Menu")
        list_all_files_to(s, "d")
        s.wait_for("Enter disk file name")
        s.type(name)
        s.keys("Enter")

    def back_and_quit(self):
        s = self.s
        s.wait_for("File/volume listing Menu")
        s.keys("r")
        s.wait_for("Talvoren Main Menu")
        s.keys("q")
        s.wait_for("Return to DOS? N")  # unsaved
        s.keys("y")
        self.assertTrue(s.wait_exit())

    def victim_text(self):
        with open(self.victim) as f:
            return f.read()

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_a_free_name_taken_by_a_link_meanwhile_is_asked_about(self):
        s = self.s
        self.to_disk("LIST.TXT")
        s.wait_for("headers in disk file")
        os.symlink(self.victim, self.path("LIST.TXT"))
        s.keys("n")
        s.wait_for("File LIST.TXT already exists, OK to overwrite it (Y/N)?")
        s.keys("n")
        self.back_and_quit()
        self.assertEqual(self.victim_text(), VICTIM)

    def test_a_file_replaced_after_the_yes_is_not_overwritten(self):
        s = self.s
        with open(self.path("LIST.TXT"), "w") as f:
            f.write("old listing\n")
        self.to_disk("LIST.TXT")
        s.wait_for("already exists, OK to overwrite it (Y/N)?")
        s.keys("y")
        s.wait_for("headers in disk file")
        os.remove(self.path("LIST.TXT"))
        os.symlink(self.victim, self.path("LIST.TXT"))
        s.keys("n")
        s.wait_for("Unable to open LIST.TXT for output")
        s.keys("Space")
        self.back_and_quit()
        self.assertEqual(self.victim_text(), VICTIM)

    def test_a_link_the_user_made_is_written_through_after_the_yes(self):
        s = self.s
        mine = os.path.join(temp_folder(self, "tvnmine"), "listing.txt")
        with open(mine, "w") as f:
            f.write("old listing\n")
        os.symlink(mine, self.path("LIST.TXT"))
        self.to_disk("LIST.TXT")
        s.wait_for("File LIST.TXT already exists, OK to overwrite it (Y/N)?")
        s.keys("y")
        s.wait_for("headers in disk file")
        s.keys("n")
        self.back_and_quit()
        with open(mine) as f:
            self.assertIn("FILE02", f.read())
        self.assertTrue(os.path.islink(self.path("LIST.TXT")))

    def test_the_printers_own_file_never_follows_a_link(self):
        s = self.s
        for kind in ("symlink", "hard link"):
            with self.subTest(kind=kind):
                for name in ("PRN.PRN", "LPT1.PRN"):
                    if os.path.lexists(self.path(name)):
                        os.remove(self.path(name))
                    (os.symlink if kind == "symlink" else os.link)(self.victim, self.path(name))
                s.keys("p")
                s.wait_for("File/volume listing Menu")
                list_all_files_to(s, "p")
                s.wait_for("Can't write, check for disk write protection or printer offline")
                s.keys("Space")
                s.wait_for("File/volume listing Menu")
                s.keys("r")
                s.wait_for("Talvoren Main Menu")
                self.assertEqual(self.victim_text(), VICTIM)
        s.keys("q")
        s.wait_for("Return to DOS? N")
        s.keys("y")
        self.assertTrue(s.wait_exit())


if __name__ == "__main__":
    unittest.main()
