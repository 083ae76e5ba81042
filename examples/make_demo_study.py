#!/usr/bin/env python3
"""Writes the demo study Satisfaction (Satisfaction.cod and Satisfaction.dat).

A customer-satisfaction survey of 300 respondents: region, gender, age,
years as a customer, four satisfaction ratings, the likelihood to recommend,
the last contact channel, a free-text comment and a sample weight. The data
are drawn from a fixed seed, so running this again gives the same files.

Usage: make_demo_study.py [FOLDER]   (default: the folder of this script)
"""

import os
import random
import sys

SEED = 20240611
RECORDS = 300

SATISFACTION = "1=Very dissatisfied^^2=Dissatisfied^^3=Neither satisfied nor dissatisfied^^4=Satisfied^^5=Very satisfied^^"

# name, format, question, value labels
VARIABLES = [
    ("ID", "N4", "Respondent number", ""),
    ("REGION", "N1", "Region", "1=North^^2=South^^3=East^^4=West^^"),
    ("GENDER", "N1", "Gender", "1=Female^^2=Male^^3=Another answer^^"),
    ("AGE", "N2", "Age in years", ""),
    ("CUSTYEARS", "N2", "Years as a customer", ""),
    ("OVERALL", "N1", "Overall, how satisfied are you with our service?", SATISFACTION),
    ("QUALITY", "N1", "How satisfied are you with the quality of our products?", SATISFACTION),
    ("STAFF", "N1", "How satisfied are you with our staff?", SATISFACTION),
    ("VALUE", "N1", "How satisfied are you with the value for money?", SATISFACTION),
    # The two end labels, then the range of valid codes: data entry takes
    # every answer from 0 to 10, the tables still show the two labels.
    ("RECOMMEND", "N2", "How likely are you to recommend us to a friend or colleague (0-10)?",
     "0=Not at all likely^^10=Extremely likely^^0-10^^"),
    ("CHANNEL", "N1", "How did you last get in touch with us?", "1=In a store^^2=By phone^^3=On the website^^4=By e-mail^^"),
    ("COMMENT", "A40", "What could we do better?", ""),
    ("WEIGHT", "N4.2", "Sample weight (region and gender)", ""),
]

# Free-text answers as Windows-1252 text; some hold characters that must be
# shown as they are written.
COMMENTS = [
    "Faster delivery, please",
    "More staff at the weekend",
    "The new website is hard to use",
    "Prices went up too much this year",
    "Keep the friendly service",
    "Longer opening hours on Saturday",
    "Café in the store is too small",
    "Order form shows {error} after login",
    "Invoice said 12\\3 instead of 12/3",
    "Nothing, all good",
    "Answer e-mails sooner",
    "Better parking near the store",
    "More choice in size XL",
    "Phone line was busy for 20 minutes",
    "Déjà vu: the same fault twice",
]


def width(fmt):
    return int(fmt[1:].split(".")[0])


def field(value, fmt):
    """A field's text: numbers right-justified, text left-justified, blank when missing."""
    w = width(fmt)
    if value is None:
        return " " * w
    if fmt.startswith("A"):
        return str(value)[:w].ljust(w)
    if "." in fmt:
        decimals = int(fmt.split(".")[1])
        return f"{value:.{decimals}f}".rjust(w)
    return str(value).rjust(w)


def rating(rng, base):
    r = round(rng.gauss(base, 0.9))
    return min(5, max(1, r))


def records(rng):
    weights = {(1, 1): 0.92, (1, 2): 1.08, (2, 1): 1.15, (2, 2): 1.21, (3, 1): 0.87, (3, 2): 0.95,
               (4, 1): 1.04, (4, 2): 0.99}
    for i in range(1, RECORDS + 1):
        region = rng.choice([1, 1, 2, 2, 2, 3, 4, 4])
        gender = rng.choices([1, 2, 3], weights=[50, 47, 3])[0]
        age = rng.randint(18, 84) if rng.random() > 0.04 else None
        years = min(age - 17, rng.randint(0, 25)) if age else rng.randint(0, 25)
        mood = rng.gauss(3.6, 0.7)
        overall = rating(rng, mood)
        quality = rating(rng, mood + 0.2)
        staff = rating(rng, mood + 0.3) if rng.random() > 0.03 else None
        value = rating(rng, mood - 0.4)
        recommend = min(10, max(0, round(rng.gauss(2 * overall - 0.5, 1.4)))) if rng.random() > 0.05 else None
        channel = rng.choice([1, 1, 2, 3, 3, 3, 4])
        comment = rng.choice(COMMENTS) if rng.random() < 0.35 else None
        weight = weights.get((region, gender), 1.0)
        yield [i, region, gender, age, years, overall, quality, staff, value, recommend, channel, comment, weight]


def printed(number):
    """A number as the program prints it into its files: a blank or "-", the digits, a blank."""
    return ("-" if number < 0 else " ") + str(abs(number)) + " "


def codebook_text():
    lines = ["Version: 12.0", "Last Modified: 06-11-2024"]
    column = 1
    for name, fmt, question, labels in VARIABLES:
        lines += ["", f"Name = {name}", f"Format = {fmt}", "StartingColumn =" + printed(column),
                  f"Question = {question}", f"Response = {labels}", "MissingAllowed =" + printed(-1),
                  "CapsLock =" + printed(0), "AutoAdvance =" + printed(0)]
        column += width(fmt)
    return "\r\n".join(lines) + "\r\n"


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    rng = random.Random(SEED)
    data = []
    for values in records(rng):
        data.append("".join(field(v, fmt) for v, (_, fmt, _, _) in zip(values, VARIABLES)))
    with open(os.path.join(folder, "Satisfaction.cod"), "wb") as f:
        f.write(codebook_text().encode("cp1252"))
    with open(os.path.join(folder, "Satisfaction.dat"), "wb") as f:
        # CR LF after every record, then the Ctrl-Z end mark.
        f.write(("\r\n".join(data) + "\r\n").encode("cp1252") + b"\x1a")


if __name__ == "__main__":
    main()
