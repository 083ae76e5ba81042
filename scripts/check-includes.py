#!/usr/bin/env python3
"""Checks that every include in the tree follows a declared link.

The units are read from the CMakeLists.txt files:
- each folder of src/ whose CMakeLists.txt calls orvalis_core_module(NAME DEPS ...)
  or orvalis_qt_module(NAME ... DEPS ...) is one module;
- each target that a CMakeLists.txt under apps/, tests/ or bench/ makes
  (add_library, add_executable, orvalis_test_folder) is one unit, holding the
  folders of its sources.
A file belongs to the targets that list it, else to the unit of the nearest
folder that one holds. It may include headers of its own unit and of the units
its unit links, directly or through them (DEPS, LIBS, target_link_libraries;
every module links `base`, every test folder `test_support`). A test folder
shares a fixture header with others through a header-only (INTERFACE) library
that lists it and that the others link.

Besides that it fails on:
- a project header included with angle brackets (`<study/X.h>`);
- a relative include (`"../study/X.h"`): project paths start at an include root;
- a Qt header (`<QString>`, `<qstring.h>`, `<QtCore/...>`) in a core module, or in
  a unit that links no Qt at all;
- a core module that declares a Qt library (`Qt6::Core`) or reaches a Qt module
  through its links.

Usage: check-includes.py [TREE]    (default: the checkout this script is in)
Exit status 0 when every include is allowed, 1 with one line per fault.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".cc")
TARGET_TREES = ("apps", "tests", "bench")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^">\n]+)[">]', re.M)
COMMAND = re.compile(r"\b([A-Za-z_][A-Za-z0-9_]*)\s*\(")
QT_LIBRARY = re.compile(r"^(\$<LINK_ONLY:)?Qt[56]?::")
# Qt's class headers (QString), its module folders (QtCore/...) and its
# lower-case headers (qstring.h).
QT_HEADER = re.compile(r"^(Q[A-Za-z]|Qt[A-Za-z]*/|q[a-z0-9_]*\.h$)")
NOT_QT_HEADERS = {"quadmath.h"}
TARGET_KEYWORDS = {"STATIC", "SHARED", "OBJECT", "MODULE", "INTERFACE", "EXCLUDE_FROM_ALL", "WIN32", "MACOSX_BUNDLE"}
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE", "LINK_INTERFACE_LIBRARIES"}
INCLUDE_DIR_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "SYSTEM", "BEFORE", "AFTER"}


class Unit:
    def __init__(self, name, kind, cmake_file):
        self.name = name
        self.kind = kind  # "core", "qt" or "target"
        self.cmake_file = cmake_file
        self.forms = False
        self.links = []
        self.sources = set()  # files listed by name (relative to the tree)
        self.folders = set()  # folders it holds


def strip_comments(text):
    return re.sub(r"#[^\n]*", "", text)


def commands(text):
    """(command name, argument words) for every CMake command call in `text`."""
    text = strip_comments(text)
    for match in COMMAND.finditer(text):
        depth, pos = 1, match.end()
        while pos < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[pos], 0)
            pos += 1
        words = [w.strip('"') for w in text[match.end():pos - 1].split()]
        yield match.group(1), words


def resolve_dir(word, cmake_folder, tree):
    for var, value in (("${PROJECT_SOURCE_DIR}", tree), ("${CMAKE_SOURCE_DIR}", tree),
                       ("${ORVALIS_SOURCE_ROOT}", os.path.join(tree, "src")),
                       ("${CMAKE_CURRENT_SOURCE_DIR}", cmake_folder)):
        word = word.replace(var, value)
    if "${" in word or "$<" in word:
        return None
    return os.path.normpath(os.path.join(cmake_folder, word))


def read_units(tree):
    """Every unit of the tree by name, and the include roots (absolute folders)."""
    units, roots = {}, [os.path.join(tree, "src")]
    pending_links = []
    lists = []
    for top in ("src",) + TARGET_TREES:
        for folder, dirs, files in os.walk(os.path.join(tree, top)):
            dirs.sort()
            if "CMakeLists.txt" in files:
                lists.append(folder)
    for folder in lists:
        rel_folder = os.path.relpath(folder, tree).replace(os.sep, "/")
        cmake_file = f"{rel_folder}/CMakeLists.txt"
        with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
            text = f.read()
        for command, words in commands(text):
            if not words:
                continue
            name = words[0]
            if "${" in name:
                name = f"{rel_folder}/{name}"  # a target named in a loop
            if command in ("orvalis_core_module", "orvalis_qt_module"):
                unit = Unit(name, "core" if command == "orvalis_core_module" else "qt", cmake_file)
                unit.forms = "FORMS" in words
                if "DEPS" in words:
                    unit.links = [w for w in words[words.index("DEPS") + 1:] if w != "FORMS"]
                if name != "base":
                    unit.links.append("base")
                unit.folders.add(rel_folder)
                units[name] = unit
            elif command == "orvalis_test_folder":
                unit = Unit(name, "target", cmake_file)
                if "LIBS" in words:
                    unit.links = words[words.index("LIBS") + 1:]
                unit.links.append("test_support")
                unit.folders.add(rel_folder)
                units[name] = unit
            elif command in ("add_library", "add_executable"):
                if "IMPORTED" in words or "ALIAS" in words:
                    continue
                unit = Unit(name, "target", cmake_file)
                # A header-only library holds the headers it lists, not their folder.
                header_only = "INTERFACE" in words
                for word in words[1:]:
                    if word in TARGET_KEYWORDS:
                        continue
                    if "${" in word:
                        unit.folders.add(rel_folder)  # sources found by a glob of the folder
                        continue
                    source = os.path.normpath(os.path.join(rel_folder, word)).replace(os.sep, "/")
                    unit.sources.add(source)
                    if not header_only:
                        unit.folders.add(os.path.dirname(source))
                units.setdefault(name, unit)
            elif command == "target_link_libraries":
                pending_links.append((name, [w for w in words[1:] if w not in LINK_KEYWORDS]))
            elif command == "target_include_directories":
                for word in words[1:]:
                    if word not in INCLUDE_DIR_KEYWORDS:
                        resolved = resolve_dir(word, folder, tree)
                        if resolved and resolved not in roots:
                            roots.append(resolved)
    for name, links in pending_links:
        if name in units:
            units[name].links.extend(links)
    # The layer libraries of src/CMakeLists.txt: every core module, every forms module.
    for layer, members in (("core", [u for u in units.values() if u.kind == "core"]),
                           ("forms", [u for u in units.values() if u.forms])):
        if layer in units and units[layer].kind == "target":
            units[layer].links = [u.name for u in members]
    return units, roots


def closure(name, units):
    seen, todo = set(), [name]
    while todo:
        unit = units.get(todo.pop())
        for link in unit.links if unit else []:
            if link in units and link not in seen:
                seen.add(link)
                todo.append(link)
    return seen


def qt_links(names, units):
    """The Qt libraries and Qt modules among the links of `names`."""
    found = []
    for name in sorted(names):
        if units[name].kind == "qt":
            found.append(name)
        found += [link for link in units[name].links if QT_LIBRARY.match(link)]
    return found


class Tree:
    def __init__(self, tree):
        self.tree = tree
        self.units, self.roots = read_units(tree)
        self.by_folder, self.by_source = {}, {}
        for unit in self.units.values():
            for folder in unit.folders:
                self.by_folder.setdefault(folder, set()).add(unit.name)
            for source in unit.sources:
                self.by_source.setdefault(source, set()).add(unit.name)

    def owners(self, rel_file):
        """The units a file (path relative to the tree) is built or checked with:
        the targets that list it, else the units of its nearest folder."""
        return self.by_source.get(rel_file) or self.folder_owners(rel_file)

    def holders(self, rel_file):
        """The units whose headers a file counts among: those that list it and
        those of its folder."""
        return self.by_source.get(rel_file, set()) | self.folder_owners(rel_file)

    def folder_owners(self, rel_file):
        folder = os.path.dirname(rel_file)
        while folder:
            if folder in self.by_folder:
                return self.by_folder[folder]
            folder = os.path.dirname(folder)
        return set()

    def resolve(self, file_folder, bracket, target):
        """The project file an include names (relative to the tree); None when
        it names no project file."""
        if bracket == '"':
            beside = os.path.normpath(os.path.join(file_folder, target))
            if os.path.isfile(beside):
                return self.relative(beside)
        for root in self.roots:
            candidate = os.path.normpath(os.path.join(root, target))
            if os.path.isfile(candidate):
                return self.relative(candidate)
        # A header still to be written in a project folder counts as that folder's.
        for root in self.roots:
            candidate = os.path.normpath(os.path.join(root, target))
            if os.path.dirname(target) and os.path.isdir(os.path.dirname(candidate)):
                return self.relative(candidate)
        return None

    def relative(self, path):
        rel = os.path.relpath(path, self.tree).replace(os.sep, "/")
        return None if rel.startswith("../") else rel

    def root_path(self, rel_file):
        """How a project file is named from the include roots (the shortest way)."""
        full = os.path.join(self.tree, rel_file)
        names = [os.path.relpath(full, root).replace(os.sep, "/") for root in self.roots]
        names = [n for n in names if not n.startswith("../")]
        return min(names, key=len) if names else rel_file


def check(tree):
    tree = os.path.abspath(tree)
    t = Tree(tree)
    units = t.units
    faults = []
    for unit in sorted(units.values(), key=lambda u: u.name):
        if unit.kind == "target":
            continue
        for link in unit.links:
            if "::" in link:
                if unit.kind == "core" and QT_LIBRARY.match(link):
                    faults.append(f"{unit.cmake_file}: core module {unit.name} links the Qt library {link}")
            elif link not in units:
                faults.append(f"module {unit.name}: declares {link}, which is no module")
            elif unit.kind == "core" and units[link].kind == "qt":
                faults.append(f"module {unit.name}: a core module depends on the Qt module {link}")
            elif unit.kind == "core" and units[link].kind == "target":
                reached = qt_links(closure(link, units) | {link}, units)
                if reached:
                    faults.append(f"module {unit.name}: a core module reaches Qt through {link} ({', '.join(reached)})")

    allowed_of, qt_of = {}, {}
    for name in units:
        reach = closure(name, units) | {name}
        allowed_of[name] = reach
        qt_of[name] = units[name].kind == "qt" or bool(qt_links(reach, units))

    for top in ("src",) + TARGET_TREES:
        for folder, dirs, files in os.walk(os.path.join(tree, top)):
            dirs.sort()
            for file_name in sorted(files):
                if file_name.endswith(SOURCE_SUFFIXES):
                    faults += check_file(t, os.path.join(folder, file_name), allowed_of, qt_of)
    return faults


def describe(names, units):
    kind = "target" if all(units[n].kind == "target" for n in names) else "module"
    return f"{kind} {' and '.join(sorted(names))}"


def check_file(t, path, allowed_of, qt_of):
    rel_file = t.relative(path)
    owners = t.owners(rel_file)
    if not owners:
        return []  # no target builds it
    units = t.units
    label = describe(owners, units)
    core = any(units[o].kind == "core" for o in owners)
    links_qt = any(qt_of[o] for o in owners)
    allowed = set().union(*(allowed_of[o] for o in owners))
    faults = []
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    for match in INCLUDE.finditer(text):
        line = text.count("\n", 0, match.start()) + 1
        where = f"{rel_file}:{line}"
        bracket, target = match.group(1), match.group(2).strip()
        written = f"<{target}>" if bracket == "<" else f'"{target}"'
        resolved = t.resolve(os.path.dirname(path), bracket, target)
        if resolved is None:
            if QT_HEADER.match(target) and target not in NOT_QT_HEADERS:
                if core:
                    faults.append(f"{where}: core {label} includes Qt header {written}")
                elif not links_qt:
                    faults.append(f"{where}: {label} links no Qt library but includes Qt header {written}")
            continue
        if bracket == "<":
            faults.append(f'{where}: project header {written} included with angle brackets; '
                          f'write "{t.root_path(resolved)}"')
        elif ".." in target.split("/") or "." in target.split("/"):
            faults.append(f'{where}: relative include {written}; write "{t.root_path(resolved)}"')
        targets = t.holders(resolved)
        if not targets:
            faults.append(f"{where}: {t.root_path(resolved)} belongs to no module")
        elif not targets & allowed:
            faults.append(f"{where}: {label} includes {t.root_path(resolved)} of {describe(targets, units)}, "
                          f"which is not among its dependencies")
    return faults


def main(argv):
    tree = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    faults = check(tree)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
