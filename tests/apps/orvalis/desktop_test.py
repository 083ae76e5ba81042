#!/usr/bin/python3
"""Drives the real desktop program as a user does, on a real X server with a
real window manager: Xvfb and openbox on a free display, a fresh settings
folder and the demo study. Windows and controls are found through the
accessibility bus; every click and key goes through the X server (xdotool), so
a window that the window manager or a modal window keeps from input fails the
test. Each step waits with a bound; a screenshot of each step is written under
the screenshots folder.

Run it inside a session bus:  dbus-run-session -- desktop_test.py PROGRAM EXAMPLES SHOTS
"""

import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

import pyatspi

STEP_SECONDS = 60


class StepFailed(Exception):
    pass


def wait_for(what, probe, seconds=STEP_SECONDS):
    """Calls probe until it returns something true; fails the step after `seconds`."""
    deadline = time.monotonic() + seconds
    last_error = None
    while time.monotonic() < deadline:
        try:
            found = probe()
            if found:
                return found
        except Exception as error:  # the accessibility tree changes while it is read
            last_error = error
        time.sleep(0.25)
    raise StepFailed("timed out after %d s waiting for %s%s" %
                     (seconds, what, " (%s)" % last_error if last_error else ""))


# ---- the screen ------------------------------------------------------------------

def write_png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        out.write(chunk(b"IEND", b""))


def read_xwd(dump):
    """(width, height, rows of RGB bytes) of an xwd ZPixmap dump of 24-bit colour."""
    header = struct.unpack(">25I", dump[:100])
    header_size, width, height = header[0], header[4], header[5]
    byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
    colormap_entries = header[19]
    if bits_per_pixel not in (24, 32):
        raise StepFailed("a screen dump has %d bits a pixel" % bits_per_pixel)
    step = bits_per_pixel // 8
    pixels = dump[header_size + 12 * colormap_entries:]
    rows = []
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + step * width]
        rgb = bytearray(3 * width)
        if byte_order == 0:  # least significant byte first: B G R (x)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[2::step], line[1::step], line[0::step]
        else:
            first = step - 3
            rgb[0::3], rgb[1::3], rgb[2::3] = line[first::step], line[first + 1::step], line[first + 2::step]
        rows.append(rgb)
    return width, height, rows


