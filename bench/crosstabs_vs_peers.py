#!/usr/bin/env python3
"""Times CROSSTABS of the 10 variable pairs of the peer benchmark study
(1,000,000 records by 40 variables) through orvalis-run, side by side with
GNU PSPP and R data.table in one run, and prints the medians, the ratios and
the peak memory of each.

    bench/crosstabs_vs_peers.py [--build build] [--work DIR] [--records N]
                                [--runs 3] [--peers DIR]

--peers is the folder of the peer benchmark (gen_study.py, layout.tsv,
pairs.tsv); by default shared/bench beside the source tree (or beside its
folder of worktrees). Every tool is pinned to one core (BENCH_CORE, default
1); PSPP's DATA LIST and R's read decode only the fields of the pairs. The study is
generated into --work (a folder under /tmp by default) when it is not there
yet; keep it out of the repository. Needs /usr/bin/time, pspp, Rscript and the
R package data.table (Debian: time pspp r-base-core r-cran-data.table).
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


# Every tool runs pinned to one core (BENCH_CORE, default 1), so that
# Orvalis' counting threads get no more processor than the peers.
PIN = ["taskset", "-c", os.environ.get("BENCH_CORE", "1")]


def data_list(peers, names, file="data.dat"):
    """A GNU PSPP DATA LIST of only the named fields (from the generator's
    layout.tsv), so that PSPP decodes no more than the job uses."""
    with open(os.path.join(peers, "layout.tsv")) as f:
        rows = [line.split("\t") for line in f.read().splitlines()[1:] if line.strip()]
    fields = " ".join(f"{n} {s}" + (f"-{e}" if e != s else "") + (" (2)" if k.strip() == "num" else "")
                      for n, s, e, k in rows if n in names)
    return f"DATA LIST FIXED FILE='{file}' RECORDS=1\n  / {fields}.\n"


R_JOB = r"""
suppressPackageStartupMessages(library(data.table))
args <- commandArgs(trailingOnly = TRUE)
lines <- fread(args[1], sep = "\n", header = FALSE, quote = "", strip.white = FALSE,
               colClasses = "character", showProgress = FALSE)[[1L]]
d <- data.table(row = seq_along(lines))
for (span in strsplit(args[2], ",")[[1]]) {
  kv <- strsplit(span, "=")[[1]]; se <- as.integer(strsplit(kv[2], "-")[[1]])
  d[, (kv[1]) := as.integer(substr(lines, se[1], se[2]))]
}
rm(lines)
for (pair in strsplit(args[3], ",")[[1]]) {
  ab <- strsplit(pair, ":")[[1]]
  g <- d[!is.na(get(ab[1])) & !is.na(get(ab[2])), .N, keyby = c(ab[1], ab[2])]
  print(addmargins(as.table(as.matrix(dcast(g, as.formula(paste(ab[1], "~", ab[2])), value.var = "N",
                                            fill = 0L), rownames = 1L))))
}
"""

def timed(command, cwd, env=None):
    """Wall seconds, processor seconds (user + system) and peak resident
    kilobytes of one run."""
    fd, report = tempfile.mkstemp(prefix="xt-time-")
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


def first_table_totals_orvalis(work):
    """The column totals of the first crosstab (every column block of it),
    sorted, from the results document."""
    with open(os.path.join(work, "Bench.rtf"), "rb") as f:
        text = f.read().decode("cp1252")
    # Every page of a table repeats its title; the next table names Q02.
    second = text.find("Crosstabs: Question Q02")
    totals = []
    for row in re.findall(r"Totals\\cell (.*?)\\row", text[:second]):
        totals += [int(n) for n in re.findall(r"(\d+)\\cell", row)]
    return sorted(totals)


def first_table_totals_pspp(work):
    """The same figures from PSPP's text output (its Total row, every panel)."""
    with open(os.path.join(work, "pspp.txt"), encoding="utf-8") as f:
        text = f.read()
    # The table's own title line (the summary names the pairs in its rows).
    start = re.search(r"^\s+q01 \u00d7 q25\s*$", text, re.M).end()
    end = re.search(r"^\s+q02 \u00d7 q11\s*$", text, re.M).start()
    totals = []
    for row in re.findall(r"^\|Total Count\|(.*)$", text[start:end], re.M):
        totals += [int(n) for n in re.findall(r"\d+", row)]
    return sorted(totals)


