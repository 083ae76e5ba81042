#!/usr/bin/env python3
"""The module include check: a clean tree passes; each kind of bad include fails with its line."""

import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

from source_tree import make_tree

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-includes.py")



# A small tree laid out as the real one: modules under src/, the programs under
# apps/, test folders, the shared test support and a shared fixture under tests/.
CLEAN_TREE = {
    "src/base/CMakeLists.txt": "orvalis_core_module(base)\n",
    "src/base/Text.h": "#pragma once\n#include <string>\n",
    "src/study/CMakeLists.txt": "orvalis_core_module(study)\n",
    "src/study/Records.h": '#pragma once\n#include "base/Text.h"\n',
    "src/analysis/output/CMakeLists.txt": "orvalis_core_module(output DEPS study)\n",
    "src/analysis/output/Writer.cpp":
        '#include "analysis/output/Writer.h"\n#include "study/Records.h"\n#include "base/Text.h"\n',
    "src/analysis/output/Writer.h": "#pragma once\n",
    "src/analysis/run/CMakeLists.txt": "orvalis_core_module(run DEPS output)\n",
    "src/analysis/run/Loop.h": "#pragma once\n",
    "src/analysis/run/Loop.cpp":
        '#include "study/Records.h"\n#include "analysis/output/Writer.h"\n#include "Local.h"\n#include <queue>\n',
    "src/analysis/run/Local.h": "#pragma once\n",
    "src/document/CMakeLists.txt": "orvalis_qt_module(document DEPS Qt6::Gui)\n",
    "src/document/Rtf.h": "#pragma once\n",
    "src/document/Rtf.cpp": '#include <QTextDocument>\n#include <qglobal.h>\n#include "base/Text.h"\n',
    "apps/CMakeLists.txt": (
        "add_library(run_app STATIC runner/Batch.cpp)\n"
        "target_include_directories(run_app PUBLIC ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})\n"
        "target_link_libraries(run_app PUBLIC run document Qt6::Gui)\n"
        "add_executable(runner runner/main.cpp)\n"
        "target_link_libraries(runner PRIVATE run_app)\n"),
    "apps/runner/Batch.h": "#pragma once\n",
    "apps/runner/Batch.cpp": '#include "runner/Batch.h"\n#include "analysis/run/Loop.h"\n#include <QGuiApplication>\n',
    "apps/runner/main.cpp": '#include "runner/Batch.h"\n#include "document/Rtf.h"\n',
    "tests/CMakeLists.txt": "add_subdirectory(support)\n",
    "tests/support/CMakeLists.txt": (
        "file(GLOB _src ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)\n"
        "add_library(test_support STATIC ${_src})\n"
        "target_include_directories(test_support PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)\n"
        "target_link_libraries(test_support PUBLIC base GTest::gtest)\n"),
    "tests/support/TempDir.h": '#pragma once\n#include "base/Text.h"\n',
    "tests/support/TempDir.cpp": '#include "support/TempDir.h"\n',
    "tests/study/CMakeLists.txt": (
        "orvalis_test_folder(test_study LIBS study)\n"
        "# shared with the tests of other folders\n"
        "add_library(study_fixture INTERFACE StudyFixture.h)\n"
        "target_link_libraries(study_fixture INTERFACE study test_support)\n"),
    "tests/study/StudyFixture.h": '#pragma once\n#include "study/Records.h"\n#include "support/TempDir.h"\n',
    "tests/study/RecordsTest.cpp":
        '#include <gtest/gtest.h>\n#include "study/Records.h"\n#include "StudyFixture.h"\n#include "support/TempDir.h"\n',
    "tests/analysis/run/CMakeLists.txt": "orvalis_test_folder(test_run LIBS run study_fixture)\n",
    "tests/analysis/run/LoopTest.cpp":
        '#include "analysis/run/Loop.h"\n#include "study/Records.h"\n#include "study/StudyFixture.h"\n',
    "tests/apps/CMakeLists.txt": "orvalis_test_folder(test_apps LIBS run_app)\n",
    "tests/apps/BatchTest.cpp": '#include "runner/Batch.h"\n#include <QString>\n',
}


