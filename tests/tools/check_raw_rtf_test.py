#!/usr/bin/env python3
"""The raw RTF check: the table builder may spell control words; any other procedure file fails
with its line."""

import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

from source_tree import make_tree

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-raw-rtf.py")

_spec = importlib.util.spec_from_file_location("check_raw_rtf", CHECKER)
_checker = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_checker)



def run(root):
    done = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
    return done.returncode, done.stdout.splitlines()


CLEAN = {
    _checker.BUILDER: 'return "\\\\ul " + std::string(rtf) + "\\\\ulnone ";\n',
    "src/analysis/procedures/a/Clean.cpp": (
        "table.UnderlinedLine(Plain(title));\n"
        '// writes "\\\\tab " through the builder\n'
        '/* "\\\\par " */\n'
        'const char* path = "C:\\\\Data\\\\X";\n'  # a backslash before a capital is no control word
        'const char* line = "a\\nb\\tc";\n'),
    # Outside the procedures the writer itself spells RTF.
    "src/analysis/output/ResultsWriter.cpp": 'PrintResults("\\\\par ");\n',
}

BAD = {
    "src/analysis/procedures/a/Tab.cpp": 'text += "\\\\tab " + cell;\n',
    "src/analysis/procedures/a/Header.h": 'inline constexpr const char* kRule = "\\\\clbrdrb\\\\brdrs";\n',
    "src/analysis/procedures/b/Under.cpp": 'x = "see" + std::string("\\\\ulnone ");\n',
}


class RawRtfCheck(unittest.TestCase):
    def test_clean_tree_passes(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, dict(CLEAN))
            code, lines = run(root)
            self.assertEqual(lines, [])
            self.assertEqual(code, 0)

    def test_each_raw_control_word_fails_with_its_line(self):
        for path, text in BAD.items():
            with self.subTest(path=path), tempfile.TemporaryDirectory() as root:
                make_tree(root, {**CLEAN, path: text})
                code, lines = run(root)
                self.assertEqual(code, 1)
                self.assertEqual(len(lines), 1)
                self.assertTrue(lines[0].startswith(path + ":1: RTF control word"), lines[0])


if __name__ == "__main__":
    unittest.main()
