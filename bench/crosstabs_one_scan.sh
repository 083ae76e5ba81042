#!/bin/sh
# CROSSTABS of 10 tables in one command against CROSSTABS of one table (one
# pass over the file) on the peer benchmark study, with `wc -l` of the same
# file as the floor. With one scan per command the 10 tables take no more
# than about 3 times the one table.
#
#   bench/crosstabs_one_scan.sh [RECORDS] [ROUNDS]
#
# RECORDS (default 1000000) records are generated once into $BENCH_DATA
# (default /tmp/orvalis-bench-crosstabs-scan) by the peer benchmark's
# generator, found in $PEER_BENCH (default: the shared bench folder beside the
# repository, or beside its parent folder). Each job runs ROUNDS times
# (default 5), the jobs taking turns; the median wall time, the median
# processor time (user + system) and the largest peak memory are printed.
# Needs: the built orvalis-run (make), python3, GNU time (Debian: time).
set -eu

records=${1:-1000000}
rounds=${2:-5}
repo=$(cd "$(dirname "$0")/.." && pwd)
peer=${PEER_BENCH:-$repo/../shared/bench}
[ -n "${PEER_BENCH:-}" ] || [ -f "$peer/gen_study.py" ] || peer=$repo/../../shared/bench
data=${BENCH_DATA:-/tmp/orvalis-bench-crosstabs-scan}
runner=${ORVALIS_RUN:-$repo/build/apps/orvalis-run}

for tool in python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$runner" ] || { echo "missing: $runner (run make first)" >&2; exit 1; }
[ -f "$peer/gen_study.py" ] || { echo "missing: $peer/gen_study.py (set PEER_BENCH)" >&2; exit 1; }

mkdir -p "$data" "$data/home"
if [ ! -f "$data/Bench.dat" ] || [ "$(cat "$data/records" 2>/dev/null)" != "$records" ]; then
    echo "Generating $records records in $data ..."
    python3 "$peer/gen_study.py" "$records" "$data/Bench.dat"
    echo "$records" > "$data/records"
fi
[ -f "$data/Bench.cod" ] || python3 "$peer/gen_study.py" --codebook "$data/Bench.cod"

# Categories from the data, counts only; fields of one and two columns.
cat > "$data/One.pro" <<'EOF'
STUDY Bench
OPTIONS CC=D PF=N ST=N
CROSSTABS Q01 BY Q25
..
EOF
cat > "$data/Ten.pro" <<'EOF'
STUDY Bench
OPTIONS CC=D PF=N ST=N
CROSSTABS Q01 Q02 BY Q11 Q12 Q19 Q25 Q30
..
EOF

. "$repo/bench/timing.sh"

cd "$data"
export ORVALIS_HOME="$data/home" ORVALIS_SECRET_STORE=file
cat Bench.dat > /dev/null # a warm page cache
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
: > wc.times
: > one.times
: > ten.times
i=0
while [ "$i" -lt "$rounds" ]; do
    timed wc -l Bench.dat >> wc.times
    timed "$runner" -o "$data/One.rtf" "$data/One.pro" >> one.times
    timed "$runner" -o "$data/Ten.rtf" "$data/Ten.pro" >> ten.times
    i=$((i + 1))
done

tables=$(grep -c 'Crosstabs' Ten.rtf || true)
echo
echo "CROSSTABS over $records records, median of $rounds runs ($tables table titles in Ten.rtf)"
echo "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
echo "$(median wc.times) $(median one.times) $(median ten.times)" | awk '{
    printf "%-26s %9s %9s %9s\n", "job", "seconds", "cpu s", "peak MiB"
    printf "%-26s %9.3f %9.2f %9.1f\n", "wc -l", $1, $3, $2 / 1024
    printf "%-26s %9.3f %9.2f %9.1f\n", "CROSSTABS, 1 table", $4, $6, $5 / 1024
    printf "%-26s %9.3f %9.2f %9.1f\n", "CROSSTABS, 10 tables", $7, $9, $8 / 1024
    printf "10 tables / 1 table: wall %.2f x, processor %.2f x\n", $7 / $4, $9 / $6
}'
