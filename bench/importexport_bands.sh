#!/bin/sh
# Peak memory and time of importing out-of-order workbooks (made by
# importexport/out_of_order_workbooks.py), one import at a time:
#
#   bench/importexport_bands.sh [BENCH_PROGRAM] [FOLDER]
#
# BENCH_PROGRAM defaults to build/bench/bench_importexport, FOLDER to
# /tmp/orvalis-bench-bands. Each line: workbook, elapsed seconds, peak
# resident KiB (GNU time), the import's message.
set -e
here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$here/../build/bench/bench_importexport}
folder=${2:-/tmp/orvalis-bench-bands}
[ -f "$folder/grid-in-order.xlsx" ] || python3 "$here/importexport/out_of_order_workbooks.py" "$folder"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for book in long-values-20000 long-values-60000 grid-in-order grid-reversed; do
    out=$(mktemp -d)
    /usr/bin/time -f '%e %M' -o "$out/time" "$program" import-xlsx "$folder/$book.xlsx" "$out/n.cod" "$out/n.dat" \
        >"$out/message" 2>&1 || true
    echo "$book $(cat "$out/time") $(head -1 "$out/message")"
    rm -rf "$out"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
