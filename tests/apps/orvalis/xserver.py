"""What the tests that start the real desktop program share: an Xvfb server of
their own, the program's environment on it, and its windows' names."""

import os
import signal
import subprocess
import time


def start_xvfb(size="1280x1024", extra_args=(), failure=SystemExit):
    """An Xvfb server on a display it picks itself, with a screen of the given
    size and any further arguments; returns the process and the display's
    name (":N"). A server that does not start raises failure."""
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", size + "x24", "-nolisten", "tcp",
                             *extra_args], pass_fds=[write_fd], stderr=subprocess.DEVNULL)
    os.close(write_fd)
    display = b""
    while not display.endswith(b"\n"):
        chunk = os.read(read_fd, 16)
        if not chunk:
            raise failure("Xvfb did not start")
        display += chunk
    os.close(read_fd)
    return xvfb, ":" + display.decode().strip()


def program_env(home, display):
    """The program's environment: its own home, the file password store, the
    display, and no automatic login."""
    env = dict(os.environ, ORVALIS_HOME=home, ORVALIS_SECRET_STORE="file", QT_QPA_PLATFORM="xcb",
               DISPLAY=display)
    env.pop("ORVALIS_LOGIN", None)
    return env


def window_names(env):
    out = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True)
    return out.stdout


def start_window_manager(env, seconds=60, failure=SystemExit):
    """openbox on the display of `env`, once it manages windows; returns its process."""
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + seconds
    while "_NET_SUPPORTING_WM_CHECK(WINDOW)" not in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True, text=True).stdout:
        if wm.poll() is not None or time.monotonic() > deadline:
            wm.kill()
            raise failure("openbox did not start")
        time.sleep(0.1)
    return wm


def stop_processes(processes):
    """Ends the processes still running, the last started first: SIGTERM, and
    SIGKILL for one that has not ended 10 s later."""
    for process in reversed(processes):
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
