"""--help and --version as the first argument of each of the four programs:
the usage or the version on standard output, exit 0, the screen untouched."""
import subprocess
import unittest

from tvn_tmux import Session, bin_path

PROGRAMS = [
    ("talvoren", "TALVOREN disk indexing program version 5.31",
     "Usage: talvoren [configuration file] [database file]"),
    ("tvnsplit", "TVNSPLIT - TALVOREN database splitting utility version 5.31",
     "Usage: tvnsplit [configuration file] [input database] [output 1] [output 2]"),
    ("tvnmerge", "TALVOREN database merging utility version 5.3",
     "Usage: tvnmerge [configuration file] [input 1] [input 2] [output]\n"
     "                [category 1] [category 2]"),
    ("tvnmark", "TVNMARK - TALVOREN database modification utility version 5.31",
     "Usage: tvnmark [configuration file] [input database]"),
]
VARIABLES = ["TVNDRIVES", "TVNDEVICES", "TVNDISP", "TVNICNF", "TVNIDIR", "TVNCLASSIC"]


class Usage(unittest.TestCase):
    def run_program(self, name, arg):
        r = subprocess.run([bin_path(name), arg], stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=10)
        self.assertEqual(r.returncode, 0)
        self.assertNotIn(b"\x1b", r.stdout + r.stderr)  # no screen set-up or clear
        return r.stdout.decode()

    def test_help_and_version_of_every_program(self):
        for name, version, usage in PROGRAMS:
            with self.subTest(program=name):
                text = self.run_program(name, "--version")
                self.assertTrue(text.startswith(version + " - "), text)
                self.assertNotIn("Usage:", text)
                text = self.run_program(name, "--help")
                self.assertTrue(text.startswith(version + " - "), text)
                self.assertIn(usage, text)
                for v in VARIABLES:
                    self.assertIn(v, text)
                self.assertLessEqual(max(len(l) for l in text.split("\n")), 79)

    def test_help_in_a_terminal_leaves_the_screen_alone(self):
        with Session([bin_path("talvoren"), "--help"], after_exit="true") as s:
            self.assertTrue(s.wait_exit())
            self.assertEqual(s.exit_status(), 0)
            text = s.text()
            self.assertIn("Usage: talvoren [configuration file] [database file]", text)
            self.assertIn("TVNIDIR", text)

    def test_other_arguments_keep_their_meaning(self):
        # Not exactly --help: a configuration file name as before.
        with Session([bin_path("talvoren"), "--helpme"], env={"TVNDISP": ""}) as s:
            s.wait_for("Configuration file C:\\--helpme.CNF not found", 10)


if __name__ == "__main__":
    unittest.main()
