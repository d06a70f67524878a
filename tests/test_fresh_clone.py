"""A newcomer's way through the README on a fresh copy of the checkout:
./run builds and starts the program; after quitting, `cmake --install build
--prefix P` works as written (./run built every program it installs), and
P/bin/talvoren started in an empty folder reads the installed TVNPRINT.DEF
at "REad printer definition file"; every installed manual page shows.

The copy holds the files git knows of (and new ones not ignored) as they
are in the working tree, so it is what a clone of this commit would be.
It builds from nothing, so it runs alone and takes a minute or two."""
import os
import shutil
import subprocess
import unittest

from test_install import check_man_pages
from tvn_steps import past_start_up, read_printer_definition, temp_folder
from tvn_tmux import Session

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def tracked_files():
    r = subprocess.run(["git", "-C", ROOT, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                       capture_output=True, timeout=60)
    if r.returncode != 0:
        return None
    return sorted({p for p in r.stdout.decode().split("\0") if p})


def copy_checkout(dest):
    for rel in tracked_files():
        src = os.path.join(ROOT, rel)
        if not os.path.lexists(src):  # deleted in the working tree
            continue
        to = os.path.join(dest, rel)
        os.makedirs(os.path.dirname(to), exist_ok=True)
        if os.path.islink(src):
            os.symlink(os.readlink(src), to)
        else:
            shutil.copy2(src, to)


class FreshClone(unittest.TestCase):
    def test_run_quit_install_and_read_the_installed_definition(self):
        if shutil.which("git") is None or tracked_files() is None:
            self.skipTest("not a git checkout")
        clone = os.path.join(temp_folder(self, "tvnclone"), "talvoren")
        copy_checkout(clone)
        self.assertFalse(os.path.exists(os.path.join(clone, "build")))

        with Session(["./run"], env={"TVNDISP": ""}, cwd=clone) as s:
            s.wait_for("Configuration file C:\\TALVOREN.CNF not found", timeout=900)
            past_start_up(s)
            s.keys("C-q")
            self.assertTrue(s.wait_exit())
            self.assertEqual(s.exit_status(), 0)

        prefix = os.path.join(temp_folder(self, "tvnprefix"), "P")
        r = subprocess.run(["cmake", "--install", os.path.join(clone, "build"), "--prefix", prefix],
                           capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        for name in ["talvoren", "talvorex", "tvnsplit", "tvnmerge", "tvnmark", "tvn"]:
            self.assertTrue(os.access(os.path.join(prefix, "bin", name), os.X_OK), name)
        check_man_pages(self, os.path.join(prefix, "share", "man", "man1"))

        empty = temp_folder(self, "tvnempty")
        with Session([os.path.join(prefix, "bin", "talvoren")], env={"TVNDISP": ""}, cwd=empty) as s:
            past_start_up(s)
            read_printer_definition(s)
            s.keys("C-q")
            self.assertTrue(s.wait_exit())


if __name__ == "__main__":
    unittest.main()
