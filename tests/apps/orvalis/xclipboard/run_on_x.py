#!/usr/bin/python3
"""Runs a window test program on a real X server: an Xvfb of its own and the
xcb platform, so that the program meets X's own clipboard.

Usage: run_on_x.py PROGRAM [ARGUMENTS...]"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xserver import start_xvfb  # noqa: E402


def main():
    xvfb, display = start_xvfb()
    try:
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
        done = subprocess.run(sys.argv[1:], env=env)
        if done.returncode < 0:
            print("the test program ended by signal %d" % -done.returncode, file=sys.stderr)
        return 1 if done.returncode != 0 else 0
    finally:
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())
