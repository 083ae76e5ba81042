#!/usr/bin/env python3
"""Refuses files written around the safe writer, and files read around the one-step open.

Every file the program writes goes through the safe writer (src/base/SafeFile.h:
SafeFileWriter, ReplaceFile, AppendToFile for a log; several files at once
through FileCommit.h; a copy through SafeCopy.h), so that a failure leaves the old file whole, the new one
is on disk when it counts as written, and a new file follows the umask. This
check reads the C++ files of src/ and apps/ and fails on each way of writing a
file directly (a stream, fopen or open for writing, a temporary file of its
own, a copy, a Qt file or picture saved by name, a library that writes a file
by name) outside the writer and the deliberate exceptions listed below, one
line per fault.

Every file the program reads is opened once as what it is (OpenRegularFile,
RegularFileStream, ReadWholeFile in src/base/SafeFile.h): a named pipe, a
device or a socket is refused before anything waits on it, also one put in
the file's place since it was looked at. The check fails on each way of
opening a file to read by name around them (a stream, fopen, open without
O_NONBLOCK, a Qt file or picture reader by name, a library reading by name).

Usage: check-raw-writers.py [TREE]    (default: the checkout this script is in)
Exit status 0 when nothing writes around the writer or reads around the
one-step open, 1 otherwise.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".cc")
TREES = ("src", "apps")

# Each way of writing a file directly: a name for it and the text that shows it.
KINDS = {
    "stream": re.compile(r"\b(?:std::)?(?:basic_)?w?o?fstream\b(?!\.h)"),
    "fopen": re.compile(r"\b(?:std::)?f(?:re)?open\s*\([^;]*?\"[^\"]*[wa+][^\"]*\""),
    "open": re.compile(r"\b(?:::)?open(?:at)?\s*\([^;]*?\bO_(?:WRONLY|RDWR|CREAT|TRUNC|APPEND)\b"),
    "creat": re.compile(r"\bcreat\s*\("),
    "temporary file": re.compile(r"\b(?:mk(?:o|s|os)?temps?|tmpfile)\s*\("),
    "copy": re.compile(r"\b(?:copy_file|create_hard_link|QFile::copy)\s*\(|\bsendfile\s*\("),
    "Qt file": re.compile(r"\bQSaveFile\b|\bQFile::(?:WriteOnly|ReadWrite|Append)\b|\bsetFileName\s*\("),
    "saved by name": re.compile(r"\.save\s*\(\s*[^)&\s]"),
    "library writing by name": re.compile(r"\b(?:workbook_new(?:_opt)?|sqlite3_open(?:_v2)?)\s*\("),
}

# Each way of opening a file by name to read it.
READ_KINDS = {
    "stream read": re.compile(r"\b(?:std::)?(?:basic_)?w?ifstream\b(?!\.h)"),
    "fopen read": re.compile(r"\b(?:std::)?f(?:re)?open\s*\("),
    # open() that waits on a named pipe; a folder is opened as one.
    "open read": re.compile(r"\b(?:::)?open(?:at)?\s*\((?![^;]*\bO_(?:NONBLOCK|DIRECTORY)\b)[^;]*\bO_RDONLY\b"),
    "Qt file read": re.compile(r"\bQFile::ReadOnly\b|\bQImageReader\s*(?:\w+\s*)?\(\s*[^&)\s]"),
    "library reading by name": re.compile(r"\bzip_open\s*\("),
}

# `x.open(QIODevice::WriteOnly)`: a file unless x is a buffer in memory.
DEVICE_OPEN = re.compile(r"\b(\w+)\s*(?:\.|->)\s*open\s*\([^;]*QIODevice::(?:WriteOnly|ReadWrite|Append)")
DEVICE_READ = re.compile(r"\b(\w+)\s*(?:\.|->)\s*open\s*\([^;]*QIODevice::ReadOnly")

# The deliberate exceptions: file, kind, and why it writes on its own.
EXCEPTIONS = [
    ("src/base/SafeFile.cpp", "temporary file", "the safe writer itself"),
    ("src/datamanager/DataFileStore.cpp", "open",
     "the data manager's store: several copies key into one data file under its lock, record by record"),
    ("src/utilities/importexport/Spreadsheet.cpp", "library writing by name",
     "libxlsxwriter writes the workbook into the safe writer's new file (SafeFileWriter::TemporaryPath)"),
    ("src/utilities/importexport/DatabaseFile.cpp", "library writing by name",
     "SQLite writes the database into the safe writer's new file; the import opens a database to read it"),
    ("src/utilities/importexport/ConverterCommon.cpp", "temporary file",
     "an import's scratch file (MakeWorkFile), removed when the import ends"),
    ("src/utilities/importexport/DatabaseFile.cpp", "fopen",
     "the database import's reader writes its rows into the import's scratch file (MakeWorkFile), opened "
     "without creating it, so a reader left to end after Stop never makes it again"),
    ("src/utilities/importexport/Spreadsheet.cpp", "fopen",
     "the workbook import's spill files of out-of-order rows, scratch files beside its work file, removed "
     "when the import ends"),
    ("src/base/ScratchFile.cpp", "temporary file",
     "unnamed scratch files (a large sort's runs, REGRESS's copy of its cases), removed when closed"),
    ("src/utilities/datafiles/UtilityFiles.cpp", "copy",
     "the kept copy of a file a utility replaces: a second link (a copy where links cannot be) made while "
     "the file itself stays until its replacement is committed"),
    ("src/base/SafeFile.cpp", "stream read", "the process's own status in /proc, for its umask"),
    ("src/utilities/importexport/Spreadsheet.cpp", "fopen read",
     "the workbook import reads back its own spill files, made and held by the import"),
]


def strip_comments(text):
    """The text without its comments, line numbers kept."""
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def faults_in(path, relative, allowed):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = strip_comments(f.read())
    buffers = set(re.findall(r"\bQBuffer\s*\*?\s*(\w+)", text))
    faults = []
    for number, line in enumerate(text.split("\n"), start=1):
        if line.lstrip().startswith("#include"):
            continue
        kinds = [kind for kind, pattern in KINDS.items() if pattern.search(line)]
        for match in DEVICE_OPEN.finditer(line):
            if match.group(1) not in buffers:
                kinds.append("Qt file")
        for kind in kinds:
            if (relative, kind) not in allowed:
                faults.append(f"{relative}:{number}: {kind} writes around the safe writer: {line.strip()}")
        # A writer's fopen is a write, not also a read.
        reads = [kind for kind, pattern in READ_KINDS.items()
                 if pattern.search(line) and not (kind == "fopen read" and "fopen" in kinds)]
        for match in DEVICE_READ.finditer(line):
            if match.group(1) not in buffers:
                reads.append("Qt file read")
        for kind in reads:
            if (relative, kind) not in allowed:
                faults.append(f"{relative}:{number}: {kind} reads around the one-step open: {line.strip()}")
    return faults


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    allowed = {(path, kind) for path, kind, _ in EXCEPTIONS}
    faults = []
    for tree in TREES:
        for folder, _, files in os.walk(os.path.join(root, tree)):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, name)
                relative = os.path.relpath(path, root).replace(os.sep, "/")
                faults += faults_in(path, relative, allowed)
    # An exception whose file no longer exists is stale: the list stays the truth.
    for path, kind, _ in EXCEPTIONS:
        if not os.path.exists(os.path.join(root, path)):
            faults.append(f"{path}: listed as an exception ({kind}) but there is no such file")
    for fault in sorted(faults):
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
