#!/usr/bin/env python3
"""A build folder is configured once: again only when its arguments, the
package list or a CMake file change.

Each case works on a tiny project beside a copy of scripts/configure.sh and a
package list; its CMakeLists.txt counts its configure runs in a file, so the
test sees whether CMake ran rather than how long a step took.

Usage: configure_once_test.py [CMAKE]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECKOUT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CMAKE = "cmake"

PROJECT = """cmake_minimum_required(VERSION 3.25)
project(Fixture LANGUAGES NONE)
file(APPEND ${CMAKE_BINARY_DIR}/runs.txt "${FIXTURE_OPTION}\\n")
add_custom_target(nothing ALL COMMAND ${CMAKE_COMMAND} -E true)
"""


class ConfigureOnceTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        os.makedirs(os.path.join(self.root, "scripts"))
        shutil.copy(os.path.join(CHECKOUT, "scripts", "configure.sh"), os.path.join(self.root, "scripts"))
        self.write("scripts/deps.txt", "cmake\nninja-build\n")
        self.write("CMakeLists.txt", PROJECT)
        self.build = os.path.join(self.root, "build")
        # The configure script runs "cmake" from the path: the one under test.
        self.env = dict(os.environ, PATH=os.path.dirname(shutil.which(CMAKE)) + os.pathsep + os.environ["PATH"])

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def write(self, name, text):
        with open(os.path.join(self.root, name), "w", encoding="utf-8") as f:
            f.write(text)

    def configure(self, option="A", flags="-O2 -DNDEBUG"):
        subprocess.run([os.path.join(self.root, "scripts", "configure.sh"), self.build, "-G", "Ninja",
                        "-DFIXTURE_OPTION=" + option, "-DCMAKE_C_FLAGS=" + flags],
                       check=True, env=self.env, capture_output=True)

    def make(self):
        subprocess.run([CMAKE, "--build", self.build], check=True, env=self.env, capture_output=True)

    def runs(self):
        with open(os.path.join(self.build, "runs.txt"), encoding="utf-8") as f:
            return f.read().split()

    def test_configured_again_only_for_a_change(self):
        self.configure()
        self.make()
        self.assertEqual(self.runs(), ["A"])
        # Nothing changed: no configure run, from the script or the build.
        self.configure()
        self.make()
        self.assertEqual(self.runs(), ["A"])
        # Another option, and the same option with other flags (an argument
        # holding a blank): configured again, each once.
        self.configure("B")
        self.configure("B")
        self.assertEqual(self.runs(), ["A", "B"])
        self.configure("B", "-O1 -g")
        self.configure("B", "-O1 -g")
        self.assertEqual(self.runs(), ["A", "B", "B"])
        # A new package in the list.
        with open(os.path.join(self.root, "scripts", "deps.txt"), "a", encoding="utf-8") as f:
            f.write("libexpat1-dev\n")
        self.configure("B", "-O1 -g")
        self.assertEqual(self.runs(), ["A", "B", "B", "B"])
        # A changed CMake file: the build configures again by itself.
        self.write("CMakeLists.txt", PROJECT + "# changed\n")
        self.configure("B", "-O1 -g")
        self.assertEqual(len(self.runs()), 4)
        self.make()
        self.assertEqual(len(self.runs()), 5)

    def test_a_failed_configure_is_tried_again(self):
        self.write("CMakeLists.txt", PROJECT + "message(FATAL_ERROR \"broken\")\n")
        with self.assertRaises(subprocess.CalledProcessError):
            self.configure()
        self.write("CMakeLists.txt", PROJECT)
        self.configure()
        self.assertEqual(self.runs(), ["A", "A"])
        self.configure()
        self.assertEqual(self.runs(), ["A", "A"])


if __name__ == "__main__":
    if len(sys.argv) > 1:
        CMAKE = sys.argv.pop(1)
    unittest.main()
