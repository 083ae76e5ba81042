# Timing helpers of the bench scripts (sourced): `timed` and `median` write
# their scratch files and read run lists in "$data".

command -v taskset >/dev/null || { echo "missing: taskset" >&2; exit 1; }

# One timed run pinned to one core (BENCH_CORE, default 1), so that Orvalis'
# counting threads get no more processor than the peers: "seconds peak-KiB
# processor-seconds" on stdout.
timed() {
    timed_all_cores taskset -c "${BENCH_CORE:-1}" "$@"
}

# The same unpinned: Orvalis on every core, shown apart from the one-core figures.
timed_all_cores() {
    /usr/bin/time -f "%e %M %U %S" -o "$data/time.txt" "$@" > "$data/out.txt" 2>&1 || {
        echo "failed: $*" >&2
        cat "$data/out.txt" >&2
        exit 1
    }
    awk '{printf "%s %s %.2f\n", $1, $2, $3 + $4}' "$data/time.txt"
}

# "wall-median peak-KiB processor-median" of the runs listed in file $1.
median() {
    sort -n -k1,1 "$1" | awk '{t[NR] = $1; if ($2 > m) m = $2} END {printf "%s %d ", t[int((NR + 1) / 2)], m}'
    sort -n -k3,3 "$1" | awk '{c[NR] = $3} END {printf "%s", c[int((NR + 1) / 2)]}'
}
