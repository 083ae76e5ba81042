#!/bin/sh
# Export of the peer benchmark study as CSV and as .xlsx, and the import of
# those files into a new study, timed side by side with R (data.table fwrite
# and fread; openxlsx, Debian r-cran-openxlsx, when installed) and GNU PSPP (SAVE TRANSLATE
# /TYPE=CSV, GET DATA /TYPE=TXT) in one run.
#
#   bench/importexport.sh [RECORDS] [ROUNDS]
#
# RECORDS (default 1000000) records are generated once into $BENCH_DATA
# (default /tmp/orvalis-bench-importexport); each tool runs ROUNDS times
# (default 3), and the median wall time, processor time and peak memory are
# printed. Every tool is pinned to one core. R's export reads each field as
# its type (its numbers are written R's way: 80 for 80.00); R's import keeps
# what it read as R's own data file (saveRDS, uncompressed), as Orvalis
# writes the study, and fread alone is shown apart. R_XLSX=0 leaves out
# openxlsx. Needs: the built bench_importexport (make), python3, pspp,
# Rscript with data.table, GNU time.
set -eu

records=${1:-1000000}
rounds=${2:-3}
data=${BENCH_DATA:-/tmp/orvalis-bench-importexport}
. "$(dirname "$0")/peer_study.sh"
. "$repo/bench/timing.sh"
tool=$repo/build/bench/bench_importexport
[ -x "$tool" ] || { echo "missing: $tool (run make first)" >&2; exit 1; }

cd "$data"
# The PSPP jobs: the layout of the study from its codebook.
python3 - "$data/Big.cod" > layout.sps <<'PY'
import sys
names = []
name = fmt = None
for line in open(sys.argv[1], encoding="cp1252"):
    k, _, v = line.partition("=")
    k, v = k.strip(), v.strip()
    if k == "Name": name = v
    elif k == "Format": fmt = v
    elif k == "StartingColumn":
        start = int(float(v)); width = int(float(fmt[1:].split(".")[0]))
        kind = "A%d" % width if fmt[0] == "A" else ("F%d.%s" % (width, fmt.split(".")[1]) if "." in fmt else "F%d" % width)
        names.append((name, start, width, kind))
print("DATA LIST FILE='data.dat' FIXED RECORDS=1 /")
print("\n".join("  %s %d-%d%s" % (n, s, s + w - 1, " (A)" if k[0] == "A" else ("" if "." not in k else " (%s)" % k.split(".")[1])) for n, s, w, k in names) + ".")
PY
{ cat layout.sps; echo "SAVE TRANSLATE /OUTFILE='pspp.csv' /TYPE=CSV /FIELDNAMES /REPLACE."; } > export.sps
python3 - "$data/Big.cod" > import.sps <<'PY'
import sys
vars = []
name = fmt = None
for line in open(sys.argv[1], encoding="cp1252"):
    k, _, v = line.partition("=")
    k, v = k.strip(), v.strip()
    if k == "Name": name = v
    elif k == "Format":
        fmt = v
        w = int(float(fmt[1:].split(".")[0]))
        vars.append("  %s %s" % (name, ("A%d" % w) if fmt[0] == "A" else "F%d.%s" % (w + 1, fmt.split(".")[1] if "." in fmt else "0")))
