#!/usr/bin/env python3
"""Times a banner table of the peer benchmark study (1,000,000 records by 40
variables) through orvalis-run: 10 stub variables (Q01-Q10) by a banner of 5
variables (Q11-Q13, Q19, Q20; categories from the data) with column letters,
beside the same counts in GNU PSPP (CROSSTABS of each stub variable by each
banner variable, 50 tables) and R data.table, in one run; prints the medians,
the ratios and the peak memory of each, and checks that the counts of one
stub variable by one banner variable agree with PSPP's.

    bench/banners_vs_peers.py [--build build] [--work DIR] [--records N]
                              [--runs 3] [--peers DIR]

--peers is the folder of the peer benchmark (gen_study.py); by default
shared/bench beside the source tree (or beside its folder of worktrees). The
study is generated into --work (a folder under /tmp by default) when it is
not there yet; keep it out of the repository. Needs /usr/bin/time, pspp,
Rscript and the R package data.table (Debian: time pspp r-base-core
r-cran-data.table).
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STUB = [f"q{k:02d}" for k in range(1, 11)]
BANNER = ["q11", "q12", "q13", "q19", "q20"]
# Fields of the generator's layout: q01-q18 one column each from column 1,
# q19-q30 two columns each from column 19.
COLUMNS = {f"q{k:02d}": (k, k) for k in range(1, 19)}
COLUMNS.update({f"q{k:02d}": (19 + 2 * (k - 19), 20 + 2 * (k - 19)) for k in range(19, 31)})

R_JOB = r"""
suppressPackageStartupMessages(library(data.table))
args <- commandArgs(trailingOnly = TRUE)
lines <- fread(args[1], sep = "\n", header = FALSE, quote = "", strip.white = FALSE,
               colClasses = "character", showProgress = FALSE)[[1L]]
