#!/usr/bin/python3
"""Drives the real desktop program as a user does, on a real X server with a
real window manager: Xvfb and openbox on a free display, a fresh settings
folder and the demo study. Windows and controls are found through the
accessibility bus; every click and key goes through the X server (xdotool), so
a window that the window manager or a modal window keeps from input fails the
test. Each step waits with a bound; a screenshot of each step is written under
the screenshots folder.

Run it inside a session bus:  dbus-run-session -- desktop_test.py PROGRAM EXAMPLES SHOTS [sigterm|typing]
(sigterm: instead of the main path, the program is ended by SIGTERM after a web view was opened;
typing: keys typed at the top and in the middle of a long results document, at two zooms.)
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

from xserver import start_xvfb, stop_processes

STEP_SECONDS = 60
SCREEN = (1280, 1024)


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
        except StepFailed:  # the probe saw the step fail
            raise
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


def grab_screen(framebuffer):
    """The screen as the user sees it: Xvfb's own frame buffer. (Dumps of the
    root window or of a window below a modal one come out black under Xvfb
    with a reparenting window manager; the frame buffer holds what is shown.)"""
    with open(framebuffer, "rb") as dump:
        width, height, rows = read_xwd(dump.read())
    return width, height, [bytes(row) for row in rows]


class Screen:
    def __init__(self, framebuffer, folder):
        self.framebuffer = framebuffer
        self.folder = folder
        self.count = 0
        os.makedirs(folder, exist_ok=True)
        for old in os.listdir(folder):
            if old.endswith(".png"):
                os.remove(os.path.join(folder, old))

    def shot(self, name):
        self.count += 1
        width, height, rows = grab_screen(self.framebuffer)
        write_png(os.path.join(self.folder, "%02d-%s.png" % (self.count, name)), width, height, rows)
        return rows

    def region(self, box):
        """The pixels of a box (x, y, w, h) of the screen, for telling whether it changed."""
        _, _, rows = grab_screen(self.framebuffer)
        x, y, w, h = box
        return b"".join(row[3 * x:3 * (x + w)] for row in rows[y:y + h])


# ---- the program through the accessibility bus -------------------------------------

# The process of the program started last: after a SIGTERM the bus may still
# list the ended one for a while (longer on a busy machine), under the same
# name.
program_pid = None


def program_app():
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name != "orvalis":
            continue
        if program_pid is None:
            return app
        try:
            if app.get_process_id() == program_pid:
                return app
        except Exception:  # an ended program's entry no longer answers
            continue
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


def frame(title_start, exact=False):
    app = program_app()
    if app is None:
        return None
    for index in range(app.childCount):
        node = app.getChildAtIndex(index)
        if node is not None and node.getRoleName() in ("frame", "dialog", "window", "alert", "filler") and \
                (node.name == title_start if exact else node.name.startswith(title_start)) and showing(node):
            return node
    return None


def find_named(within, role, name):
    """A showing control of a role whose name holds `name`, anywhere in `within`."""
    return next((n for n in walk(within) if n.getRoleName() == role and name in n.name and showing(n)), None)


def texts_of(node, role="label"):
    return [n.name for n in walk(node) if n.getRoleName() == role]


def text_in(node):
    """The text a text box holds."""
    text = node.queryText()
    return text.getText(0, text.characterCount)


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

    def type(self, text):
        self.xdotool("type", "--delay", "15", text)

    def replace_text(self, box, text):
        """Types `text` into a text box in place of what it held."""
        self.click(box)
        self.key("ctrl+a")
        self.type(text)
        wait_for("the text %r to arrive" % text, lambda: text_in(box) == text)

    def choose(self, window, *path):
        """Opens the menus of `window` along `path` and chooses its last item, each with a click."""
        node = window
        for depth in range(len(path)):
            within, name = node, path[depth]
            node = wait_for("the menu item " + " > ".join(path[:depth + 1]), lambda: next(
                (n for n in walk(within) if n.getRoleName() == "menu item" and n.name == name and showing(n) and
                 box_of(n)[2] > 0), None), 15)
            self.click(node)


def topmost_title(env):
    """The title of the program's topmost mapped window."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True,
                          timeout=30).stdout
    for line in tree.splitlines():
        if '("orvalis" "orvalis")' in line and '"' in line.split("(")[0]:
            window = line.split()[0]
            state = subprocess.run(["xwininfo", "-id", window], env=env, capture_output=True, text=True,
                                   timeout=30).stdout
            if "IsViewable" in state:
                start = line.find('"')
                return line[start + 1:line.find('"', start + 1)]
    return None


