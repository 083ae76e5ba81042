#!/bin/sh
# TTEST (independent samples: the eight numeric variables between Q01 = 1 and
# Q01 = 2) and CORRELATE (Pearson matrix of the eight numeric variables) of
# the peer benchmark study, timed side by side with GNU PSPP (T-TEST,
# CORRELATIONS) and R data.table in one run.
#
#   bench/ttests_correlate.sh [RECORDS] [ROUNDS]
#
# RECORDS (default 1000000) records are generated once into $BENCH_DATA
# (default /tmp/orvalis-bench-ttests) by the peer benchmark's generator,
# found in $PEER_BENCH (default: the shared bench folder beside the
# repository, or beside its parent folder). Each tool runs ROUNDS times
# (default 3), the tools taking turns; the median wall time, the median
# processor time and the largest peak memory are printed with the ratios.
# Needs: the built orvalis-run (make), python3, pspp, Rscript with
# data.table, GNU time (Debian packages pspp r-base-core r-cran-data.table time).
set -eu

records=${1:-1000000}
rounds=${2:-3}
data=${BENCH_DATA:-/tmp/orvalis-bench-ttests}
. "$(dirname "$0")/peer_study.sh"
# The PSPP jobs: a DATA LIST of the job's fields, then the procedure.
nums="n01 n02 n03 n04 n05 n06 n07 n08"
{ data_list q01 $nums; echo "T-TEST GROUPS=q01(1,2) /VARIABLES=n01 TO n08."; } > "$data/ttest.sps"
{ data_list $nums; echo "CORRELATIONS /VARIABLES=n01 TO n08 /PRINT=TWOTAIL NOSIG /MISSING=PAIRWISE."; } \
    > "$data/correlations.sps"
cat > "$data/TTest.pro" <<'PRO'
STUDY Big
TITLE Numeric variables by Q01
OPTIONS DP=2 LJ=R
TTEST N01-N08 BY Q01 = (1)(2)
..
PRO
cat > "$data/Correlate.pro" <<'PRO'
STUDY Big
TITLE Numeric variables
OPTIONS SC=Y CC=Y NC=Y PR=Y DP=3
CORRELATE N01-N08
..
PRO

. "$repo/bench/timing.sh"

cd "$data"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for job in ttest correlate; do
    : > "orvalis-$job.times"
    : > "pspp-$job.times"
    : > "r-$job.times"
done
i=0
while [ "$i" -lt "$rounds" ]; do
    timed "$runner" -o "$data/TTest.rtf" "$data/TTest.pro" >> orvalis-ttest.times
    timed pspp ttest.sps >> pspp-ttest.times
    timed Rscript "$repo/bench/ttests_correlate.R" ttest data.dat "$peer/layout.tsv" >> r-ttest.times
    timed "$runner" -o "$data/Correlate.rtf" "$data/Correlate.pro" >> orvalis-correlate.times
    timed pspp correlations.sps >> pspp-correlate.times
    timed Rscript "$repo/bench/ttests_correlate.R" correlate data.dat "$peer/layout.tsv" >> r-correlate.times
    i=$((i + 1))
done

echo
echo "$records records, median of $rounds runs"
echo "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
for job in ttest correlate; do
    echo
    [ "$job" = ttest ] && echo "TTEST of 8 numeric variables by a two-group split (PSPP T-TEST)" \
        || echo "CORRELATE, Pearson matrix of 8 numeric variables (PSPP CORRELATIONS)"
    echo "$(median "orvalis-$job.times") $(median "pspp-$job.times") $(median "r-$job.times")" | awk '{
        printf "%-22s %9s %9s %9s\n", "tool", "seconds", "cpu s", "peak MiB"
        printf "%-22s %9.2f %9.2f %9.1f\n", "Orvalis (orvalis-run)", $1, $3, $2 / 1024
        printf "%-22s %9.2f %9.2f %9.1f\n", "GNU PSPP", $4, $6, $5 / 1024
        printf "%-22s %9.2f %9.2f %9.1f\n", "R data.table", $7, $9, $8 / 1024
        printf "wall: PSPP / Orvalis %.1f x, R data.table / Orvalis %.1f x\n", $4 / $1, $7 / $1
    }'
done
