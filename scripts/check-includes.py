#!/usr/bin/env python3
"""Checks that every include between modules follows a declared dependency.

Each folder under the source root with a CMakeLists.txt that calls
orvalis_core_module(NAME DEPS ...) or orvalis_qt_module(NAME ... DEPS ...) is
one module. A source file may include headers of its own module, of `base`, and
of the modules its module depends on (directly or through them). Core modules
never include Qt headers nor any Qt module's header.

Usage: check-includes.py [SOURCE_ROOT]    (default: the src/ beside this script)
Exit status 0 when every include is allowed, 1 with one line per fault.
"""

import os
import re
import sys

MODULE_CALL = re.compile(r"orvalis_(core|qt)_module\(\s*([A-Za-z0-9_]+)([^)]*)\)", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)
SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".cc")


def read_modules(root):
    """Folder (relative, with '/') -> (name, kind, declared deps)."""
    modules = {}
    for folder, _dirs, files in os.walk(root):
        if "CMakeLists.txt" not in files:
            continue
        with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
            text = f.read()
        match = MODULE_CALL.search(text)
        if not match:
            continue
        kind, name, rest = match.group(1), match.group(2), match.group(3)
        deps = []
        words = rest.split()
        if "DEPS" in words:
            deps = [w for w in words[words.index("DEPS") + 1:] if "::" not in w and w != "FORMS"]
        rel = os.path.relpath(folder, root).replace(os.sep, "/")
        modules[rel] = (name, kind, deps)
    return modules


def closure(name, deps_of):
    seen, todo = set(), [name]
    while todo:
        for dep in deps_of.get(todo.pop(), []):
            if dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


def owner(path, folders):
    """The module folder that holds `path` (the longest folder prefix)."""
    best = None
    for folder in folders:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def check(root):
    modules = read_modules(root)
    folders = list(modules)
    deps_of = {name: deps for (name, _kind, deps) in modules.values()}
    kind_of = {name: kind for (name, kind, _deps) in modules.values()}
    faults = []
    for name, deps in deps_of.items():
        for dep in deps:
            if dep not in deps_of:
                faults.append(f"module {name}: declares {dep}, which is no module")
            elif kind_of[name] == "core" and kind_of[dep] == "qt":
                faults.append(f"module {name}: a core module depends on the Qt module {dep}")
    for folder, (name, kind, _deps) in sorted(modules.items()):
        allowed = closure(name, deps_of) | {name, "base"}
        for file_folder, dirs, files in os.walk(os.path.join(root, folder)):
            rel_folder = os.path.relpath(file_folder, root).replace(os.sep, "/")
            if owner(rel_folder, folders) != folder:
                dirs[:] = []  # a nested module is checked on its own
                continue
            for file_name in sorted(files):
                if not file_name.endswith(SOURCE_SUFFIXES):
                    continue
                rel_file = f"{rel_folder}/{file_name}"
                with open(os.path.join(file_folder, file_name), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for match in INCLUDE.finditer(text):
                    line = text.count("\n", 0, match.start()) + 1
                    bracket, target = match.group(1), match.group(2)
                    if bracket == "<":
                        if kind == "core" and re.match(r"Q[A-Za-z]", target):
                            faults.append(f"{rel_file}:{line}: core module {name} includes Qt header <{target}>")
                        continue
                    if "/" not in target:
                        continue  # a header beside the file
                    target_folder = owner(os.path.dirname(target), folders)
                    if target_folder is None:
                        if os.path.exists(os.path.join(root, target)):
                            faults.append(f"{rel_file}:{line}: {target} belongs to no module")
                        continue
                    target_name = modules[target_folder][0]
                    if target_name not in allowed:
                        faults.append(
                            f"{rel_file}:{line}: module {name} includes {target} of module {target_name}, "
                            f"which is not among its dependencies")
    return faults


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    faults = check(os.path.abspath(root))
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
