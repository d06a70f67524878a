#!/usr/bin/env python3
"""Reads an export file of the fixed test catalogue back with the csv module
and checks every field of every record.

usage: check_export.py FILE comma|tab|space|semicolon|cr plain|quoted
"""
import csv
import io
import sys

SEPARATORS = {"comma": ",", "tab": "\t", "space": " ", "semicolon": ";", "cr": "\r"}
D1, D2 = "DISK1      ", "DISK2      "
LONG = ("A long comment that goes on and on so that it must wrap onto a continuation line "
        "of the listing at a blank")
ID = ["", "", "", "", "", "", "", ""]
# name, ext, dup, size, month, day, year, hour, minute, second, volume,
# subdirectory, archive, comment, category (the export writes the category
# first unless comments come before categories)
ROWS = [
    ["", ".ID"] + ID + [D1, "Root", "", 'Disk one, "the first"', ""],
    ["README", "TXT", "?", "1234567", "3", "5", "91", "13", "45", "30", D1, "\\", "", "Read me first, please", "docs"],
    ["", ".ID"] + ID + [D1, "\\UTIL", "", "Utilities", ""],
    ["TOOLS", "ZIP", " ", "2048", "12", "31", "92", "8", "5", "2", D1, "\\UTIL", "", LONG, ""],
    ["A B", "TXT", " ", "10", "12", "30", "92", "23", "59", "58", D1, "\\UTIL", "TOOLS.ZIP", "", ""],
    ['Q"X', "DOC", " ", "20", "12", "30", "92", "0", "0", "0", D1, "\\UTIL", "TOOLS.ZIP", "", "has, comma"],
    ["NOEXT", "", " ", "30", "12", "30", "92", "1", "2", "4", D1, "\\UTIL", "TOOLS.ZIP", "", ""],
    ["README", "TXT", "?", "1234567", "3", "5", "91", "13", "45", "30", D2, "\\", "", "Second copy", ""],
    ["BIG", "DAT", " ", "123456789", "1", "1", "85", "0", "0", "0", D2, "\\", "", "", ""],
]
EXPECTED = [r[:13] + [r[14], r[13]] for r in ROWS]


def main():
    path, tag, quoting = sys.argv[1], sys.argv[2], sys.argv[3]
    sep = SEPARATORS[tag]
    data = open(path, "rb").read().decode("latin-1")
    if sep == "\r":
        # csv always takes CR for a line end, so read it under a stand-in.
        data = data.replace("\r", "\x1f")
        sep = "\x1f"
    rows = list(csv.reader(io.StringIO(data, newline=""), delimiter=sep))
    if tag == "cr":
        rows = [[f.replace("\x1f", "\r") for f in r] for r in rows]
    if quoting == "quoted" and '"Disk one, ""the first"""' not in data:
        print("quote-all export lacks the quoted comment")
        return 1
    failures = 0
    got = sorted(rows, key=lambda r: (r[10] if len(r) > 10 else "", r[0], r[1], r[11] if len(r) > 11 else ""))
    want = sorted(EXPECTED, key=lambda r: (r[10], r[0], r[1], r[11]))
    if len(got) != len(want):
        print(f"{len(got)} records, expected {len(want)}")
        return 1
    stars = 0
    for g, w in zip(got, want):
        if w[2] == "?" and len(g) > 2 and g[2] in (" ", "*"):
            stars += g[2] == "*"
            w = w[:2] + [g[2]] + w[3:]
        if g != w:
            print("got     ", g)
            print("expected", w)
            failures += 1
    if stars != 1:
        print(f"{stars} duplicate flags on the two README.TXT records, expected 1")
        failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