def load_checker():
    spec = importlib.util.spec_from_file_location("check_includes", CHECKER)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class CheckIncludesTest(unittest.TestCase):
    checker = load_checker()

    def faults(self, changes):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {**CLEAN_TREE, **changes})
            return self.checker.check(root)

    def run_checker(self, changes):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {**CLEAN_TREE, **changes})
            done = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
            return done.returncode, done.stderr

    def test_exit_status_and_fault_lines(self):
        self.assertEqual(self.run_checker({}), (0, ""))
        code, err = self.run_checker({"src/study/Gui.cpp": "#include <QString>\n"})
        self.assertEqual((code, err), (1, "src/study/Gui.cpp:1: core module study includes Qt header <QString>\n"))

    def test_declared_and_transitive_includes_pass(self):
        self.assertEqual(self.faults({}), [])

    def test_bad_includes_fail_with_file_and_line(self):
        cases = [
            # an include that runs up a layer
            ({"src/study/Up.cpp": '#include "base/Text.h"\n#include "analysis/output/Writer.h"\n'},
             ["src/study/Up.cpp:2: module study includes analysis/output/Writer.h of module output"]),
            # across to a module that is not a declared dependency
            ({"src/analysis/output/Across.cpp": '#include "analysis/run/Loop.h"\n'},
             ["src/analysis/output/Across.cpp:1: module output includes analysis/run/Loop.h of module run"]),
            # a core module reaching the document layer
            ({"src/analysis/run/Doc.cpp": '#include "document/Rtf.h"\n'},
             ["src/analysis/run/Doc.cpp:1: module run includes document/Rtf.h of module document"]),
            # a core module declaring a Qt module
            ({"src/study/CMakeLists.txt": "orvalis_core_module(study DEPS document)\n"},
             ["module study: a core module depends on the Qt module document"]),
            # a project header written with angle brackets, allowed or not
            ({"src/analysis/run/Angle.cpp": "#include <study/Records.h>\n"},
             ['src/analysis/run/Angle.cpp:1: project header <study/Records.h> included with angle brackets; '
              'write "study/Records.h"']),
            ({"src/study/Angle.cpp": "#include <analysis/run/Loop.h>\n"},
             ["src/study/Angle.cpp:1: project header <analysis/run/Loop.h> included with angle brackets",
              "src/study/Angle.cpp:1: module study includes analysis/run/Loop.h of module run"]),
            # a relative include, allowed or not
            ({"src/analysis/run/Rel.cpp": '#include "../output/Writer.h"\n'},
             ['src/analysis/run/Rel.cpp:1: relative include "../output/Writer.h"; write "analysis/output/Writer.h"']),
            ({"src/study/Rel.cpp": '#include "../analysis/run/Loop.h"\n'},
             ['src/study/Rel.cpp:1: relative include "../analysis/run/Loop.h"; write "analysis/run/Loop.h"',
              "src/study/Rel.cpp:1: module study includes analysis/run/Loop.h of module run"]),
            # Qt in the core: class headers, lower-case headers, module folders
            ({"src/study/Gui.cpp": "#include <QString>\n"},
             ["src/study/Gui.cpp:1: core module study includes Qt header <QString>"]),
            ({"src/study/Lower.cpp": "#include <string>\n#include <qstring.h>\n"},
             ["src/study/Lower.cpp:2: core module study includes Qt header <qstring.h>"]),
            ({"src/analysis/run/Lower.h": "#include <qwidget.h>\n"},
             ["src/analysis/run/Lower.h:1: core module run includes Qt header <qwidget.h>"]),
            ({"src/study/Folder.cpp": "#include <QtCore/qobject.h>\n"},
             ["src/study/Folder.cpp:1: core module study includes Qt header <QtCore/qobject.h>"]),
            # a core module declaring a Qt library, among its DEPS or linked by hand
            ({"src/study/CMakeLists.txt": "orvalis_core_module(study DEPS Qt6::Core)\n"},
             ["src/study/CMakeLists.txt: core module study links the Qt library Qt6::Core"]),
            ({"src/analysis/output/CMakeLists.txt":
              "orvalis_core_module(output DEPS study)\ntarget_link_libraries(output PRIVATE Qt6::Gui)\n"},
             ["src/analysis/output/CMakeLists.txt: core module output links the Qt library Qt6::Gui"]),
            # tests: a module the test folder does not link, another folder's header
            # that is not shared, a Qt header in a test that links no Qt
            ({"tests/study/OutputTest.cpp": '#include "analysis/output/Writer.h"\n'},
             ["tests/study/OutputTest.cpp:1: target test_study includes analysis/output/Writer.h of module output"]),
            ({"tests/analysis/run/CMakeLists.txt": "orvalis_test_folder(test_run LIBS run)\n"},
             ["tests/analysis/run/LoopTest.cpp:3: target test_run includes study/StudyFixture.h of target "
              "study_fixture and test_study, which is not among its dependencies"]),
            ({"tests/study/GuiTest.cpp": "#include <QString>\n"},
             ["tests/study/GuiTest.cpp:1: target test_study links no Qt library but includes Qt header <QString>"]),
            ({"tests/analysis/run/Rel.cpp": '#include "../../study/StudyFixture.h"\n'},
             ['tests/analysis/run/Rel.cpp:1: relative include "../../study/StudyFixture.h"; '
              'write "study/StudyFixture.h"']),
            # a shared fixture may only include what its own links allow
            ({"tests/study/StudyFixture.h": '#pragma once\n#include "analysis/run/Loop.h"\n'},
             ["tests/study/StudyFixture.h:2: target study_fixture includes analysis/run/Loop.h of module run"]),
            # apps: a header of a module not linked, test support in a program
            ({"apps/runner/Extra.cpp": '#include "analysis/output/Writer.h"\n#include "support/TempDir.h"\n'},
             ["apps/runner/Extra.cpp:2: target run_app and runner includes support/TempDir.h of target test_support"]),
            ({"apps/CMakeLists.txt": CLEAN_TREE["apps/CMakeLists.txt"].replace("run document", "run")},
             ["apps/runner/main.cpp:2: target runner includes document/Rtf.h of module document"]),
        ]
        for files, expected in cases:
            with self.subTest(expected=expected[0]):
                faults = self.faults(files)
                # the planted faults and nothing else
                self.assertEqual(len(faults), len(expected), faults)
                for line, fault in zip(expected, faults):
                    self.assertTrue(fault.startswith(line), (line, faults))


if __name__ == "__main__":
    unittest.main()
