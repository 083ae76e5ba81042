#!/usr/bin/env bash
# Times .ci/run on two cores from clean clones of the committed tree, as CI
# runs it: first cold (an empty compiler cache), then warm (a second clone in
# another folder, served by the cache the first run filled).
#
#   scripts/time-ci.sh [cold|warm|both]     (default both)
#   scripts/time-ci.sh step TARGET [ARGS]   one make target alone, cold
#                                           (make TARGET JOBS=2 ARGS, say
#                                           test-tsan, or test with .ci/run's
#                                           OPT_FLAGS="-O2 -DNDEBUG")
#
# The machine's load average is printed at the start and the end of each run:
# on a shared machine it says how far the figure is from a quiet one's. The
# CPU time of the run (and of each step, which .ci/run prints) counts the
# same under any load: half of it is what the run takes at the least on two
# idle cores (more where a step leaves a core idle, as a lone long test does).
# CORES picks the processors (default 0,1); KEEP=1 keeps the work folder
# (with each run's build logs: see keep_logs).
# The clones, their builds and the cache live in a folder under /tmp, and
# each run's output goes to a log file there. Every run clones into the same
# folder, as CI's clean clones land in one place; FOLDERS=other gives each
# run a folder of its own (what a clone elsewhere on the machine sees: the
# test files compiled with the checkout's fixture folders in their
# definitions are compiled again).
set -euo pipefail

which=${1:-both}
cores=${CORES:-0,1}
repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/orvalis-ci-time.XXXXXX)
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
export CCACHE_DIR="$work/ccache"

load() { cut -d' ' -f1-3 /proc/loadavg; }
# CPU seconds (user and system) of this shell's finished children.
children_cpu() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%d", ($16 + $17) / hz }' /proc/$$/stat; }

# keep_logs NAME CLONE: each build folder's .ninja_log (every compile and
# link with its start and end, in ms) and the ThreadSanitizer run's logs go
# to NAME-<folder>.ninja_log and NAME-tsan-logs in the work folder (KEEP=1).
keep_logs() {
    local dir
    for dir in "$2"/build*/; do
        dir=${dir%/}
        [ -f "$dir/.ninja_log" ] && cp "$dir/.ninja_log" "$work/$1-${dir##*/}.ninja_log"
        [ -d "$dir/tsan-logs" ] && cp -r "$dir/tsan-logs" "$work/$1-tsan-logs"
    done
    return 0
}

# timed_run NAME [COMMAND...]: COMMAND (default .ci/run) in a clean clone.
timed_run() {
    local name=$1 clone="$work/checkout"
    shift
    [ $# -gt 0 ] || set -- .ci/run
    [ "${FOLDERS:-same}" = same ] || clone="$work/$name"
    git clone -q "$repo" "$clone"
    local start cpu
    start=$(date +%s)
    cpu=$(children_cpu)
    echo "$name: started $(date -u +%H:%M:%S) UTC, load average $(load)"
    if ! (cd "$clone" && taskset -c "$cores" "$@") >"$work/$name.log" 2>&1; then
        echo "$name: $* failed after $(($(date +%s) - start)) s; the end of its log:"
        tail -n 30 "$work/$name.log"
        grep -E '^make [a-z-]*: [0-9]+ s' "$work/$name.log" | sed 's/^/    /' || true
        keep_logs "$name" "$clone"
        exit 1
    fi
    local seconds=$(($(date +%s) - start))
    cpu=$(($(children_cpu) - cpu))
    echo "$name: $seconds s ($((seconds / 60)) min $((seconds % 60)) s) on cores $cores, load average at the end $(load)"
    echo "$name: CPU $cpu s; on two idle cores at least $((cpu / 2)) s ($((cpu / 120)) min $((cpu / 2 % 60)) s)"
    grep -E 'tests passed|Hits:|Misses:|^make [a-z-]*: [0-9]+ s' "$work/$name.log" | sed 's/^/    /' || true
    keep_logs "$name" "$clone"
    # The build folders are big; the cache is what the warm run needs.
    rm -rf "$clone"
}

echo "commit $(git -C "$repo" rev-parse --short HEAD), work folder $work"
case $which in
cold) timed_run cold ;;
warm)
    # A warm run needs a filled cache: fill it untimed first.
    timed_run fill >/dev/null
    timed_run warm
    ;;
both)
    timed_run cold
    timed_run warm
    ;;
step)
    [ -n "${2:-}" ] || { echo "usage: $0 step TARGET [MAKE ARGUMENTS...]" >&2; exit 2; }
    timed_run "$2" make "$2" JOBS=2 "${@:3}"
    ;;
*)
    echo "usage: $0 [cold|warm|both] | step TARGET [MAKE ARGUMENTS...]" >&2
    exit 2
    ;;
esac
