#!/usr/bin/env python3
"""Names the files of a library (or test program) that must be compiled on
their own.

The main and sanitizer builds compile a library's files several to a unit
(CMake's unity build): one unit is the files one after the other, so what a file
declares for itself alone is seen by the files after it. That can stop the
build (two files that each define their own kCrLf) or, worse, change what a
call means without a word (a helper of one file that fits a call in the next
better than the function the call was written for). This script reads the
library's files and prints, one per line, each file that is to stay a unit of
its own:
  - a file that defines or undefines a macro;
  - a file with "using namespace" at file scope;
  - a file whose own names (what it declares in an unnamed namespace or as
    static at namespace scope: functions, constants, types) appear as a word in
    another file of the library or in a project header that the library's
    files include (followed through the headers those include).
The reading is by words and lines, not a parse of C++, and errs towards
leaving a file out (a name found in a comment of another file counts).

Usage: unity-alone.py [--why] [--headers OUT] FILE... [-- FILE...]...
Each group of files between "--" is one library's .cpp files. With --why,
each line also gives the reason after a tab. With --headers, the project
headers read on the way are written to OUT, one per line: the build
configures again when one of them, or one of the files, changes.
"""

import os
import re
import sys

WORD = re.compile(r"\b[A-Za-z_]\w*\b")
MACRO = re.compile(r"^(?:TEST|TEST_F|TEST_P|TYPED_TEST\w*|INSTANTIATE_\w+|REGISTER_\w+|MOCK_\w+|Q_\w+)$")
NOT_NAMES = {"if", "for", "while", "switch", "return", "sizeof", "decltype", "alignof", "operator"}


def code_of(text):
    """The text without comments, strings and character literals."""
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r'R"(\w*)\((?:.|\n)*?\)\1"', '""', text)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    return re.sub(r"'(?:\\.|[^'\\\n])*'", "''", text)


def own_names(code):
    """The names a file declares for itself: at the top level of an unnamed
    namespace, or static at namespace scope (lines that start in the first
    column: the formatter indents a class's members, not a namespace's)."""
    names = set()
    depth = 0
    unnamed = []  # the depths at which unnamed namespaces open
    for line in code.split("\n"):
        inside = bool(unnamed) and depth == unnamed[-1]
        static = line.startswith("static ")
        if (inside or static) and line and not line[0].isspace() and line[0] not in "}#":
            kind = re.match(r"(?:template\s*<[^>]*>\s*)?(?:struct|class|enum(?:\s+class)?|union|using|namespace)\s+(\w+)", line)
            if kind:
                names.add(kind.group(1))
            else:
                call = re.search(r"(\w+)\s*\(", line)
                value = re.search(r"(\w+)\s*(?:\[[^\]]*\])?\s*(?:=|\{|;)", line)
                if value and (not call or value.start() < call.start()):
                    names.add(value.group(1))
                elif call and call.group(1) not in NOT_NAMES:
                    names.add(call.group(1))
        if re.match(r"\s*namespace\s*\{", line):
            unnamed.append(depth + 1)
        depth += line.count("{") - line.count("}")
        while unnamed and depth < unnamed[-1]:
            unnamed.pop()
    return names


ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def header_words(texts, read_headers=None):
    """The words of the project's headers that the files (path: text)
    include, followed through the headers they include in turn: a name of
    one file's own that such a header declares is seen, in a unit, by the
    files after it. Each header read is added to the set read_headers."""
    pending = list(texts.items())
    seen = set()
    words = set()
    while pending:
        path, text = pending.pop()
        for name in INCLUDE.findall(text):
            for folder in (os.path.dirname(path), os.path.join(ROOT, "src"), os.path.join(ROOT, "tests")):
                header = os.path.normpath(os.path.join(folder, name))
                if os.path.isfile(header):
                    if header not in seen:
                        seen.add(header)
                        if read_headers is not None:
                            read_headers.add(header)
                        header_text = read(header)
                        pending.append((header, header_text))
                        words |= set(WORD.findall(code_of(header_text)))
                    break
    return words


def alone(paths, read_headers=None):
    """(path, reason) for each file to be compiled on its own."""
    texts = {path: read(path) for path in paths}
    codes = {path: code_of(text) for path, text in texts.items()}
    words = {path: set(WORD.findall(code)) for path, code in codes.items()}
    headers = header_words(texts, read_headers)
    result = []
    for path, code in codes.items():
        if re.search(r"^\s*#\s*(?:define|undef)\b", code, re.M):
            result.append((path, "defines a macro"))
            continue
        if re.search(r"^using namespace\b", code, re.M):
            result.append((path, "uses a namespace at file scope"))
            continue
        # A test case or a mock is a macro's use, not a declaration.
        names = {name for name in own_names(code) if not MACRO.match(name)}
        shared = sorted(name for name in names
                        if name in headers or any(name in words[other] for other in paths if other != path))
        if shared:
            result.append((path, "its own names appear in another file or a header: " + ", ".join(shared)))
    return result


def main(argv):
    why = False
    headers_out = None
    groups = [[]]
    arguments = iter(argv)
    for arg in arguments:
        if arg == "--":
            groups.append([])
        elif arg == "--why":
            why = True
        elif arg == "--headers":
            headers_out = next(arguments)
        else:
            groups[-1].append(arg)
    read_headers = set()
    for paths in groups:
        for path, reason in alone(paths, read_headers):
            print(f"{path}\t{reason}" if why else path)
    if headers_out:
        with open(headers_out, "w", encoding="utf-8") as f:
            f.write("".join(header + "\n" for header in sorted(read_headers)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
