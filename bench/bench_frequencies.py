#!/usr/bin/env python3
"""FREQUENCIES of the 30 categorical variables of the peer benchmark study,
timed through orvalis-run side by side with GNU PSPP and R data.table on the
same file, in one run.

The study (1,000,000 records x 40 variables by default) is written by the
peers' generator gen_study.py into a work folder outside the repository.
PSPP gets a DATA LIST of the 30 fields counted and R (fair_peer.R) decodes
only those; every tool is pinned to one core (BENCH_CORE, default 1).
Each tool runs --repeat times in turn; the table shows the median wall time,
the median peak memory (maximum resident set size) and the ratios to Orvalis.
The first Q01 counts of Orvalis and PSPP are compared, so a fast wrong answer
does not pass for a result.

Usage:
  bench_frequencies.py [--records N] [--folder DIR] [--repeat K]
                       [--peers DIR] [--orvalis-run PATH] [--no-peers]
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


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


def run_timed(command, cwd, env=None):
    """Wall seconds, processor seconds (user + system) and peak memory (KiB)
    of one run, by /usr/bin/time."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as t:
        full = ["/usr/bin/time", "-o", t.name, "-f", "%e %U %S %M"] + PIN + command
        result = subprocess.run(full, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if result.returncode != 0:
            sys.exit(f"{' '.join(command)} failed:\n{result.stderr.decode(errors='replace')}")
        wall, user, system, kib = t.read().split()[-4:]
        return float(wall), float(user) + float(system), int(kib)


def prepare(folder, records, peers):
    data = os.path.join(folder, "data.dat")
    generator = os.path.join(peers, "gen_study.py")
    if not os.path.exists(data) or os.path.getsize(data) != records * 112:
        print(f"writing {records} records to {data} ...", flush=True)
        subprocess.run([sys.executable, generator, str(records), data], check=True)
    subprocess.run([sys.executable, generator, "--codebook", os.path.join(folder, "Big.cod")], check=True)
    study_data = os.path.join(folder, "Big.dat")
    if os.path.lexists(study_data):
        os.remove(study_data)
    os.symlink("data.dat", study_data)
    names = " ".join(f"Q{i:02d}" for i in range(1, 31))
    with open(os.path.join(folder, "Big.pro"), "w") as f:
        # Categories from the data too, as the peers count every value.
        f.write(f"STUDY Big\nOPTIONS TF=A PN=Y CP=Y CC=D\nFREQUENCIES {names}\n..\n")
    with open(os.path.join(folder, "freq.sps"), "w") as f:
        f.write(data_list(peers, [f"q{i:02d}" for i in range(1, 31)]) +
                "FREQUENCIES /VARIABLES=q01 TO q30\n  /STATISTICS=NONE.\n")
    # The same job on the first ten records: what the 30 passes cost without data.
    small = os.path.join(folder, "small")
    os.makedirs(small, exist_ok=True)
    with open(data, "rb") as f:
        head = f.read(10 * 112)
    with open(os.path.join(small, "Big.dat"), "wb") as f:
        f.write(head)
    for name in ("Big.cod", "Big.pro"):
        shutil.copy(os.path.join(folder, name), small)


def q01_counts_orvalis(folder):
    with open(os.path.join(folder, "Big.rtf"), "rb") as f:
        text = f.read().decode("cp1252")
    first = text.find("Question Q01")
    table = text[first:text.find("\\tab Total", first)]
    rows = re.findall(r"\\tab (?:\\ul )?([^\\]+)\\tab (\d+)\\tab [\d.]+\\tab [\d.]+(?:\\ulnone )?\\par ", table)
    return {label.strip(): int(count) for label, count in rows}


def q01_counts_pspp(folder):
    with open(os.path.join(folder, "pspp.txt")) as f:
        text = f.read()
    title = re.search(r"^\s+q01\s*$", text, re.M)
    table = text[title.end():text.find("Total", title.end())]
    return {code: int(count) for code, count in re.findall(r"\|\s*(?:Valid\s+)?(\d+)\|\s*(\d+)\|", table)}


def default_peers():
    for up in ("..", os.path.join("..", "..")):
        folder = os.path.normpath(os.path.join(ROOT, up, "shared", "bench"))
        if os.path.exists(os.path.join(folder, "gen_study.py")):
            return folder
    return os.path.normpath(os.path.join(ROOT, "..", "shared", "bench"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--records", type=int, default=1_000_000)
    parser.add_argument("--folder", default=os.path.join(tempfile.gettempdir(), "orvalis-bench-frequencies"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--peers", default=default_peers(),
                        help="folder of gen_study.py and layout.tsv (default: shared/bench beside the tree)")
    parser.add_argument("--orvalis-run", default=os.path.join(ROOT, "build", "apps", "orvalis-run"))
    parser.add_argument("--no-peers", action="store_true", help="time orvalis-run alone")
    args = parser.parse_args()

    folder = os.path.abspath(args.folder)
    peers = os.path.abspath(args.peers)
    os.makedirs(folder, exist_ok=True)
    prepare(folder, args.records, peers)
    env = dict(os.environ, ORVALIS_HOME=os.path.join(folder, "home"), QT_QPA_PLATFORM="offscreen")

    orvalis = os.path.abspath(args.orvalis_run)
    jobs = {"Orvalis (orvalis-run)": ([orvalis, "Big.pro"], env, folder),
            "Orvalis, first 10 records": ([orvalis, "Big.pro"], env, os.path.join(folder, "small"))}
    if not args.no_peers:
        jobs["GNU PSPP"] = (["pspp", "freq.sps", "-o", "pspp.txt"], None, folder)
        # R decodes only the 30 fields counted (bench/fair_peer.R).
        jobs["R data.table"] = (["Rscript", os.path.join(HERE, "fair_peer.R"), "frequencies", "data.dat"], None, folder)
    # A warm page cache for everyone.
    subprocess.run(["cat", os.path.join(folder, "data.dat")], stdout=subprocess.DEVNULL, check=True)
    wc = run_timed(["wc", "-l", "data.dat"], folder)[0]

    times = {name: [] for name in jobs}
    cpu = {name: [] for name in jobs}
    memory = {name: [] for name in jobs}
    for _ in range(args.repeat):
        for name, (command, job_env, cwd) in jobs.items():
            seconds, processor, kib = run_timed(command, cwd, job_env)
            times[name].append(seconds)
            cpu[name].append(processor)
            memory[name].append(kib)

    if not args.no_peers:
        ours, theirs = q01_counts_orvalis(folder), q01_counts_pspp(folder)
        codes = {"Strongly disagree": "1", "Disagree": "2", "Neutral": "3", "Agree": "4", "5": "5"}
        agree = len(ours) == 5 and all(theirs.get(codes.get(label, "")) == count for label, count in ours.items())
        print(f"Q01 counts agree with PSPP: {'yes' if agree else 'NO'} ({ours} / {theirs})")

    base = statistics.median(times["Orvalis (orvalis-run)"])
    base_cpu = statistics.median(cpu["Orvalis (orvalis-run)"])
    print(f"\n{args.records} records, {os.path.getsize(os.path.join(folder, 'data.dat')) / 1e6:.0f} MB; "
          f"medians of {args.repeat} runs; wc -l {wc:.3f} s; load average {os.getloadavg()[0]:.1f}\n")
    print("| job: FREQUENCIES of 30 variables | wall time | processor time | peak memory | wall / Orvalis "
          "| processor / Orvalis |")
    print("|---|---:|---:|---:|---:|---:|")
    for name in jobs:
        t = statistics.median(times[name])
        c = statistics.median(cpu[name])
        m = statistics.median(memory[name]) / 1024
        print(f"| {name} | {t:.2f} s | {c:.2f} s | {m:.0f} MiB | {t / base:.1f} | {c / base_cpu:.1f} |")


if __name__ == "__main__":
    main()