def check_placed(user, node, title, min_size=(160, 80)):
    """The window is the active one, on top, on the screen, of a usable size and
    centred over the window it belongs to (the main windows here fill the
    screen, so that is the screen's centre)."""
    wait_for("%s to be the active window" % title, lambda: user.active_title() == title)
    x, y, w, h = box_of(node)
    if x < 0 or y < 0 or x + w > SCREEN[0] or y + h > SCREEN[1]:
        raise StepFailed("%s opens off the screen at %s" % (title, (x, y, w, h)))
    if w < min_size[0] or h < min_size[1]:
        raise StepFailed("%s opens at %dx%d" % (title, w, h))
    if abs(x + w // 2 - SCREEN[0] // 2) > 80 or abs(y + h // 2 - SCREEN[1] // 2) > 80:
        raise StepFailed("%s opens at %s, away from the middle of the window it belongs to" % (title, (x, y, w, h)))
    top = topmost_title(user.env)
    if top != title:
        raise StepFailed("%s opens behind %s" % (title, top))
    print("%s: %s" % (title, (x, y, w, h)))


# ---- the windows around the main path ------------------------------------------------

def close_message(user, screen, title, expect, shot):
    """Waits for a message box, checks its text and answers it with its default button."""
    box = wait_for("the message %r" % title, lambda: frame(title, True))
    check_placed(user, box, title, (120, 40))
    said = " ".join(texts_of(box))
    if expect not in said:
        raise StepFailed("the message %r says %r" % (title, said))
    screen.shot(shot)
    user.key("Return")
    wait_for("the message %r to close" % title, lambda: not frame(title, True))


def help_page_shown(heading):
    """Whether the help window shows the page with this heading."""
    window = frame("Orvalis Help")
    if window is None:
        return False
    for node in walk(window):
        if heading in (node.name or ""):
            return True
        if node.getRoleName() in ("text", "document text", "document frame", "paragraph", "heading"):
            try:
                if heading in text_in(node):
                    return True
            except Exception:
                pass
    return False


def check_f1(user, screen, title, heading, shot, window=None):
    """F1 in the active window `title` opens that window's own help page; the
    help window is closed again and the window is active once more (a tool
    window, which the window manager does not give the focus back to, is
    clicked)."""
    wait_for("%s to be the active window" % title, lambda: user.active_title() == title)
    user.key("F1")
    wait_for("F1 in %s to show the page %r" % (title, heading), lambda: help_page_shown(heading))
    screen.shot(shot)
    user.key("alt+F4")
    wait_for("the help window to close", lambda: not user.visible_window("Orvalis Help"))
    if window is not None:
        time.sleep(0.5)
        if user.active_title() != title:
            label = next((n for n in walk(window) if n.getRoleName() == "label" and showing(n)), None)
            user.click(label if label is not None else window)
    wait_for("%s to be active again" % title, lambda: user.active_title() == title)


def print_to_pdf(user, screen, results, studies):
    """This machine has no printer: Print says so and offers a PDF file, which
    Yes and a file name make."""
    user.click(wait_for("the Print button", lambda: find("push button", "Print", results)))
    close_message(user, screen, "Print", "No printer is installed, so the results cannot be printed.",
                  "print-no-printer")
    dialog = wait_for("the PDF file dialog", lambda: frame("Print to PDF File", True))
    wait_for("the PDF file dialog to be active", lambda: user.active_title() == "Print to PDF File")
    screen.shot("print-pdf-dialog")
    pdf = os.path.join(studies, "Printed results.pdf")
    # The file name box has the focus, with a name proposed.
    user.key("ctrl+a")
    user.type(pdf)
    user.key("Return")
    wait_for("the PDF file dialog to close", lambda: not frame("Print to PDF File", True))

    def written():
        if not os.path.exists(pdf):
            return False
        with open(pdf, "rb") as made:
            return made.read(5) == b"%PDF-"
    wait_for("the PDF file", written, 60)
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, timeout=30).stdout
    pages = next((int(line.split()[1]) for line in info.splitlines() if line.startswith("Pages:")), 0)
    print("printed to PDF:", pdf, pages, "pages")
    if pages < 1:
        raise StepFailed("the PDF file holds no page:\n" + info)
    wait_for("the results window to be active again", lambda: "Results File" in user.active_title())
    screen.shot("results-printed-to-pdf")


def check_data_files(user, screen, analysis, studies):
    title = "Check Codebook & Data"
    user.choose(analysis, "Utilities", "Codebook", title)
    dialog = wait_for("the data check", lambda: frame(title, True))
    check_placed(user, dialog, title)
    user.replace_text(wait_for("the codebook box", lambda: find("text", "Name of Codebook", dialog)),
                      os.path.join(studies, "Satisfaction.cod"))
    user.replace_text(find("text", "Name of Data File", dialog), os.path.join(studies, "Satisfaction.dat"))
    screen.shot("data-check")
    check_f1(user, screen, title, "Check Codebook", "data-check-f1")
    user.click(find("push button", "OK", dialog))
    close_message(user, screen, "Check Files", "The codebook and data file have been verified.", "data-check-done")
    wait_for("the data check to close", lambda: not frame(title, True))
    wait_for("the analysis window to be active again", lambda: "Analysis File" in user.active_title())


def use_calculator(user, screen, analysis):
    user.choose(analysis, "Utilities", "Statistics Calculator")
    menu = wait_for("the calculator", lambda: frame("Statistics Calculator", True))
    check_placed(user, menu, "Statistics Calculator")
    title = "Probability of a z value"
    user.choose(menu, "Distributions", "Normal distribution", title)
    dialog = wait_for("the calculator's z dialog", lambda: frame(title, True))
    check_placed(user, dialog, title)
    user.replace_text(wait_for("the z box", lambda: find("text", None, dialog)), "1.96")
    user.click(find("push button", "Calculate", dialog))
    answer = wait_for("the calculator's answer", lambda: next(
        (t for t in texts_of(dialog) if t.startswith("Two-tailed probability")), None), 15)
    # 2 * pnorm(-1.96) in R: 0.04999579
    if "0.05" not in answer and ".0500" not in answer:
        raise StepFailed("the calculator answered %r for z = 1.96" % answer)
    screen.shot("calculator")
    check_f1(user, screen, title, "Probability of a z value", "calculator-f1")
    user.click(find("push button", "Exit", dialog))
    wait_for("the z dialog to close", lambda: not frame(title, True))
    user.choose(menu, "File", "Exit")
    wait_for("the calculator to close", lambda: not frame("Statistics Calculator", True))
    wait_for("the analysis window to be active again", lambda: "Analysis File" in user.active_title())


