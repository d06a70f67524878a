"""tvn driven as a script would drive it: a host folder, a FAT image and a
collection of three images indexed into a new database; the main program
loads that file and shows the same disks; find and the three exports (read
back with csv, json and html.parser) give the records of the main program's
listing to a disk file; indexing a folder again replaces its disk and keeps
an edited comment; exit statuses; a cut-short database refused and left as
it was; a FIFO at a file's name read at once, a pipe with a writer read
whole; the HTML page's filter box in a headless browser."""
import csv
import hashlib
import html.parser
import io
import json
import os
import shutil
import subprocess
import unittest

import tvn_db
from tvn_steps import list_all_files_to, start_talvoren, temp_folder
from tvn_tmux import bin_path

DB = "TALVOREN.DIR"


def tvn(cwd, *args, env=None, timeout=60, pass_fds=()):
    """tvn's exit status, standard output and standard error (not a terminal)."""
    e = dict(os.environ)
    e.pop("TVNIDIR", None)
    e.pop("TVNICNF", None)
    e.update(env or {})
    p = subprocess.run([bin_path("tvn")] + list(args), cwd=cwd, env=e, capture_output=True, timeout=timeout,
                       pass_fds=pass_fds)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")


def write(path, body):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(body if isinstance(body, bytes) else body.encode())


def fat_image(path, label, files):
    """A 1.44 MB FAT image by mkfs.fat and mcopy; files: {"DIR/NAME": body}."""
    args = ["mkfs.fat", "-C", path, "1440"]
    if label:
        args[1:1] = ["-n", label]
    subprocess.run(args, check=True, capture_output=True)
    made = set()
    for name, body in files.items():
        parts = name.split("/")
        for i in range(1, len(parts)):
            d = "/".join(parts[:i])
            if d not in made:
                subprocess.run(["mmd", "-i", path, "::/" + d], check=True, capture_output=True)
                made.add(d)
        src = path + ".part"
        write(src, body)
        subprocess.run(["mcopy", "-i", path, src, "::/" + name], check=True, capture_output=True)
        os.remove(src)


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def listing_key(r):
    """A tvn record (csv, json or find form) as the listing shows it:
    name, extension, size, disk, folder, archive name."""
    path = r["path"]
    if r["attributes"] == "id":
        folder = path.rstrip("\\") or "Root"
        kind = "Volume label" if folder == "Root" else "Subdirectory"
        return (kind, "", "", r["disk"], folder, "")
    archive = ""
    if r["archive"]:
        archive = r["archive"].rsplit("\\", 1)[1]
        path = r["archive"]
    folder = path.rsplit("\\", 1)[0] or "Root"
    return (r["name"], r["extension"], str(r["size"]), r["disk"], folder, archive)


def read_listing(path):
    """The main program's file listing to a disk file, without headers."""
    out = []
    with open(path, encoding="cp437") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip():
                continue
            if line.startswith("Volume label") or line.startswith("Subdirectory"):
                kind = "Volume label" if line.startswith("Volume") else "Subdirectory"
                disk, folder = line[42:].split()[:2]
                out.append((kind, "", "", disk, folder, ""))
                continue
            name, ext = line[0:8].strip(), line[9:12].strip()
            rest = line[12:].split()
            size, disk, folder = rest[0], rest[3], rest[4]
            archive = rest[5] if len(rest) > 5 else ""
            out.append((name, ext, size, disk, folder, archive))
    return out


class TableRows(html.parser.HTMLParser):
    """Every table row of the page as (disk, cells, hidden)."""
    def __init__(self):
        super().__init__()
        self.rows, self.disk, self.cells, self.cell, self.hidden = [], None, None, None, False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "table":
            self.disk = a.get("data-disk")
        elif tag == "tr":
            self.cells, self.hidden = [], "hidden" in a
        elif tag in ("td", "th"):
            self.cell = ""

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cells is not None:
            self.cells.append(self.cell)
            self.cell = None
        elif tag == "tr" and self.cells is not None:
            if self.cells and self.cells[0] != "Path":
                self.rows.append((self.disk, self.cells, self.hidden))
            self.cells = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


