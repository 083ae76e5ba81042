#!/usr/bin/env python3
"""Refuses message-box styles and answers written as bare numbers.

A message box's style (the buttons, the icon, the default button) and the
button it returns have names in src/base/Platform.h (kStyleError,
kStyleYesNo, kAnswerYes ...). This check reads the C++ files of src/ and apps/
and fails on each message call (ShowMessage, Message, ShowMessageBox, Show,
Say, Ask) whose style argument holds a number, each style set by number on a
result (`x.Style = 16;`, `x.MessageStyle = 64;`; a chart block's Style is
how it is drawn and is left alone), and each message call's answer compared
with a number, one line per fault.

Usage: check-message-styles.py [TREE]    (default: the checkout this script is in)
Exit status 0 when every style and answer is named, 1 otherwise.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".cc")
TREES = ("src", "apps")

# The calls that show a message: name -> index of the style argument.
CALLS = {"ShowMessage": 2, "Message": 2, "Show": 2, "Say": 2, "Ask": 2, "ShowMessageBox": 3}
CALL = re.compile(r"(?<![\w:])(?:[\w:]*::)?(" + "|".join(CALLS) + r")\s*\(")
NUMBER = re.compile(r"(?<![\w.])\d+\b")
STYLE_SET = re.compile(r"[.>](Message)?Style\s*=\s*\d+\s*;")
# A chart block's Style is how the chart is drawn, not a message box's.
CHART_BLOCKS = re.compile(r"\bGraphBlock\b")
ANSWER = re.compile(r"^\s*[!=]=\s*\d+\b")


def arguments(text, start):
    """The top-level arguments of the call whose '(' ends just before start, as
    (begin, end) spans, and the index of its ')'; None when unbalanced."""
    depth, begin, spans, i, quote = 0, start, [], start, None
    while i < len(text):
        c = text[i]
        if quote:
            if c == "\\":
                i += 2
                continue
            if c == quote:
                quote = None
        elif c in "\"'":
            quote = c
        elif c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                spans.append((begin, i))
                return spans, i
            depth -= 1
        elif c == "," and depth == 0:
            spans.append((begin, i))
            begin = i + 1
        i += 1
    return None, i


def without_comments(text):
    """The text with comments blanked (line breaks kept), strings untouched."""
    out, i, quote = [], 0, None
    while i < len(text):
        c = text[i]
        if quote:
            out.append(c)
            if c == "\\" and i + 1 < len(text):
                out.append(text[i + 1])
                i += 2
                continue
            if c == quote:
                quote = None
            i += 1
        elif c in "\"'":
            quote = c
            out.append(c)
            i += 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            j = len(text) if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = len(text) if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def faults_in(text):
    text = without_comments(text)
    line = lambda pos: text.count("\n", 0, pos) + 1
    for m in CALL.finditer(text):
        spans, close = arguments(text, m.end())
        if spans is None:
            continue
        index = CALLS[m.group(1)]
        if len(spans) > index:
            arg = text[spans[index][0]:spans[index][1]]
            if not arg.lstrip().startswith('"') and NUMBER.search(arg):
                yield line(m.start()), f"{m.group(1)} with a style by number: {arg.strip()}"
            if ANSWER.match(text[close + 1:close + 40]):
                yield line(m.start()), f"{m.group(1)}'s answer compared with a number"
    charts = CHART_BLOCKS.search(text) is not None
    for m in STYLE_SET.finditer(text):
        if charts and not m.group(1):
            continue
        yield line(m.start()), f"style set by number: {m.group(0).strip()[1:]}"


def main():
    tree = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults = []
    for top in TREES:
        for folder, _, names in os.walk(os.path.join(tree, top)):
            for name in sorted(names):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                rel = os.path.relpath(path, tree)
                faults += [f"{rel}:{n}: {what}" for n, what in faults_in(text)]
    for fault in sorted(faults):
        print(fault)
    if faults:
        print(f"{len(faults)} message style(s) or answer(s) by number; use the names in src/base/Platform.h")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
