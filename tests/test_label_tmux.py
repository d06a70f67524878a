"""Label disk from the Indexing Menu in a real terminal, on FAT image drives:
the label mtools reads back is the one typed, the rest of the image is left
alone, and indexing the disk afterwards reads the new label."""
import os
import shutil
import subprocess
import unittest

from tvn_steps import past_start_up, start_talvoren, temp_folder

TESTDATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "platform", "testdata")
HAVE_MTOOLS = shutil.which("mlabel") and shutil.which("mdir")


def mtools(*args):
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    return subprocess.run(list(args), capture_output=True, text=True, env=env, check=True).stdout


def files_of(image):
    """The image's root listing without its label line."""
    return [l for l in mtools("mdir", "-i", image, "::").splitlines() if "Volume in drive" not in l]


class LabelDisk(unittest.TestCase):
    def folder(self):
        return temp_folder(self, "tvnlabel")

    def start(self, cwd, drive_a):
        s = start_talvoren(self, cwd, env={"TVNDISP": "", "TVNDRIVES": "A=" + drive_a + ";C=" + cwd})
        past_start_up(s)
        s.keys("a")
        s.wait_for("Talvoren Indexing Menu")
        return s

    @unittest.skipUnless(HAVE_MTOOLS, "mtools missing")
    def test_label_written_on_images(self):
        cases = [
            # fixture, what the command says first, what it says after writing
            ("floppy360.img", "Volume name: TVN_DISK01", "Volume label changed to NEW LABEL"),
            ("floppy160.img", "Disk is not labeled", "New volume label NEW LABEL   written"),
        ]
        for fixture, before, after in cases:
            with self.subTest(fixture=fixture):
                d = self.folder()
                image = os.path.join(d, "x.img")
                shutil.copy(os.path.join(TESTDATA, fixture), image)
                listing = files_of(image)
                s = self.start(d, image)
                s.keys("l")
                s.wait_for(before)
                s.wait_for("Enter desired volume name:")
                s.type("new label")  # names are taken in upper case
                s.keys("Enter")
                s.wait_for(after)
                self.assertEqual(mtools("mlabel", "-s", "-i", image, "::").strip(),
                                 "Volume label is NEW LABEL")
                self.assertEqual(files_of(image), listing)
                if shutil.which("fsck.fat"):
                    r = subprocess.run(["fsck.fat", "-n", image], capture_output=True, text=True)
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

                # Indexing the disk now finds the label it was given.
                s.keys("i")
                s.wait_for("Hit space bar to read next disk from drive A")
                s.keys("Space")
                s.wait_for("Volume name: NEW LABEL")
                s.wait_for("Hit space bar to read next disk", 10)
                s.keys("x", "Escape")
                s.wait_for("Talvoren Main Menu")
                s.keys("d")
                s.wait_for("1  disks")

    def test_host_folder_cannot_be_labelled(self):
        d = self.folder()
        disk = os.path.join(d, "disk")
        os.mkdir(disk)
        s = self.start(d, disk)
        s.keys("l")
        s.wait_for("Disk is not labeled")
        s.wait_for("Enter desired volume name:")
        s.type("HOST")
        s.keys("Enter")
        s.wait_for("Unable to write volume name")
        self.assertEqual(os.listdir(disk), [])


if __name__ == "__main__":
    unittest.main()
