#!/bin/sh
# DESCRIPTIVE of the eight numeric variables of the peer benchmark study,
# timed side by side with GNU PSPP (DESCRIPTIVES) and R data.table in one run.
#
#   bench/descriptives.sh [RECORDS] [ROUNDS]
#
# RECORDS (default 1000000) records are generated once into $BENCH_DATA
# (default /tmp/orvalis-bench-descriptives) by the peer benchmark's generator,
# found in $PEER_BENCH (default: the shared bench folder beside the
# repository, or beside its parent folder). Each tool runs ROUNDS times
# (default 3), the tools taking turns, and the median wall time, the median
# processor time (user + system) and the largest peak memory are printed with
# the ratios and the load average before and after (on a busy machine the
# processor times compare better). Needs: the built orvalis-run (make),
# python3, pspp, Rscript with data.table, GNU time (Debian packages pspp
# r-base-core r-cran-data.table time).
set -eu

records=${1:-1000000}
rounds=${2:-3}
data=${BENCH_DATA:-/tmp/orvalis-bench-descriptives}
. "$(dirname "$0")/peer_study.sh"
{ data_list n01 n02 n03 n04 n05 n06 n07 n08; echo "DESCRIPTIVES n01 TO n08."; } > "$data/descriptives.sps"
cat > "$data/Descriptives.pro" <<'EOF'
STUDY Big
TITLE Numeric variables
OPTIONS OA=Y ST=(NC ME US MI MA) DP=2
DESCRIPTIVE N01-N08
..
EOF

. "$repo/bench/timing.sh"

cd "$data"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
: > orvalis.times
: > pspp.times
: > r.times
i=0
while [ "$i" -lt "$rounds" ]; do
    timed "$runner" -o "$data/Descriptives.rtf" "$data/Descriptives.pro" >> orvalis.times
    timed pspp descriptives.sps >> pspp.times
    timed Rscript "$repo/bench/fair_peer.R" descriptives data.dat >> r.times
    i=$((i + 1))
done

echo
echo "DESCRIPTIVE of 8 numeric variables, $records records, median of $rounds runs"
echo "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
echo "$(median orvalis.times) $(median pspp.times) $(median r.times)" | awk '{
    printf "%-22s %9s %9s %9s\n", "tool", "seconds", "cpu s", "peak MiB"
    printf "%-22s %9.2f %9.2f %9.1f\n", "Orvalis (orvalis-run)", $1, $3, $2 / 1024
    printf "%-22s %9.2f %9.2f %9.1f\n", "GNU PSPP", $4, $6, $5 / 1024
    printf "%-22s %9.2f %9.2f %9.1f\n", "R data.table", $7, $9, $8 / 1024
    printf "wall: PSPP / Orvalis %.1f x, R data.table / Orvalis %.1f x\n", $4 / $1, $7 / $1
    printf "processor: PSPP / Orvalis %.1f x, R data.table / Orvalis %.1f x\n", $6 / $3, $9 / $3
}'