def code_answers(user, screen, analysis):
    """Runs the last procedure of the file, which codes the comments, and works in the coder."""
    user.click(wait_for("the procedure text", lambda: find("text", None, analysis)))
    user.key("ctrl+End")
    user.key("Up")
    user.key("Up")
    user.click(wait_for("the Run button", lambda: find("push button", "Run", analysis)))
    run_dialog = wait_for("the Run dialog", lambda: frame("Run"))
    user.click(wait_for("the Current Procedure Only choice",
                        lambda: find("radio button", "Current Procedure Only", run_dialog)))
    user.click(wait_for("the OK button", lambda: find("push button", "OK", run_dialog)))
    title = "Open-Ended Response Coding"
    # A study coded before asks first whether to go on; this one starts a new coding.
    coder = wait_for("the coder", lambda: frame(title, True) and find("push button", "Stop For Now", frame(title, True))
                     and frame(title, True))
    check_placed(user, coder, title, (600, 400))
    alphabetic = wait_for("the Alphabetic sort", lambda: find("radio button", "Alphabetic", coder))
    user.click(alphabetic)
    wait_for("the words to be sorted alphabetically",
             lambda: alphabetic.getState().contains(pyatspi.STATE_CHECKED), 15)
    screen.shot("coder")
    check_f1(user, screen, title, "Open-Ended Response Coding", "coder-f1")
    user.click(find("push button", "Quit", coder))
    wait_for("the coder to close", lambda: not frame(title, True))
    wait_for("the run to end", lambda: find("push button", "Run", analysis).getState().contains(
        pyatspi.STATE_ENABLED) and "Analysis File" in user.active_title())


def edit_survey_script(user, screen, design, studies, program_process):
    user.choose(design, "Design", "Internet Survey")
    title = "Internet Survey Script"
    panel = wait_for("the script panel", lambda: frame(title, True))
    check_placed(user, panel, title, (500, 300))
    box = wait_for("the script box", lambda: find("text", None, panel))
    before = text_in(box)
    check_f1(user, screen, title, "Internet surveys", "script-panel-f1", panel)

    # The keyword help is a web view: it opens (also when the program runs
    # as root) and the program and its script go on.
    keyword = keyword_help_from(user, box, program_process)
    screen.shot("keyword-help")
    user.choose(keyword, "File", "Exit")
    wait_for("the keyword help to close", lambda: not frame("Help: "))

    user.click(box)
    user.key("ctrl+End")
    user.type("' a line typed by the test")
    wait_for("the typed line in the script", lambda: text_in(box).endswith("' a line typed by the test"))
    screen.shot("script-panel")
    user.click(find("push button", "X", panel))
    close_message(user, screen, "Abort", "CANCEL changes", "script-panel-abort")
    wait_for("the script panel to close", lambda: not frame(title, True))
    with open(os.path.join(studies, "Satisfaction.script"), "rb") as kept:
        if b"a line typed by the test" in kept.read():
            raise StepFailed("the script kept a change the user cancelled")
    if not before:
        raise StepFailed("the script panel showed an empty script")


def generate_demo_survey(user, screen, design, studies, home):
    """On a fresh install the demo survey's domain has no server profile: HTML
    says so and opens Server Setup on a new profile for it; once that is kept,
    HTML makes the pages."""
    user.choose(design, "Design", "Internet Survey")
    title = "Internet Survey Script"
    panel = wait_for("the script panel", lambda: frame(title, True))
    user.click(wait_for("the HTML button", lambda: find("push button", "HTML", panel)))
    close_message(user, screen, "Error", "is not one of your server settings", "html-unknown-domain")
    setup = wait_for("Server Setup on the survey's domain", lambda: frame("Server Setup", True))
    check_placed(user, setup, "Server Setup", (300, 300))
    domain = wait_for("the domain box", lambda: find("text", "Domain Name:", setup))
    if text_in(domain) != "surveys.example.org":
        raise StepFailed("Server Setup opened on the domain %r" % text_in(domain))
    user.replace_text(find("text", "FTP Server:", setup), "ftp.example.org")
    screen.shot("server-setup-for-survey")
    user.key("alt+F4")
    wait_for("the Server Setup window to close", lambda: not frame("Server Setup", True))

    user.click(find("push button", "HTML", panel))
    said = []

    def pages_made():
        app = program_app()
        for index in range(app.childCount if app else 0):
            node = app.getChildAtIndex(index)
            if node is not None and node.getRoleName() == "alert" and showing(node):
                said.append(" ".join(texts_of(node)))
                user.key("Return")
                return False
        return any(name.lower().endswith(".htm") for name in os.listdir(studies))
    wait_for("the survey's pages", pages_made, 120)
    if any("not one of your server settings" in text for text in said):
        raise StepFailed("HTML still refused the domain: %r" % said)
    screen.shot("survey-pages-made")
    return panel


def cancel_web_variables(user, screen, design, panel):
    """Close, Yes to the web survey variables, Cancel in the data-file
    adjustment: the codebook stays as it was."""
    title = "Internet Survey Script"
    user.click(wait_for("the script panel's Close button", lambda: find("push button", "Close", panel)))
    close_message(user, screen, "Add Web Survey Variables", "web survey", "web-variables-question")
    adjust = wait_for("the data-file adjustment", lambda: frame("Special Operation", True))
    screen.shot("web-variables-adjustment")
    user.click(wait_for("its Cancel button", lambda: find("push button", "Cancel", adjust)))
    close_message(user, screen, "Cancelled", "NOT been saved", "web-variables-cancelled")
    wait_for("the script panel to close", lambda: not frame(title, True))
    wait_for("the variable list", lambda: find("list item", "13. WEIGHT", design))
    for name in ("14. IPAddress", "15. RespondentID", "16. Today"):
        if find("list item", name, design) is not None:
            raise StepFailed("the cancelled save left %s in the variable list" % name)
    counts = [t for t in texts_of(design) if t.endswith(" variables")]
    if not counts or not counts[0].endswith(": 13 variables"):
        raise StepFailed("the status bar says %r after the cancelled save" % counts)
    screen.shot("web-variables-left-out")


