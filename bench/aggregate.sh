#!/bin/sh
# True aggregation of the peer benchmark study by one categorical variable
# (Q01): mean, SD, minimum and maximum of the eight numeric variables, timed
# side by side with GNU PSPP (AGGREGATE /PRESORTED) and R data.table in one run.
#
#   bench/aggregate.sh [RECORDS] [ROUNDS]
#
# The aggregation groups adjacent records, so the study is sorted on Q01 once
# (GNU sort) and every tool reads the sorted file; PSPP and R read only the
# nine variables used. Data in $BENCH_DATA (default /tmp/orvalis-bench-aggregate);
# needs the built bench_aggregate (make), python3, pspp, Rscript with
# data.table and GNU time.
set -eu

records=${1:-1000000}
rounds=${2:-3}
data=${BENCH_DATA:-/tmp/orvalis-bench-aggregate}
. "$(dirname "$0")/peer_study.sh"
bench=$repo/build/bench/bench_aggregate
[ -x "$bench" ] || { echo "missing: $bench (run make first)" >&2; exit 1; }

cd "$data"
if [ ! -f sorted.dat ] || [ sorted.dat -ot Big.dat ]; then
    LC_ALL=C sort -s -t'|' -k1.1,1.1 Big.dat > sorted.dat
fi
cat > aggregate.sps <<'SPS'
DATA LIST FIXED FILE='sorted.dat' RECORDS=1
  / q01 1 n01 43-48 (2) n02 49-54 (2) n03 55-60 (2) n04 61-66 (2) n05 67-72 (2)
    n06 73-78 (2) n07 79-84 (2) n08 85-90 (2).
AGGREGATE OUTFILE='pspp_aggregate.sav' /PRESORTED /BREAK=q01
  /m1 TO m8 = MEAN(n01 TO n08) /s1 TO s8 = SD(n01 TO n08)
  /lo1 TO lo8 = MIN(n01 TO n08) /hi1 TO hi8 = MAX(n01 TO n08).
SPS

. "$repo/bench/timing.sh"

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
: > orvalis.times
: > pspp.times
: > r.times
i=0
while [ "$i" -lt "$rounds" ]; do
    timed "$bench" Big.cod sorted.dat Aggregated >> orvalis.times
    timed pspp aggregate.sps >> pspp.times
    timed Rscript "$repo/bench/aggregate_peer.R" sorted.dat r_aggregate.csv >> r.times
    i=$((i + 1))
done

echo
echo "AGGREGATE of 8 numeric variables by Q01 (mean, SD, min, max), $records records, median of $rounds runs"
echo "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
echo "$(median orvalis.times) $(median pspp.times) $(median r.times)" | awk '{
    printf "%-22s %9s %9s %9s\n", "tool", "seconds", "cpu s", "peak MiB"
    printf "%-22s %9.2f %9.2f %9.1f\n", "Orvalis", $1, $3, $2 / 1024
    printf "%-22s %9.2f %9.2f %9.1f\n", "GNU PSPP", $4, $6, $5 / 1024
    printf "%-22s %9.2f %9.2f %9.1f\n", "R data.table", $7, $9, $8 / 1024
    printf "wall: PSPP / Orvalis %.1f x, R data.table / Orvalis %.1f x\n", $4 / $1, $7 / $1
    printf "processor: PSPP / Orvalis %.1f x, R data.table / Orvalis %.1f x\n", $6 / $3, $9 / $3
}'
