#!/usr/bin/env python3
"""Starts the real desktop program under Xvfb with a limit on the size of the
files it may write (as `ulimit -f` sets it, SIGXFSZ at its default action).
The first start writes the settings file, which the limit makes fail: the
program must say so in its message box (the failed write is reported like any
other), not be ended by the signal.

Usage: file_size_limit_test.py PROGRAM
"""

import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from xserver import program_env, start_xvfb, window_names


def main():
    program = sys.argv[1]
    home = tempfile.mkdtemp(prefix="orvalis-fsize-")
    xvfb, display = start_xvfb()
    env = program_env(home, display)

    def limit():
        # restore_signals (the default) has put SIGXFSZ back to its default action.
        resource.setrlimit(resource.RLIMIT_FSIZE, (64, 64))

    first = None
    try:
        first = subprocess.Popen([program], env=env, preexec_fn=limit)
        # The settings file the first start makes is larger than the limit:
        # the start says it cannot go on, in a message box titled "Error".
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and first.poll() is None and '"Error"' not in window_names(env):
            time.sleep(0.2)
        code = first.poll()
        if code == -signal.SIGXFSZ:
            raise SystemExit("the program was ended by SIGXFSZ")
        if code is not None:
            raise SystemExit("the program ended with %d" % code)
        if '"Error"' not in window_names(env):
            raise SystemExit("no message says why the program cannot start")
        settings = os.path.join(home, "config", "Orvalis.Ini")
        if os.path.isfile(settings) and os.path.getsize(settings) > 64:
            raise SystemExit("the settings were written beyond the limit")
        print("file size limit test passed")
    finally:
        if first is not None and first.poll() is None:
            first.kill()
            first.wait()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
