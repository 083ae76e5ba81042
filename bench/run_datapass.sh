#!/bin/sh
# The data preparation pass and SORT of bench_datapass side by side with the
# peers' versions of the same jobs (GNU PSPP, R data.table, GNU sort) and
# with `cat` of the same file, in one run on the same machine.
#
#   bench/run_datapass.sh BENCH_DATAPASS PEER_FOLDER DATA_FOLDER [RECORDS] [ROUNDS]
#
# BENCH_DATAPASS: the built bench_datapass; PEER_FOLDER: the folder of the
# peers' jobs (datapass.sps, datapass_min.sps, datapass_sort.sps, datapass.R);
# DATA_FOLDER: where the study Big is written (kept out of the repository).
# Every job runs ROUNDS times (default 3), the jobs taking turns, so that a
# busy moment of the machine falls on all of them alike. Prints the median
# and the fastest wall time, the median processor time (user + system) and
# the median peak memory of each job, and the machine's load average at the
# start of each round (the machines are shared). Every job is pinned to one
# core (BENCH_CORE, default 1) but gnu-sort-8, GNU sort on every core.
# Needs: pspp, Rscript with data.table, GNU time (/usr/bin/time).
set -eu

bench=$(realpath "$1")
peers=$(realpath "$2")
data=$3
records=${4:-1000000}
rounds=${5:-3}

mkdir -p "$data/out"
data=$(realpath "$data")
"$bench" "$data" "$records" --job pass > /dev/null # writes Big.cod and Big.dat once
cd "$data"
log="$data/times.txt"
: > "$log"

run() { # name command...
    name=$1
    shift
    case $name in
    gnu-sort-8) ;;
    *) set -- taskset -c "${BENCH_CORE:-1}" "$@" ;;
    esac
    /usr/bin/time -f "$name %e %M %U %S" -a -o "$log" "$@" > /dev/null 2>&1 || echo "$name failed" >&2
}

i=0
while [ "$i" -lt "$rounds" ]; do
    echo "round $((i + 1)): $(uptime)" >&2
    run "cat" cat Big.dat
    run "orvalis-pass" "$bench" "$data" "$records" --job pass
    run "pspp-pass-40" pspp "$peers/datapass.sps"
    run "pspp-pass-9" pspp "$peers/datapass_min.sps"
    run "r-pass-40" Rscript "$peers/datapass.R" pass Big.dat out/r-pass.dat all
    run "r-pass-9" Rscript "$peers/datapass.R" pass Big.dat out/r-pass-min.dat min
    run "orvalis-sort" "$bench" "$data" "$records" --job sort
    run "pspp-sort" pspp "$peers/datapass_sort.sps"
    run "r-sort" Rscript "$peers/datapass.R" sort Big.dat out/r-sort.dat
    run "gnu-sort-8" env LC_ALL=C sort --parallel=8 -s -t'|' -k1.1,1.5g -k1.49,1.56 -o out/gnu-sort.dat Big.dat
    run "gnu-sort-1" env LC_ALL=C sort --parallel=1 -s -t'|' -k1.1,1.5g -k1.49,1.56 -o out/gnu-sort.dat Big.dat
    i=$((i + 1))
done

middle() { # the median line of sorted numbers on standard input
    sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'
}

echo "end: $(uptime)" >&2
printf '%-14s %10s %10s %10s %12s\n' job "median s" "fastest s" "cpu s" "median MiB"
for job in cat orvalis-pass pspp-pass-40 pspp-pass-9 r-pass-40 r-pass-9 orvalis-sort pspp-sort r-sort gnu-sort-8 gnu-sort-1; do
    grep -q "^$job " "$log" || continue
    median=$(awk -v job="$job" '$1 == job { print $2 }' "$log" | middle)
    fastest=$(awk -v job="$job" '$1 == job { print $2 }' "$log" | sort -n | head -1)
    memory=$(awk -v job="$job" '$1 == job { print $3 }' "$log" | middle)
    cpu=$(awk -v job="$job" '$1 == job { print $4 + $5 }' "$log" | middle)
    awk -v j="$job" -v a="$median" -v b="$fastest" -v c="$cpu" -v m="$memory" \
        'BEGIN { printf "%-14s %10.2f %10.2f %10.2f %12.1f\n", j, a, b, c, m / 1024 }'
done
