"""The main program as a citizen of today's terminals: only the intended
bytes reach the terminal, NO_COLOR, ESCDELAY and sequences split in transit,
terminals that cannot show the screens, and the terminal's settings the same
after every way out."""
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import termios
import time
import unittest

from tvn_steps import past_start_up, temp_folder
from tvn_tmux import Session, bin_path

TALVOREN = bin_path("talvoren")
# SGR parameters that choose a colour (foreground, background, bright).
COLOUR_SGR = re.compile(rb"\x1b\[(?:[0-9]*;)*(?:3[0-9]|4[0-9]|9[0-7]|10[0-7])(?:;[0-9]*)*m")


class PtyProgram:
    """A program on a pseudo-terminal of its own, its output kept as bytes."""

    def __init__(self, argv, env, cwd, rows=25, cols=80):
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.chdir(cwd)
                os.execve(argv[0], argv, env)
            finally:
                os._exit(127)
        self.pid, self.fd, self.out, self.status = pid, fd, b"", None
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))

    def read_for(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            r, _, _ = select.select([self.fd], [], [], max(0.0, end - time.time()))
            if not r:
                break
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                break
            if not data:
                break
            self.out += data

    def read_until(self, needle, timeout=10.0):
        end = time.time() + timeout
        while needle not in self.out and time.time() < end:
            self.read_for(0.05)
        if needle not in self.out:
            raise AssertionError("%r not sent within %.1fs; got %r" % (needle, timeout, self.out[-400:]))

    def send(self, data):
        os.write(self.fd, data)

    def wait(self, timeout=5.0):
        end = time.time() + timeout
        while time.time() < end:
            self.read_for(0.05)
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = status
                return os.waitstatus_to_exitcode(status)
        return None

    def close(self):
        if self.fd < 0:
            return
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
        os.close(self.fd)
        self.fd = -1


def plain_env(**extra):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.environ.get("HOME", "/tmp"),
           "TERM": "xterm", "TVNDISP": "", "ESCDELAY": "40"}
    env.update(extra)
    return env


