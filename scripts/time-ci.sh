#!/usr/bin/env bash
# Times .ci/run on two cores from clean clones of the committed tree, as CI
# runs it: first cold (an empty compiler cache), then warm (a second clone in
# another folder, served by the cache the first run filled).
#
#   scripts/time-ci.sh [cold|warm|both]     (default both)
#
# CORES picks the processors (default 0,1); KEEP=1 keeps the work folder.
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

timed_run() {
    local name=$1 clone="$work/checkout"
    [ "${FOLDERS:-same}" = same ] || clone="$work/$1"
    git clone -q "$repo" "$clone"
    local start
    start=$(date +%s)
    if ! (cd "$clone" && taskset -c "$cores" .ci/run) >"$work/$name.log" 2>&1; then
        echo "$name: .ci/run failed after $(($(date +%s) - start)) s; the end of its log:"
        tail -n 30 "$work/$name.log"
        exit 1
    fi
    local seconds=$(($(date +%s) - start))
    echo "$name: $seconds s ($((seconds / 60)) min $((seconds % 60)) s) on cores $cores"
    grep -E 'tests passed|Hits:|Misses:' "$work/$name.log" | sed 's/^/    /' || true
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
*)
    echo "usage: $0 [cold|warm|both]" >&2
    exit 2
    ;;
esac
