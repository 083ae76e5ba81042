#!/usr/bin/env python3
"""The ThreadSanitizer run takes its programs from the build.

- scripts/tsan-run.py runs what ctest lists under the label "threads", with
  each test's environment, and runs once more only a program that failed a
  test without a sanitizer report; a tiny ctest project of shell programs
  stands in for the build.
- Configuration stops when a test folder whose own files start a thread does
  not say THREADS (a tiny project with the project's module rules).

Usage: tsan_run_test.py [CMAKE]
"""

import os
import subprocess
import sys
import tempfile
import unittest

from source_tree import make_tree

CHECKOUT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCRIPT = os.path.join(CHECKOUT, "scripts", "tsan-run.py")
CMAKE = "cmake"

# Each program notes its runs in runs/<name> and says what it was given.
PROGRAM = """#!/bin/sh
echo run >> "$(dirname "$0")/runs/$(basename "$0")"
echo "arguments: $*"
echo "filter: ${GTEST_FILTER:-none}"
echo "options: $TSAN_OPTIONS"
"""

PROGRAMS = {
    "passes": PROGRAM + "exit 0\n",
    # Fails a test on its first run only, without a report.
    "fails_once": PROGRAM + 'if [ "$(wc -l < "$(dirname "$0")/runs/fails_once")" = 1 ]; then\n'
                            '    echo "[  FAILED  ] Window.WaitsOnATimer"\n    exit 1\nfi\nexit 0\n',
    "fails_twice": PROGRAM + 'echo "[  FAILED  ] Window.AlwaysFails"\nexit 1\n',
    "reports": PROGRAM + 'echo "WARNING: ThreadSanitizer: data race (pid=1)"\n'
                         'echo "[  FAILED  ] Run.Races"\nexit 66\n',
    "unlabelled": PROGRAM + "exit 0\n",
}

TESTS = """cmake_minimum_required(VERSION 3.25)
project(Fixture LANGUAGES NONE)
enable_testing()
foreach(_name passes fails_once fails_twice reports unlabelled)
  add_test(NAME ${_name} COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/bin/${_name})
endforeach()
set_tests_properties(passes fails_once fails_twice reports PROPERTIES LABELS "core;threads")
set_tests_properties(unlabelled PROPERTIES LABELS core)
# A labelled program that is not built.
add_test(NAME missing COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/bin/missing)
set_tests_properties(missing PROPERTIES LABELS threads)
# As the build gives them: the platform the window tests run on, and the cases left out.
set_property(TEST passes fails_once fails_twice reports PROPERTY ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
set_property(TEST passes APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-Qt.StartsAProcess:Chart.ReadBack")
"""


class TsanRun(unittest.TestCase):
    def test_runs_the_labelled_programs_and_retries_only_failures_without_a_report(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {"CMakeLists.txt": TESTS, **{"bin/" + name: text for name, text in PROGRAMS.items()}})
            os.makedirs(os.path.join(root, "bin", "runs"))
            for name in PROGRAMS:
                os.chmod(os.path.join(root, "bin", name), 0o755)
            build = os.path.join(root, "build")
            subprocess.run([CMAKE, "-S", root, "-B", build], check=True, capture_output=True)
            done = subprocess.run([sys.executable, SCRIPT, build, "2", "60"], capture_output=True, text=True)
            out = done.stdout

            self.assertEqual(done.returncode, 1, out + done.stderr)
            self.assertIn("ThreadSanitizer or test failures in: fails_twice missing reports", done.stderr)
            runs = {}
            for name in os.listdir(os.path.join(root, "bin", "runs")):
                with open(os.path.join(root, "bin", "runs", name), encoding="utf-8") as f:
                    runs[name] = len(f.readlines())
            # The unlabelled program never runs; a report is never run again.
            self.assertEqual(runs, {"passes": 1, "fails_once": 2, "fails_twice": 2, "reports": 1})
            for line in ["== passes (passed, ", "== reports (FAILED, ", "== fails_twice (FAILED, ",
                         "== missing (FAILED, ", "missing is not built (make build-tsan builds it).",
                         "== fails_once (passed the second time; the first run failed a test without a report, ",
                         "filter: -Qt.StartsAProcess:Chart.ReadBack", "arguments: --gtest_brief=1",
                         "suppressions=" + os.path.join(CHECKOUT, "scripts", "tsan.supp")]:
                self.assertIn(line, out)
            # Every output is printed whole, the second run's after the first.
            self.assertEqual(out.count("filter: none"), 5)
            self.assertTrue(os.path.isfile(os.path.join(build, "tsan-logs", "reports.log")))

    def test_no_labelled_program_fails_the_run(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {"CMakeLists.txt": "cmake_minimum_required(VERSION 3.25)\nproject(Fixture LANGUAGES NONE)\n"
                                               "enable_testing()\nadd_test(NAME alone COMMAND true)\n"})
            build = os.path.join(root, "build")
            subprocess.run([CMAKE, "-S", root, "-B", build], check=True, capture_output=True)
            done = subprocess.run([sys.executable, SCRIPT, build], capture_output=True, text=True)
            self.assertEqual(done.returncode, 1)
            self.assertIn("No test carries the ctest label threads", done.stderr)


FOLDER_TOP = f"""cmake_minimum_required(VERSION 3.25)
project(Fixture LANGUAGES NONE)
include({CHECKOUT}/cmake/OrvalisModules.cmake)
include(GoogleTest)
add_subdirectory(tests/run)
"""

FOLDER_CASES = [
    # (what, the test file, whether the folder says THREADS, whether configuration stops)
    ("a test that starts a std::thread", "void F() {\n    std::thread worker([] {});\n    worker.join();\n}\n",
     False, True),
    ("a test that starts a QThread", "void F() {\n    QThread* later = QThread::create([] {});\n}\n", False, True),
    ("a test that waits on std::async", "void F() {\n    auto done = std::async([] { return 1; });\n}\n", False, True),
    ("the same folder saying THREADS", "void F() {\n    std::thread worker([] {});\n    worker.join();\n}\n",
     True, False),
    ("a test that only asks how many threads the machine runs",
     "bool F() {\n    return std::thread::hardware_concurrency() > 0;\n}\n", False, False),
    ("a test that starts none", "int F() {\n    return 1;\n}\n", False, False),
]


class ThreadsLabel(unittest.TestCase):
    def test_a_folder_that_starts_a_thread_must_say_so(self):
        for what, text, threads, stops in FOLDER_CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                flag = " THREADS" if threads else ""
                make_tree(root, {"CMakeLists.txt": FOLDER_TOP, "tests/run/RunTest.cpp": text,
                                 "tests/run/CMakeLists.txt": f"orvalis_test_folder(test_run{flag} ONE_PROCESS LIBS run)\n"})
                done = subprocess.run([CMAKE, "-S", root, "-B", os.path.join(root, "build")],
                                      capture_output=True, text=True)
                # CMake folds its messages' lines.
                out = " ".join((done.stdout + done.stderr).split())
                if stops:
                    self.assertIn("Test program test_run starts a thread (tests/run/RunTest.cpp) but its folder "
                                  "does not say THREADS", out)
                    self.assertIn("Configuring incomplete", out)
                else:
                    self.assertNotIn("starts a thread", out)
                    self.assertIn("-- Configuring done", out)


if __name__ == "__main__":
    if len(sys.argv) > 1 and os.path.isfile(sys.argv[1]):
        CMAKE = sys.argv.pop(1)
    unittest.main()