print("GET DATA /TYPE=TXT /FILE='orvalis.csv' /ARRANGEMENT=DELIMITED /DELCASE=LINE /FIRSTCASE=2 /DELIMITERS=',' /QUALIFIER='\"' /VARIABLES=")
print("\n".join(vars) + ".")
print("SAVE OUTFILE='pspp.sav'.")
PY
cat > peer.R <<'PY'
args <- commandArgs(trailingOnly = TRUE)
suppressMessages(library(data.table))
job <- args[1]
if (job == "export-csv") {
  # Each field read as its type (numbers as numbers, text as text less its
  # trailing blanks), as a researcher's table would hold the study.
  widths <- read.table("widths.tsv", sep = "\t", header = TRUE, stringsAsFactors = FALSE)
  d <- fread("data.dat", sep = "\n", header = FALSE, quote = "", strip.white = FALSE,
             colClasses = "character", showProgress = FALSE)[[1]]
  cols <- lapply(seq_len(nrow(widths)), function(i) {
    s <- substr(d, widths$start[i], widths$start[i] + widths$width[i] - 1)
    if (widths$text[i]) sub(" +$", "", s) else as.numeric(s)
  })
  names(cols) <- widths$name
  rm(d)
  dt <- as.data.table(cols)
  # fwrite's own time, beside the whole job's (which includes the cut).
  cat(system.time(fwrite(dt, "r.csv"))[["elapsed"]], "\n", file = "fwrite.seconds")
} else if (job == "import-csv") {
  # Read and kept as R's own data file, as the import writes the study's.
  dt <- fread("orvalis.csv", showProgress = FALSE)
  saveRDS(dt, "r_import.rds", compress = FALSE)
} else if (job == "read-csv") {
  dt <- fread("orvalis.csv", showProgress = FALSE)
  invisible(nrow(dt))
} else if (job == "export-xlsx") {
  dt <- fread("orvalis.csv")
  openxlsx::write.xlsx(dt, "r.xlsx")
} else if (job == "import-xlsx") {
  dt <- openxlsx::read.xlsx("orvalis.xlsx")
}
PY
python3 - "$data/Big.cod" > widths.tsv <<'PY'
import sys
print("name\tstart\twidth\ttext")
name = fmt = None
for line in open(sys.argv[1], encoding="cp1252"):
    k, _, v = line.partition("=")
    k, v = k.strip(), v.strip()
    if k == "Name": name = v
    elif k == "Format": fmt = v
    elif k == "StartingColumn": print("%s\t%d\t%d\t%s" % (name, int(float(v)), int(float(fmt[1:].split(".")[0])), "TRUE" if fmt[0] == "A" else "FALSE"))
PY

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for f in oe oi xe xi pe pi re rf ri rr rxe rxi; do : > $f.times; done
# R_XLSX=0 leaves openxlsx out (at 1,000,000 records it needs some GiB).
have_openxlsx=FALSE
[ "${R_XLSX:-1}" = 0 ] || have_openxlsx=$(Rscript -e 'cat(requireNamespace("openxlsx", quietly=TRUE))' 2>/dev/null || echo FALSE)
i=0
while [ "$i" -lt "$rounds" ]; do
    timed "$tool" export-csv "$data/Big.cod" "$data/Big.dat" "$data/orvalis.csv" >> oe.times
    timed "$tool" import-csv "$data/orvalis.csv" "$data/New.cod" "$data/New.dat" >> oi.times
    timed "$tool" export-xlsx "$data/Big.cod" "$data/Big.dat" "$data/orvalis.xlsx" >> xe.times
    timed "$tool" import-xlsx "$data/orvalis.xlsx" "$data/NewX.cod" "$data/NewX.dat" >> xi.times
    timed pspp export.sps >> pe.times
    timed pspp import.sps >> pi.times
    timed Rscript peer.R export-csv >> re.times
    cat fwrite.seconds >> rf.times
    timed Rscript peer.R import-csv >> ri.times
    timed Rscript peer.R read-csv >> rr.times
    [ "$have_openxlsx" = TRUE ] && timed Rscript peer.R export-xlsx >> rxe.times
    [ "$have_openxlsx" = TRUE ] && timed Rscript peer.R import-xlsx >> rxi.times
    i=$((i + 1))
done

echo
echo "Import and export, $records records ($(du -h Big.dat | cut -f1)), median of $rounds runs"
echo "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
printf "%-34s %9s %9s %9s\n" "job" "seconds" "cpu s" "peak MiB"
row() { [ -s "$2" ] && median "$2" | awk -v n="$1" '{printf "%-34s %9.2f %9.2f %9.1f\n", n, $1, $3, $2 / 1024}' || printf "%-34s %9s\n" "$1" "(not installed)"; }
row "Orvalis CSV export" oe.times
row "R data.table fwrite (typed cut)" re.times
sort -n rf.times | awk '{t[NR] = $1} END {printf "%-34s %9.2f\n", "  of which fwrite alone", t[int((NR + 1) / 2)]}'
row "GNU PSPP SAVE TRANSLATE /TYPE=CSV" pe.times
row "Orvalis CSV import (new study)" oi.times
row "R data.table fread + saveRDS" ri.times
row "R data.table fread alone" rr.times
row "GNU PSPP GET DATA /TYPE=TXT" pi.times
row "Orvalis .xlsx export" xe.times
row "R openxlsx write.xlsx" rxe.times
row "Orvalis .xlsx import (new study)" xi.times
row "R openxlsx read.xlsx" rxi.times
