#!/bin/bash
# The batch runner's own start: orvalis-run on a 10-record study (the first ten
# records of the demo study), where nearly all of a run is start-up.
#
#   bench/startup.sh [ROUNDS] [RUNNER]
#
# Each command runs ROUNDS times (default 30), the commands taking turns; the
# median and the fastest wall time and the median processor time (user +
# system) in milliseconds are printed with the load average before and after
# (on a busy machine the processor times compare better). RUNNER defaults to
# the built build/apps/orvalis-run; another build's runner compares two
# versions. Needs bash and the built runner.
set -eu

rounds=${1:-30}
repo=$(cd "$(dirname "$0")/.." && pwd)
runner=${2:-$repo/build/apps/orvalis-run}
[ -x "$runner" ] || { echo "missing: $runner (run make first)" >&2; exit 1; }

work=$(mktemp -d /tmp/orvalis-bench-startup.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
cp "$repo/examples/Satisfaction.cod" "$work/Small.cod"
# Ten records and the end mark.
head -n 10 "$repo/examples/Satisfaction.dat" > "$work/Small.dat"
printf '\032' >> "$work/Small.dat"

cat > "$work/frequencies.pro" <<'EOF'
STUDY Small
TITLE Frequencies
OPTIONS TF=A PN=Y CP=Y DP=1
FREQUENCIES REGION CHANNEL RECOMMEND
..
EOF
cat > "$work/descriptive.pro" <<'EOF'
STUDY Small
TITLE Descriptive statistics
OPTIONS OA=Y ST=(NC ME MD US MI MA) DP=2
DESCRIPTIVE OVERALL QUALITY STAFF VALUE RECOMMEND AGE
..
EOF
cat > "$work/crosstabs.pro" <<'EOF'
STUDY Small
TITLE Overall satisfaction by region
OPTIONS FC=Y ST=Y DP=1
CROSSTABS OVERALL BY REGION
..
EOF

export ORVALIS_HOME="$work/home" ORVALIS_SECRET_STORE=file
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM || true

# Every command must work before it is timed.
for name in frequencies descriptive crosstabs; do
    "$runner" -o "$work/$name.rtf" "$work/$name.pro" > /dev/null 2> "$work/err.txt" || {
        echo "failed: $name" >&2
        cat "$work/err.txt" >&2
        exit 1
    }
done

# One run pinned to one core (BENCH_CORE, default 1): "wall-ms cpu-ms"
# (bash's own timing of the child).
TIMEFORMAT='%3R %3U %3S'
timed() {
    local t
    t=$( { time taskset -c "${BENCH_CORE:-1}" "$@" > /dev/null 2>&1; } 2>&1)
    echo "$t" | awk '{ printf "%.1f %.1f\n", $1 * 1000, ($2 + $3) * 1000 }'
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# The floor under any run: a program with the runner's Qt libraries, timed
# step by step (built beside the runner as bench/startup_floor).
floor=$(dirname "$runner")/../bench/startup_floor
steps=""
[ -x "$floor" ] && steps="loaded platform measure"
for label in version frequencies descriptive crosstabs $steps; do
    : > "$work/$label.times"
done
i=0
while [ "$i" -lt "$rounds" ]; do
    timed "$runner" --version >> "$work/version.times"
    for step in $steps; do
        timed "$floor" "$step" >> "$work/$step.times"
    done
    for name in frequencies descriptive crosstabs; do
        timed "$runner" -o "$work/$name.rtf" "$work/$name.pro" >> "$work/$name.times"
    done
    i=$((i + 1))
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.1f", v[int((NR + 1) / 2)] }'; }

echo "orvalis-run on 10 records: $runner"
echo "rounds: $rounds, load average before: $load_before, after: $load_after"
printf '%-14s %14s %12s %14s\n' command "median wall ms" "best wall ms" "median cpu ms"
for label in version frequencies descriptive crosstabs $steps; do
    case $label in
    version) shown=--version ;;
    loaded) shown="Qt loaded" ;;
    platform) shown="+ platform" ;;
    measure) shown="+ 1 text" ;;
    *) shown=$(echo "$label" | tr a-z A-Z) ;;
    esac
    printf '%-14s %14s %12s %14s\n' "$shown" "$(cut -d' ' -f1 "$work/$label.times" | median)" \
        "$(cut -d' ' -f1 "$work/$label.times" | sort -n | head -n 1 | awk '{ printf "%.1f", $1 }')" \
        "$(cut -d' ' -f2 "$work/$label.times" | median)"
done
