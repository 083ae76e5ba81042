#!/usr/bin/env python3
"""The message style check: named styles and answers pass; each style or answer by number fails with its line."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-message-styles.py")

CLEAN = (
    'ShowMessage("Saved.", "Orvalis", kStyleInformation);\n'
    'if (ShowMessage(q, "Confirm", kStyleYesNo + kStyleSecondDefault) != kAnswerYes) return;\n'
    'ShowMessageBox(this, "Read 3 records", "Error", kStyleError);\n'
    'Message("Line 16 is wrong", title, style);\n'
    "// ShowMessage(text, title, 16); in a comment\n"
    "end.MessageStyle = kStyleWarning;\n"
    "outcome.Style = kStyleError;\n"
    "GraphBlock block;\nblock.Style = 34;\n"
)

BAD = [
    ('ShowMessage(text, "Error", 16);\n', "ShowMessage with a style by number: 16"),
    ('Message(text,\n        "Error",\n        48);\n', "Message with a style by number: 48"),
    ('Platform().messages->Show(text, "Merge Error", 0);\n', "Show with a style by number: 0"),
    ('ShowMessageBox(this, q, "Server", kStyleYesNo + 256);\n', "ShowMessageBox with a style by number"),
    ('if (Ask(q, "Update", kStyleYesNo) == 6) go();\n', "Ask's answer compared with a number"),
    ("end.MessageStyle = 64;\n", "style set by number: MessageStyle = 64;"),
    ("o.Style = 16;\n", "style set by number: Style = 16;"),
]


class CheckMessageStylesTest(unittest.TestCase):
    def run_on(self, files):
        with tempfile.TemporaryDirectory() as tree:
            for rel, text in files.items():
                path = os.path.join(tree, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write(text)
            return subprocess.run([sys.executable, CHECKER, tree], capture_output=True, text=True)

    def test_named_styles_pass(self):
        run = self.run_on({"src/a/forms/Clean.cpp": CLEAN})
        self.assertEqual(run.returncode, 0, run.stdout)

    def test_each_number_fails_with_its_line(self):
        for text, what in BAD:
            with self.subTest(what=what):
                run = self.run_on({"src/a/Bad.cpp": "int x;\n" + text})
                self.assertEqual(run.returncode, 1, run.stdout)
                self.assertIn("src/a/Bad.cpp:2: " + what, run.stdout)


if __name__ == "__main__":
    unittest.main()
