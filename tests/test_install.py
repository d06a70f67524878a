"""The install step the README gives: the programs, the sample printer
definitions and the manual pages under a prefix; the installed program
started in any folder, asking for the database unless the second argument
names it, and finding the installed printer definitions, also once the
prefix has been moved."""
import glob
import os
import re
import subprocess
import unittest

from tvn_steps import past_start_up, read_printer_definition, temp_folder
from tvn_tmux import Session, bin_path

MAN_PAGES = ["talvoren.1", "talvorex.1", "tvnsplit.1", "tvnmerge.1", "tvnmark.1"]


def check_man_pages(test, man1):
    """Every page of the folder is clean to groff's warnings and shows with
    man -l; the programs' pages are all there."""
    pages = sorted(glob.glob(os.path.join(man1, "*.1")))
    test.assertTrue(set(MAN_PAGES) <= {os.path.basename(p) for p in pages}, pages)
    env = dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat", LC_ALL="C.UTF-8")
    for page in pages:
        r = subprocess.run(["groff", "-ww", "-z", "-man", page], capture_output=True, text=True,
                           timeout=30)
        test.assertEqual((r.returncode, r.stderr), (0, ""), page)
        r = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True,
                           env=env, timeout=30)
        test.assertEqual((r.returncode, r.stderr), (0, ""), page)
        name = os.path.basename(page)[:-2]
        shown = re.search(r"NAME\n +%s +\S+ +\w" % re.escape(name), r.stdout)
        test.assertTrue(shown, "%s shows no NAME line:\n%s" % (page, r.stdout[:400]))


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
        check_man_pages(self, os.path.join(prefix, "share", "man", "man1"))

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

    def test_installed_printer_definitions_found_from_any_folder(self):
        build = os.path.dirname(os.path.dirname(os.path.abspath(bin_path("talvoren"))))
        prefix = os.path.join(temp_folder(self, "tvnprefix"), "usr")
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       capture_output=True, timeout=60)
        # In an empty folder, without TVNPRINT: the installed one. Then the
        # prefix moved elsewhere, and the extended edition.
        moved = os.path.join(temp_folder(self, "tvnmoved"), "opt")
        for where, program in [(prefix, "talvoren"), (moved, "talvoren"), (moved, "talvorex")]:
            if where == moved and not os.path.exists(moved):
                os.rename(prefix, moved)
            work = temp_folder(self, "tvnempty")
            with Session([os.path.join(where, "bin", program)], env={"TVNDISP": ""}, cwd=work) as s:
                past_start_up(s)
                read_printer_definition(s)
                s.keys("C-q")
                self.assertTrue(s.wait_exit())
            self.assertEqual(os.listdir(work), [], program)
        # A definition in the folder the program is started in comes first.
        work = temp_folder(self, "tvnown")
        with open(os.path.join(moved, "share", "talvoren", "TVNPRINT.DEF")) as f:
            own = f.read().replace("Plain text printer, 80 columns", "My own printer")
        with open(os.path.join(work, "TVNPRINT.DEF"), "w") as f:
            f.write(own)
        with Session([os.path.join(moved, "bin", "talvoren")], env={"TVNDISP": ""}, cwd=work) as s:
            past_start_up(s)
            read_printer_definition(s, "My own printer")


if __name__ == "__main__":
    unittest.main()