def program_windows(env):
    """The program's mapped windows, topmost first, each as (id, x, y)."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True,
                          timeout=30).stdout
    found = []
    for line in tree.splitlines():
        if '("orvalis" "orvalis")' not in line:
            continue
        window = line.split()[0]
        absolute = line.rsplit(None, 1)[-1]  # +X+Y on the screen
        x, y = (int(v) for v in absolute.replace("+-", "+").split("+")[1:3])
        found.append((window, x, y))
    return found


def grab_screen(env):
    """The screen as the user sees it. Under Xvfb a reparenting window manager
    leaves the root window's picture of a newly mapped window black, so each of
    the program's windows is read from the window itself and laid over the
    root picture, bottom first."""
    run = lambda *args: subprocess.run(args, env=env, capture_output=True, timeout=30).stdout
    width, height, rows = read_xwd(run("xwd", "-root", "-silent"))
    for window, x, y in reversed(program_windows(env)):
        state = run("xwininfo", "-id", window).decode(errors="replace")
        if "IsViewable" not in state:
            continue
        dump = run("xwd", "-id", window, "-silent")
        if len(dump) < 100:
            continue  # closed meanwhile
        w, h, part = read_xwd(dump)
        for row in range(max(0, -y), min(h, height - y)):
            left, right = max(0, x), min(width, x + w)
            if left < right:
                rows[y + row][3 * left:3 * right] = part[row][3 * (left - x):3 * (right - x)]
    return width, height, [bytes(row) for row in rows]


class Screen:
    def __init__(self, env, folder):
        self.env = env
        self.folder = folder
        self.count = 0
        os.makedirs(folder, exist_ok=True)
        for old in os.listdir(folder):
            if old.endswith(".png"):
                os.remove(os.path.join(folder, old))

    def shot(self, name):
        self.count += 1
        width, height, rows = grab_screen(self.env)
        write_png(os.path.join(self.folder, "%02d-%s.png" % (self.count, name)), width, height, rows)
        return rows

    def region(self, box):
        """The pixels of a box (x, y, w, h) of the screen, for telling whether it changed."""
        _, _, rows = grab_screen(self.env)
        x, y, w, h = box
        return b"".join(row[3 * x:3 * (x + w)] for row in rows[y:y + h])


# ---- the program through the accessibility bus -------------------------------------

def program_app():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "orvalis":
            return app
    return None


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for index in range(node.childCount):
        yield from walk(node.getChildAtIndex(index), depth + 1)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def find(role, name=None, within=None, starts=False):
    """The first showing control of a role (and name) in the program."""
    root = within if within is not None else program_app()
    if root is None:
        return None
    for node in walk(root):
        if node.getRoleName() != role:
            continue
        if name is not None and not (node.name.startswith(name) if starts else node.name == name):
            continue
        if within is None and role != "frame" and not showing(node):
            continue
        return node
    return None


def frame(title_start):
    app = program_app()
    if app is None:
        return None
    for index in range(app.childCount):
        node = app.getChildAtIndex(index)
        if node is not None and node.getRoleName() in ("frame", "dialog", "window") and \
                node.name.startswith(title_start) and showing(node):
            return node
    return None


def box_of(node):
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return extents.x, extents.y, extents.width, extents.height


class Input:
    def __init__(self, env):
        self.env = env

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=30)

    def click(self, node):
        x, y, w, h = box_of(node)
        self.xdotool("mousemove", "--sync", str(x + w // 2), str(y + h // 2))
        self.xdotool("click", "1")

    def key(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)

    def visible_window(self, title):
        done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title], env=self.env,
                              capture_output=True, text=True, timeout=30)
        return done.stdout.strip() != ""

    def active_title(self):
        done = subprocess.run(["xdotool", "getactivewindow", "getwindowname"], env=self.env,
                              capture_output=True, text=True, timeout=30)
        return done.stdout.strip()


# ---- the session ----------------------------------------------------------------

def start_display():
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"], pass_fds=[write_fd], stderr=subprocess.DEVNULL)
    os.close(write_fd)
    display = b""
    while not display.endswith(b"\n"):
        chunk = os.read(read_fd, 16)
        if not chunk:
            raise StepFailed("Xvfb did not start")
        display += chunk
    os.close(read_fd)
    return xvfb, ":" + display.decode().strip()


def main():
    program, examples, shots = sys.argv[1], sys.argv[2], sys.argv[3]
    home = tempfile.mkdtemp(prefix="orvalis-desktop-")
    studies = os.path.join(home, "My Studies")
    os.makedirs(studies)
    for name in ("Satisfaction.cod", "Satisfaction.dat", "Satisfaction.pro"):
        shutil.copy(os.path.join(examples, name), studies)

    xvfb, display = start_display()
    env = dict(os.environ, DISPLAY=display, ORVALIS_HOME=home, ORVALIS_SECRET_STORE="file",
               QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               XDG_RUNTIME_DIR=home)
    env.pop("ORVALIS_LOGIN", None)
    os.environ["DISPLAY"] = display
    processes = [xvfb]
    program_process = None
    screen = Screen(env, shots)
    user = Input(env)
    step = "starting"
    try:
        # The accessibility bus comes up before the program, which joins it at start.
        pyatspi.Registry.getDesktop(0)
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(wm)
        wait_for("the window manager", lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True,
            text=True).stdout)

        step = "opening the demo study"
        program_process = subprocess.Popen([program, os.path.join(studies, "Satisfaction.cod")], env=env)
        processes.append(program_process)
        # The first start sets up the settings folder: it may take a while on a busy machine.
        design = wait_for("the design window with the study",
                          lambda: frame("Orvalis") if "Codebook: SATISFACTION" in
                          (frame("Orvalis").name if frame("Orvalis") else "") else None, 180)
        wait_for("the variable list", lambda: find("list item", "13. WEIGHT"))
        screen.shot("design-window")

        step = "opening the analysis window"
        user.click(wait_for("the Analysis button", lambda: find("push button", "Analysis", design)))
        analysis = wait_for("the analysis window", lambda: frame("Analysis File"))
        print("analysis window:", analysis.name)
        screen.shot("analysis-window")

        step = "opening help from the analysis window"
        user.key("F1")
        help_window = wait_for("the help window", lambda: frame("Orvalis Help"))
        wait_for("the help window to be active", lambda: user.active_title() == "Orvalis Help", 15)
        hx, hy, hw, hh = box_of(help_window)
        ax, ay, aw, ah = box_of(analysis)
        print("help window:", (hx, hy, hw, hh), "analysis window:", (ax, ay, aw, ah))
        if abs((hx + hw // 2) - (ax + aw // 2)) > 60 or abs((hy + hh // 2) - (ay + ah // 2)) > 60:
            raise StepFailed("the help window does not open centred over the analysis window")
        screen.shot("help-window")
        user.key("alt+F4")
        wait_for("the help window to close", lambda: not user.visible_window("Orvalis Help"), 15)
        wait_for("the analysis window to be active again", lambda: "Analysis File" in user.active_title(), 15)

        step = "running all procedures"
        user.click(wait_for("the Run button", lambda: find("push button", "Run", analysis)))
        run_dialog = wait_for("the Run dialog", lambda: frame("Run"))
        screen.shot("run-dialog")
        user.click(wait_for("the All Procedures choice", lambda: find("radio button", "All", run_dialog, True)))
        user.click(wait_for("the OK button", lambda: find("push button", "OK", run_dialog)))
        results = wait_for("the results window", lambda: frame("Results File"))
        wait_for("the results window to be active", lambda: "Results File" in user.active_title())
        screen.shot("results-window")

        step = "using the results window"
        menu = wait_for("the results window's File menu", lambda: find("menu item", "File", results))
        user.click(menu)
        popup = wait_for("the File menu to open",
                         lambda: next((n for n in walk(menu) if n.getRoleName() == "popup menu" and showing(n)),
                                      None), 15)
        screen.shot("results-file-menu")
        user.key("Escape")
        wait_for("the File menu to close", lambda: not showing(popup), 15)
        bar = wait_for("the page's scroll bar", lambda: next(
            (n for n in walk(results) if n.getRoleName() == "scroll bar" and showing(n) and
             box_of(n)[3] > 4 * box_of(n)[2]), None))
        before = bar.queryValue().currentValue
        user.click(wait_for("the results page", lambda: find("text", None, results)))
        user.key("Next")
        user.key("Next")
        wait_for("the page to scroll", lambda: bar.queryValue().currentValue > before, 15)
        screen.shot("results-scrolled")

        step = "stepping through the procedures to a chart"
        chart_seen = False
        for procedure in range(2, 20):
            graphics = find("push button", "Graphics", results)
            if graphics is not None and box_of(graphics)[2] > 0:
                step = "opening a chart"
                user.click(graphics)
                wait_for("the chart window", lambda: frame("Graphics"))
                wait_for("the chart window to be active", lambda: user.active_title() == "Graphics", 15)
                screen.shot("chart-window")
                user.key("alt+F4")
                wait_for("the chart window to close", lambda: not user.visible_window("Graphics"), 15)
                chart_seen = True
                break
            user.click(wait_for("the Next Task button", lambda: find("push button", "Next Task", results)))
            wait_for("the results window of the next procedure", lambda: (
                frame("Results File") and find("push button", "Next Task", frame("Results File")) and
                "Results File" in user.active_title() and frame("Results File") != results) or
            (frame("Results File") and procedure and
             find("push button", "Graphics", frame("Results File")) is not None))
            results = frame("Results File")
        if not chart_seen:
            raise StepFailed("no procedure of the demo file offered a chart")

        step = "stopping the run"
        user.click(wait_for("the Quit button", lambda: find("push button", "Quit", results)))
        wait_for("the results window to close", lambda: not frame("Results File"))
        screen.shot("after-results")
        wait_for("the analysis window to be active", lambda: "Analysis File" in user.active_title())
        wait_for("the Run button to come back", lambda: find("push button", "Run", analysis).getState().contains(
            pyatspi.STATE_ENABLED))

        step = "closing everything"
        user.key("alt+F4")
        wait_for("the analysis window to close", lambda: not frame("Analysis File"))
        wait_for("the design window to be active", lambda: "Codebook: SATISFACTION" in user.active_title())
        screen.shot("design-window-again")
        user.key("alt+F4")
        code = wait_for("the program to end", lambda: program_process.poll() is not None and [program_process.returncode])
        if code != [0]:
            raise StepFailed("the program ended with %s" % code)
        print("desktop test passed")
    except StepFailed as failure:
        try:
            screen.shot("failed")
        except Exception:
            pass
        sys.exit("desktop test failed while %s: %s (screenshots in %s)" % (step, failure, shots))
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
