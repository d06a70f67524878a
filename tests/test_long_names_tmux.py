"""Long names, as a user meets them on today's disks, in a real terminal: a
host folder, a FAT floppy image written by mcopy, CD-ROM images made by
genisoimage -J -R and -R alone, and a ZIP with UTF-8 names (long_name_disks).
The host folder is indexed in one run, the images as a collection in the
next one after loading the database. Every long name is then its file's
comment: "Zippy text search" finds the files for "report" and for "crème",
the listing to a disk file and the export file show the names, and saving,
quitting and loading keep them; a DESCRIPT.ION comment wins. With
TVNCLASSIC=1 the same disks give the database of an 8.3 world: no long
names, and records identical but for them. Both editions."""
import os
import re
import unittest

import tvn_db
from long_name_disks import CAFE, DESCRIBED, HAVE_TOOLS, LONG_NAMES, make_disks
from tvn_steps import index_one_disk, list_all_files_to, past_start_up, save_database, start_talvoren, temp_folder

PROMPT_NEXT = "Hit space bar to read next disk from drive A, any other key if done:"
MENU = "File/volume listing Menu"


def env(drives, classic):
    e = {"TVNDISP": "", "TZ": "UTC", "TVNDRIVES": "A=" + drives}
    if classic:
        e["TVNCLASSIC"] = "1"
    return e


def load_at_start(s):
    """Past the configuration question, loading TALVOREN.DIR."""
    s.wait_for("Configuration unchanged")
    s.keys("Enter")
    s.wait_for("Enter/edit input database file name")
    s.keys("Enter")
    s.wait_for("Talvoren Main Menu", 10)


def quit_program(s):
    s.keys("q")
    s.wait_for("Return to DOS? Y")
    s.keys("y")
    assert s.wait_exit()


def by_name(dirs, recs, vols):
    """(disk, name) -> record; a member's name is ARCHIVE.EXT>NAME.EXT."""
    out = {}
    for i, r in enumerate(recs):
        if not r["name"]:
            continue
        name = r["name"] + ("." + r["ext"] if r["ext"] else "")
        if r["member"]:
            a = recs[r["parent"]]
            name = a["name"] + "." + a["ext"] + ">" + name
        out[(vols[r["volume"]]["label"].rstrip(), name)] = r
    return out


def flat(text):
    """Text with its line breaks and runs of blanks as single blanks, so a
    comment wrapped at the end of a listing line reads whole."""
    return re.sub(r"\s+", " ", text)


