#!/usr/bin/env python3
"""Times CROSSTABS of the 10 variable pairs of the peer benchmark study
(1,000,000 records by 40 variables) through orvalis-run, side by side with
GNU PSPP and R data.table in one run, and prints the medians, the ratios and
the peak memory of each.

    bench/crosstabs_vs_peers.py [--build build] [--work DIR] [--records N]
                                [--runs 3] [--peers DIR]

--peers is the folder of the peer jobs (gen_study.py, crosstabs.sps, study.R,
pairs.tsv); by default ../shared/bench beside the source tree. The study is
generated into --work (a folder under /tmp by default) when it is not there
yet; keep it out of the repository. Needs /usr/bin/time, pspp, Rscript and the
R package data.table (Debian: time pspp r-base-core r-cran-data.table).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def timed(command, cwd, env=None):
    """Wall seconds and peak resident kilobytes of one run."""
    fd, report = tempfile.mkstemp(prefix="xt-time-")
    os.close(fd)
    try:
        done = subprocess.run(["/usr/bin/time", "-f", "%e %M", "-o", report] + command, cwd=cwd, env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            sys.exit(f"{command[0]} failed ({done.returncode}): {done.stderr.strip()[-400:]}")
        with open(report) as f:
            seconds, kilobytes = f.read().split()[-2:]
        return float(seconds), int(kilobytes)
    finally:
        os.remove(report)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "orvalis-crosstabs-bench"))
    parser.add_argument("--records", type=int, default=1000000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--peers", default=os.path.join(os.path.dirname(ROOT), "shared", "bench"))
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
    shutil.copy(os.path.join(peers, "crosstabs.sps"), work)

    # The same ten tables as CROSSTABS procedures of a procedure file:
    # categories from the data, counts only, as PSPP's /CELLS=COUNT.
    with open(os.path.join(peers, "pairs.tsv")) as f:
        pairs = [line.split() for line in f.read().splitlines()[1:] if line.strip()]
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
        ("R data.table", ["Rscript", os.path.join(peers, "study.R"), "crosstabs", data, "dt"], None),
    ]
    results = {name: [] for name, _, _ in jobs}
    # Rounds of all three, so that a busy spell of the machine hits each.
    for _ in range(args.runs):
        for name, command, job_env in jobs:
            results[name].append(timed(command, work, job_env))

    ours = statistics.median(s for s, _ in results[jobs[0][0]])
    print(f"\nCROSSTABS of {len(pairs)} pairs over {args.records} records, medians of {args.runs} runs:\n")
    print(f"| tool | median | runs | peak memory | Orvalis faster by |")
    print(f"|---|---:|---|---:|---:|")
    for name, _, _ in jobs:
        seconds = [s for s, _ in results[name]]
        median = statistics.median(seconds)
        peak = max(k for _, k in results[name]) / 1024
        ratio = "" if name == jobs[0][0] else f"{median / ours:.1f}x"
        runs = ", ".join(f"{s:.2f}" for s in seconds)
        print(f"| {name} | {median:.2f} s | {runs} | {peak:.1f} MiB | {ratio} |")


if __name__ == "__main__":
    main()
