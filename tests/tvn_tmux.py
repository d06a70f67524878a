"""Drive a program in a real terminal: a fresh tmux server per session.

Use from a test file in tests/ (run by ctest with TVN_BIN set to the
build's bin directory):

    from tvn_tmux import Session, bin_path
    with Session(bin_path("tvnkeys"), env={"TVNDISP": "V"}, cwd=tmpdir) as s:
        s.wait_for("press keys")          # text anywhere on the screen
        s.keys("F1", "Up", "M-a")          # tmux key names
        s.type("hello")                    # literal text
        s.wait_for("3B00", timeout=5)
        screen = s.capture()               # the pane as a list of 25 lines
        s.cpu_seconds()                    # user+system CPU of the program
        s.wait_exit()                      # True once the program has ended

Each Session starts its own server (tmux -L with a unique socket name) at
80x25, runs the program under /bin/sh, and after it ends leaves the pane open
(a marker line and a shell-less sleep) so the restored terminal can be read.
"""
import os
import shlex
import subprocess
import time
import uuid

EXIT_MARK = "__TVN_EXITED__"


def bin_path(name):
    base = os.environ.get("TVN_BIN")
    if not base:
        here = os.path.dirname(os.path.abspath(__file__))
        base = os.path.join(here, "..", "build", "bin")
    return os.path.join(base, name)


class Session:
    def __init__(self, argv, env=None, cwd=None, width=80, height=25, after_exit="stty -a"):
        if isinstance(argv, str):
            argv = [argv]
        self.socket = "tvn-" + uuid.uuid4().hex[:12]
        self.width, self.height = width, height
        # Keys are sent well apart (see keys()), so a short Esc pause keeps the
        # tests quick; a test of the pause sets ESCDELAY itself.
        env = dict({"ESCDELAY": "40"}, **(env or {}))
        env_words = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in env.items())
        prog = " ".join(shlex.quote(a) for a in argv)
        # After the program: its exit status, the tty settings, then wait.
        script = "%s %s; echo %s $?; %s; sleep 600" % (
            ("env " + env_words) if env_words else "", prog, EXIT_MARK, after_exit)
        self._tmux("new-session", "-d", "-x", str(width), "-y", str(height),
                   "-c", cwd or os.getcwd(), "/bin/sh", "-c", script)
        self._tmux("set-option", "-g", "status", "off")
        self._tmux("resize-window", "-x", str(width), "-y", str(height), check=False)

    def _tmux(self, *args, check=True):
        cmd = ["tmux", "-L", self.socket, "-f", "/dev/null"] + list(args)
        r = subprocess.run(cmd, capture_output=True, text=True)
        if check and r.returncode != 0:
            raise RuntimeError("tmux %s failed: %s" % (args[0], r.stderr.strip()))
        return r.stdout

    def keys(self, *names):
        """Sends tmux key names (F1, Up, PageDown, M-a, Escape, Enter, C-c)."""
        for n in names:
            self._tmux("send-keys", n)
            time.sleep(0.08)  # past the program's Esc pause, so keys stay apart

    def type(self, text):
        self._tmux("send-keys", "-l", text)

    def capture(self, escapes=False):
        args = ["capture-pane", "-p"] + (["-e"] if escapes else [])
        return self._tmux(*args).split("\n")[: self.height]

    def text(self):
        return "\n".join(self.capture())

    def wait_for(self, needle, timeout=5.0):
        end = time.time() + timeout
        while time.time() < end:
            if needle in self.text():
                return True
            time.sleep(0.05)
        raise AssertionError("%r not shown within %.1fs; screen:\n%s" % (needle, timeout, self.text()))

    def pid(self):
        """Pid of the program (the child of the pane's shell)."""
        shell = self._tmux("display-message", "-p", "#{pane_pid}").strip()
        r = subprocess.run(["pgrep", "-P", shell], capture_output=True, text=True)
        kids = [int(p) for p in r.stdout.split()]
        return kids[0] if kids else None

    def cpu_seconds(self, pid=None):
        pid = pid or self.pid()
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        ticks = os.sysconf("SC_CLK_TCK")
        return (int(fields[11]) + int(fields[12])) / ticks  # utime + stime

    def wait_exit(self, timeout=5.0):
        try:
            self.wait_for(EXIT_MARK, timeout)
            return True
        except AssertionError:
            return False

    def exit_status(self):
        for line in self.capture():
            if line.startswith(EXIT_MARK):
                return int(line.split()[1])
        return None

    def resize(self, width, height):
        """The terminal at a new size (the program gets SIGWINCH)."""
        self.width, self.height = width, height
        self._tmux("resize-window", "-x", str(width), "-y", str(height))

    def close(self):
        self._tmux("kill-server", check=False)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