def set_up_server(user, screen, design, home):
    user.choose(design, "Server", "Setup")
    title = "Server Setup"
    dialog = wait_for("the Server Setup window", lambda: frame(title, True))
    check_placed(user, dialog, title, (300, 300))
    user.replace_text(wait_for("the domain box", lambda: find("text", "Domain Name:", dialog)), "surveys.example.org")
    user.replace_text(find("text", "FTP Server:", dialog), "ftp.example.org")
    screen.shot("server-setup")
    check_f1(user, screen, title, "Internet surveys", "server-setup-f1")
    user.key("alt+F4")
    wait_for("the Server Setup window to close", lambda: not frame(title, True))

    def profile_kept():
        for folder, _, names in os.walk(home):
            for name in names:
                if name.lower().endswith(".ini"):
                    with open(os.path.join(folder, name), "rb") as settings:
                        if b"surveys.example.org|ftp.example.org|" in settings.read():
                            return True
        return False
    wait_for("the settings to keep the server profile", profile_kept)


def export_data(user, screen, design, studies):
    user.choose(design, "Data", "Export Data")
    title = "Export From Orvalis"
    dialog = wait_for("the export dialog", lambda: frame(title, True))
    check_placed(user, dialog, title, (300, 150))
    # Two name boxes, the type list and the file name: it opened twice that tall.
    if box_of(dialog)[3] > 400:
        raise StepFailed("the export dialog opens %d pixels tall, with gaps between its rows" % box_of(dialog)[3])
    boxes = wait_for("the export dialog's name boxes", lambda: [
        n for n in walk(dialog) if n.getRoleName() == "text" and showing(n)] or None)
    if len(boxes) < 3:
        raise StepFailed("the export dialog shows %d name boxes" % len(boxes))
    user.replace_text(boxes[0], os.path.join(studies, "Satisfaction.cod"))
    user.replace_text(boxes[1], os.path.join(studies, "Satisfaction.dat"))
    kind = "Comma Delimited ASCII Text"
    user.click(wait_for("the file type list", lambda: find("combo box", None, dialog)))
    user.click(wait_for("the %s entry" % kind, lambda: next(
        (n for n in walk(dialog) if n.getRoleName() in ("list item", "menu item") and n.name == kind and
         showing(n)), None), 15))
    exported = os.path.join(studies, "Satisfaction-export.csv")
    user.replace_text(boxes[2], exported)
    screen.shot("export-dialog")
    check_f1(user, screen, title, "Import and export", "export-f1")
    user.click(find("push button", "OK", dialog))
    said = []

    def finished():
        """Answers a message the export shows; true once the dialog has closed."""
        app = program_app()
        for index in range(app.childCount if app else 0):
            node = app.getChildAtIndex(index)
            if node is not None and node.getRoleName() == "alert" and showing(node):
                said.append(" ".join(texts_of(node)))
                screen.shot("export-message")
                user.key("Return")
                return False
        return not frame(title, True)
    wait_for("the export to finish", finished)
    if not os.path.exists(exported) or not any("300 records" in text for text in said):
        raise StepFailed("the export wrote %s and said %r" % (os.path.exists(exported) and "a file" or "nothing", said))
    with open(exported, "rb") as written:
        lines = written.read().splitlines()
    # The demo study has 300 records; the first line may name the variables.
    if len(lines) not in (300, 301):
        raise StepFailed("the export wrote %d lines (it said %r)" % (len(lines), said))


def open_send_email(user, screen, design):
    title = "Send E-Mail"
    subject = "Our service: five questions"
    for round in (1, 2):
        user.choose(design, "E-Mail", "Send E-Mail")
        window = wait_for("the Send E-Mail window", lambda: frame(title, True))
        check_placed(user, window, title, (400, 300))
        box = wait_for("the subject box", lambda: find("text", "Subject", window))
        if round == 1:
            user.replace_text(box, subject)
            screen.shot("send-email")
            check_f1(user, screen, title, "Send E-Mail", "send-email-f1")
        elif text_in(box) != subject:
            raise StepFailed("the Send E-Mail window forgot the subject: %r" % text_in(box))
        user.click(find("push button", "Close", window))
        wait_for("the Send E-Mail window to close", lambda: not frame(title, True))


