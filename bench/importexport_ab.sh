#!/bin/sh
# The CSV export, the CSV import and the workbook import of two builds side
# by side: each pair runs the two programs in turns (the order alternating
# from pair to pair) on one pinned core, and a control pair runs the new
# program twice, so that what the machine does meanwhile shows as the
# control's spread. With CALLGRIND=1 the instructions of each job are
# counted as well (valgrind's callgrind, one run each).
#
#   bench/importexport_ab.sh OLD_PROGRAM [NEW_PROGRAM] [RECORDS] [PAIRS]
#
# OLD_PROGRAM and NEW_PROGRAM are bench_importexport programs (NEW_PROGRAM
# defaults to this checkout's build/bench/bench_importexport; build the old
# one from another worktree with the same flags: `git worktree add
# ../old REV`, then `cmake --build build --target bench_importexport` there).
# RECORDS (default 1000000) records of the peer benchmark study are made
# once into $BENCH_DATA (default /tmp/orvalis-bench-ab); the workbook job
# reads a workbook of XLSX_RECORDS records (default RECORDS / 10: a workbook
# import takes many times a CSV's). PAIRS defaults to 21. BENCH_CORE
# (default 1) is the core. CALLGRIND_RECORDS (default 100000, workbook
# 10000) sets the study the instruction counts are taken on. AB_JOBS (default
# "export-csv import-csv import-xlsx") names the jobs timed.
#
# Each line: job, the old and new medians (seconds), new / old of the
# medians, the pairs in which the new program was slower, and the same for
# the control (new against new).
set -eu

old=$1
repo=$(cd "$(dirname "$0")/.." && pwd)
new=${2:-$repo/build/bench/bench_importexport}
records=${3:-1000000}
pairs=${4:-21}
xlsx_records=${XLSX_RECORDS:-$((records / 10))}
data=${BENCH_DATA:-/tmp/orvalis-bench-ab}
core=${BENCH_CORE:-1}
peer=${PEER_BENCH:-$repo/../shared/bench}
[ -n "${PEER_BENCH:-}" ] || [ -f "$peer/gen_study.py" ] || peer=$repo/../../shared/bench
for tool in "$old" "$new"; do
    [ -x "$tool" ] || { echo "missing: $tool" >&2; exit 1; }
done
[ -f "$peer/gen_study.py" ] || { echo "missing: $peer/gen_study.py (set PEER_BENCH)" >&2; exit 1; }
command -v taskset >/dev/null || { echo "missing: taskset" >&2; exit 1; }

mkdir -p "$data/old" "$data/new" "$data/control"
# The study of N records as S.cod and S.dat.
study() {
    if [ ! -f "$data/$2.dat" ] || [ "$(cat "$data/$2.records" 2>/dev/null)" != "$1" ]; then
        python3 "$peer/gen_study.py" "$1" "$data/$2.dat"
        python3 "$peer/gen_study.py" --codebook "$data/$2.cod"
        echo "$1" > "$data/$2.records"
    fi
}
study "$records" Big
study "$xlsx_records" Small
# The inputs of the imports, written by the new program (the old one's are
# the same bytes: the export is checked below).
"$new" export-csv "$data/Big.cod" "$data/Big.dat" "$data/input.csv" >/dev/null
"$new" export-xlsx "$data/Small.cod" "$data/Small.dat" "$data/input.xlsx" >/dev/null

