"""Label disk from the Indexing Menu in a real terminal, on FAT image drives:
the label mtools reads back is the one typed, the rest of the image is left
alone, and indexing the disk afterwards reads the new label. On an image
that cannot be written, DOS's own question comes first."""
import os
import shutil
import subprocess
import unittest

from tvn_steps import past_start_up, start_talvoren, temp_folder

TESTDATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "drives", "testdata")
HAVE_MTOOLS = shutil.which("mlabel") and shutil.which("mdir")
HAVE_MKFS = shutil.which("mkfs.fat") and shutil.which("mcopy")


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

    @unittest.skipUnless(HAVE_MKFS and HAVE_MTOOLS and shutil.which("chattr"), "mkfs.fat, mtools or chattr missing")
    def test_write_protected_image_asks_before_refusing(self):
        d = self.folder()
        image = os.path.join(d, "sealed.img")
        subprocess.run(["mkfs.fat", "-C", "-n", "SEALED", image, "360"], capture_output=True, check=True)
        note = os.path.join(d, "note.txt")
        with open(note, "w") as f:
            f.write("kept\n")
        mtools("mcopy", "-i", image, note, "::NOTE.TXT")
        with open(image, "rb") as f:
            before = f.read()
        if subprocess.run(["chattr", "+i", image], capture_output=True).returncode != 0:
            self.skipTest("chattr +i refused here")
        self.addCleanup(subprocess.run, ["chattr", "-i", image], capture_output=True)
        s = self.start(d, image)
        s.keys("l")
        s.wait_for("Volume name: SEALED")
        s.wait_for("Enter desired volume name:")
        s.type("OTHER")
        s.keys("Enter")
        s.wait_for("Write protect error writing drive A")
        s.wait_for("Abort, Retry, Fail?")
        s.keys("r")  # asked again while the disk stays protected
        s.wait_for("Abort, Retry, Fail? R")
        self.assertEqual(s.text().count("Write protect error writing drive A"), 2)
        s.keys("f")
        s.wait_for("Unable to change volume name - hit any key")
        s.keys("Space")
        s.wait_for("Talvoren Indexing Menu")
        s.keys("r")
        s.wait_for("Talvoren Main Menu")  # still running, the terminal in hand
        with open(image, "rb") as f:
            self.assertEqual(f.read(), before)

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
