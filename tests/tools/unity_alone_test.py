#!/usr/bin/env python3
"""The unity build's list of files compiled alone: a file that defines a macro,
opens a namespace at file scope, or has names of its own that another file of
its library (or a header they include) also uses stays alone; the others go
into units."""

import os
import subprocess
import sys
import tempfile
import unittest

from source_tree import make_tree

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "unity-alone.py")


def alone(root, groups):
    """The files the script leaves alone, as names relative to root."""
    arguments = []
    for group in groups:
        if arguments:
            arguments.append("--")
        arguments += [os.path.join(root, name) for name in group]
    done = subprocess.run([sys.executable, SCRIPT] + arguments, capture_output=True, text=True, check=True)
    return sorted(os.path.relpath(line, root) for line in done.stdout.splitlines())



CASES = [
    # (what, files, the files left alone)
    ("both files define their own constant of one name",
     {"a/A.cpp": 'namespace {\nconstexpr std::string_view kCrLf = "\\r\\n";\n}  // namespace\n',
      "a/B.cpp": 'namespace {\nconst char* const kCrLf = "\\r\\n";\n}  // namespace\n'},
     ["a/A.cpp", "a/B.cpp"]),
    ("a helper of one file fits a call written in the next",
     {"a/A.cpp": "namespace {\nbool Fail(const std::string& text) {\n    return !text.empty();\n}\n}  // namespace\n",
      "a/B.cpp": 'void Check() {\n    Fail("x");\n}\n'},
     ["a/A.cpp"]),
    ("static at namespace scope counts as a file's own",
     {"a/A.cpp": "namespace orvalis {\nstatic int Count() {\n    return 1;\n}\n}  // namespace orvalis\n",
      "a/B.cpp": "int Total() {\n    return Count();\n}\n"},
     ["a/A.cpp"]),
    ("a macro and a namespace opened at file scope",
     {"a/A.cpp": "#define kLimit 10\nint Limit() {\n    return kLimit;\n}\n",
      "a/B.cpp": "using namespace compiler_text;\nint Two() {\n    return 2;\n}\n",
      "a/C.cpp": "int Three() {\n    return 3;\n}\n"},
     ["a/A.cpp", "a/B.cpp"]),
    ("a type of one file's own that a header of the library declares",
     {"a/Form.h": "struct FormPage {\n    int number;\n};\n",
      "a/A.cpp": "namespace {\nstruct FormPage {\n    FormPage() {}\n};\n}  // namespace\n",
      "a/B.cpp": '#include "Form.h"\nint Pages();\n'},
     ["a/A.cpp"]),
    ("names used nowhere else, test cases, and names only in another file's comments and strings",
     {"a/A.cpp": "namespace {\nint Helper() {\n    return 1;\n}\nTEST(Suite, First) {\n    EXPECT_EQ(Helper(), 1);\n}\n}  // namespace\n",
      "a/B.cpp": 'namespace {\n// Helper is also the word here\nTEST(Suite, Second) {\n    EXPECT_EQ(std::string("Helper"), "Helper");\n}\n}  // namespace\n'},
     []),
]


class UnityAlone(unittest.TestCase):
    def test_cases(self):
        for what, files, expected in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                make_tree(root, files)
                sources = sorted(name for name in files if name.endswith(".cpp"))
                self.assertEqual(alone(root, [sources]), expected)

    def test_each_library_is_read_on_its_own(self):
        # The same names in two libraries: never in one unit, so nothing is left alone.
        files = {"a/A.cpp": "namespace {\nint Fixed() {\n    return 1;\n}\n}  // namespace\n",
                 "a/B.cpp": "int B() {\n    return 2;\n}\n",
                 "b/C.cpp": "namespace {\nint Fixed() {\n    return 3;\n}\n}  // namespace\n",
                 "b/D.cpp": "int D() {\n    return 4;\n}\n"}
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, files)
            self.assertEqual(alone(root, [["a/A.cpp", "a/B.cpp"], ["b/C.cpp", "b/D.cpp"]]), [])
            self.assertEqual(alone(root, [["a/A.cpp", "a/B.cpp", "b/C.cpp", "b/D.cpp"]]), ["a/A.cpp", "b/C.cpp"])


if __name__ == "__main__":
    unittest.main()