def data_manager_labels(user, screen, design, studies):
    """The demo study has no form: Run Data Manager offers to make it; then the
    data manager shows each value box beside its question, never over it."""
    user.choose(design, "Data", "Run Data Manager")
    close_message(user, screen, "Run Data Manager", "make the form now", "dm-form-offer")
    copy = wait_for("the form dialog", lambda: frame("Copy Variable(s) To Form", True))
    user.click(wait_for("Copy All Variables", lambda: find("radio button", "Copy All Variables", copy)))
    user.click(find("push button", "OK", copy))
    wait_for("the form dialog to close", lambda: not frame("Copy Variable(s) To Form", True))
    screen.shot("dm-form-made")
    user.choose(design, "Data", "Run Data Manager")
    # The new form is saved first (under the study's name, or where the user says).
    opened = wait_for("the data manager or the form's Save dialog",
                      lambda: frame("Data File:") or frame("Save Workspace", True), 90)
    if opened.name == "Save Workspace":
        boxes = [n for n in walk(opened) if n.getRoleName() == "text" and showing(n)]
        name_box = next((n for n in boxes if "name" in (n.name or "").lower()), boxes[-1] if boxes else None)
        if name_box is None:
            raise StepFailed("the Save dialog has no file name box")
        user.replace_text(name_box, os.path.join(studies, "Satisfaction.frm"))
        user.key("Return")
    dm = wait_for("the data manager", lambda: frame("Data File:"), 90)
    title = dm.name
    wait_for("the data manager to be active", lambda: user.active_title() == title)
    time.sleep(1)
    screen.shot("data-manager")
    texts = [n for n in walk(dm) if n.getRoleName() == "text" and showing(n)]
    page = max(texts, key=lambda n: box_of(n)[2] * box_of(n)[3])
    px, py, pw, ph = box_of(page)
    values = [b for b in (box_of(n) for n in walk(dm) if n.getRoleName() == "label" and showing(n))
              if b[2] > 0 and px <= b[0] and b[0] + b[2] <= px + pw and py <= b[1] and b[1] + b[3] <= py + ph]
    if not values:
        raise StepFailed("the data manager shows no value boxes")
    text = page.queryText()
    content = text.getText(0, text.characterCount)
    covered = []
    for offset, char in enumerate(content):
        if not char.isalpha():
            continue
        cx, cy, cw, ch = text.getCharacterExtents(offset, pyatspi.DESKTOP_COORDS)
        middle_x, middle_y = cx + cw / 2, cy + ch / 2
        for (lx, ly, lw, lh) in values:
            if lx <= middle_x <= lx + lw and ly <= middle_y <= ly + lh:
                covered.append(char)
    if covered:
        raise StepFailed("the value boxes cover %d letters of the page: %r" % (len(covered), "".join(covered[:20])))
    print("data manager: %d value boxes, no letter covered" % len(values))
    check_f1(user, screen, title, "The data manager", "data-manager-f1")
    user.key("alt+F4")
    wait_for("the data manager to close", lambda: not frame("Data File:"))


def new_study_variable_box(user, screen, design):
    """A new study: variable 1 typed in the detail panel, then the Variable
    box's empty entry chosen: variable 1 keeps its name."""
    user.choose(design, "File", "Close")

    def closed():
        app = program_app()
        for index in range(app.childCount if app else 0):
            node = app.getChildAtIndex(index)
            if node is not None and node.getRoleName() == "alert" and showing(node):
                screen.shot("close-question")
                user.click(find("push button", "No", node))
                return False
        return find("list item", "1. < New >", design)
    wait_for("an empty study", closed)
    user.choose(design, "View", "Variable Detail")
    question = wait_for("the Question box", lambda: find("text", "Question", design))
    qx, qy, qw, _ = box_of(question)
    # The Variable box: the drop-down just above the Question box.
    name = wait_for("the Variable box", lambda: next(
        (n for n in walk(design) if n.getRoleName() == "combo box" and showing(n) and
         qx <= box_of(n)[0] <= qx + qw and qy - 80 <= box_of(n)[1] < qy), None))
    user.click(name)
    user.key("ctrl+a")
    user.type("FRUIT")
    user.click(wait_for("the Format box", lambda: find("text", "Format", design)))
    user.type("1")
    user.click(wait_for("the Question box", lambda: find("text", "Question", design)))
    user.type("Which fruit do you like?")
    user.click(wait_for("the Value labels box", lambda: find("text", "Value labels", design)))
    user.type("1=Apple")
    wait_for("variable 1 in the list", lambda: find("list item", "1. FRUIT", design))
    screen.shot("new-study-variable")
    # The drop-down, as a user opens it, and its empty second entry.
    user.click(name)
    user.key("alt+Down")
    time.sleep(1)
    screen.shot("new-study-variable-box-open")
    user.key("Down")
    user.key("Return")
    wait_for("the second variable to be shown", lambda: find("list item", "2. < New >", design))
    time.sleep(0.5)
    if find("list item", "1. FRUIT", design) is None:
        names = [n.name for n in walk(design) if n.getRoleName() == "list item"][:4]
        raise StepFailed("choosing the empty entry changed variable 1: the list holds %r" % names)
    screen.shot("new-study-variable-kept")


def settings_file(home):
    """The user's settings file in the settings folder (not the user list or the colours)."""
    folder = os.path.join(home, "config")
    names = [n for n in os.listdir(folder) if n.lower().endswith(".ini") and
             n not in ("Users.ini", "CustomColors.ini")] if os.path.isdir(folder) else []
    return os.path.join(folder, names[0]) if len(names) == 1 else None


def open_keyword_help(user, design, program_process):
    """Opens the survey script panel and, from its box's menu, the keyword help (a web view)."""
    user.choose(design, "Design", "Internet Survey")
    panel = wait_for("the script panel", lambda: frame("Internet Survey Script", True))
    box = wait_for("the script box", lambda: find("text", None, panel))
    return panel, keyword_help_from(user, box, program_process)


def keyword_help_from(user, box, program_process):
    """The keyword help (a web view) from the script box's menu; fails when the program ends."""
    user.click(box)
    x, y, _, _ = box_of(box)
    user.xdotool("mousemove", "--sync", str(x + 80), str(y + 12))
    user.xdotool("click", "3")
    # Its first item, Help, from the keyboard (the menu's items are not all on the accessibility bus).
    time.sleep(1)
    user.key("Down")
    user.key("Return")
    keyword = wait_for("the keyword help window", lambda: frame("Help: "), 90)
    # The page itself: the engine and its renderer have started.
    time.sleep(2)
    if program_process.poll() is not None:
        raise StepFailed("the program ended (%s) when the keyword help opened" % program_process.returncode)
    return keyword