class Tvn(unittest.TestCase):
    def setUp(self):
        self.dir = temp_folder(self, "tvncli")
        d = self.dir
        # A host folder: files, a subfolder, an archive.
        write(os.path.join(d, "HOST", "README.TXT"), "hello")
        write(os.path.join(d, "HOST", "DOCS", "NOTE.TXT"), "a note")
        write(os.path.join(d, "HOST", "DOCS", "PLAN.DOC"), "x" * 300)
        subprocess.run(["zip", "-q", os.path.join(d, "HOST", "PACK.ZIP"), "README.TXT", "DOCS/NOTE.TXT"],
                       cwd=os.path.join(d, "HOST"), check=True)
        # A labelled FAT image and a collection of three unlabelled ones.
        fat_image(os.path.join(d, "FLOPPY.IMG"), "FATDISK", {"AUTOEXEC.BAT": "@echo off\r\n",
                                                            "GAMES/TETRIS.EXE": "MZ" + "g" * 500})
        os.makedirs(os.path.join(d, "SET"))
        for i in (1, 2, 10):
            fat_image(os.path.join(d, "SET", "DISK%d.IMG" % i), None, {"FILE%d.TXT" % i: "n" * i})

    def index_all(self):
        rc, out, err = tvn(self.dir, "index", "-d", DB, "HOST", "FLOPPY.IMG", "SET/*.IMG")
        self.assertEqual(rc, 0, err)
        self.assertIn("5 of 5 disk(s) indexed", out)
        self.assertEqual(err, "")  # no progress line when standard error is no terminal
        with open(os.path.join(self.dir, DB), "rb") as f:
            self.assertEqual(f.read(9), b"TALVOREN\n")

    def disks(self):
        rc, out, _ = tvn(self.dir, "ls", "--format", "jsonl")
        self.assertEqual(rc, 0)
        return [json.loads(line) for line in out.splitlines()]

    def main_program_listing(self):
        """The main program loads the database, shows its disks in the quick
        volume list, and lists every file to a disk file."""
        s = start_talvoren(self, self.dir)
        s.wait_for("Configuration unchanged")
        s.keys("Enter")
        s.wait_for("Enter/edit input database file name")
        s.keys("Enter")
        s.wait_for("Talvoren Main Menu")
        s.keys("p")
        s.wait_for("File/volume listing Menu")
        s.keys("^v")
        s.wait_for("Hit any key to return to menu")
        shown = s.text()
        s.keys("Enter")
        s.wait_for("File/volume listing Menu")
        list_all_files_to(s, "d")
        s.wait_for("Enter disk file name")
        s.type("LIST.TXT")
        s.keys("Enter")
        s.wait_for("headers in disk file")
        s.keys("n")
        s.wait_for("File/volume listing Menu")
        s.keys("r")
        s.wait_for("Talvoren Main Menu")
        s.keys("q")
        s.wait_for("Return to DOS? Y")
        s.keys("y")
        self.assertTrue(s.wait_exit())
        return shown, read_listing(os.path.join(self.dir, "LIST.TXT"))

    def test_index_then_find_and_exports_match_the_listing(self):
        self.index_all()
        disks = self.disks()
        self.assertEqual([d["disk"] for d in disks], ["HOST", "FATDISK", "DISK1.IMG", "DISK2.IMG", "DISK10.IMG"])
        shown, listing = self.main_program_listing()
        for d in disks:
            self.assertRegex(shown, r"%s\s+\d+\s+\d+\s+%d\s" % (d["disk"], d["files"]))
        self.assertIn(("TETRIS", "EXE", "502", "FATDISK", "\\GAMES", ""), listing)
        self.assertIn(("NOTE", "TXT", "6", "HOST", "Root", "PACK.ZIP"), listing)

        rc, out, _ = tvn(self.dir, "export", "--format", "csv")
        self.assertEqual(rc, 0)
        rows = list(csv.DictReader(io.StringIO(out, newline="")))
        self.assertEqual([listing_key(r) for r in rows], listing)

        rc, out, _ = tvn(self.dir, "export", "--format", "jsonl", "-o", "all.jsonl")
        self.assertEqual((rc, out), (0, ""))
        with open(os.path.join(self.dir, "all.jsonl"), encoding="utf-8") as f:
            recs = [json.loads(line) for line in f]
        self.assertEqual([listing_key(r) for r in recs], listing)
        self.assertEqual(recs, [dict(r, size=int(r["size"]), date=r["date"] or None,
                                     comment=r["comment"] or None, category=r["category"] or None,
                                     archive=r["archive"] or None) for r in rows])

        rc, out, _ = tvn(self.dir, "export", "--format", "html")
        self.assertEqual(rc, 0)
        page = TableRows()
        page.feed(out)
        self.assertEqual([(disk, cells[0], cells[1]) for disk, cells, _ in page.rows],
                         [(r["disk"], r["path"], r["size"]) for r in rows])
        self.assertNotIn("http", out.replace("http-equiv", ""))

        # find: the records of the listing that the file spec matches, in order.
        rc, out, _ = tvn(self.dir, "find", "*.TXT")
        self.assertEqual(rc, 0)
        found = [line.split("\t") for line in out.splitlines()]
        want = [r for r in rows if r["extension"] == "TXT"]
        self.assertEqual([(f[0], f[1], f[2]) for f in found], [(r["disk"], r["path"], r["size"]) for r in want])
        self.assertEqual(len(want), 7)  # README, NOTE, both as members, FILE1, FILE2, FILE10
        rc, out, _ = tvn(self.dir, "find", "--format", "csv", "tetris.exe")
        self.assertEqual(rc, 0)
        self.assertEqual([r["path"] for r in csv.DictReader(io.StringIO(out, newline=""))], ["\\GAMES\\TETRIS.EXE"])

    def test_index_again_replaces_and_keeps_an_edited_comment(self):
        self.index_all()
        db = os.path.join(self.dir, DB)
        # A comment given to README.TXT (code page 437: u with diaeresis).
        vols, dirs, recs = tvn_db.read(db)
        for r in recs:
            if r["name"] == "README" and not r["member"]:
                r["comment"] = "Gr\u00fc\u00dfe from the editor"
        write(db, tvn_db.build(vols, dirs, recs))
        write(os.path.join(self.dir, "HOST", "NEW.TXT"), "new")
        rc, out, err = tvn(self.dir, "index", "-d", DB, "HOST")
        self.assertEqual(rc, 0, err)
        self.assertTrue(os.path.exists(os.path.join(self.dir, "TALVOREN.BAK")))
        self.assertEqual(len(self.disks()), 5)  # replaced, not added
        rc, out, _ = tvn(self.dir, "find", "--format", "jsonl", "README.TXT", "NEW.TXT")
        found = {(r["path"], r["archive"]): r for r in map(json.loads, out.splitlines())}
        self.assertEqual(found[("\\README.TXT", None)]["comment"], "Gr\u00fc\u00dfe from the editor")
        self.assertIn(("\\NEW.TXT", None), found)
        # Words typed in UTF-8 are matched in code page 437; case is folded
        # for the letters A to Z only, as the prompt does.
        rc, out, _ = tvn(self.dir, "find", "--text", "gr\u00fc\u00dfe")
        self.assertEqual((rc, out.count("\n")), (0, 2))
        rc, out, _ = tvn(self.dir, "find", "--text", "GR\u00dc\u00dfE")
        self.assertEqual(rc, 1)
        # The replace rule also gives it to the member of the same name,
        # size and date in PACK.ZIP.
        rc, out, _ = tvn(self.dir, "find", "--text", "editor")
        self.assertEqual(rc, 0)
        self.assertEqual(sorted(line.split("\t")[1] for line in out.splitlines()),
                         ["\\PACK.ZIP\\README.TXT", "\\README.TXT"])
        self.assertEqual(tvn(self.dir, "ls", "HOST")[0], 0)
        rc, out, _ = tvn(self.dir, "du", "HOST")
        sizes = dict(line.split("\t")[::-1] for line in out.splitlines())
        self.assertEqual(sizes["HOST:\\DOCS"], "306")
        self.assertEqual(int(sizes["HOST:\\"]), sum(os.path.getsize(os.path.join(r, f))
                                                    for r, _, fs in os.walk(os.path.join(self.dir, "HOST"))
                                                    for f in fs))

    def test_exit_statuses_and_a_damaged_database(self):
        self.index_all()
        cases = [
            (("find", "*.NOPE"), 1),
            (("ls", "NODISK"), 1),
            (("export", "--format", "csv", "*.NOPE"), 1),
            (("find", "*.TXT"), 0),
            (("frobnicate",), 2),
            (("find",), 2),
            (("export", "--format", "text"), 2),
            (("index", "NO-SUCH-FOLDER"), 2),
            (("find", "-d", "MISSING.DIR", "*.*"), 2),
            (("--version",), 0),
            (("export", "--help"), 0),
        ]
        for args, status in cases:
            with self.subTest(args=args):
                self.assertEqual(tvn(self.dir, *args)[0], status)
        db = os.path.join(self.dir, DB)
        with open(db, "rb") as f:
            whole = f.read()
        write(db, whole[:-20])
        before = sha(db)
        for args in (("find", "*.*"), ("index", "HOST"), ("export",)):
            with self.subTest(args=args):
                rc, out, err = tvn(self.dir, *args)
                self.assertEqual(rc, 2)
                self.assertIn("Error reading database", err)
                self.assertEqual(sha(db), before)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "TALVOREN.BAK")))

    def test_a_fifo_in_place_of_a_file_is_read_without_waiting_for_a_writer(self):
        # A FIFO nobody writes, at the database's or the configuration's
        # name: an error at once, as for an empty file, never a wait.
        fifo = os.path.join(self.dir, "FIFO.DIR")
        os.mkfifo(fifo)
        cases = [
            (("ls", "-d", "FIFO.DIR"), "Error reading database"),
            (("find", "-d", "FIFO.DIR", "*.*"), "Error reading database"),
            (("index", "-d", "FIFO.DIR", "HOST"), "Error reading database"),
            (("ls", "-c", "FIFO.DIR"), "Error reading configuration file"),
        ]
        for args, said in cases:
            with self.subTest(args=args):
                rc, _, err = tvn(self.dir, *args, timeout=10)
                self.assertEqual(rc, 2)
                self.assertIn(said, err)
        # A pipe with a writer (a shell's <(...)) is still read, once, by
        # every command.
        self.index_all()
        with open(os.path.join(self.dir, DB), "rb") as f:
            whole = f.read()
        for args, shown in ((("ls",), "FATDISK"), (("find", "TETRIS.*"), "TETRIS.EXE"),
                            (("export", "--format", "csv"), "AUTOEXEC")):
            with self.subTest(args=args):
                r, w = os.pipe()
                pid = os.fork()
                if pid == 0:
                    os.close(r)
                    os.write(w, whole)
                    os._exit(0)
                os.close(w)
                try:
                    rc, out, err = tvn(self.dir, args[0], "-d", "/dev/fd/%d" % r, *args[1:], timeout=10,
                                       pass_fds=(r,))
                finally:
                    os.close(r)
                    os.waitpid(pid, 0)
                self.assertEqual((rc, err), (0, ""))
                self.assertIn(shown, out)

    @unittest.skipUnless(shutil.which("script"), "script is not installed")
    def test_progress_line_only_on_a_terminal(self):
        # Under script(1) standard error is a terminal: the progress line is
        # drawn and then cleared, and the summary stays.
        cmd = "%s index -d %s HOST" % (bin_path("tvn"), DB)
        p = subprocess.run(["script", "-qec", cmd, "/dev/null"], cwd=self.dir, capture_output=True, timeout=60)
        shown = p.stdout.decode("utf-8", "replace")
        self.assertEqual(p.returncode, 0, shown)
        self.assertRegex(shown, r"\r\x1b\[KHOST: \d+ files, \d+ files/s, A:\\")
        self.assertIn("\r\x1b[K", shown)
        self.assertIn("1 of 1 disk(s) indexed", shown)

    @unittest.skipUnless(shutil.which("chromium"), "chromium is not installed")
    def test_html_page_filters_in_a_browser(self):
        self.index_all()
        rc, _, _ = tvn(self.dir, "export", "--format", "html", "-o", "cat.htm")
        self.assertEqual(rc, 0)
        profile = temp_folder(self, "tvnchrome")
        args = ["chromium", "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        url = "file://" + os.path.join(self.dir, "cat.htm") + "#filter=note"
        dom = subprocess.run(args + ["--dump-dom", url], capture_output=True, timeout=90).stdout.decode()
        page = TableRows()
        page.feed(dom)
        shown = [cells[0] for _, cells, hidden in page.rows if not hidden]
        self.assertEqual(sorted(shown), ["\\DOCS\\NOTE.TXT", "\\PACK.ZIP\\NOTE.TXT"])
        self.assertIn('data-shown="2"', dom)
        self.assertGreater(len(page.rows), 10)


if __name__ == "__main__":
    unittest.main()
