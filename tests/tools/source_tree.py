"""Writes a small source tree for the tests of the scripts/ checks."""

import os


def make_tree(root, files):
    """Writes each file of `files` (a path below root: its text) under root."""
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)