def default_peers():
    """shared/bench beside the source tree, or beside the folder of worktrees."""
    for up in ("..", os.path.join("..", "..")):
        folder = os.path.normpath(os.path.join(ROOT, up, "shared", "bench"))
        if os.path.exists(os.path.join(folder, "gen_study.py")):
            return folder
    return os.path.normpath(os.path.join(ROOT, "..", "shared", "bench"))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "orvalis-crosstabs-bench"))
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

    # The same ten tables as CROSSTABS procedures of a procedure file:
    # categories from the data, counts only, as PSPP's /CELLS=COUNT.
    with open(os.path.join(peers, "pairs.tsv")) as f:
        pairs = [line.split() for line in f.read().splitlines()[1:] if line.strip()]
    used = sorted({name for pair in pairs for name in pair})
    with open(os.path.join(work, "crosstabs.sps"), "w") as f:
        f.write(data_list(peers, used) + "CROSSTABS\n" +
                "".join(f"  /TABLES={row} BY {column}\n" for row, column in pairs) + "  /CELLS=COUNT.\n")
    # R decodes only the fields of the pairs.
    with open(os.path.join(work, "crosstabs.R"), "w") as f:
        f.write(R_JOB)
    spans = []
    with open(os.path.join(peers, "layout.tsv")) as f:
        for row in f.read().splitlines()[1:]:
            name, start, end = row.split("\t")[:3]
            if name in used:
                spans.append(f"{name}={start}-{end}")
    lines = []
    for row, column in pairs:
        lines += ["STUDY Bench", "OPTIONS CC=D PF=N ST=N", f"CROSSTABS {row.upper()} BY {column.upper()}", ".."]
    with open(os.path.join(work, "Bench.pro"), "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")

    home = os.path.join(work, "home")
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ, ORVALIS_HOME=home, ORVALIS_SECRET_STORE="file")
    jobs = [
        ("Orvalis (orvalis-run)", [runner, "Bench.pro"], env),
        ("GNU PSPP", ["pspp", "-O", "format=txt", "-o", os.path.join(work, "pspp.txt"), "crosstabs.sps"], None),
        ("R data.table", ["Rscript", "crosstabs.R", data, ",".join(spans),
                          ",".join(f"{row}:{column}" for row, column in pairs)], None),
    ]
    subprocess.run(["cat", data], stdout=subprocess.DEVNULL, check=True)  # a warm page cache
    load_before = open("/proc/loadavg").read().split()[:3]
    results = {name: [] for name, _, _ in jobs}
    # Rounds of all three, so that a busy spell of the machine hits each.
    for _ in range(args.runs):
        for name, command, job_env in jobs:
            results[name].append(timed(command, work, job_env))

    load_after = open("/proc/loadavg").read().split()[:3]

    # A fast wrong answer is no result: the first table's column totals of
    # Orvalis and PSPP must be the same figures.
    ours_totals, pspp_totals = first_table_totals_orvalis(work), first_table_totals_pspp(work)
    agree = bool(ours_totals) and ours_totals == pspp_totals
    print(f"Q01 by Q25 column totals agree with PSPP: {'yes' if agree else 'NO'} "
          f"({len(ours_totals)} figures / {len(pspp_totals)})")

    ours = statistics.median(s for s, _, _ in results[jobs[0][0]])
    ours_cpu = statistics.median(c for _, c, _ in results[jobs[0][0]])
    print(f"\nCROSSTABS of {len(pairs)} pairs over {args.records} records, medians of {args.runs} runs; "
          f"load average {' '.join(load_before)} before, {' '.join(load_after)} after "
          f"({os.cpu_count()} processors):\n")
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
