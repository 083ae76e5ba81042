#!/bin/sh
# LOGIT of a two-valued outcome (made with RECODE from the categorical Q01)
# on the eight numeric variables of the peer benchmark study, timed side by
# side with GNU PSPP (LOGISTIC REGRESSION) and R (glm) in one run, with
# `wc -l` of the same file for the speed of reading it.
#
#   bench/logit.sh [RECORDS] [ROUNDS]
#
# RECORDS (default 1000000) records are generated once into $BENCH_DATA
# (default /tmp/orvalis-bench-logit) by the peer benchmark's generator, found
# in $PEER_BENCH (default: the shared bench folder beside the repository, or
# beside its parent folder). Each tool runs ROUNDS times (default 3), taking
# turns; the median wall time, the median processor time and the largest
# peak memory are printed with the ratios. Needs: the built orvalis-run
# (make), python3, pspp, Rscript with data.table, GNU time.
set -eu

records=${1:-1000000}
rounds=${2:-3}
data=${BENCH_DATA:-/tmp/orvalis-bench-logit}
. "$(dirname "$0")/peer_study.sh"
cat > "$data/Logit.pro" <<'PRO'
STUDY Big
TITLE Logistic regression of Q01 in 1-3
NEW (N1) HIGH
COMPUTE HIGH = Q01
RECODE HIGH (1-3=1)(4-9=0)
OPTIONS DP=4 CT=Y
LOGIT HIGH N01 N02 N03 N04 N05 N06 N07 N08
..
PRO
# A DATA LIST of the job's fields, then the same model.
data_list q01 n01 n02 n03 n04 n05 n06 n07 n08 > "$data/logit.sps"
cat >> "$data/logit.sps" <<'SPS'
RECODE q01 (1 thru 3=1) (4 thru 9=0) INTO high.
LOGISTIC REGRESSION high WITH n01 n02 n03 n04 n05 n06 n07 n08.
SPS
cat > "$data/logit.R" <<'RSCRIPT'
suppressPackageStartupMessages(library(data.table))
lines <- fread("data.dat", sep = "\n", header = FALSE, quote = "", strip.white = FALSE,
               colClasses = "character", showProgress = FALSE)[[1L]]
q01 <- as.integer(substr(lines, 1, 1))
d <- data.table(high = ifelse(q01 <= 3, 1, 0))
for (i in 1:8) set(d, j = sprintf("n%02d", i),
                   value = as.numeric(substr(lines, 43 + 6 * (i - 1), 48 + 6 * (i - 1))))
rm(lines)
f <- glm(high ~ n01 + n02 + n03 + n04 + n05 + n06 + n07 + n08, family = binomial, data = d)
print(summary(f)); print(logLik(f))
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
    timed "$runner" -o "$data/Logit.rtf" "$data/Logit.pro" >> orvalis.times
    timed pspp logit.sps >> pspp.times
    timed Rscript logit.R >> r.times
    timed wc -l Big.dat >> wc.times
    i=$((i + 1))
done

echo
echo "LOGIT of Q01 in 1-3 on N01-N08, $records records, median of $rounds runs"
echo "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
echo "$(median orvalis.times) $(median pspp.times) $(median r.times) $(median wc.times)" | awk '{
    printf "%-22s %9s %9s %9s\n", "tool", "seconds", "cpu s", "peak MiB"
    printf "%-22s %9.2f %9.2f %9.1f\n", "Orvalis (orvalis-run)", $1, $3, $2 / 1024
    printf "%-22s %9.2f %9.2f %9.1f\n", "GNU PSPP", $4, $6, $5 / 1024
    printf "%-22s %9.2f %9.2f %9.1f\n", "R glm", $7, $9, $8 / 1024
    printf "%-22s %9.2f %9.2f %9.1f\n", "wc -l", $10, $12, $11 / 1024
    printf "wall: PSPP / Orvalis %.1f x, R / Orvalis %.1f x\n", $4 / $1, $7 / $1
}'
