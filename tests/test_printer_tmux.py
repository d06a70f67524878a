"""Printing a listing to a print command in a real terminal: a command that
ends without reading the job gives the output error, and the program goes
on with the terminal in order; one that takes the job prints it."""
import os
import time
import unittest

from tvn_steps import index_one_disk, list_all_files_to, past_start_up, save_database, start_talvoren, temp_folder


class PrintCommand(unittest.TestCase):
    def print_listing(self, s):
        """From the Main Menu: every file, unsorted, to the printer."""
        s.keys("p")
        s.wait_for("File/volume listing Menu")
        list_all_files_to(s, "p")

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

    def test_command_that_neither_reads_nor_ends_is_ended_by_escape(self):
        """A command that takes nothing and never ends holds the output up,
        at a write once the pipe is full or at the end: Esc (or Ctrl-C) ends
        the output through the abort question or the output error, and the
        program goes on."""
        for files, key in ((12, "Escape"), (1500, "Escape"), (1500, "C-c")):
            with self.subTest(files=files, key=key):
                d = temp_folder(self, "tvnprn")
                for i in range(files):
                    with open(os.path.join(d, "FILE%04d.TXT" % i), "w"):
                        pass
                s = start_talvoren(self, d, env={"TVNDISP": "", "TVNDEVICES": "PRN=|sleep 1000"})
                past_start_up(s)
                index_one_disk(s, "DISK1", timeout=30)
                self.print_listing(s)
                time.sleep(1.5)  # held up by the command
                s.keys(key)
                end = time.time() + 10
                while time.time() < end:
                    screen = s.text()
                    if "Abort printing (Y/N)?" in screen:
                        s.keys("y")
                        break
                    if "Output error (full disk?) - hit any key" in screen:
                        s.keys("Space")
                        break
                    time.sleep(0.05)
                else:
                    self.fail("the output was not ended:\n" + s.text())
                end = time.time() + 10
                while time.time() < end:
                    screen = s.text()
                    if "Output error (full disk?) - hit any key" in screen:
                        s.keys("Space")
                    elif "File/volume listing Menu" in screen and "Output error" not in screen:
                        break
                    time.sleep(0.05)
                self.assertIn("File/volume listing Menu", s.text())
                s.keys("r")
                self.assertTrue(s.wait_for("Talvoren Main Menu"), s.text())
                s.close()


if __name__ == "__main__":
    unittest.main()