def end_by_sigterm(user, screen, program_process, home, shot):
    """SIGTERM ends the program as File > Exit does: the settings are written
    and the program ends with status 0."""
    settings = wait_for("the settings file", lambda: settings_file(home))
    os.remove(settings)
    screen.shot(shot)
    program_process.send_signal(signal.SIGTERM)
    asked = []

    def ended():
        """Answers what File > Exit would ask (the script panel asks about its
        script) with the default button; the exit status once it has ended."""
        if program_process.poll() is not None:
            return [program_process.returncode]
        app = program_app()
        for index in range(app.childCount if app else 0):
            node = app.getChildAtIndex(index)
            if node is not None and node.getRoleName() == "alert" and showing(node) and node.name not in asked:
                asked.append(node.name)
                screen.shot(shot + "-question")
                user.key("Return")
        return None
    code = wait_for("the program to end", ended, 60)
    print("SIGTERM: asked %r, ended with %s" % (asked, code))
    if code != [0]:
        raise StepFailed("SIGTERM ended the program with %s (%s)" % (
            code, "signal %s" % signal.Signals(-code[0]).name if code[0] < 0 else "status"))
    if not os.path.exists(settings):
        raise StepFailed("SIGTERM ended the program without writing the settings")


def term_after_web_views(user, screen, design, program_process, home):
    """The keyword help (a web view) opened and closed again, the script panel
    still open: SIGTERM."""
    panel, keyword = open_keyword_help(user, design, program_process)
    screen.shot("term-keyword-help")
    user.choose(keyword, "File", "Exit")
    wait_for("the keyword help to close", lambda: not frame("Help: "))
    end_by_sigterm(user, screen, program_process, home, "term-after-keyword-help")


def term_with_web_view_open(user, screen, design, program_process, home):
    """SIGTERM while the keyword help is still on the screen."""
    open_keyword_help(user, design, program_process)
    end_by_sigterm(user, screen, program_process, home, "term-keyword-help-open")


def term_with_survey_settings_open(user, screen, design, program_process, home):
    """SIGTERM while the Internet Survey Settings window (modal, with web
    views) is open: it closes first, then the program as File > Exit."""
    user.choose(design, "Design", "Internet Survey")
    panel = wait_for("the script panel", lambda: frame("Internet Survey Script", True))
    user.click(wait_for("the Settings button", lambda: find("push button", "Settings", panel)))
    wait_for("the Internet Survey Settings window", lambda: frame("Internet Survey Settings", True), 90)
    time.sleep(2)
    if program_process.poll() is not None:
        raise StepFailed("the program ended (%s) when the survey settings opened" % program_process.returncode)
    end_by_sigterm(user, screen, program_process, home, "term-survey-settings-open")


# ---- typing into a long results document -------------------------------------------

def table_pages(pages):
    """Results pages of a table each (40 rows of ten cells), each closed by its footer."""
    parts = ["{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\fs20 "]
    cells = "\\trowd\\trgaph60" + "".join("\\cellx%d" % (cell * 860) for cell in range(1, 11))
    for page in range(1, pages + 1):
        parts.append("\\pard Table %d\\par " % page)
        for row in range(40):
            parts.append(cells + "\\pard\\intbl %d" % (row + 1))
            parts.extend("\\cell %d%%" % ((row * cell + page) % 97) for cell in range(2, 11))
            parts.append("\\cell \\row ")
        parts.append("\\pard\\qc Page %d\\par " % page)
        if page < pages:
            parts.append("\\pard\\page ")
    parts.append("}")
    return "".join(parts)


def main_thread_cpu_ms(pid):
    """The processor time the program's main (window) thread has used, in ms."""
    with open("/proc/%d/task/%d/schedstat" % (pid, pid)) as stat:
        return int(stat.read().split()[0]) / 1e6


def settle(pid, what, seconds=300):
    """Waits until the window's thread rests (under a tenth of a processor over a second)."""
    def resting():
        before = main_thread_cpu_ms(pid)
        time.sleep(1)
        return main_thread_cpu_ms(pid) - before < 100
    wait_for(what, resting, seconds)


def key_costs(user, pid, keys):
    """The window's processor time for each key, typed through the X server a while apart
    (less than the pause after which the layout's background steps go on)."""
    costs = []
    for key in keys:
        before = main_thread_cpu_ms(pid)
        user.key(key)
        time.sleep(0.2)
        costs.append(main_thread_cpu_ms(pid) - before)
    return costs


