#!/usr/bin/env python3
"""Runs the ThreadSanitizer build's test programs: those ctest lists under
the label "threads" (orvalis_test_folder(... THREADS ...)), each with the
environment its test gives it (the cases it leaves out among them).

The programs run side by side, JOBS at a time, the costliest first (by the
times of the last run in this build folder, else by ctest's COST), and each
one's output is printed whole when it ends. A program that hangs is stopped
(and fails) after TIMEOUT seconds. One whose run failed a test without a
sanitizer report runs once more: window tests wait on real timers, and the
sanitizer slows everything several times; a report, or a test that fails
twice, fails the run. Reports whose accesses lie wholly inside Qt or GLib,
which are not built for the sanitizer, are left out by scripts/tsan.supp.

Usage: tsan-run.py BUILD_DIR [JOBS [TIMEOUT]]
"""

import concurrent.futures
import json
import os
import platform
import subprocess
import sys
import threading
import time

SCRIPTS = os.path.dirname(os.path.abspath(__file__))
LABEL = "threads"
TIMES = "tsan-times.txt"


def listed_programs(build):
    """(name, command, working folder, environment, cost) of each test with the label."""
    done = subprocess.run(["ctest", "-L", f"^{LABEL}$", "--show-only=json-v1"], cwd=build,
                          capture_output=True, text=True, check=True)
    programs = []
    for test in json.loads(done.stdout).get("tests", []):
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        if LABEL not in properties.get("LABELS", []):
            continue
        environment = dict(entry.split("=", 1) for entry in properties.get("ENVIRONMENT", []))
        # ctest gives no command for a program that is not built.
        command = test.get("command")
        folder = properties.get("WORKING_DIRECTORY", os.path.dirname(command[0]) if command else build)
        programs.append((test["name"], command, folder,
                         environment, float(properties.get("COST", 0))))
    return programs


def no_aslr():
    """The prefix that runs a program without address randomisation, where
    the machine lets a process turn it off: this clang's sanitizers know the
    layout of a kernel that randomises mappings with at most 28 bits."""
    prefix = ["setarch", platform.machine(), "-R"]
    try:
        subprocess.run(prefix + ["true"], check=True, capture_output=True)
        return prefix
    except (OSError, subprocess.CalledProcessError):
        return []


def main(argv):
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(argv[0])
    jobs = int(argv[1]) if len(argv) > 1 else os.cpu_count()
    timeout = int(argv[2]) if len(argv) > 2 else 1800
    programs = listed_programs(build)
    if not programs:
        print(f"No test carries the ctest label {LABEL} in {build}.", file=sys.stderr)
        return 1
    times = {}
    if os.path.isfile(os.path.join(build, TIMES)):
        with open(os.path.join(build, TIMES), encoding="utf-8") as f:
            times = {name: float(seconds) for name, seconds in (line.split() for line in f if line.strip())}
    programs.sort(key=lambda p: (times.get(p[0], -1), p[4]), reverse=True)
    logs = os.path.join(build, "tsan-logs")
    os.makedirs(logs, exist_ok=True)
    for old in os.listdir(logs):
        os.remove(os.path.join(logs, old))
    prefix = no_aslr()
    printing = threading.Lock()

    def run(program):
        name, command, folder, environment, _cost = program
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        env.update(environment)
        env["TSAN_OPTIONS"] = ("halt_on_error=0 exitcode=66 second_deadlock_stack=1 "
                               f"suppressions={os.path.join(SCRIPTS, 'tsan.supp')}")
        line = prefix + ["timeout", "-k", "10", str(timeout)] + (command or []) + ["--gtest_brief=1"]

        def once(log):
            with open(log, "w", encoding="utf-8") as out:
                code = subprocess.run(line, cwd=folder, env=env, stdout=out, stderr=subprocess.STDOUT).returncode
            with open(log, encoding="utf-8", errors="replace") as f:
                return code, f.read()

        start = time.monotonic()
        log = os.path.join(logs, name + ".log")
        if command is None:
            code, text = 1, f"{name} is not built (make build-tsan builds it).\n"
            with open(log, "w", encoding="utf-8") as f:
                f.write(text)
        else:
            code, text = once(log)
        texts = [text]
        if code == 0:
            result = "passed"
        elif "\n[  FAILED  ]" in "\n" + text and "ThreadSanitizer" not in text:
            code, text = once(log + ".again")
            texts.append(text)
            result = "passed the second time; the first run failed a test without a report" if code == 0 else "FAILED"
        else:
            result = "FAILED"
        seconds = time.monotonic() - start
        with printing:
            print(f"== {name} ({result}, {seconds:.0f} s)")
            for t in texts:
                sys.stdout.write(t)
            sys.stdout.flush()
        return name, result == "FAILED", seconds

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        results = list(pool.map(run, programs))
    with open(os.path.join(build, TIMES), "w", encoding="utf-8") as f:
        f.writelines(f"{name} {seconds:.0f}\n" for name, _failed, seconds in results)
    failed = sorted(name for name, fail, _seconds in results if fail)
    if failed:
        print("ThreadSanitizer or test failures in: " + " ".join(failed), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
