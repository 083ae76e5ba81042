#!/usr/bin/env python3
"""Installs the program into a fresh prefix with the install rules and checks
the result with the freedesktop tools: the desktop entry validates, the file
types are known to shared-mime-info, and the installed program finds its
program folder and starts.

Usage: install_test.py BUILD_DIR
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def main():
    build = sys.argv[1]
    prefix = tempfile.mkdtemp(prefix="orvalis-install-")
    try:
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
        for path in ["bin/orvalis", "share/orvalis/Orvalis.ini", "share/orvalis/Exclude.txt", "share/orvalis/help/contents.html", "share/orvalis/orvalis12.pl",
                     "share/applications/orvalis.desktop", "share/mime/packages/orvalis.xml",
                     "share/icons/hicolor/scalable/apps/orvalis.svg"]:
            if not os.path.exists(os.path.join(prefix, path)):
                raise SystemExit("not installed: " + path)

        check = subprocess.run(["desktop-file-validate", os.path.join(prefix, "share/applications/orvalis.desktop")],
                               capture_output=True, text=True)
        if check.returncode != 0 or check.stdout.strip():
            raise SystemExit("desktop-file-validate: " + check.stdout + check.stderr)

        subprocess.run(["update-mime-database", os.path.join(prefix, "share/mime")], check=True)
        with open(os.path.join(prefix, "share/mime/globs2"), encoding="utf-8") as f:
            globs = f.read()
        for mime, pattern in [("application/x-orvalis-codebook", "*.cod"), ("application/x-orvalis-data", "*.dat"),
                              ("application/x-orvalis-procedure", "*.pro"), ("application/x-orvalis-form", "*.frm")]:
            if ":%s:%s" % (mime, pattern) not in globs:
                raise SystemExit("%s is not known as %s" % (pattern, mime))

        # The installed program finds share/orvalis beside its bin folder.
        home = os.path.join(prefix, "home")
        env = dict(os.environ, ORVALIS_HOME=home, ORVALIS_SECRET_STORE="file", QT_QPA_PLATFORM="offscreen")
        env.pop("ORVALIS_SHARE_DIR", None)
        program = subprocess.Popen([os.path.join(prefix, "bin/orvalis")], env=env)
        settings = os.path.join(home, "config", "Orvalis.Ini")
        deadline = time.monotonic() + 60
        while not os.path.exists(settings) and time.monotonic() < deadline:
            time.sleep(0.2)
        program.send_signal(signal.SIGTERM)
        code = program.wait(60)
        if not os.path.exists(settings):
            raise SystemExit("the installed program made no settings")
        if code != 0:
            raise SystemExit("the installed program ended with %d" % code)
        print("install test passed")
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


if __name__ == "__main__":
    main()
