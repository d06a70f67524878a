#!/usr/bin/env python3
"""Whole programs on a large extended catalogue, side by side with cp of the
same files, in one run. Usage:

    bench/catalogue_vs_cp.py [build dir] [records] [runs]

Makes an extended database of `records` files (default 1,000,000; 100
disks, 50,001 folders, every 16th file an archive with three members) and
the same with a comment on every record, then, `runs` times in turn, CPU
time (user + system) of:
  - talvorex started in a terminal, loading the file, at the Main Menu,
    quit, against `cp FILE COPY`;
  - TVNSPLIT (one disk marked), TVNMERGE (the two halves back into one) and
    TVNMARK, each against cp of its input.
cp writes a new COPY.DIR each time, as the programs write new files.
Prints the median and the least of each and the ratio of the medians. The
programs run in tmux at 80x25, driven like a user would: the keys are sent
once the screen asks for them, so waiting costs no CPU. The save against
dd is BM_save_vs_dd in scale_xbench.

With TVN_OUTPUTS=DIR it instead runs each program once (talvorex loading
and writing both files under new names) and copies their outputs to DIR,
to compare the outputs of two builds byte for byte.
"""
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from tvn_tmux import Session  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(HERE, "..", "build")
RECORDS = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 5


def database(path, records, comments):
    """An extended database file of the shape above."""
    disks, dirs = 100, records // 20 + 1
    per_disk_dirs = (dirs - 1 + disks - 1) // disks
    dir_disk = [0] + [min((j - 1) // per_disk_dirs, disks - 1) for j in range(1, dirs)]
    files = [0] * disks
    recs = []
    archive = 0
    for k in range(records):
        d = min(k // 20 + 1, dirs - 1)
        disk = dir_disk[d]
        member = 1 <= k % 16 <= 3 and k >= 16
        if member:
            disk = recs_disk[archive]
        name = b"F%06d" % (k % 250000)
        ext = b"ZIP" if k % 16 == 0 else (b"TXT" if k % 3 else b"EXE")
        volume = disk | (0x80000000 if member else 0)
        parent = archive if member else d
        fixed = struct.pack("<9s4sHHIII", name, ext, 0x5A21 + k % 300, k & 0xFFFF, k * 37 % 1000000, volume,
                            parent)
        text = b"Ca comment on file %d of the benchmark\n" % k if comments else b" "
        recs.append(fixed + text + b" ")
        if k % 16 == 0:
            archive = k
            recs_disk[k] = disk
        files[disk] += 1
    out = [b"TVNEXTND\n5.31\n", struct.pack("<III", disks, dirs, records)]
    for v in range(disks):
        label = (b"DISK%05d" % v).ljust(11)
        out.append(struct.pack("<11sIIIHHc", label, 1 << 30, 1 << 20, files[v],
                               sum(1 for j in range(1, dirs) if dir_disk[j] == v), 0x5A21, b"N"))
    out.append(struct.pack("<I", 0) + b"Root\n")
    for j in range(1, dirs):
        out.append(struct.pack("<I", dir_disk[j]) + b"\\DIR%05d\\SUB%d\n" % (j // 8, j % 8))
    out.extend(recs)
    with open(path, "wb") as f:
        f.write(b"".join(out))


recs_disk = {}


# Runs a program and writes its CPU seconds (user + system) to a file:
# tmux starts it, so its usage cannot be read by this process. Started as
# cp is (subprocess: vfork and exec), so its time holds no copy and teardown
# of this process's memory (a plain fork charged the program ~1.3 ms here).
# The child's pid goes to the file + ".pid", so that its peak resident
# size can be read while it waits (the usage's maxrss also counts this
# Python's, which the child had until its exec, and is larger than a
# small load's).
WRAP = """
import os, subprocess, sys
p = subprocess.Popen(sys.argv[2:])
with open(sys.argv[1] + ".pid", "w") as f:
    f.write(str(p.pid))
_, status, ru = os.wait4(p.pid, 0)
p.returncode = os.waitstatus_to_exitcode(status)
with open(sys.argv[1], "w") as f:
    f.write("%r %d %d" % (ru.ru_utime + ru.ru_stime, os.waitstatus_to_exitcode(status), ru.ru_maxrss))
"""


class Run:
    """A program in a terminal (tmux, 80x25), driven like a user would."""

    def __init__(self, prog, args, cwd):
        self.result = os.path.join(cwd, "cpu.txt")
        for n in (self.result, self.result + ".pid"):
            if os.path.exists(n):
                os.unlink(n)
        self.s = Session([sys.executable, "-c", WRAP, self.result, os.path.join(BUILD, "bin", prog)] + args,
                         env={"TVNDISP": ""}, cwd=cwd)
        self.s.wait_for("hit any key", 30)  # no configuration file: the defaults
        self.s.keys("Enter")

    def step(self, text, *keys, timeout=60):
        self.s.wait_for(text, timeout)
        self.s.keys(*keys)

    def finish(self):
        """Waits for the end; the program's CPU seconds."""
        end = time.monotonic() + 120
        while not os.path.exists(self.result) or not open(self.result).read():
            if time.monotonic() > end:
                raise RuntimeError("the program did not end; screen:\n" + self.s.text())
            time.sleep(0.02)
        self.s.close()
        cpu, code, rss = open(self.result).read().split()
        if int(code) not in (0, 1):
            raise RuntimeError("exit status " + code)
        return float(cpu)

    def peak_kib(self):
        """The program's peak resident size so far (VmHWM), in KiB."""
        end = time.monotonic() + 10
        while not os.path.exists(self.result + ".pid") or not open(self.result + ".pid").read():
            if time.monotonic() > end:
                raise RuntimeError("no pid")
            time.sleep(0.01)
        pid = open(self.result + ".pid").read()
        for line in open("/proc/%s/status" % pid):
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
        raise RuntimeError("no VmHWM")


def cpu_of(argv, cwd):
    p = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, ru = os.wait4(p.pid, 0)
    if status != 0:
        raise RuntimeError("%s failed" % argv[0])
    return ru.ru_utime + ru.ru_stime


def main_program(cwd, name, peak=None):
    """talvorex loading `name` at start-up, at the Main Menu, quit; its
    peak resident size (KiB) appended to peak."""
    r = Run("talvorex", ["*", name], cwd)
    r.step("Enter/edit input database file name", "Enter")
    r.step("Talvoren Main Menu", "q")
    r.s.wait_for("Return to DOS?", 60)
    if peak is not None:
        peak.append(r.peak_kib())
    r.s.keys("y")
    return r.finish()


def drop(cwd, *names):
    """Outputs of an earlier run, so no overwrite question comes."""
    for n in names:
        if os.path.exists(os.path.join(cwd, n)):
            os.unlink(os.path.join(cwd, n))


def split(cwd, name):
    drop(cwd, "1ST_HALF.DIR", "2ND_HALF.DIR")
    r = Run("tvnsplit", ["*", name], cwd)
    r.step("Enter/edit input database file name", "Enter")
    r.step("Enter/edit name for output database number 1:", "Enter")
    r.step("Enter/edit name for output database number 2:", "Enter")
    r.step("toggle mark", "Down", "Space", "W")  # the second disk off
    return r.finish()


def merge(cwd, a, b, out):
    drop(cwd, out + ".DIR")
    return Run("tvnmerge", ["*", a, b, out, "-", "-"], cwd).finish()


def mark(cwd, name):
    drop(cwd, "ID-ADDED.DIR")
    r = Run("tvnmark", ["*", name], cwd)
    r.step("Enter/edit output database file name", "Enter")
    return r.finish()


def report(title, mine, peer, unit="CPU"):
    m, p = statistics.median(mine), statistics.median(peer)
    print("%-44s %7.1f ms (least %6.1f)  peer %7.1f ms (least %6.1f)  ratio %.2f  [%s]" %
          (title, m * 1e3, min(mine) * 1e3, p * 1e3, min(peer) * 1e3, m / p, unit))


def resave(cwd, name, out):
    """talvorex loading `name` and writing it as `out` (no timing)."""
    drop(cwd, out, out[:-4] + ".BAK")
    r = Run("talvorex", ["*", name], cwd)
    r.step("Enter/edit input database file name", "Enter")
    r.step("Talvoren Main Menu", "w")
    r.s.wait_for("Enter/edit output database file name")
    r.s.keys(*["BSpace"] * 20)
    r.s.type(out)
    r.step(out, "Enter")
    r.step("Ready", "q")
    r.step("Return to DOS?", "y")
    r.finish()


def outputs(work, keep):
    """Every program's output once, copied to keep (to compare two builds)."""
    resave(work, "BIG.DIR", "RESAVED.DIR")
    resave(work, "BIGC.DIR", "RESAVEDC.DIR")
    split(work, "BIG.DIR")
    merge(work, "1ST_HALF", "2ND_HALF", "MERGED")
    mark(work, "BIG.DIR")
    os.makedirs(keep, exist_ok=True)
    for n in ("RESAVED.DIR", "RESAVEDC.DIR", "1ST_HALF.DIR", "2ND_HALF.DIR", "MERGED.DIR", "ID-ADDED.DIR"):
        shutil.copy(os.path.join(work, n), os.path.join(keep, n))
        print("%s: %d bytes" % (n, os.path.getsize(os.path.join(keep, n))))


def main():
    work = tempfile.mkdtemp(prefix="tvncvcp")
    try:
        database(os.path.join(work, "BIG.DIR"), RECORDS, False)
        database(os.path.join(work, "BIGC.DIR"), RECORDS, True)
        for n in ("BIG.DIR", "BIGC.DIR"):
            print("%s: %d bytes, %d records" % (n, os.path.getsize(os.path.join(work, n)), RECORDS))
        if os.environ.get("TVN_OUTPUTS"):
            outputs(work, os.environ["TVN_OUTPUTS"])
            return
        database(os.path.join(work, "ONE.DIR"), 1, False)
        def cp(src):
            # Into a new file, as the programs write theirs (their outputs
            # are dropped before each run): over the copy of the run before,
            # cp would also pay for freeing that file's pages, a third more.
            drop(work, "COPY.DIR")
            return cpu_of(["cp", src, "COPY.DIR"], work)
        rows = {k: ([], []) for k in ("load", "loadc", "split", "merge", "mark")}
        peak_big, peak_one = [], []
        main_program(work, "BIG.DIR")  # warm-up: the files and programs in the page cache
        both = 0
        for _ in range(RUNS):
            for key, name in (("load", "BIG.DIR"), ("loadc", "BIGC.DIR")):
                rows[key][1].append(cp(name))
                rows[key][0].append(main_program(work, name, peak_big if key == "load" else None))
            main_program(work, "ONE.DIR", peak_one)
            rows["split"][1].append(cp("BIG.DIR"))
            rows["split"][0].append(split(work, "BIG.DIR"))
            both = sum(os.path.getsize(os.path.join(work, n)) for n in ("1ST_HALF.DIR", "2ND_HALF.DIR"))
            rows["merge"][1].append(cp("1ST_HALF.DIR") + cp("2ND_HALF.DIR"))
            rows["merge"][0].append(merge(work, "1ST_HALF", "2ND_HALF", "MERGED"))
            rows["mark"][1].append(cp("BIG.DIR"))
            rows["mark"][0].append(mark(work, "BIG.DIR"))
        print("medians of %d runs; peers in the same runs" % RUNS)
        report("start, load, Main Menu, quit", *rows["load"])
        report("the same, every record commented", *rows["loadc"])
        report("TVNSPLIT one disk off vs cp of the input", *rows["split"])
        report("TVNMERGE the halves vs cp of both (%d B)" % both, *rows["merge"])
        report("TVNMARK vs cp of the input", *rows["mark"])
        print("peak resident size above the same program with a 1-record file: %.1f bytes a record" %
              ((statistics.median(peak_big) - statistics.median(peak_one)) * 1024.0 / RECORDS))
    finally:
        shutil.rmtree(work, True)


if __name__ == "__main__":
    main()
