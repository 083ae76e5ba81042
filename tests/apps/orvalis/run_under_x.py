#!/usr/bin/python3
"""Runs a test program the way users meet the program: on an X server of its
own (Xvfb, a 1280x1024 screen) with a window manager (openbox), on Qt's X
platform. Exits with the program's status.

    run_under_x.py PROGRAM [ARGUMENT...]
"""

import os
import subprocess
import sys

from xserver import start_window_manager, start_xvfb, stop_processes


def main():
    xvfb, display = start_xvfb("1280x1024")
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
    processes = [xvfb]
    try:
        processes.append(start_window_manager(env))
        return subprocess.run(sys.argv[1:], env=env).returncode
    finally:
        stop_processes(processes)


if __name__ == "__main__":
    sys.exit(main())
