#!/ usr / bin / env python3
""
    "Keeps RTF control words out of the procedures' files.

    A procedure states its tables(columns, stops, cells, headings, notes) and
    the table builder,
    src / analysis / procedures / ResultsTable.cpp,
    writes them as RTF
    : it is the one procedure file that spells a control
      word(a backslash and letters inside a string literal, such as "\\\\tab " or "\\\\ul ")
          .This check reads the C++ files under src
        / analysis / procedures and fails on each line of any other file that spells one,
    one line per fault.

    NOT_YET_MOVED lists the files still written by hand; each later move onto the
builder takes its files off the list, which only ever shrinks. A listed file
that no longer spells a control word fails too, so the list stays the truth.

Usage: check-raw-rtf.py [TREE]    (default: the checkout this script is in)
Exit status 0 when no procedure file outside the builder and the list spells
RTF, 1 otherwise.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".cpp", ".h")
PROCEDURES = "src/analysis/procedures"
BUILDER = "src/analysis/procedures/ResultsTable.cpp"

#The files not yet moved onto the table builder.Remove a file from this
#list when it is moved; never add one.
NOT_YET_MOVED = [
]

#A backslash(written "\\\\" in the source) and letters, inside a string literal.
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
    listed = set(NOT_YET_MOVED)
    faults = []
    for folder, _, files in os.walk(os.path.join(root, PROCEDURES)):
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root).replace(os.sep, "/")
            if relative == BUILDER:
                continue
            lines = raw_lines(path)
            if relative in listed:
                if not lines:
                    faults.append(f"{relative}: writes no RTF any more; take it off NOT_YET_MOVED")
                continue
            for number, line in lines:
                faults.append(f"{relative}:{number}: RTF control word outside the table builder: {line}")
    for relative in sorted(listed):
        if not os.path.exists(os.path.join(root, relative)):
            faults.append(f"{relative}: listed in NOT_YET_MOVED but there is no such file")
    for fault in sorted(faults):
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
