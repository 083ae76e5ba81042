#!/bin/sh
# A DISCRIMINANT of a three-group variable (q01 with the labels of its codes
# 1-3; records with 4 or 5 take no part) on the eight numeric variables
# (n01-n08) of the peer benchmark study, all eight forced in, with the
# classification functions, the classification matrix and the canonical
# functions, timed beside R (MASS::lda on data.table, with predict) in one
# run. GNU PSPP 1.6 has no DISCRIMINANT ("not yet implemented").
#
#   bench/discriminant.sh [RECORDS] [ROUNDS]
#
# RECORDS (default 1000000) records are generated once into $BENCH_DATA
# (default /tmp/orvalis-bench-discriminant) by the peer benchmark's
# generator; each tool runs ROUNDS times (default 3), taking turns; the
# median wall time, the median processor time and the largest peak memory
# are printed with the ratios. Needs: the built orvalis-run (make), python3,
# pspp (checked by the shared set-up), Rscript with data.table and MASS, GNU
# time.
set -eu

records=${1:-1000000}
rounds=${2:-3}
data=${BENCH_DATA:-/tmp/orvalis-bench-discriminant}
. "$(dirname "$0")/peer_study.sh"
# The study Groups: the big study's data, q01 labelled 1-3 only.
sed 's/^Response = 1=Strongly disagree.*$/Response = 1=Low^^2=Middle^^3=High^^\r/' "$data/Big.cod" > "$data/Groups.cod"
ln -sf Big.dat "$data/Groups.dat"
cat > "$data/Discriminant.pro" <<'PRO'
STUDY Groups
TITLE Groups of q01 by the numeric variables
OPTIONS FO=8 CO=Y CM=Y CV=Y GM=Y DP=3
DISCRIMINANT Q01 N01 N02 N03 N04 N05 N06 N07 N08
..
PRO

. "$repo/bench/timing.sh"

cd "$data"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
: > orvalis.times
: > r.times
i=0
while [ "$i" -lt "$rounds" ]; do
    timed "$runner" -o "$data/Discriminant.rtf" "$data/Discriminant.pro" >> orvalis.times
    timed Rscript "$repo/bench/discriminant_peer.R" data.dat >> r.times
    i=$((i + 1))
done

echo
echo "DISCRIMINANT of q01 (groups 1-3) by n01-n08, $records records, median of $rounds runs"
echo "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
echo "$(median orvalis.times) $(median r.times)" | awk '{
    printf "%-22s %9s %9s %9s\n", "tool", "seconds", "cpu s", "peak MiB"
    printf "%-22s %9.2f %9.2f %9.1f\n", "Orvalis (orvalis-run)", $1, $3, $2 / 1024
    printf "%-22s %9.2f %9.2f %9.1f\n", "R data.table + lda", $4, $6, $5 / 1024
    printf "wall: R / Orvalis %.1f x; processor: R / Orvalis %.1f x\n", $4 / $1, $6 / $3
}'
