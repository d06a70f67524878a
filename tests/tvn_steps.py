"""Steps the whole-program tests share: a scratch folder, the main program
in a session, and the way past start-up to the Main Menu.

    from tvn_steps import temp_folder, start_talvoren, past_start_up
    d = temp_folder(self, "tvnxyz")        # removed when the test ends
    s = start_talvoren(self, d)            # closed when the test ends
    past_start_up(s)                       # at the Main Menu
"""
import shutil
import tempfile

from tvn_tmux import Session, bin_path


def temp_folder(test, prefix):
    """A new folder, removed with all in it when the test ends."""
    d = tempfile.mkdtemp(prefix=prefix)
    test.addCleanup(shutil.rmtree, d, True)
    return d


def start_talvoren(test, cwd, args=(), env=None, program="talvoren"):
    """The main program (or the extended edition, program "talvorex") in a
    new session, closed when the test ends."""
    s = Session([bin_path(program)] + list(args), cwd=cwd, env=env or {"TVNDISP": ""})
    test.addCleanup(s.close)
    return s


def past_configuration(s):
    """Past the missing configuration and the database name question."""
    s.wait_for("Configuration unchanged")
    s.keys("Enter")
    s.wait_for("Enter/edit input database file name")
    s.keys("Enter")


def past_start_up(s, until="Talvoren Main Menu"):
    """Past the missing configuration and database at start-up."""
    past_configuration(s)
    s.wait_for("not found, any in-memory")
    s.keys("Enter")
    s.wait_for(until)


def save_database(s):
    """W from the Main Menu under the name offered."""
    s.keys("w")
    s.wait_for("Enter/edit output database file name")
    s.keys("Enter")
    s.wait_for("Ready")


def start_one_disk(s, name):
    """From the Main Menu: indexing of drive A started under the name given."""
    s.keys("a")
    s.wait_for("Talvoren Indexing Menu")
    s.keys("i")
    s.wait_for("Hit space bar to read next disk")
    s.keys("Space")
    s.wait_for("Enter option")
    s.keys("e")
    s.wait_for("Enter name for this disk")
    s.type(name)
    s.keys("Enter")


def index_one_disk(s, name, timeout=10):
    """From the Main Menu: drive A indexed under the name given, then back."""
    start_one_disk(s, name)
    s.wait_for("Hit space bar to read next disk", timeout)
    s.keys("x", "Escape")
    s.wait_for("Talvoren Main Menu")


def list_all_files_to(s, key):
    """From the File/volume listing Menu: every file, unsorted, to the
    output that key chooses at "(P/S/D/E)?"; at what comes next."""
    s.keys("p")
    s.wait_for("list of desired options")
    s.keys("Enter")
    s.wait_for("sort options separated by commas")
    s.keys("Enter")
    s.wait_for("(P/S/D/E)?")
    s.keys(key)


def read_printer_definition(s, printer="Plain text printer, 80 columns"):
    """From the Main Menu: "REad printer definition file" under the name
    offered (TVNPRINT.DEF), which must be the definition of that printer;
    back at the Main Menu."""
    s.keys("p")
    s.wait_for("File/volume listing Menu")
    s.keys("e")
    s.wait_for("Enter/edit printer configuration file name")
    s.keys("Enter")
    s.wait_for("Configured for " + printer)
    s.wait_for("File/volume listing Menu")
    s.keys("Escape")
    s.wait_for("Talvoren Main Menu")
