"""The install step the README gives: the four programs and the sample
printer definitions under a prefix, and the installed program started in
any folder, asking for the database unless the second argument names it."""
import os
import subprocess
import unittest

from tvn_steps import temp_folder
from tvn_tmux import Session, bin_path


class Install(unittest.TestCase):
    def test_install_and_start_anywhere(self):
        build = os.path.dirname(os.path.dirname(os.path.abspath(bin_path("talvoren"))))
        prefix = temp_folder(self, "tvnprefix")
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       capture_output=True, timeout=60)
        for name in ["talvoren", "tvnsplit", "tvnmerge", "tvnmark"]:
            self.assertTrue(os.access(os.path.join(prefix, "bin", name), os.X_OK), name)
        for name in ["TVNPRINT.DEF", "PSPRINT.DEF"]:
            self.assertTrue(os.path.exists(os.path.join(prefix, "share", "talvoren", name)), name)

        # Started in a folder of its own, by the installed path.
        work = temp_folder(self, "tvnanywhere")
        with open(os.path.join(work, "README.TXT"), "w") as f:
            f.write("hello\n")
        talvoren = os.path.join(prefix, "bin", "talvoren")
        with Session([talvoren], env={"TVNDISP": ""}, cwd=work) as s:
            s.wait_for("Configuration file C:\\TALVOREN.CNF not found")
            s.keys("Enter")
            s.wait_for("Enter/edit input database file name")
            s.keys("Enter")
            s.wait_for("not found, any in-memory")
            s.keys("Enter")
            s.wait_for("Talvoren Main Menu")
            s.keys("o")
            s.wait_for("Primary Configuration Menu")
            s.keys("s")
            s.wait_for("Enter/edit output configuration file name")
            s.keys("Enter")
            s.wait_for("Primary Configuration Menu")
            s.keys("Escape")
            s.wait_for("Talvoren Main Menu")
            s.keys("C-q")
            self.assertTrue(s.wait_exit())
        self.assertTrue(os.path.exists(os.path.join(work, "TALVOREN.CNF")))

        # With a configuration, each start asks for the database again...
        with Session([talvoren], env={"TVNDISP": ""}, cwd=work) as s:
            s.wait_for("Enter/edit input database file name")
        # ...unless the second argument names it.
        with Session([talvoren, "*", "TALVOREN.DIR"], env={"TVNDISP": ""}, cwd=work) as s:
            s.wait_for("not found, any in-memory")
            self.assertNotIn("Enter/edit input database file name", s.text())


if __name__ == "__main__":
    unittest.main()
