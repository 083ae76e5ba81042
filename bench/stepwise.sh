#!/bin/sh
# STEPWISE of one numeric variable on the other seven (N01 on N02..N08)
# over the peer benchmark study, timed side by side with GNU PSPP
# (REGRESSION, all seven entered) and R (data.table's fread, then lm) in one
# run.
#
#   bench/stepwise.sh [RECORDS] [ROUNDS]
#
# RECORDS (default 1000000) records are generated once into $BENCH_DATA
# (default /tmp/orvalis-bench-stepwise) by the peer benchmark's generator,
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
data=${BENCH_DATA:-/tmp/orvalis-bench-stepwise}
. "$(dirname "$0")/peer_study.sh"
# A DATA LIST of the job's fields, then the same model.
data_list n01 n02 n03 n04 n05 n06 n07 n08 > "$data/stepwise.sps"
echo "REGRESSION /VARIABLES=n02 n03 n04 n05 n06 n07 n08 /DEPENDENT=n01 /STATISTICS=COEFF R ANOVA." >> "$data/stepwise.sps"
cat > "$data/stepwise.R" <<'RSCRIPT'
suppressMessages(library(data.table))
lines <- fread("data.dat", sep = "\n", header = FALSE, colClasses = "character", strip.white = FALSE)[[1]]
d <- as.data.frame(lapply(0:7, function(i) as.numeric(substr(lines, 43 + 6 * i, 48 + 6 * i))))
names(d) <- sprintf("n%02d", 1:8)
print(summary(lm(n01 ~ ., d)))
RSCRIPT
cat > "$data/Stepwise.pro" <<'EOF2'
STUDY Big
TITLE N01 on N02 to N08
OPTIONS FE=4 FR=3.9 SL=100 DP=4 CL=95 PS=Y ST=Y RS=Y RC=Y
STEPWISE N01 N02 N03 N04 N05 N06 N07 N08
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
    timed "$runner" -o "$data/Stepwise.rtf" "$data/Stepwise.pro" >> orvalis.times
    timed pspp stepwise.sps >> pspp.times
    timed Rscript stepwise.R >> r.times
    i=$((i + 1))
done

echo
echo "STEPWISE N01 on N02..N08, $records records, median of $rounds runs"
echo "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
echo "$(median orvalis.times) $(median pspp.times) $(median r.times)" | awk '{
    printf "%-22s %9s %9s %9s\n", "tool", "seconds", "cpu s", "peak MiB"
    printf "%-22s %9.2f %9.2f %9.1f\n", "Orvalis (orvalis-run)", $1, $3, $2 / 1024
    printf "%-22s %9.2f %9.2f %9.1f\n", "GNU PSPP", $4, $6, $5 / 1024
    printf "%-22s %9.2f %9.2f %9.1f\n", "R data.table + lm", $7, $9, $8 / 1024
    printf "wall: PSPP / Orvalis %.1f x, R / Orvalis %.1f x\n", $4 / $1, $7 / $1
}'