def type_in_a_long_document(user, screen, program, studies, env, processes):
    """A long results document opened from the command line: keys at its top cost
    about what keys in its middle do, reached by dragging the scroll bar, at
    full size and at 30 % (a key in the middle laid out again everything from
    it to the end: seconds each)."""
    global program_pid
    pages = 250
    path = os.path.join(studies, "Long results.rtf")
    with open(path, "w") as out:
        out.write(table_pages(pages))
    process = subprocess.Popen([program, path], env=env)
    processes.append(process)
    program_pid = process.pid
    results = wait_for("the results window with the document", lambda: frame("Results File"), 180)
    wait_for("the results window to be active", lambda: "Results File" in user.active_title())
    settle(process.pid, "the document to be laid out")
    bar = wait_for("the page's scroll bar", lambda: next(
        (n for n in walk(results) if n.getRoleName() == "scroll bar" and showing(n) and
         box_of(n)[3] > 4 * box_of(n)[2]), None))
    page = wait_for("the results page", lambda: find("text", None, results))
    keys = ("x", "y", "z", "BackSpace", "BackSpace", "Return", "w")
    for zoom in ("100%", "30%"):
        if zoom != "100%":
            user.choose(results, "View", "Zoom", zoom)
            settle(process.pid, "the document to be laid out at " + zoom)
        user.click(page)
        user.key("ctrl+Home")
        settle(process.pid, "the view to show the top")
        top = key_costs(user, process.pid, keys)
        screen.shot("long-document-typed-top-" + zoom.rstrip("%"))
        # The scroll bar's thumb, at the top, dragged to below the middle.
        x, y, w, h = box_of(bar)
        user.xdotool("mousemove", "--sync", str(x + w // 2), str(y + w + 4))
        user.xdotool("mousedown", "1")
        for step in range(1, 11):
            user.xdotool("mousemove", "--sync", str(x + w // 2), str(y + w + 4 + (h * 6 // 10 - w) * step // 10))
        user.xdotool("mouseup", "1")
        value = bar.queryValue()
        if not value.maximumValue * 0.4 < value.currentValue < value.maximumValue * 0.8:
            raise StepFailed("the scroll bar stands at %d of %d after the drag" %
                             (value.currentValue, value.maximumValue))
        settle(process.pid, "the view to show the middle")
        user.click(page)
        user.key("Home")
        middle = key_costs(user, process.pid, keys)
        screen.shot("long-document-typed-middle-" + zoom.rstrip("%"))
        print("keys at %s (ms of the window's processor time): at the top %s, in the middle %s" %
              (zoom, " ".join("%.0f" % c for c in top), " ".join("%.0f" % c for c in middle)))
        if max(middle) > 4 * max(top):
            raise StepFailed("at %s a key in the middle took %.0f ms of processor time, at the top %.0f" %
                             (zoom, max(middle), max(top)))
    user.key("alt+F4")
    ask = wait_for("the question about the changed text", lambda: next(
        (n for n in (program_app().getChildAtIndex(i) for i in range(program_app().childCount))
         if n is not None and n.getRoleName() == "alert" and showing(n)), None), 30)
    if "Text has changed!" not in " ".join(texts_of(ask)):
        raise StepFailed("closing the edited document asks %r" % " ".join(texts_of(ask)))
    screen.shot("long-document-closing")
    user.click(wait_for("its No button", lambda: find("push button", "No", ask)))
    wait_for("the results window to close", lambda: not frame("Results File"), 60)


# ---- the session ----------------------------------------------------------------

def start_display(framebuffer_folder):
    """Xvfb on a free display, its frame buffer kept as a file in the folder."""
    os.makedirs(framebuffer_folder)
    return start_xvfb("%dx%d" % SCREEN, ("-fbdir", framebuffer_folder), StepFailed)


def start_program(program, studies, env, processes):
    """The program on the demo study; its process and its design window."""
    global program_pid
    process = subprocess.Popen([program, os.path.join(studies, "Satisfaction.cod")], env=env)
    processes.append(process)
    program_pid = process.pid
    # The first start sets up the settings folder: it may take a while on a busy machine.
    def design_window():
        if process.poll() is not None:
            raise StepFailed("the program ended (%s) before its design window showed" % process.returncode)
        window = frame("Orvalis")
        return window if window is not None and "Codebook: SATISFACTION" in window.name else None
    design = wait_for("the design window with the study", design_window, 180)
    wait_for("the variable list", lambda: find("list item", "13. WEIGHT"))
    return process, design


def main():
    program, examples, shots = sys.argv[1], sys.argv[2], sys.argv[3]
    # "sigterm": the program ended by SIGTERM after web views, instead of the main path.
    scenario = sys.argv[4] if len(sys.argv) > 4 else "main-path"
    home = tempfile.mkdtemp(prefix="orvalis-desktop-")
    studies = os.path.join(home, "My Studies")
    os.makedirs(studies)
    for name in ("Satisfaction.cod", "Satisfaction.dat", "Satisfaction.pro", "Satisfaction.script"):
        shutil.copy(os.path.join(examples, name), studies)
    # A last procedure that opens the coder on the comments.
    with open(os.path.join(studies, "Satisfaction.pro"), "ab") as procedures:
        procedures.write(b"STUDY Satisfaction\r\nTITLE Coding the comments\r\nOPTIONS OE=Y\r\n"
                         b"FREQUENCIES COMMENT\r\n..\r\n")

    xvfb, display = start_display(os.path.join(home, "screen"))
    env = dict(os.environ, DISPLAY=display, ORVALIS_HOME=home, ORVALIS_SECRET_STORE="file",
               QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               XDG_RUNTIME_DIR=home)
    env.pop("ORVALIS_LOGIN", None)
    os.environ["DISPLAY"] = display
    processes = [xvfb]
    program_process = None
    screen = Screen(os.path.join(home, "screen", "Xvfb_screen0"), shots)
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

        if scenario == "typing":
            step = "typing into a long results document"
            type_in_a_long_document(user, screen, program, studies, env, processes)
            print("typing test passed")
            return

        if scenario == "sigterm":
            for step, walk_to_the_end in (("SIGTERM after a web view was closed", term_after_web_views),
                                          ("SIGTERM with a web view open", term_with_web_view_open),
                                          ("SIGTERM with the survey settings open",
                                           term_with_survey_settings_open)):
                program_process, design = start_program(program, studies, env, processes)
                walk_to_the_end(user, screen, design, program_process, home)
            print("SIGTERM test passed")
            return

        step = "opening the demo study"
        program_process, design = start_program(program, studies, env, processes)
        screen.shot("design-window")
        check_f1(user, screen, design.name, "The design window", "design-window-f1")

        step = "opening the analysis window"
        user.click(wait_for("the Analysis button", lambda: find("push button", "Analysis", design)))
        analysis = wait_for("the analysis window", lambda: frame("Analysis File"))
        print("analysis window:", analysis.name)
        screen.shot("analysis-window")

        step = "opening help from the analysis window"
        user.key("F1")
        help_window = wait_for("the help window", lambda: frame("Orvalis Help"))
        wait_for("the help window to be active", lambda: user.active_title() == "Orvalis Help")
        wait_for("the analysis window's own page", lambda: help_page_shown("The analysis window"))
        hx, hy, hw, hh = box_of(help_window)
        ax, ay, aw, ah = box_of(analysis)
        print("help window:", (hx, hy, hw, hh), "analysis window:", (ax, ay, aw, ah))
        if abs((hx + hw // 2) - (ax + aw // 2)) > 60 or abs((hy + hh // 2) - (ay + ah // 2)) > 60:
            raise StepFailed("the help window does not open centred over the analysis window")
        screen.shot("help-window")
        user.key("alt+F4")
        wait_for("the help window to close", lambda: not user.visible_window("Orvalis Help"))
        wait_for("the analysis window to be active again", lambda: "Analysis File" in user.active_title())

        step = "running all procedures"
        user.click(wait_for("the Run button", lambda: find("push button", "Run", analysis)))
        run_dialog = wait_for("the Run dialog", lambda: frame("Run"))
        screen.shot("run-dialog")
        check_f1(user, screen, run_dialog.name, "Run procedures", "run-dialog-f1")
        user.click(wait_for("the All Procedures choice", lambda: find("radio button", "All", run_dialog, True)))
        user.click(wait_for("the OK button", lambda: find("push button", "OK", run_dialog)))
        results = wait_for("the results window", lambda: frame("Results File"))
        wait_for("the results window to be active", lambda: "Results File" in user.active_title())
        screen.shot("results-window")
        check_f1(user, screen, results.name, "The results window", "results-window-f1")

        step = "using the results window"
        menu = wait_for("the results window's File menu", lambda: find("menu item", "File", results))
        user.click(menu)
        popup = wait_for("the File menu to open",
                         lambda: next((n for n in walk(menu) if n.getRoleName() == "popup menu" and showing(n)),
                                      None), 15)
        screen.shot("results-file-menu")
        user.key("Escape")
        wait_for("the File menu to close", lambda: not showing(popup))
        bar = wait_for("the page's scroll bar", lambda: next(
            (n for n in walk(results) if n.getRoleName() == "scroll bar" and showing(n) and
             box_of(n)[3] > 4 * box_of(n)[2]), None))
        before = bar.queryValue().currentValue
        user.click(wait_for("the results page", lambda: find("text", None, results)))
        user.key("Next")
        user.key("Next")
        wait_for("the page to scroll", lambda: bar.queryValue().currentValue > before)
        screen.shot("results-scrolled")

        step = "printing the results with no printer installed"
        print_to_pdf(user, screen, results, studies)

        step = "stepping through the procedures to a chart"
        chart_seen = False
        for procedure in range(2, 20):
            graphics = find("push button", "Graphics", results)
            if graphics is not None and box_of(graphics)[2] > 0:
                step = "opening a chart"
                user.click(graphics)
                wait_for("the chart window", lambda: frame("Graphics"))
                wait_for("the chart window to be active", lambda: user.active_title() == "Graphics")
                screen.shot("chart-window")
                check_f1(user, screen, "Graphics", "The chart window", "chart-window-f1")
                user.key("alt+F4")
                wait_for("the chart window to close", lambda: not user.visible_window("Graphics"))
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

        step = "checking the study's files from the Utilities menu"
        check_data_files(user, screen, analysis, studies)
        step = "using the statistics calculator"
        use_calculator(user, screen, analysis)
        step = "coding the comments"
        code_answers(user, screen, analysis)

        step = "closing the analysis window"
        user.key("alt+F4")
        wait_for("the analysis window to close", lambda: not frame("Analysis File"))
        wait_for("the design window to be active", lambda: "Codebook: SATISFACTION" in user.active_title())
        screen.shot("design-window-again")

        step = "editing the Internet survey script"
        edit_survey_script(user, screen, design, studies, program_process)
        step = "generating the demo survey on a fresh install"
        panel = generate_demo_survey(user, screen, design, studies, home)
        step = "cancelling the web survey variables"
        cancel_web_variables(user, screen, design, panel)
        step = "setting up a server"
        set_up_server(user, screen, design, home)
        step = "exporting the data"
        export_data(user, screen, design, studies)
        step = "opening the e-mail sending window"
        open_send_email(user, screen, design)

        step = "keying in the data manager"
        data_manager_labels(user, screen, design, studies)
        step = "typing a new study"
        new_study_variable_box(user, screen, design)

        step = "closing everything"
        user.key("alt+F4")
        # The new study is not kept.
        ask = wait_for("the question about the new study", lambda: next(
            (n for n in (program_app().getChildAtIndex(i) for i in range(program_app().childCount))
             if n is not None and n.getRoleName() == "alert" and showing(n)), None), 30)
        screen.shot("new-study-not-kept")
        user.click(wait_for("its No button", lambda: find("push button", "No", ask)))
        code = wait_for("the program to end", lambda: program_process.poll() is not None and [program_process.returncode])
        if code != [0]:
            raise StepFailed("the program ended with %s" % code)
        print("desktop test passed")
    except StepFailed as failure:
        try:
            screen.shot("failed")
            app = program_app()
            print("the program's windows:", [(app.getChildAtIndex(i).getRoleName(), app.getChildAtIndex(i).name)
                                             for i in range(app.childCount)] if app else None)
        except Exception:
            pass
        sys.exit("desktop test failed while %s: %s (screenshots in %s)" % (step, failure, shots))
    finally:
        stop_processes(processes)
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
