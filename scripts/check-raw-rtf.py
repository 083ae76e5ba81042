#!/usr/bin/env python3
"""Keeps RTF control words out of the procedures' files.

A procedure states its tables (columns, stops, cells, headings, notes) and the
table builder, src/analysis/procedures/ResultsTable.cpp, writes them as RTF:
it is the one procedure file that spells a control word (a backslash and
letters inside a string literal, such as "\\\\tab " or "\\\\ul "). This check reads
the C++ files under src/analysis/procedures and fails on each line of any
other file that spells one, one line per fault.

Usage: check-raw-rtf.py [TREE]    (default: the checkout this script is in)
Exit status 0 when no procedure file outside the builder spells RTF, 1
otherwise.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".cpp", ".h")
PROCEDURES = "src/analysis/procedures"
BUILDER = "src/analysis/procedures/ResultsTable.cpp"

# A backslash (written "\\\\" in the source) and letters, inside a string literal.
STRING = re.compile(r'"(?:[^"\\\n]|\\.)*"')
CONTROL_WORD = re.compile(r"\\\\[a-z]")


def strip_comments(text):
    """The text without its comments, line numbers kept."""
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def raw_lines(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = strip_comments(f.read())
    found = []
    for number, line in enumerate(text.split("\n"), start=1):
        if any(CONTROL_WORD.search(literal) for literal in STRING.findall(line)):
            found.append((number, line.strip()))
    return found


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    faults = []
    for folder, _, files in os.walk(os.path.join(root, PROCEDURES)):
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root).replace(os.sep, "/")
            if relative == BUILDER:
                continue
            for number, line in raw_lines(path):
                faults.append(f"{relative}:{number}: RTF control word outside the table builder: {line}")
    for fault in sorted(faults):
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
