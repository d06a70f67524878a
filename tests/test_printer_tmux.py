"""Printing a listing to a print command in a real terminal: a command that
ends without reading the job gives the output error, and the program goes
on with the terminal in order; one that takes the job prints it."""
import os
import unittest

from tvn_steps import index_one_disk, past_start_up, save_database, start_talvoren, temp_folder


class PrintCommand(unittest.TestCase):
    def print_listing(self, s):
        """From the Main Menu: every file, unsorted, to the printer."""
        s.keys("p")
        s.wait_for("File/volume listing Menu")
        s.keys("p")
        s.wait_for("list of desired options")
        s.keys("Enter")
        s.wait_for("sort options separated by commas")
        s.keys("Enter")
        s.wait_for("Output to Printer, Screen, Disk or Export (P/S/D/E)?")
        s.keys("p")

    def test_command_that_ends_early_is_an_output_error(self):
        printed = os.path.join(temp_folder(self, "tvnprinted"), "printed.out")
        cases = [
            # print command, whether the output error shows
            ("|true", True),  # ends at once, reads nothing
            ("|head -c 20 >/dev/null", True),  # takes only the start
            ("|cat > '%s'" % printed, False),
        ]
        for command, fails in cases:
            with self.subTest(command=command):
                d = temp_folder(self, "tvnprn")
                for i in range(12):
                    with open(os.path.join(d, "FILE%02d.TXT" % i), "w") as f:
                        f.write("x" * i)
                s = start_talvoren(self, d, env={"TVNDISP": "", "TVNDEVICES": "PRN=" + command})
                past_start_up(s)
                index_one_disk(s, "DISK1")
                self.print_listing(s)
                if fails:
                    s.wait_for("Output error (full disk?) - hit any key")
                    s.keys("Space")
                else:
                    s.wait_for("File/volume listing Menu")
                    with open(printed) as f:
                        self.assertIn("FILE11", f.read())
                s.wait_for("File/volume listing Menu")
                self.assertNotIn("Output error", s.text())
                # Still running: the menus answer, and the way out restores
                # the terminal.
                s.keys("r")
                s.wait_for("Talvoren Main Menu")
                save_database(s)
                s.keys("q")
                s.wait_for("Return to DOS? Y")
                s.keys("y")
                self.assertTrue(s.wait_exit())
                self.assertEqual(s.exit_status(), 0)
                after = s.text()
                self.assertRegex(after, r"(^|\s)icanon\s")
                self.assertRegex(after, r"(^|\s)echo\s")


if __name__ == "__main__":
    unittest.main()