class LongNames(unittest.TestCase):
    program = "talvoren"

    def setUp(self):
        if not HAVE_TOOLS:
            self.skipTest("mtools, mkfs.fat or genisoimage missing")
        self.base = temp_folder(self, "tvnlong")
        self.host, self.images = make_disks(os.path.join(self.base, "disks"))

    def start(self, cwd, drives, classic=False):
        return start_talvoren(self, cwd, env=env(drives, classic), program=self.program)

    def index_everything(self, cwd, classic=False):
        """The host folder in one run, the images in the next; saved each time."""
        os.makedirs(cwd)
        s = self.start(cwd, self.host, classic)
        past_start_up(s)
        # Description files on (Indexing options, 4), then the folder.
        s.keys("a")
        s.wait_for("Talvoren Indexing Menu")
        s.keys("o")
        s.wait_for("Indexing options")
        s.keys("i")
        s.wait_for("Indexing configuration menu")
        s.keys("4", "Escape", "Escape")
        s.wait_for("Talvoren Indexing Menu")
        s.keys("Escape")
        s.wait_for("Talvoren Main Menu")
        index_one_disk(s, "HOST")
        save_database(s)
        quit_program(s)
        s = self.start(cwd, self.images + "/*", classic)
        load_at_start(s)
        s.keys("a")
        s.wait_for("Talvoren Indexing Menu")
        s.keys("i")
        s.wait_for(PROMPT_NEXT)
        for n in range(1, 4):
            s.keys("Space")
            s.wait_for("%d of 3" % n)
            s.wait_for("Volume name:")
            s.wait_for(PROMPT_NEXT, 10)
        s.keys("x", "Escape")
        s.wait_for("Talvoren Main Menu")
        save_database(s)
        return s

    def zippy(self, s, text):
        """The screen of a Zippy text search for text."""
        s.keys("z")
        s.wait_for("Search string:")
        s.type(text)
        s.keys("Enter", "Enter")
        s.wait_for("Hit any key to return to menu", 10)
        screen = flat(s.text())
        s.keys("Enter")
        s.wait_for(MENU)
        return screen

    def output_all(self, s, key, answers):
        """Select/sort/Print of every file to a disk file (D) or export (E)."""
        list_all_files_to(s, key)
        for prompt, reply, keys in answers:
            s.wait_for(prompt)
            if reply:
                s.type(reply)
            s.keys(*keys)
        s.wait_for(MENU, 10)

    def test_long_names_are_comments_everywhere(self):
        cwd = os.path.join(self.base, "run")
        s = self.index_everything(cwd)
        s.keys("p")
        s.wait_for(MENU)
        report = self.zippy(s, "report")
        for disk, name, long in LONG_NAMES:
            if long and "report" in long.lower():
                self.assertIn(long, report, (disk, name))
        self.assertNotIn("My Notes.txt", report)
        creme = self.zippy(s, "cr\u00e8me")
        self.assertEqual(creme.count(CAFE), 2, creme)  # the host folder's and the floppy's
        self.output_all(s, "d", [("Enter disk file name", "LIST.TXT", ["Enter"]), ("headers in disk file", "", ["n"])])
        self.output_all(s, "e", [("field separator", ",", []), ("quotes around all strings", "", ["Enter"]),
                                 ("Enter disk file name", "EXPORT.TXT", ["Enter"])])
        s.keys("r")
        s.wait_for("Talvoren Main Menu")
        quit_program(s)
        for f in ("LIST.TXT", "EXPORT.TXT"):
            with open(os.path.join(cwd, f), encoding="cp437") as t:
                text = flat(t.read())
            for disk, name, long in LONG_NAMES + [DESCRIBED]:
                if long:
                    self.assertIn(long, text, (f, disk, name))

        # The database holds them as comments; a new session loads them.
        vols, dirs, recs = tvn_db.read(os.path.join(cwd, "TALVOREN.DIR"))
        recs_by = by_name(dirs, recs, vols)
        for disk, name, long in LONG_NAMES + [DESCRIBED, ("HOST", "README.MD", None)]:
            self.assertEqual(recs_by[(disk, name)]["comment"], long, (disk, name))
        s = self.start(cwd, self.images + "/*")
        load_at_start(s)
        s.keys("p")
        s.wait_for(MENU)
        again = self.zippy(s, "report")
        for disk, name, long in LONG_NAMES:
            if long and "report" in long.lower():
                self.assertIn(long, again, (disk, name))
        s.keys("r")
        s.wait_for("Talvoren Main Menu")
        quit_program(s)

        # TVNCLASSIC=1: the same disks, the same records, none of the long
        # names (the description file's comment stays).
        classic = os.path.join(self.base, "classic")
        quit_program(self.index_everything(classic, classic=True))
        cv, cd, cr = tvn_db.read(os.path.join(classic, "TALVOREN.DIR"))
        self.assertEqual((cv, cd), (vols, dirs))
        self.assertEqual(len(cr), len(recs))
        utf8_members = {n for d, n, _ in LONG_NAMES if n.startswith("REPORTS.ZIP>") and n != "REPORTS.ZIP>QUARTERL.TXT"}
        classic_by = by_name(cd, cr, cv)
        for key, r in recs_by.items():
            if key[1] in utf8_members:
                continue  # DOS read those names' UTF-8 bytes as code page 437
            c = classic_by[key]
            want = DESCRIBED[2] if key[:2] == DESCRIBED[:2] else None
            self.assertEqual(c["comment"], want, key)
            self.assertEqual({k: v for k, v in c.items() if k != "comment"},
                             {k: v for k, v in r.items() if k != "comment"}, key)


class LongNamesExtended(LongNames):
    program = "talvorex"

    def test_long_names_are_comments_everywhere(self):
        cwd = os.path.join(self.base, "run")
        s = self.index_everything(cwd)
        s.keys("p")
        s.wait_for(MENU)
        report = self.zippy(s, "report")
        for disk, name, long in LONG_NAMES:
            if long and "report" in long.lower():
                self.assertIn(long, report, (disk, name))
        s.keys("r")
        s.wait_for("Talvoren Main Menu")
        quit_program(s)


if __name__ == "__main__":
    unittest.main()
