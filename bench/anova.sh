#!/bin/sh
# A two-factor ANOVA (design 4) of one numeric variable (n07) by two 5-level
# factors (q01, q02) of the peer benchmark study, timed side by side with GNU
# PSPP (GLM) and R (aov on data.table) in one run.
#
#   bench/anova.sh [RECORDS] [ROUNDS]
#
# RECORDS (default 1000000) records are generated once into $BENCH_DATA
# (default /tmp/orvalis-bench-anova) by the peer benchmark's generator, found
# in $PEER_BENCH (default: the shared bench folder beside the repository, or
# beside its parent folder). Each tool runs ROUNDS times (default 3), the
# tools taking turns; the median wall time, the median processor time and the
# largest peak memory are printed with the ratios. Needs: the built
# orvalis-run (make), python3, pspp, Rscript with data.table, GNU time.
set -eu

records=${1:-1000000}
rounds=${2:-3}
data=${BENCH_DATA:-/tmp/orvalis-bench-anova}
. "$(dirname "$0")/peer_study.sh"
# PSPP reads the job's three fields, then fits the model.
{ data_list q01 q02 n07; echo "GLM n07 BY q01 q02."; } > "$data/anova.sps"
# The generated codebook leaves the marker off each last value label, so the
# levels come from the data.
cat > "$data/Anova.pro" <<'PRO'
STUDY Big
TITLE Score by two factors
OPTIONS DS=Y CC=D CF=.05 CT=.05 DP=2 F1=F F2=F
ANOVA (4) N07 (Q01) (Q02)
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
    timed "$runner" -o "$data/Anova.rtf" "$data/Anova.pro" >> orvalis.times
    timed pspp anova.sps >> pspp.times
    timed Rscript "$repo/bench/anova_peer.R" data.dat >> r.times
    i=$((i + 1))
done

echo
echo "ANOVA (4) n07 by q01 and q02, $records records, median of $rounds runs"
echo "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
echo "$(median orvalis.times) $(median pspp.times) $(median r.times)" | awk '{
    printf "%-22s %9s %9s %9s\n", "tool", "seconds", "cpu s", "peak MiB"
    printf "%-22s %9.2f %9.2f %9.1f\n", "Orvalis (orvalis-run)", $1, $3, $2 / 1024
    printf "%-22s %9.2f %9.2f %9.1f\n", "GNU PSPP", $4, $6, $5 / 1024
    printf "%-22s %9.2f %9.2f %9.1f\n", "R data.table + aov", $7, $9, $8 / 1024
    printf "wall: PSPP / Orvalis %.1f x, R / Orvalis %.1f x\n", $4 / $1, $7 / $1
    printf "processor: PSPP / Orvalis %.1f x, R / Orvalis %.1f x\n", $6 / $3, $9 / $3
}'
