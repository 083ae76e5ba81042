#!/bin/sh
# A FACTOR of the eight numeric variables (n01-n08) of the peer benchmark
# study (principal components, varimax), timed side by side with GNU
# PSPP (FACTOR) and R (eigen(cor()) on data.table) in one run.
#
#   bench/anova.sh [RECORDS] [ROUNDS]
#
# RECORDS (default 1000000) records are generated once into $BENCH_DATA
# (default /tmp/orvalis-bench-factor) by the peer benchmark's generator, found
# in $PEER_BENCH (default: the shared bench folder beside the repository, or
# beside its parent folder). Each tool runs ROUNDS times (default 3), the
# tools taking turns; the median wall time, the median processor time and the
# largest peak memory are printed with the ratios. Needs: the built
# orvalis-run (make), python3, pspp, Rscript with data.table, GNU time.
set -eu

records=${1:-1000000}
rounds=${2:-3}
data=${BENCH_DATA:-/tmp/orvalis-bench-factor}
. "$(dirname "$0")/peer_study.sh"
# PSPP reads the job's eight fields, then factors.
{ data_list n01 n02 n03 n04 n05 n06 n07 n08
  echo "FACTOR /VARIABLES=n01 TO n08 /EXTRACTION=PC /CRITERIA=FACTORS(2) /ROTATION=VARIMAX."; } > "$data/factor.sps"
cat > "$data/Factor.pro" <<'PRO'
STUDY Big
TITLE Structure of the numeric variables
OPTIONS DS=Y PC=Y TY=V DI=1 EX=1 NF=2 IT=1000 TL=.00001 RF=.1 DP=3
FACTOR N01 N02 N03 N04 N05 N06 N07 N08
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
    timed "$runner" -o "$data/Factor.rtf" "$data/Factor.pro" >> orvalis.times
    timed pspp factor.sps >> pspp.times
    timed Rscript "$repo/bench/factor_peer.R" data.dat >> r.times
    i=$((i + 1))
done

echo
echo "FACTOR of n01-n08, $records records, median of $rounds runs"
echo "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
echo "$(median orvalis.times) $(median pspp.times) $(median r.times)" | awk '{
    printf "%-22s %9s %9s %9s\n", "tool", "seconds", "cpu s", "peak MiB"
    printf "%-22s %9.2f %9.2f %9.1f\n", "Orvalis (orvalis-run)", $1, $3, $2 / 1024
    printf "%-22s %9.2f %9.2f %9.1f\n", "GNU PSPP", $4, $6, $5 / 1024
    printf "%-22s %9.2f %9.2f %9.1f\n", "R data.table + eigen", $7, $9, $8 / 1024
    printf "wall: PSPP / Orvalis %.1f x, R / Orvalis %.1f x\n", $4 / $1, $7 / $1
    printf "processor: PSPP / Orvalis %.1f x, R / Orvalis %.1f x\n", $6 / $3, $9 / $3
}'
