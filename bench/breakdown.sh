#!/bin/sh
# BREAKDOWN of the eight numeric variables of the peer benchmark study by three
# subgroup variables, timed side by side with GNU PSPP (MEANS) and R
# data.table in one run.
#
#   bench/breakdown.sh [RECORDS] [ROUNDS]
#
# RECORDS (default 1000000) records are generated once into $BENCH_DATA
# (default /tmp/orvalis-bench-breakdown) by the peer benchmark's generator,
# found in $PEER_BENCH (default: the shared bench folder beside the
# repository, or beside its parent folder). Each tool runs ROUNDS times
# (default 3), the tools taking turns; the median wall and processor times
# and the largest peak memory are printed with the ratios. Needs: the built
# orvalis-run (make), python3, pspp, Rscript with data.table, GNU time.
set -eu

records=${1:-1000000}
rounds=${2:-3}
data=${BENCH_DATA:-/tmp/orvalis-bench-breakdown}
. "$(dirname "$0")/peer_study.sh"
# A data list of the job's fields, then the three tables.
data_list q01 q02 q03 n01 n02 n03 n04 n05 n06 n07 n08 > "$data/breakdown.sps"
cat >> "$data/breakdown.sps" <<'SPS'
MEANS TABLES=n01 TO n08 BY q01 /n01 TO n08 BY q02 /n01 TO n08 BY q03 /CELLS=COUNT MEAN STDDEV.
SPS
cat > "$data/Breakdown.pro" <<'PRO'
STUDY Big
TITLE Numeric variables by (#)
OPTIONS DP=2 L1=100 LW=2 CS=.1 LJ=R
BREAKDOWN N01-N08 BY Q01 Q02 Q03
..
PRO

. "$repo/bench/timing.sh"

cd "$data"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
: > orvalis.times
: > pspp.times
: > r.times
i=0
while [ "$i" -lt "$rounds" ]; do
    timed "$runner" -o "$data/Breakdown.rtf" "$data/Breakdown.pro" >> orvalis.times
    timed pspp breakdown.sps >> pspp.times
    timed Rscript "$repo/bench/breakdown_means.R" data.dat >> r.times
    i=$((i + 1))
done

echo
echo "BREAKDOWN of 8 numeric variables by 3 subgroup variables, $records records, median of $rounds runs"
echo "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
echo "$(median orvalis.times) $(median pspp.times) $(median r.times)" | awk '{
    printf "%-22s %9s %9s %9s\n", "tool", "seconds", "cpu s", "peak MiB"
    printf "%-22s %9.2f %9.2f %9.1f\n", "Orvalis (orvalis-run)", $1, $3, $2 / 1024
    printf "%-22s %9.2f %9.2f %9.1f\n", "GNU PSPP", $4, $6, $5 / 1024
    printf "%-22s %9.2f %9.2f %9.1f\n", "R data.table", $7, $9, $8 / 1024
    printf "wall: PSPP / Orvalis %.1f x, R data.table / Orvalis %.1f x\n", $4 / $1, $7 / $1
    printf "processor: PSPP / Orvalis %.1f x, R data.table / Orvalis %.1f x\n", $6 / $3, $9 / $3
}'
