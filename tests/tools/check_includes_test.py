#!/usr/bin/env python3
"""The module include check: a clean tree passes; each kind of bad include fails with its line."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-includes.py")


def make_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


BASE_TREE = {
    "base/CMakeLists.txt": "orvalis_core_module(base)\n",
    "base/Text.h": "#pragma once\n#include <string>\n",
    "study/CMakeLists.txt": "orvalis_core_module(study)\n",
    "study/Records.h": '#pragma once\n#include "base/Text.h"\n',
    "analysis/output/CMakeLists.txt": "orvalis_core_module(output DEPS study)\n",
    "analysis/output/Writer.cpp": '#include "analysis/output/Writer.h"\n#include "study/Records.h"\n#include "base/Text.h"\n',
    "analysis/output/Writer.h": "#pragma once\n",
    "analysis/run/CMakeLists.txt": "orvalis_core_module(run DEPS output)\n",
    "analysis/run/Loop.cpp": '#include "study/Records.h"\n#include "analysis/output/Writer.h"\n#include "Local.h"\n',
    "document/CMakeLists.txt": "orvalis_qt_module(document DEPS Qt6::Gui)\n",
    "document/Rtf.cpp": "#include <QTextDocument>\n#include \"base/Text.h\"\n",
}


class CheckIncludesTest(unittest.TestCase):
    def run_checker(self, extra):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {**BASE_TREE, **extra})
            done = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
            return done.returncode, done.stderr

    def test_declared_and_transitive_includes_pass(self):
        code, err = self.run_checker({})
        self.assertEqual((code, err), (0, ""))

    def test_bad_includes_fail_with_file_and_line(self):
        cases = [
            # an include that runs up a layer
            ({"study/Up.cpp": '#include "base/Text.h"\n#include "analysis/output/Writer.h"\n'},
             "study/Up.cpp:2: module study includes analysis/output/Writer.h of module output"),
            # across to a module that is not a declared dependency
            ({"analysis/output/Across.cpp": '#include "analysis/run/Loop.h"\n'},
             "analysis/output/Across.cpp:1: module output includes analysis/run/Loop.h of module run"),
            # Qt in the core
            ({"study/Gui.cpp": "#include <QString>\n"},
             "study/Gui.cpp:1: core module study includes Qt header <QString>"),
            # a core module reaching the document layer
            ({"analysis/run/Doc.cpp": '#include "document/Rtf.h"\n'},
             "analysis/run/Doc.cpp:1: module run includes document/Rtf.h of module document"),
            # a core module declaring a Qt module
            ({"study/CMakeLists.txt": "orvalis_core_module(study DEPS document)\n"},
             "module study: a core module depends on the Qt module document"),
        ]
        for files, expected in cases:
            with self.subTest(expected=expected):
                code, err = self.run_checker(files)
                self.assertEqual(code, 1)
                self.assertIn(expected, err)


if __name__ == "__main__":
    unittest.main()