# The arguments of a job, its output in folder $2.
arguments() {
    case $1 in
    export-csv) echo "export-csv $data/Big.cod $data/Big.dat $data/$2/out.csv" ;;
    import-csv) echo "import-csv $data/input.csv $data/$2/N.cod $data/$2/N.dat" ;;
    import-xlsx) echo "import-xlsx $data/input.xlsx $data/$2/X.cod $data/$2/X.dat" ;;
    esac
}
# Seconds of one run of program $1 on job $2 in folder $3, pinned.
seconds() {
    # shellcheck disable=SC2046
    python3 - "$core" "$1" $(arguments "$2" "$3") <<'PY'
import os, subprocess, sys, time
core, program, *args = sys.argv[1:]
start = time.perf_counter()
subprocess.run(["taskset", "-c", core, program, *args], check=True, stdout=subprocess.DEVNULL)
print("%.4f" % (time.perf_counter() - start))
PY
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "$records records ($(du -h "$data/Big.dat" | cut -f1)), workbook $xlsx_records records; $pairs pairs on core $core"
printf "%-12s %9s %9s %8s %7s   %9s %9s %8s %7s\n" job old new new/old slower "control" "control'" ratio slower
for job in ${AB_JOBS:-export-csv import-csv import-xlsx}; do
    : > "$data/$job.pairs"
    i=0
    while [ "$i" -lt "$pairs" ]; do
        # The order alternates: neither program always runs on a warm cache.
        if [ $((i % 2)) -eq 0 ]; then
            a=$(seconds "$old" $job old)
            b=$(seconds "$new" $job new)
            c=$(seconds "$new" $job control)
            d=$(seconds "$new" $job new)
        else
            b=$(seconds "$new" $job new)
            a=$(seconds "$old" $job old)
            d=$(seconds "$new" $job new)
            c=$(seconds "$new" $job control)
        fi
        echo "$a $b $c $d" >> "$data/$job.pairs"
        i=$((i + 1))
    done
    awk -v job=$job '
        function median(x, n,   i, j, t) {
            for (i = 2; i <= n; i++) for (j = i; j > 1 && x[j - 1] > x[j]; j--) { t = x[j]; x[j] = x[j - 1]; x[j - 1] = t }
            return n % 2 ? x[(n + 1) / 2] : (x[n / 2] + x[n / 2 + 1]) / 2
        }
        { a[NR] = $1; b[NR] = $2; c[NR] = $3; d[NR] = $4; if ($2 > $1) s++; if ($4 > $3) t++ }
        END {
            ma = median(a, NR); mb = median(b, NR); mc = median(c, NR); md = median(d, NR)
            printf "%-12s %9.3f %9.3f %8.3f %4d/%-2d   %9.3f %9.3f %8.3f %4d/%-2d\n", job, ma, mb, mb / ma, s, NR, mc, md, md / mc, t, NR
        }' "$data/$job.pairs"
done
echo "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
# The two programs made the same files.
for f in out.csv N.dat X.dat; do
    [ ! -f "$data/old/$f" ] || cmp -s "$data/old/$f" "$data/new/$f" || echo "the two programs' $f differ" >&2
done

[ "${CALLGRIND:-0}" = 1 ] || exit 0
command -v valgrind >/dev/null || { echo "missing: valgrind" >&2; exit 1; }
cg_records=${CALLGRIND_RECORDS:-100000}
cg_xlsx_records=${CALLGRIND_XLSX_RECORDS:-10000}
study "$cg_records" Count
study "$cg_xlsx_records" CountSmall
"$new" export-csv "$data/Count.cod" "$data/Count.dat" "$data/count.csv" >/dev/null
"$new" export-xlsx "$data/CountSmall.cod" "$data/CountSmall.dat" "$data/count.xlsx" >/dev/null
# Instructions of program $1 running the rest.
instructions() {
    out=$data/callgrind.out
    valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>"$data/callgrind.err"
    awk '/^(summary|totals):/ {print $2; exit}' "$out"
}
echo
echo "Instructions (callgrind): CSV at $cg_records records, workbook at $cg_xlsx_records"
printf "%-12s %15s %15s %8s\n" job old new new/old
for job in export-csv import-csv import-xlsx; do
    for side in old new; do
        program=$old
        [ $side = new ] && program=$new
        case $job in
        export-csv) n=$(instructions "$program" export-csv "$data/Count.cod" "$data/Count.dat" "$data/$side/c.csv") ;;
        import-csv) n=$(instructions "$program" import-csv "$data/count.csv" "$data/$side/C.cod" "$data/$side/C.dat") ;;
        import-xlsx) n=$(instructions "$program" import-xlsx "$data/count.xlsx" "$data/$side/CX.cod" "$data/$side/CX.dat") ;;
        esac
        eval "n_$side=$n"
    done
    # shellcheck disable=SC2154
    awk -v job=$job -v a="$n_old" -v b="$n_new" 'BEGIN {printf "%-12s %15.0f %15.0f %8.4f\n", job, a, b, b / a}'
done
