#!/usr/bin/env python3
"""The unity build and the build without units, on a tiny library made with
the project's own module rules (cmake/OrvalisModules.cmake).

- A helper added to a file, or a header that starts to name a file's own
  helper, takes that file out of its unit at the next build: the build
  configures again and scripts/unity-alone.py reads the files anew.
- The build without units (the ThreadSanitizer build's) gives the libraries
  no precompiled headers: a library file that uses a standard header without
  including it fails there.

Usage: unity_build_test.py [CMAKE]
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from source_tree import make_tree

CHECKOUT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CMAKE = "cmake"

TOP = f"""cmake_minimum_required(VERSION 3.25)
project(Fixture LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
include({CHECKOUT}/cmake/OrvalisModules.cmake)
add_subdirectory(src/base)
"""


class TinyLibrary:
    """A library `base` of the given files (below src/base/), configured and built."""

    def __init__(self, root, files, options):
        self.root = root
        self.build = os.path.join(root, "build")
        make_tree(root, {"CMakeLists.txt": TOP, "src/base/CMakeLists.txt": "orvalis_core_module(base)\n",
                         **{"src/base/" + name: text for name, text in files.items()}})
        # The rules run the checkout's script from the project's own scripts/.
        os.makedirs(os.path.join(root, "scripts"))
        shutil.copy(os.path.join(CHECKOUT, "scripts", "unity-alone.py"), os.path.join(root, "scripts"))
        self.run([CMAKE, "-S", root, "-B", self.build, "-G", "Ninja"] + options, check=True)

    def run(self, command, check=False):
        done = subprocess.run(command, capture_output=True, text=True)
        if check and done.returncode != 0:
            raise AssertionError(f"{' '.join(command)} failed:\n{done.stdout}{done.stderr}")
        return done

    def make(self):
        return self.run([CMAKE, "--build", self.build])

    def change(self, name, text):
        """Rewrites a file, newer than anything the build has made."""
        path = os.path.join(self.root, "src", "base", name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        later = time.time() + 2
        os.utime(path, (later, later))

    def in_units(self):
        """The files of base that its units include."""
        text = ""
        for unit in glob.glob(os.path.join(self.build, "src", "base", "CMakeFiles", "base.dir", "Unity", "*.cxx")):
            with open(unit, encoding="utf-8") as f:
                text += f.read()
        return sorted(name for name in os.listdir(os.path.join(self.root, "src", "base"))
                      if name.endswith(".cpp") and f"/src/base/{name}\"" in text)


UNITY_CASES = [
    # (what, files, the file changed and its new text, the files in units after the next build)
    ("a helper added to a file takes the name of another file's own constant",
     {"A.cpp": "int A() {\n    return 1;\n}\n",
      "B.cpp": 'namespace {\nconstexpr char kCrLf[] = "\\r\\n";\n}  // namespace\nint B() {\n    return sizeof kCrLf;\n}\n',
      "C.cpp": "int C() {\n    return 3;\n}\n"},
     ("A.cpp", 'namespace {\nconstexpr char kCrLf[] = "\\n";\n}  // namespace\nint A() {\n    return sizeof kCrLf;\n}\n'),
     ["C.cpp"]),
    ("a header a file includes starts to declare another file's own helper",
     {"A.cpp": "namespace {\nint Count() {\n    return 1;\n}\n}  // namespace\nint A() {\n    return Count();\n}\n",
      "B.cpp": '#include "Names.h"\nint B() {\n    return Other();\n}\n',
      "C.cpp": "int C() {\n    return 3;\n}\n",
      "Names.h": "inline int Other() {\n    return 2;\n}\n"},
     ("Names.h", "inline int Other() {\n    return 2;\n}\nint Count();\n"),
     ["B.cpp", "C.cpp"]),
]


class UnityBuild(unittest.TestCase):
    def test_a_new_clash_leaves_the_unit_at_the_next_build(self):
        for what, files, (name, text), expected in UNITY_CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                library = TinyLibrary(root, files, ["-DORVALIS_UNITY_BUILD=ON"])
                done = library.make()
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertEqual(library.in_units(), ["A.cpp", "B.cpp", "C.cpp"])
                library.change(name, text)
                # The build alone, as a developer runs it after an edit.
                done = library.make()
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertEqual(library.in_units(), expected)


ALONE_CASES = [
    # (what, the file's includes, whether the build without units passes)
    ("a file that uses std::map without including <map>", "#include <string>\n", False),
    ("the same file including it", "#include <map>\n#include <string>\n", True),
]


class AloneBuild(unittest.TestCase):
    def test_a_library_file_must_include_the_standard_headers_it_uses(self):
        # The libraries' precompiled standard headers are made under clang,
        # the compiler of the build without units.
        compiler = shutil.which("clang++")
        self.assertIsNotNone(compiler, "clang++ is needed (scripts/deps.txt)")
        for what, includes, passes in ALONE_CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                files = {"A.cpp": includes + "std::map<std::string, int> Table() {\n    return {{\"a\", 1}};\n}\n",
                         "B.cpp": "int B() {\n    return 2;\n}\n"}
                library = TinyLibrary(root, files, ["-DORVALIS_UNITY_BUILD=OFF", f"-DCMAKE_CXX_COMPILER={compiler}"])
                done = library.make()
                if passes:
                    self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                else:
                    self.assertNotEqual(done.returncode, 0, done.stdout + done.stderr)
                    self.assertIn("A.cpp", done.stdout + done.stderr)
                    self.assertIn("map", done.stdout + done.stderr)


if __name__ == "__main__":
    if len(sys.argv) > 1 and os.path.isfile(sys.argv[1]):
        CMAKE = sys.argv.pop(1)
    unittest.main()
