#!/usr/bin/env python3
"""Configuration stops when a core module links Qt, directly or through what it links.

Each case configures a tiny project made with the project's own module rules
(cmake/OrvalisModules.cmake and src/CMakeLists.txt); stand-in Qt targets keep it
independent of an installed Qt. The project enables no language, which saves
the compiler checks; its generate step then fails, so a case looks at the
configure step only.

Usage: core_links_qt_test.py [CMAKE]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECKOUT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CMAKE = "cmake"

TOP = f"""cmake_minimum_required(VERSION 3.25)
project(Fixture LANGUAGES NONE)
include({CHECKOUT}/cmake/OrvalisModules.cmake)
add_library(Qt6::Core INTERFACE IMPORTED)
add_library(Qt6::Gui INTERFACE IMPORTED)
set_property(TARGET Qt6::Gui PROPERTY INTERFACE_LINK_LIBRARIES Qt6::Core)
# A library from outside the project that brings Qt with it.
add_library(External::Viewer INTERFACE IMPORTED)
set_property(TARGET External::Viewer PROPERTY INTERFACE_LINK_LIBRARIES Qt6::Gui)
add_subdirectory(src)
"""

CLEAN_TREE = {
    "src/base/CMakeLists.txt": "orvalis_core_module(base)\n",
    "src/study/CMakeLists.txt": "orvalis_core_module(study)\n",
    "src/analysis/run/CMakeLists.txt": "orvalis_core_module(run DEPS study)\n",
    "src/document/CMakeLists.txt": "orvalis_qt_module(document DEPS Qt6::Core Qt6::Gui)\n",
    "src/forms/CMakeLists.txt": "orvalis_qt_module(forms_base FORMS DEPS document run)\n",
}


class CoreLinksQtTest(unittest.TestCase):
    def configure(self, changes):
        with tempfile.TemporaryDirectory() as root:
            files = {"CMakeLists.txt": TOP, **CLEAN_TREE, **changes}
            for path, text in files.items():
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as f:
                    f.write(text)
            shutil.copy(os.path.join(CHECKOUT, "src", "CMakeLists.txt"), os.path.join(root, "src"))
            done = subprocess.run([CMAKE, "-S", root, "-B", os.path.join(root, "build")],
                                  capture_output=True, text=True)
            return done.returncode, done.stdout + done.stderr

    def test_qt_modules_may_link_qt(self):
        _code, out = self.configure({})
        self.assertIn("-- Configuring done", out)
        self.assertNotIn("A core module links Qt", out)

    def test_core_module_that_links_qt_stops_configuration(self):
        cases = [
            # declared among its DEPS
            ({"src/study/CMakeLists.txt": "orvalis_core_module(study DEPS Qt6::Core)\n"},
             ["core module study links Qt: study -> Qt6::Core"]),
            # linked by hand, privately
            ({"src/study/CMakeLists.txt": "orvalis_core_module(study)\ntarget_link_libraries(study PRIVATE Qt6::Gui)\n"},
             ["core module study links Qt: study -> Qt6::Gui"]),
            # through a Qt module
            ({"src/analysis/run/CMakeLists.txt": "orvalis_core_module(run DEPS study document)\n"},
             ["core module run links Qt: run -> document -> Qt6::Core"]),
            # through a library from outside, and every core module above it
            ({"src/study/CMakeLists.txt": "orvalis_core_module(study DEPS External::Viewer)\n"},
             ["core module run links Qt: run -> study -> External::Viewer -> Qt6::Gui",
              "core module study links Qt: study -> External::Viewer -> Qt6::Gui"]),
        ]
        for files, expected in cases:
            with self.subTest(expected=expected[0]):
                code, out = self.configure(files)
                self.assertNotEqual(code, 0, out)
                self.assertIn("Configuring incomplete", out)
                self.assertIn("A core module links Qt", out)
                for line in expected:
                    self.assertIn(line, out)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        CMAKE = sys.argv.pop(1)
    unittest.main()
