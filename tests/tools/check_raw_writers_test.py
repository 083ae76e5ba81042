#!/usr/bin/env python3
"""The raw writer check: the writer's own ways pass; each way of writing a file around it fails with its line,
and so does each way of reading a file by name around the one-step open."""

import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

import source_tree

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-raw-writers.py")

# Files every tree needs: the exceptions the check lists must exist.
_spec = importlib.util.spec_from_file_location("check_raw_writers", CHECKER)
_checker = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_checker)
LISTED = [path for path, _, _ in _checker.EXCEPTIONS]

CLEAN = {
    "src/base/SafeFile.cpp": "int fd = mkostemp(pattern.data(), O_CLOEXEC);\n",
    "src/datamanager/DataFileStore.cpp": "fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);\n",
    "src/study/Reader.cpp": (
        "#include <fstream>\n"
        "RegularFileStream in(path);\n"
        "OpenRegularFile(path, O_RDONLY, fd);\n"
        "std::FILE* f = fdopen(fd, \"rb\");\n"
        "ReadWholeFile(path, text);\n"
        "int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);\n"
        "int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);\n"
        "zip_ = zip_fdopen(fd, ZIP_RDONLY, &error);\n"
        "QImageReader reader(&buffer);\n"
        "// std::ifstream in(path); in a comment\n"
        "/* fopen(path, \"r\") */\n"
        "painter.save();\n"),
    "src/results/forms/Picture.cpp": (
        "QBuffer buffer;\n"
        "buffer.open(QIODevice::WriteOnly);\n"
        'image.save(&buffer, "PNG");\n'),
}

BAD = {
    "src/a/Stream.cpp": ("std::ofstream out(path, std::ios::trunc);\n", "stream"),
    "src/a/Both.cpp": ("std::fstream both(path);\n", "stream"),
    "src/a/Fopen.cpp": ('FILE* f = fopen(name, "w");\n', "fopen"),
    "src/a/Append.cpp": ('auto* f = std::fopen(path.c_str(), "a+b");\n', "fopen"),
    "src/a/Open.cpp": ("int fd = ::open(p, O_WRONLY | O_CREAT | O_TRUNC, 0644);\n", "open"),
    "src/a/Temp.cpp": ("int fd = mkstemp(name);\n", "temporary file"),
    "src/a/Copy.cpp": ("std::filesystem::copy_file(a, b, ec);\n", "copy"),
    "src/a/forms/QtFile.cpp": ("QFile file(name);\nfile.open(QIODevice::WriteOnly);\n", "Qt file"),
    "src/a/forms/Svg.cpp": ("svg.setFileName(file);\n", "Qt file"),
    "src/a/forms/Image.cpp": ("image.save(fileName);\n", "saved by name"),
    "apps/tool/Db.cpp": ("sqlite3_open(path, &db);\n", "library writing by name"),
    # Readers that open by name, and would wait on a named pipe.
    "src/a/InStream.cpp": ("std::ifstream in(path, std::ios::binary);\n", "stream read"),
    "src/a/FopenRead.cpp": ('std::FILE* f = std::fopen(path.c_str(), "rb");\n', "fopen read"),
    "src/a/OpenRead.cpp": ("int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);\n", "open read"),
    "src/a/forms/QtRead.cpp": ("QFile file(path);\nfile.open(QIODevice::ReadOnly);\n", "Qt file read"),
    "src/a/forms/Picture.cpp": ("QImageReader reader(info.absoluteFilePath());\n", "Qt file read"),
    "src/a/Zip.cpp": ("zip_ = zip_open(path.c_str(), ZIP_RDONLY, &error);\n", "library reading by name"),
    # An exception holds for its own kind only.
    "src/datamanager/DataFileStore.cpp": (
        "fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);\nstd::ofstream x(p);\n", "stream"),
}


def make_tree(root, files):
    for path in LISTED:
        files.setdefault(path, "\n")
    source_tree.make_tree(root, files)


def run(root):
    done = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
    return done.returncode, done.stdout.splitlines()


class RawWriterCheck(unittest.TestCase):
    def test_clean_tree_passes(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, dict(CLEAN))
            code, lines = run(root)
            self.assertEqual(lines, [])
            self.assertEqual(code, 0)

    def test_each_raw_writer_fails_with_its_line(self):
        for path, (text, kind) in BAD.items():
            with self.subTest(path=path), tempfile.TemporaryDirectory() as root:
                make_tree(root, {**CLEAN, path: text})
                code, lines = run(root)
                self.assertEqual(code, 1)
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith(path + ":"), lines)
                if kind.endswith("read") or kind.startswith("library reading"):
                    self.assertIn(": " + kind + " reads around the one-step open", lines[0])
                else:
                    self.assertIn(": " + kind + " writes around the safe writer", lines[0])

    def test_a_stale_exception_fails(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, dict(CLEAN))
            os.remove(os.path.join(root, "src/base/ScratchFile.cpp"))
            code, lines = run(root)
            self.assertEqual(code, 1)
            self.assertEqual(lines, ["src/base/ScratchFile.cpp: listed as an exception "
                                     "(temporary file) but there is no such file"])


if __name__ == "__main__":
    unittest.main()
