#!/bin/sh
# CANONICAL of two sets of four numeric variables (n01-n04 with n05-n08) of
# the peer benchmark study, timed side by side with R (cancor on
# data.table) in one run.
#
#   bench/canonical.sh [RECORDS] [ROUNDS]
#
# RECORDS (default 1000000) records are generated once into $BENCH_DATA
# (default /tmp/orvalis-bench-canonical) by the peer benchmark's generator,
# found in $PEER_BENCH (default: the shared bench folder beside the
# repository, or beside its parent folder). Each tool runs ROUNDS times
# (default 3), taking turns; the median wall time, the median processor time
# and the largest peak memory are printed with the ratio. Needs: the built
# orvalis-run (make), python3, Rscript with data.table, GNU time.
set -eu

records=${1:-1000000}
rounds=${2:-3}
data=${BENCH_DATA:-/tmp/orvalis-bench-canonical}
. "$(dirname "$0")/peer_study.sh"
cat > "$data/Canonical.pro" <<'PRO'
STUDY Big
TITLE Canonical correlation of N01-N04 with N05-N08
OPTIONS DS=Y RS=Y CT=Y CL=Y RT=Y RF=Y DP=4
CANONICAL N01 N02 N03 N04 WITH N05 N06 N07 N08
..
PRO
cat > "$data/canonical.R" <<'RSCRIPT'
suppressPackageStartupMessages(library(data.table))
lines <- fread("data.dat", sep = "\n", header = FALSE, quote = "", strip.white = FALSE,
               colClasses = "character", showProgress = FALSE)[[1L]]
d <- data.table(id = seq_along(lines))
for (i in 1:8) set(d, j = sprintf("n%02d", i),
                   value = as.numeric(substr(lines, 43 + 6 * (i - 1), 48 + 6 * (i - 1))))
rm(lines)
d[, id := NULL]
d <- na.omit(d)
x <- as.matrix(d[, 1:4]); y <- as.matrix(d[, 5:8])
cc <- cancor(x, y)
print(cc$cor)
RSCRIPT

. "$repo/bench/timing.sh"

cd "$data"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
: > orvalis.times
: > r.times
i=0
while [ "$i" -lt "$rounds" ]; do
    timed "$runner" -o "$data/Canonical.rtf" "$data/Canonical.pro" >> orvalis.times
    timed Rscript canonical.R >> r.times
    i=$((i + 1))
done

echo
echo "CANONICAL of N01-N04 with N05-N08, $records records, median of $rounds runs"
echo "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
echo "$(median orvalis.times) $(median r.times)" | awk '{
    printf "%-22s %9s %9s %9s\n", "tool", "seconds", "cpu s", "peak MiB"
    printf "%-22s %9.2f %9.2f %9.1f\n", "Orvalis (orvalis-run)", $1, $3, $2 / 1024
    printf "%-22s %9.2f %9.2f %9.1f\n", "R cancor", $4, $6, $5 / 1024
    printf "wall: R / Orvalis %.1f x\n", $4 / $1
}'
