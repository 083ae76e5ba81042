#!/bin/sh
# PCA of the eight numeric variables of the peer benchmark study (one pass
# for the matrix), timed side by
# side with GNU PSPP (FACTOR /EXTRACTION=PC) and R (prcomp) in one run, with
# `wc -l` of the same file for the speed of reading it.
#
#   bench/pca.sh [RECORDS] [ROUNDS]
#
# RECORDS (default 1000000) records are generated once into $BENCH_DATA
# (default /tmp/orvalis-bench-pca) by the peer benchmark's generator, found
# in $PEER_BENCH (default: the shared bench folder beside the repository, or
# beside its parent folder). Each tool runs ROUNDS times (default 3), taking
# turns; the median wall time, the median processor time and the largest
# peak memory are printed with the ratios. Needs: the built orvalis-run
# (make), python3, pspp, Rscript with data.table, GNU time.
set -eu

records=${1:-1000000}
rounds=${2:-3}
data=${BENCH_DATA:-/tmp/orvalis-bench-pca}
. "$(dirname "$0")/peer_study.sh"
cat > "$data/Pca.pro" <<'PRO'
STUDY Big
TITLE Principal components of N01-N08
OPTIONS PC=A DP=4
PCA N01 N02 N03 N04 N05 N06 N07 N08
..
PRO
# A DATA LIST of the job's fields, then the same model.
data_list n01 n02 n03 n04 n05 n06 n07 n08 > "$data/pca.sps"
cat >> "$data/pca.sps" <<'SPS'
FACTOR /VARIABLES=n01 n02 n03 n04 n05 n06 n07 n08 /EXTRACTION=PC /PRINT=INITIAL EXTRACTION.
SPS
cat > "$data/pca.R" <<'RSCRIPT'
suppressPackageStartupMessages(library(data.table))
lines <- fread("data.dat", sep = "\n", header = FALSE, quote = "", strip.white = FALSE,
               colClasses = "character", showProgress = FALSE)[[1L]]
d <- data.table(id = seq_along(lines))
for (i in 1:8) set(d, j = sprintf("n%02d", i),
                   value = as.numeric(substr(lines, 43 + 6 * (i - 1), 48 + 6 * (i - 1))))
rm(lines)
d[, id := NULL]
# The eigen of the correlations, as Orvalis and PSPP work (prcomp's SVD of
# the whole data would be the slower way to the same components).
e <- eigen(cor(d, use = "complete.obs"), symmetric = TRUE)
print(e$values); print(e$vectors %*% diag(sqrt(e$values)))
RSCRIPT

. "$repo/bench/timing.sh"

cd "$data"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
: > orvalis.times
: > pspp.times
: > r.times
: > wc.times
i=0
while [ "$i" -lt "$rounds" ]; do
    timed "$runner" -o "$data/Pca.rtf" "$data/Pca.pro" >> orvalis.times
    timed pspp pca.sps >> pspp.times
    timed Rscript pca.R >> r.times
    timed wc -l Big.dat >> wc.times
    i=$((i + 1))
done

echo
echo "PCA of N01-N08, $records records, median of $rounds runs"
echo "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
echo "$(median orvalis.times) $(median pspp.times) $(median r.times) $(median wc.times)" | awk '{
    printf "%-22s %9s %9s %9s\n", "tool", "seconds", "cpu s", "peak MiB"
    printf "%-22s %9.2f %9.2f %9.1f\n", "Orvalis (orvalis-run)", $1, $3, $2 / 1024
    printf "%-22s %9.2f %9.2f %9.1f\n", "GNU PSPP", $4, $6, $5 / 1024
    printf "%-22s %9.2f %9.2f %9.1f\n", "R eigen(cor)", $7, $9, $8 / 1024
    printf "%-22s %9.2f %9.2f %9.1f\n", "wc -l", $10, $12, $11 / 1024
    printf "wall: PSPP / Orvalis %.1f x, R / Orvalis %.1f x\n", $4 / $1, $7 / $1
}'