class Terminal(unittest.TestCase):
    def folder(self):
        return temp_folder(self, "tvnterm")

    def on_pty(self, **env):
        p = PtyProgram([TALVOREN], plain_env(**env), self.folder())
        self.addCleanup(p.close)
        return p

    def session(self, argv=None, env=None, after_exit="stty -a", **kw):
        s = Session(argv or [TALVOREN], cwd=kw.pop("cwd", None) or self.folder(),
                    env=dict({"TVNDISP": ""}, **(env or {})), after_exit=after_exit, **kw)
        self.addCleanup(s.close)
        return s

    def test_only_the_intended_bytes_reach_the_terminal(self):
        p = self.on_pty()
        p.read_until(b"unchanged")
        self.assertTrue(p.out.startswith(b"\x1b[?1049h\x1b[H\x1b[2J"), p.out[:40])
        self.assertNotIn(b"\x00", p.out)
        p.send(b"\r")
        p.read_until(b"Enter/edit")
        self.assertNotIn(b"\x00", p.out)

    def test_no_color_sends_no_colour_codes(self):
        for tvndisp in ("", "V", "M", "D"):
            with self.subTest(TVNDISP=tvndisp):
                p = self.on_pty(NO_COLOR="1", TVNDISP=tvndisp)
                p.read_until(b"unchanged")
                p.send(b"\r")
                p.read_until(b"Enter/edit")
                p.send(b"\r")
                p.read_until(b"in-memory")
                p.send(b"\r")
                p.read_until(b"functions")
                p.read_for(0.3)
                self.assertIsNone(COLOUR_SGR.search(p.out), COLOUR_SGR.search(p.out))
                if tvndisp != "D":  # the plain stream method has no selector bar
                    self.assertRegex(p.out, rb"\x1b\[0;7m")  # the selector bar in reverse
                p.close()
        # Without it the colours are there.
        p = self.on_pty()
        p.read_until(b"unchanged")
        self.assertIsNotNone(COLOUR_SGR.search(p.out))

    def test_a_sequence_split_in_transit_is_not_typed(self):
        # The Esc reaches the program, the rest of the Up key comes after a
        # gap above the Esc pause: '[' and 'A' are not typed keys.
        s = self.session([bin_path("tvnkeys")], env={"ESCDELAY": ""})
        s.wait_for("press keys")
        s.keys("Escape")
        time.sleep(0.2)
        s.type("[A")
        time.sleep(0.05)
        s.type("x")
        s.wait_for("Key 0x0078")
        self.assertIn(" 001B 0078", s.text())
        # The same with the gap inside the sequence: one Up key.
        s.type("\x1b[")
        time.sleep(0.2)
        s.type("A")
        s.wait_for("Key 0x4800")
        self.assertIn(" 001B 0078 4800", s.text())

    def test_terminals_that_cannot_show_the_screens(self):
        # The main program and tvnkeys refuse alike, each naming itself.
        for program, name, no_terminal in [
                (TALVOREN, "TALVOREN", "TALVOREN needs a terminal; in scripts use tvn,"),
                (bin_path("tvnkeys"), "tvnkeys", "tvnkeys needs a terminal")]:
            cases = [
                (["env", "-u", "TERM", program], "TERM is not set; %s needs" % name),
                (["env", "TERM=dumb", program], "TERM=dumb cannot place the cursor; %s needs" % name),
                (["env", "TERM=no-such-terminal", program], "TERM=no-such-terminal is unknown to terminfo"),
                (["sh", "-c", "exec " + program + " >out"], no_terminal),
                (["sh", "-c", "exec " + program + " </dev/null"], no_terminal),
            ]
            for argv, line in cases:
                with self.subTest(line=line):
                    s = self.session(argv, after_exit="true")
                    self.assertTrue(s.wait_exit())
                    self.assertEqual(s.exit_status(), 2)
                    text = s.text()
                    self.assertIn(line, text)
                    self.assertEqual(len([l for l in text.split("\n") if l.strip()]), 2, text)  # the line and the mark
                    s.close()
        # A method chosen in TVNDISP is taken as it is.
        s = self.session(["env", "TERM=dumb", TALVOREN], env={"TVNDISP": "V"})
        s.wait_for("Configuration unchanged")
        s = self.session(["env", "TERM=dumb", bin_path("tvnkeys")], env={"TVNDISP": "V"})
        s.wait_for("press keys")

    def test_no_terminal_in_a_pipeline(self):
        r = subprocess.run([TALVOREN], stdin=subprocess.DEVNULL, capture_output=True, timeout=10,
                           env=dict(os.environ, TVNDISP=""))
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stdout, b"")
        self.assertNotIn(b"\x1b", r.stderr)
        self.assertEqual(r.stderr.count(b"\n"), 1)
        self.assertIn(b"tvn", r.stderr)

    def stty_around(self, way_out):
        """stty -a before the program and after it ended by way_out(session)."""
        d = self.folder()
        before, after = os.path.join(d, "before"), os.path.join(d, "after")
        script = "stty -a >%s; exec %s" % (before, TALVOREN)
        s = self.session(["sh", "-c", script], cwd=d, after_exit="stty -a >%s" % after)
        past_start_up(s)
        way_out(s)
        self.assertTrue(s.wait_exit())
        self.assertNotIn("Main Menu", s.text())  # back from the alternate screen
        time.sleep(0.2)
        with open(before) as f, open(after) as g:
            self.assertEqual(f.read(), g.read())
        return s

    def test_terminal_settings_the_same_after_quit_sigterm_and_sighup(self):
        ways = {
            "quit": lambda s: s.keys("C-q"),
            "SIGTERM": lambda s: os.kill(s.pid(), signal.SIGTERM),
            "SIGHUP": lambda s: os.kill(s.pid(), signal.SIGHUP),
        }
        for name, way in ways.items():
            with self.subTest(way=name):
                self.stty_around(way).close()


    def test_resize_repaints_and_a_small_terminal_says_so(self):
        s = self.session()
        past_start_up(s)
        s.resize(70, 20)
        s.wait_for("Terminal is 70x20; TALVOREN needs 80x25")
        lines = s.capture()
        row = [i for i, l in enumerate(lines) if "Terminal is" in l][0]
        self.assertEqual(row, 9)
        self.assertEqual(len(lines[row]) - len(lines[row].lstrip()), (70 - len("Terminal is 70x20; TALVOREN needs 80x25")) // 2)  # centred
        self.assertNotIn("Main Menu", s.text())
        s.keys("q", "a")  # not taken meanwhile
        s.resize(79, 25)
        s.wait_for("Terminal is 79x25; TALVOREN needs 80x25")
        s.resize(100, 30)  # larger: the grid at the top left, as it was
        s.wait_for("Talvoren Main Menu")
        self.assertNotIn("Return to DOS", s.text())
        self.assertNotIn("Indexing Menu", s.text())
        self.assertNotIn("Terminal is", s.text())
        lines = s.capture()
        self.assertIn("Talvoren Main Menu", lines[1])
        self.assertEqual(lines[2][4], "\u2551")
        s.resize(80, 25)
        s.wait_for("Talvoren Main Menu")
        s.keys("q")
        s.wait_for("Return to DOS?")

    def job_shell(self):
        """An interactive bash with job control, for Ctrl-Z and fg."""
        d = self.folder()
        s = self.session(["bash", "--norc", "--noprofile", "-i"], cwd=d, after_exit="true",
                         env={"PS1": "$ ", "TVNDISP": ""})
        s.wait_for("$")
        return s, d

    def test_suspend_and_continue_leave_the_terminal_as_it_was(self):
        # Ctrl-Z from the keyboard, and SIGTSTP from outside: the terminal
        # is the shell's again while stopped, and fg repaints the screen.
        s, d = self.job_shell()
        s.type("stty -a >before; %s; stty -a >after" % TALVOREN)
        s.keys("Enter")
        past_start_up(s)
        s.keys("C-z")
        s.wait_for("Stopped")
        self.assertNotIn("Main Menu", s.text())
        s.type("stty -a >stopped1; fg")
        s.keys("Enter")
        s.wait_for("Talvoren Main Menu")
        s.wait_for("No database loaded")
        shell = s.pid()  # the program is the job shell's child
        pid = int(subprocess.run(["pgrep", "-P", str(shell)], capture_output=True, text=True).stdout.split()[0])
        os.kill(pid, signal.SIGTSTP)
        s.wait_for("Stopped")
        s.type("stty -a >stopped2; fg")
        s.keys("Enter")
        s.wait_for("Talvoren Main Menu")
        s.keys("q")  # the keys work again
        s.wait_for("Return to DOS?")
        s.keys("y")
        deadline = time.time() + 5
        while not os.path.exists(os.path.join(d, "after")) and time.time() < deadline:
            time.sleep(0.1)
        time.sleep(0.2)
        texts = {}
        for name in ("before", "stopped1", "stopped2", "after"):
            with open(os.path.join(d, name)) as f:
                texts[name] = f.read()
        for name in ("stopped1", "stopped2", "after"):
            self.assertEqual(texts[name], texts["before"], name)


    def test_the_return_line_shows_once_under_bash(self):
        # bash's start-up files set their own prompt (the user's, or the
        # system's), so the line comes from PROMPT_COMMAND, and only from it.
        bash = shutil.which("bash")
        for rc in ("PS1='user$ '\n", ""):
            with self.subTest(bashrc=rc):
                home = self.folder()
                with open(os.path.join(home, ".bashrc"), "w") as f:
                    f.write(rc)
                s = self.session(env={"TVNDISP": "", "COMSPEC": "", "SHELL": bash, "HOME": home})
                past_start_up(s)
                s.keys("s")
                s.wait_for("Loading secondary command processor")
                if rc:
                    s.wait_for("user$")
                time.sleep(0.8)  # the system's prompt, whatever it is
                lines = [l.rstrip() for l in s.capture()]
                self.assertEqual(lines.count("type EXIT to return to Talvoren"), 1, "\n".join(lines))
                s.type("exit")
                s.keys("Enter")
                s.wait_for("Talvoren Main Menu")
                s.close()


    def test_an_8_bit_locale_is_read_and_written_in_its_code_set(self):
        loc = self.folder()
        if subprocess.run(["localedef", "-i", "en_US", "-f", "ISO-8859-1", os.path.join(loc, "en_US.ISO-8859-1")],
                          capture_output=True).returncode != 0:
            self.skipTest("localedef cannot make an ISO-8859-1 locale")
        p = self.on_pty(LOCPATH=loc, LANG="en_US.ISO-8859-1")
        p.read_until(b"unchanged")
        p.send(b"\r")
        p.read_until(b"Enter/edit")
        p.send(b"\r")
        p.read_until(b"in-memory")
        p.send(b"\r")
        p.read_until(b"functions")
        p.read_for(0.3)
        self.assertIn(b"+-----", p.out)  # the menu's frame in characters Latin-1 has
        self.assertNotIn(b"\xe2\x95", p.out)
        p.out = b""
        p.send(b"g")  # get a database: a file name prompt that shows what is typed
        p.read_until(b"Enter/edit")
        p.read_for(0.3)
        p.out = b""
        p.send(b"\xe9")  # e acute, typed in Latin-1
        p.read_until(b"\xe9")
        self.assertNotIn(b"\xc3", p.out)

if __name__ == "__main__":
    unittest.main()
