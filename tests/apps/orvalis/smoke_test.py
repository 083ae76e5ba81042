#!/usr/bin/env python3
"""Starts the real desktop program under Xvfb, waits for its main window,
hands it a codebook from a second start, and closes it as the session's end
does; the program must end cleanly having written its settings.

Usage: smoke_test.py PROGRAM FIXTURES_DIR
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from xserver import program_env, start_xvfb, window_names


def wait_for(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.2)
    raise SystemExit("timed out waiting for " + what)


def early_sigterm(program, env):
    """A SIGTERM at any moment of the start-up ends the program: before its
    event loop runs, while the splash shows, as the main window comes up."""
    for tenth in range(13):
        delay = 0.1 * tenth
        start = subprocess.Popen([program], env=env)
        try:
            time.sleep(delay)
            start.send_signal(signal.SIGTERM)
            try:
                code = start.wait(30)
            except subprocess.TimeoutExpired:
                raise SystemExit("a SIGTERM %.1f s after the start was lost: the program stayed up"
                                 % delay)
            # Before the program's own handler is set (while its libraries
            # load) the signal's default ends it.
            if code not in (0, -signal.SIGTERM):
                raise SystemExit("a SIGTERM %.1f s after the start ended the program with %d"
                                 % (delay, code))
        finally:
            if start.poll() is None:
                start.kill()
                start.wait()


def paste_nothing(program_process, env):
    """Ctrl+V, Shift+Insert and the middle button in the main window's text,
    through the X server, with nothing on X's clipboard (nothing was copied
    in this session): the program stays up and goes on."""
    def xdotool(*args):
        return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True, timeout=30).stdout

    window = xdotool("search", "--onlyvisible", "--name", "^Orvalis$").split()[-1]
    geometry = dict(line.strip().split(": ", 1) for line in xdotool("getwindowgeometry", "--shell", window)
                    .replace("=", ": ").splitlines() if ": " in line)
    x = int(geometry["X"]) + int(geometry["WIDTH"]) // 2
    y = int(geometry["Y"]) + int(geometry["HEIGHT"]) // 2
    xdotool("mousemove", "--sync", str(x), str(y))
    xdotool("click", "1")
    for action in (["key", "ctrl+v"], ["key", "shift+Insert"], ["click", "2"]):
        xdotool(*action)
        # The key is through when the program has answered the X server again.
        xdotool("getwindowname", window)
        time.sleep(0.3)
        if program_process.poll() is not None:
            raise SystemExit("a paste (%s) of nothing ended the program with %d" % (" ".join(action),
                                                                                   program_process.returncode))


def main():
    program, fixtures = sys.argv[1], sys.argv[2]
    home = tempfile.mkdtemp(prefix="orvalis-smoke-")
    xvfb, display = start_xvfb()
    env = program_env(home, display)
    first = None
    try:
        first = subprocess.Popen([program], env=env)
        wait_for(lambda: '"Orvalis"' in window_names(env), 60, "the main window")
        # The start-up goes on after the main window shows: the settings and
        # the Data folder come within a bound, not necessarily before it.
        settings = os.path.join(home, "config", "Orvalis.Ini")
        wait_for(lambda: os.path.isfile(settings), 60, "the settings the first start writes")
        wait_for(lambda: os.path.isdir(os.path.join(home, "data", "Data")), 60,
                 "the Data folder the first start makes")

        paste_nothing(first, env)

        study = os.path.join(home, "My Studies", "Survey.cod")
        os.makedirs(os.path.dirname(study))
        shutil.copy(os.path.join(fixtures, "studies", "Sample.cod"), study)
        second = subprocess.run([program, study], env=env, timeout=60)
        if second.returncode != 0:
            raise SystemExit("the second start ended with %d" % second.returncode)
        if first.poll() is not None:
            raise SystemExit("the first copy ended")
        wait_for(lambda: '"Orvalis     Codebook: SURVEY"' in window_names(env), 60,
                 "the handed codebook")

        # The settings file dated long ago: the write at the exit shows in its time.
        os.utime(settings, ns=(0, 0))
        first.send_signal(signal.SIGTERM)
        code = first.wait(60)
        if code != 0:
            raise SystemExit("the program ended with %d" % code)
        if os.stat(settings).st_mtime_ns == 0:
            raise SystemExit("the exit did not write the settings")
        early_sigterm(program, env)
        print("smoke test passed")
    finally:
        if first is not None and first.poll() is None:
            first.kill()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
