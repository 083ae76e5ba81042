#!/bin/sh
# REGRESS of one numeric variable on another (N02 on N01) over the peer
# benchmark study, timed side by side with GNU PSPP (REGRESSION) and R
# (data.table's fread, then lm) in one run.
#
#   bench/regress.sh [RECORDS] [ROUNDS]
#
# RECORDS (default 1000000) records are generated once into $BENCH_DATA
# (default /tmp/orvalis-bench-regress) by the peer benchmark's generator,
# found in $PEER_BENCH (default: the shared bench folder beside the
# repository, or beside its parent folder). Each tool runs ROUNDS times
# (default 3), the tools taking turns; the median wall time, the median
# processor time and the largest peak memory are printed with the ratios.
# Needs: the built orvalis-run (make), python3, pspp, Rscript with
# data.table, GNU time (Debian packages pspp r-base-core r-cran-data.table
# time).
set -eu

records=${1:-1000000}
rounds=${2:-3}
data=${BENCH_DATA:-/tmp/orvalis-bench-regress}
. "$(dirname "$0")/peer_study.sh"
# A DATA LIST of the job's two fields, then the same model.
data_list n01 n02 > "$data/regress.sps"
echo "REGRESSION /VARIABLES=n01 /DEPENDENT=n02 /STATISTICS=COEFF R ANOVA." >> "$data/regress.sps"
cat > "$data/regress.R" <<'RSCRIPT'
suppressMessages(library(data.table))
lines <- fread("data.dat", sep = "\n", header = FALSE, colClasses = "character", strip.white = FALSE)[[1]]
n01 <- as.numeric(substr(lines, 43, 48))
n02 <- as.numeric(substr(lines, 49, 54))
print(summary(lm(n02 ~ n01)))
RSCRIPT
cat > "$data/Regress.pro" <<'EOF2'
STUDY Big
TITLE N02 on N01
OPTIONS TX=H TY=H ST=Y DP=4 CL=95
REGRESS N02 N01
..
EOF2

. "$repo/bench/timing.sh"

cd "$data"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
: > orvalis.times
: > pspp.times
: > r.times
i=0
while [ "$i" -lt "$rounds" ]; do
    timed "$runner" -o "$data/Regress.rtf" "$data/Regress.pro" >> orvalis.times
    timed pspp regress.sps >> pspp.times
    timed Rscript regress.R >> r.times
    i=$((i + 1))
done

echo
echo "REGRESS N02 on N01, $records records, median of $rounds runs"
echo "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
echo "$(median orvalis.times) $(median pspp.times) $(median r.times)" | awk '{
    printf "%-22s %9s %9s %9s\n", "tool", "seconds", "cpu s", "peak MiB"
    printf "%-22s %9.2f %9.2f %9.1f\n", "Orvalis (orvalis-run)", $1, $3, $2 / 1024
    printf "%-22s %9.2f %9.2f %9.1f\n", "GNU PSPP", $4, $6, $5 / 1024
    printf "%-22s %9.2f %9.2f %9.1f\n", "R data.table + lm", $7, $9, $8 / 1024
    printf "wall: PSPP / Orvalis %.1f x, R / Orvalis %.1f x\n", $4 / $1, $7 / $1
}'
