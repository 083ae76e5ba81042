# Sourced by the benchmarks that run beside GNU PSPP and R, after they set
# `records` and `data`: finds the peer benchmark folder (PEER_BENCH, or the
# shared bench folder beside the repository or beside its parent folder),
# checks the tools and the built runner, and generates the study of RECORDS
# records into DATA once; the PSPP and R jobs read it as data.dat.
repo=$(cd "$(dirname "$0")/.." && pwd)
peer=${PEER_BENCH:-$repo/../shared/bench}
# A worktree one folder further down finds it one level up.
[ -n "${PEER_BENCH:-}" ] || [ -f "$peer/gen_study.py" ] || peer=$repo/../../shared/bench
runner=$repo/build/apps/orvalis-run

for tool in python3 pspp Rscript /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$runner" ] || { echo "missing: $runner (run make first)" >&2; exit 1; }
[ -f "$peer/gen_study.py" ] || { echo "missing: $peer/gen_study.py (set PEER_BENCH)" >&2; exit 1; }

mkdir -p "$data"
if [ ! -f "$data/Big.dat" ] || [ "$(cat "$data/records" 2>/dev/null)" != "$records" ]; then
    echo "Generating $records records in $data ..."
    python3 "$peer/gen_study.py" "$records" "$data/Big.dat"
    python3 "$peer/gen_study.py" --codebook "$data/Big.cod"
    echo "$records" > "$data/records"
fi
if [ ! -e "$data/data.dat" ] || [ -L "$data/data.dat" ]; then
    ln -sf Big.dat "$data/data.dat"
fi

# A GNU PSPP DATA LIST of only the named fields (lower case, from the
# generator's layout) over FILE (default data.dat), so that PSPP decodes no
# more than the job uses:  DATA_FILE=sorted.dat data_list q01 n01 ...
data_list() {
    awk -v want=" $* " -v file="${DATA_FILE:-data.dat}" 'NR > 1 && index(want, " " $1 " ") {
        f = f " " $1 " " $2 (($3 > $2) ? "-" $3 : "") (($4 == "num") ? " (2)" : "")
    } END { print "DATA LIST FIXED FILE='"'"'" file "'"'"' RECORDS=1 /" f "." }' "$peer/layout.tsv"
}