stub <- strsplit(args[2], ",")[[1]]; banner <- strsplit(args[3], ",")[[1]]
cols <- strsplit(args[4], ",")[[1]]
d <- data.table(row = seq_along(lines))
for (k in seq_along(cols)) {
  se <- as.integer(strsplit(cols[k], "-")[[1]])
  d[, (c(stub, banner)[k]) := as.integer(substr(lines, se[1], se[2]))]
}
for (a in stub) for (b in banner) {
  g <- d[!is.na(get(a)) & !is.na(get(b)), .N, keyby = c(a, b)]
  print(dcast(g, as.formula(paste(a, "~", b)), value.var = "N", fill = 0L))
}
"""


# Every tool runs pinned to one core (BENCH_CORE, default 1), so that
# Orvalis' counting threads get no more processor than the peers.
PIN = ["taskset", "-c", os.environ.get("BENCH_CORE", "1")]

def timed(command, cwd, env=None):
    """Wall seconds, processor seconds (user + system) and peak resident
    kilobytes of one run."""
    fd, report = tempfile.mkstemp(prefix="bn-time-")
    os.close(fd)
    try:
        done = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", "-o", report] + PIN + command, cwd=cwd,
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            sys.exit(f"{command[0]} failed ({done.returncode}): {done.stderr.strip()[-400:]}")
        with open(report) as f:
            seconds, user, system, kilobytes = f.read().split()[-4:]
        return float(seconds), float(user) + float(system), int(kilobytes)
    finally:
        os.remove(report)


def default_peers():
    for up in ("..", os.path.join("..", "..")):
        folder = os.path.normpath(os.path.join(ROOT, up, "shared", "bench"))
        if os.path.exists(os.path.join(folder, "gen_study.py")):
            return folder
    return os.path.normpath(os.path.join(ROOT, "..", "shared", "bench"))


def first_counts_pspp(work):
    """The counts of Q01 by Q11 in PSPP's text output, by row, over every
    panel of the table, the Total column left out."""
    with open(os.path.join(work, "pspp.txt"), encoding="utf-8") as f:
        text = f.read()
    start = re.search(r"^\s+q01 \u00d7 q11\s*$", text, re.M).end()
    end = re.search(r"^\s+q01 \u00d7 q12\s*$", text, re.M).start()
    rows = {}
    total_last = False
    for line in text[start:end].splitlines():
        row = re.match(r"^\|(?:q01)?\s*([1-5]) Count\|(.*)$", line)
        if row:
            numbers = [int(n) for n in re.findall(r"\d+", row.group(2))]
            rows.setdefault(int(row.group(1)), []).extend(numbers[:-1] if total_last else numbers)
        elif re.match(r"^\|\s*\|.*\|\s*$", line) and re.search(r"\d|Total", line):
            total_last = "Total" in line  # a panel's heading line
    return rows


def first_counts_orvalis(work, pspp):
    """The same counts from the results document: the rows of the first stub
    variable (the first heading row names it) over every panel, in panel
    order, whose first cells are Q11's columns."""
    with open(os.path.join(work, "Bench.rtf"), "rb") as f:
        text = f.read().decode("cp1252")
    labels = ("Strongly disagree", "Disagree", "Neutral", "Agree", "Strongly agree")
    numbers = {code: [] for code in range(1, 6)}
    first_heading = None
    current = None
    for row in text.split("\\row")[:-1]:
        row = row[row.rfind("\\trowd"):]
        cells = [re.sub(r"\\[a-z]+-?\d* ?", "", c).strip() for c in row.split("\\cell ")]
        if row.count("\\cellx") == 1:  # a stub variable's heading row
            current = cells[0].replace("  (Cont.)", "")
            first_heading = first_heading or current
            continue
        # The codebook's last label has no end marker, so its code comes from
        # the data and is labelled with itself.
        code = labels.index(cells[0]) + 1 if cells and cells[0] in labels else None
        if cells and cells[0] in ("1", "2", "3", "4", "5"):
            code = int(cells[0])
        if current == first_heading and code:
            numbers[code] += [int(c) for c in cells[1:] if c.isdigit()]
    return {code: numbers[code][: len(pspp[code])] for code in pspp}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "orvalis-banners-bench"))
    parser.add_argument("--records", type=int, default=1000000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--peers", default=default_peers())
    args = parser.parse_args()

    runner = os.path.join(args.build, "apps", "orvalis-run")
    if not os.access(runner, os.X_OK):
        sys.exit(f"{runner} is missing: build first (make build)")
    for tool in ("pspp", "Rscript"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing (apt-get install -y pspp r-base-core r-cran-data.table time)")
    peers = os.path.abspath(args.peers)
    os.makedirs(args.work, exist_ok=True)
    work = os.path.abspath(args.work)
    data = os.path.join(work, "data.dat")
    if not os.path.exists(data):
        print(f"generating {args.records} records into {work} ...", flush=True)
        subprocess.run([sys.executable, os.path.join(peers, "gen_study.py"), str(args.records), data], check=True)
    subprocess.run([sys.executable, os.path.join(peers, "gen_study.py"), "--codebook",
                    os.path.join(work, "Bench.cod")], check=True)
    link = os.path.join(work, "Bench.dat")
    if not os.path.exists(link):
        os.symlink("data.dat", link)

    names = STUB + BANNER
    with open(os.path.join(work, "Bench.pro"), "w", newline="") as f:
        f.write("\r\n".join([
            "STUDY Bench",
            "OPTIONS CC=D PF=NC ST=P C1=.05 C2=.01 ZR=Y ZC=Y CO=Y",
            f"BANNERS {' '.join(n.upper() for n in STUB)} BY {' '.join(n.upper() for n in BANNER)}",
            "..",
        ]) + "\r\n")
    layout = " ".join(f"{n} {COLUMNS[n][0]}" + (f"-{COLUMNS[n][1]}" if COLUMNS[n][1] != COLUMNS[n][0] else "")
                      for n in names)
    with open(os.path.join(work, "banners.sps"), "w") as f:
        f.write(f"DATA LIST FIXED FILE='data.dat' RECORDS=1\n  / {layout}.\n"
                f"CROSSTABS\n  /TABLES={' '.join(STUB)} BY {' '.join(BANNER)}\n  /CELLS=COUNT.\n")
    with open(os.path.join(work, "banners.R"), "w") as f:
        f.write(R_JOB)
    spans = ",".join(f"{COLUMNS[n][0]}-{COLUMNS[n][1]}" for n in names)

    home = os.path.join(work, "home")
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ, ORVALIS_HOME=home, ORVALIS_SECRET_STORE="file")
    jobs = [
        ("Orvalis (orvalis-run)", [runner, "-o", os.path.join(work, "Bench.rtf"), "Bench.pro"], env),
        ("GNU PSPP", ["pspp", "-O", "format=txt", "-o", os.path.join(work, "pspp.txt"), "banners.sps"], None),
        ("R data.table", ["Rscript", "banners.R", data, ",".join(STUB), ",".join(BANNER), spans], None),
    ]
    subprocess.run(["cat", data], stdout=subprocess.DEVNULL, check=True)  # a warm page cache
    load_before = open("/proc/loadavg").read().split()[:3]
    results = {name: [] for name, _, _ in jobs}
    for _ in range(args.runs):
        for name, command, job_env in jobs:
            results[name].append(timed(command, work, job_env))
    load_after = open("/proc/loadavg").read().split()[:3]

    pspp_counts = first_counts_pspp(work)
    ours_counts = first_counts_orvalis(work, pspp_counts)
    agree = bool(pspp_counts) and ours_counts == pspp_counts
    figures = sum(len(v) for v in pspp_counts.values())
    print(f"Q01 by Q11 counts agree with PSPP: {'yes' if agree else 'NO'} ({figures} figures)")
    ours = statistics.median(s for s, _, _ in results[jobs[0][0]])
    ours_cpu = statistics.median(c for _, c, _ in results[jobs[0][0]])
    print(f"\nBANNERS of {len(STUB)} stub by {len(BANNER)} banner variables over {args.records} records, "
          f"medians of {args.runs} runs; load average {' '.join(load_before)} before, "
          f"{' '.join(load_after)} after ({os.cpu_count()} processors):\n")
    print("| tool | median wall | runs | median processor | peak memory | wall / Orvalis | processor / Orvalis |")
    print("|---|---:|---|---:|---:|---:|---:|")
    for name, _, _ in jobs:
        seconds = [s for s, _, _ in results[name]]
        median = statistics.median(seconds)
        cpu = statistics.median(c for _, c, _ in results[name])
        peak = max(k for _, _, k in results[name]) / 1024
        ratio = "" if name == jobs[0][0] else f"{median / ours:.1f}"
        cpu_ratio = "" if name == jobs[0][0] else f"{cpu / ours_cpu:.1f}"
        runs = ", ".join(f"{s:.2f}" for s in seconds)
        print(f"| {name} | {median:.2f} s | {runs} | {cpu:.2f} s | {peak:.1f} MiB | {ratio} | {cpu_ratio} |")


if __name__ == "__main__":
    main()
