#!/bin/sh
# CLUSTER (Ward's method, three clusters) of four numeric variables (n01-n04)
# of the first 1,000, 10,000 and 50,000 records of the peer benchmark study,
# timed side by side with R (hclust(dist(x)^2, "ward.D") on data.table) in
# one run. Both keep the cases with all four values.
#
#   bench/cluster.sh [SIZES] [R_MEMORY_KIB] [ROUNDS]
#
# SIZES (default "1000 10000 50000") are record counts; the largest is
# generated once into $BENCH_DATA (default /tmp/orvalis-bench-cluster) by the
# peer benchmark's generator (found as in peer_study.sh), and the smaller
# ones are its first records. R's distance matrix grows with the square of
# the cases, so R runs under a limit of R_MEMORY_KIB of address space
# (default 8000000) and a size beyond it is reported as failed rather than
# pressing the shared machine. Each tool runs ROUNDS times (default 3),
# pinned to one core (BENCH_CORE, default 1); the medians are printed.
# Needs: the built orvalis-run (make), python3, Rscript with data.table,
# GNU time, taskset.
set -eu

sizes=${1:-"1000 10000 50000"}
limit=${2:-8000000}
rounds=${3:-3}
records=0
for n in $sizes; do [ "$n" -gt "$records" ] && records=$n; done
data=${BENCH_DATA:-/tmp/orvalis-bench-cluster}
. "$(dirname "$0")/peer_study.sh"
cat > "$data/cluster.R" <<'RSCRIPT'
suppressPackageStartupMessages(library(data.table))
lines <- fread(commandArgs(TRUE)[1], sep = "\n", header = FALSE, quote = "", strip.white = FALSE,
               colClasses = "character", showProgress = FALSE)[[1L]]
d <- data.table(id = seq_along(lines))
for (i in 1:4) set(d, j = sprintf("n%02d", i),
                   value = as.numeric(substr(lines, 43 + 6 * (i - 1), 48 + 6 * (i - 1))))
rm(lines)
d[, id := NULL]
d <- na.omit(d)
hc <- hclust(dist(d)^2, method = "ward.D")
print(table(cutree(hc, 3)))
RSCRIPT

cd "$data"
. "$repo/bench/timing.sh"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo
echo "CLUSTER (Ward, 3 clusters) of N01-N04"
printf "%-8s %-10s %9s %9s %9s  %s\n" "records" "tool" "seconds" "cpu s" "peak MiB" "cluster sizes"
for n in $sizes; do
    head -n "$n" Big.dat > "C$n.dat"
    cp Big.cod "C$n.cod"
    printf 'STUDY C%s\r\nTITLE Ward\r\nOPTIONS TY=2 NC=3 DP=3\r\nCLUSTER N01 N02 N03 N04\r\n..\r\n' "$n" > "c$n.pro"
    : > orvalis.times
    : > r.times
    failed=
    i=0
    while [ "$i" -lt "$rounds" ]; do
        timed "$runner" -o "c$n.rtf" "c$n.pro" >> orvalis.times
        if [ -z "$failed" ] && (ulimit -v "$limit"
            /usr/bin/time -f "%e %M %U %S" -o time.txt taskset -c "${BENCH_CORE:-1}" Rscript cluster.R "C$n.dat" > out.txt 2>&1); then
            awk '{printf "%s %s %.2f\n", $1, $2, $3 + $4}' time.txt >> r.times
        else
            failed=$(grep -o 'cannot allocate[^"]*' out.txt | head -n 1)
            failed=${failed:-failed}
        fi
        i=$((i + 1))
    done
    sizes_ours=$(grep -o '\\tab [0-9]*\\tab  [0-9]* ' "c$n.rtf" | awk '{print $NF}' | sort -n | tr '\n' ' ')
    median orvalis.times | awk -v n="$n" -v s="$sizes_ours" '{printf "%-8s %-10s %9.2f %9.2f %9.1f  %s\n", n, "Orvalis", $1, $3, $2 / 1024, s}'
    if [ -z "$failed" ]; then
        sizes_r=$(awk 'NR == 3' out.txt | tr -s ' ' '\n' | grep . | sort -n | tr '\n' ' ')
        median r.times | awk -v n="$n" -v s="$sizes_r" '{printf "%-8s %-10s %9.2f %9.2f %9.1f  %s\n", n, "R hclust", $1, $3, $2 / 1024, s}'
    else
        printf "%-8s %-10s %s\n" "$n" "R hclust" "failed: $failed"
    fi
done
echo "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
