#!/bin/sh
# The fair side-by-side run: every job of Orvalis, GNU PSPP and R over the
# peer benchmark study, each tool pinned to one core, each peer decoding only
# the fields its job uses, ROUNDS rounds with the tools taking turns; the
# medians go into one table, with Orvalis on all cores as a separate column
# and `cat` of the same file as the floor.
#
#   bench/fair.sh [RECORDS] [ROUNDS] [JOB...]
#
# RECORDS (default 1000000) records are generated once into $BENCH_DATA
# (default /tmp/orvalis-bench-fair) by the peer benchmark's generator (see
# peer_study.sh). ROUNDS defaults to 3. JOBs (default all): frequencies
# crosstabs descriptives breakdown anova ttest correlate regress stepwise
# factor pca logit probit banners discriminant canonical aggregate datapass sort
# csv-export csv-import csv-read. BENCH_CORE (default 1) is the core the
# one-core runs are pinned to (taskset). The table is printed and written to
# $BENCH_DATA/fair.txt.
#
# Jobs a peer lacks show "-" (GNU PSPP has no PROBIT, DISCRIMINANT or
# CANONICAL).
# The aggregation reads the study sorted on Q01 (GNU sort, once). The data
# pass and SORT are bench_datapass's jobs over its own study of RECORDS
# records (226 bytes each, in $BENCH_DATA/datapass) beside the peer
# benchmark's datapass_min.sps, datapass_sort.sps and datapass.R. The CSV
# jobs use the study exported by Orvalis once (orvalis.csv): csv-export
# writes it (PSPP SAVE TRANSLATE, R fwrite of the fields read as their
# types); csv-import makes a study of it (PSPP GET DATA and SAVE, R fread
# and saveRDS: each tool writes its own data file); csv-read is the same
# Orvalis import beside peers that only read the file (PSPP GET DATA,
# R fread).
# Needs: the built orvalis-run, bench_aggregate, bench_datapass and
# bench_importexport (make), python3, pspp, Rscript (data.table when
# installed, base R otherwise; MASS for DISCRIMINANT), GNU time, GNU sort,
# taskset. Paths ($BENCH_DATA, the repository) must hold no blanks.
set -eu

records=${1:-1000000}
rounds=${2:-3}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
jobs=${*:-frequencies crosstabs descriptives breakdown anova ttest correlate regress stepwise factor pca logit probit \
    banners discriminant canonical aggregate datapass sort csv-export csv-import csv-read}
core=${BENCH_CORE:-1}
data=${BENCH_DATA:-/tmp/orvalis-bench-fair}
. "$(dirname "$0")/peer_study.sh"
. "$repo/bench/timing.sh"
export BENCH_CORE="$core"
case "$data$repo" in *" "*) echo "paths with blanks are not supported: $data $repo" >&2; exit 1 ;; esac
tools=$repo/build/bench

q_all="q01 q02 q03 q04 q05 q06 q07 q08 q09 q10 q11 q12 q13 q14 q15 q16 q17 q18 q19 q20 q21 q22 q23 q24 q25 q26 q27 q28 q29 q30"
n_all="n01 n02 n03 n04 n05 n06 n07 n08"

# job NAME: writes NAME.pro and NAME.sps into $data and sets `title`.
job() {
    pro=$data/$1.pro
    sps=$data/$1.sps
    # What each tool runs (Orvalis as $orvalis plus the document's name),
    # and the file `cat` reads; the jobs below change what differs.
    orvalis="$runner -o $data/$1-"
    orvalis_tail=".rtf $pro"
    pspp_run="pspp $sps -o $1.pspp.txt"
    r_run="Rscript $repo/bench/fair_peer.R $1 data.dat"
    cat_file=data.dat
    case $1 in
    frequencies)
        title="FREQUENCIES of 30 variables"
        printf 'STUDY Big\nOPTIONS TF=A PN=Y CP=Y CC=D\nFREQUENCIES %s\n..\n' "$(echo "$q_all" | tr a-z A-Z)" > "$pro"
        { data_list $q_all; echo "FREQUENCIES /VARIABLES=q01 TO q30 /STATISTICS=NONE."; } > "$sps" ;;
    crosstabs)
        title="CROSSTABS, 10 tables"
        printf 'STUDY Big\nOPTIONS CC=D PF=N ST=N\nCROSSTABS Q01 Q02 BY Q11 Q12 Q19 Q25 Q30\n..\n' > "$pro"
        { data_list q01 q02 q11 q12 q19 q25 q30; echo "CROSSTABS /TABLES=q01 q02 BY q11 q12 q19 q25 q30."; } > "$sps" ;;
    descriptives)
        title="DESCRIPTIVE of 8 variables"
        printf 'STUDY Big\nTITLE Numeric variables\nOPTIONS OA=Y ST=(NC ME US MI MA) DP=2\nDESCRIPTIVE N01-N08\n..\n' > "$pro"
        { data_list $n_all; echo "DESCRIPTIVES n01 TO n08."; } > "$sps" ;;
    breakdown)
        title="BREAKDOWN, 8 by 3"
        printf 'STUDY Big\nTITLE Numeric variables by (#)\nOPTIONS DP=2 L1=100 LW=2 CS=.1 LJ=R\nBREAKDOWN N01-N08 BY Q01 Q02 Q03\n..\n' > "$pro"
        { data_list q01 q02 q03 $n_all
          echo "MEANS TABLES=n01 TO n08 BY q01 /n01 TO n08 BY q02 /n01 TO n08 BY q03 /CELLS=COUNT MEAN STDDEV."; } > "$sps" ;;
    anova)
        title="ANOVA, two factors"
        printf 'STUDY Big\nTITLE Score by two factors\nOPTIONS DS=Y CC=D CF=.05 CT=.05 DP=2 F1=F F2=F\nANOVA (4) N07 (Q01) (Q02)\n..\n' > "$pro"
        { data_list q01 q02 n07; echo "GLM n07 BY q01 q02."; } > "$sps" ;;
    ttest)
        title="TTEST, 8 variables"
        printf 'STUDY Big\nTITLE Numeric variables by Q01\nOPTIONS DP=2 LJ=R\nTTEST N01-N08 BY Q01 = (1)(2)\n..\n' > "$pro"
        { data_list q01 $n_all; echo "T-TEST GROUPS=q01(1,2) /VARIABLES=n01 TO n08."; } > "$sps" ;;
    correlate)
        title="CORRELATE, 8 variables"
        printf 'STUDY Big\nTITLE Numeric variables\nOPTIONS SC=Y CC=Y NC=Y PR=Y DP=3\nCORRELATE N01-N08\n..\n' > "$pro"
        { data_list $n_all; echo "CORRELATIONS /VARIABLES=n01 TO n08 /PRINT=TWOTAIL NOSIG /MISSING=PAIRWISE."; } > "$sps" ;;
    regress)
        title="REGRESS N02 on N01"
        printf 'STUDY Big\nTITLE N02 on N01\nOPTIONS TX=H TY=H ST=Y DP=4 CL=95\nREGRESS N02 N01\n..\n' > "$pro"
        { data_list n01 n02; echo "REGRESSION /VARIABLES=n01 /DEPENDENT=n02 /STATISTICS=COEFF R ANOVA."; } > "$sps" ;;
    stepwise)
        title="STEPWISE N01 on 7"
        printf 'STUDY Big\nTITLE N01 on N02 to N08\nOPTIONS FE=4 FR=3.9 SL=100 DP=4 CL=95 PS=Y ST=Y RS=Y RC=Y\nSTEPWISE N01 N02 N03 N04 N05 N06 N07 N08\n..\n' > "$pro"
        { data_list $n_all
          echo "REGRESSION /VARIABLES=n02 n03 n04 n05 n06 n07 n08 /DEPENDENT=n01 /STATISTICS=COEFF R ANOVA."; } > "$sps" ;;
    factor)
        title="FACTOR, 2 factors"
        printf 'STUDY Big\nTITLE Structure of the numeric variables\nOPTIONS DS=Y PC=Y TY=V DI=1 EX=1 NF=2 IT=1000 TL=.00001 RF=.1 DP=3\nFACTOR N01 N02 N03 N04 N05 N06 N07 N08\n..\n' > "$pro"
        { data_list $n_all; echo "FACTOR /VARIABLES=n01 TO n08 /EXTRACTION=PC /CRITERIA=FACTORS(2) /ROTATION=VARIMAX."; } > "$sps" ;;
    pca)
        title="PCA of 8 variables"
        printf 'STUDY Big\nTITLE Principal components of N01-N08\nOPTIONS PC=A DP=4\nPCA N01 N02 N03 N04 N05 N06 N07 N08\n..\n' > "$pro"
        { data_list $n_all; echo "FACTOR /VARIABLES=n01 TO n08 /EXTRACTION=PC /PRINT=INITIAL EXTRACTION."; } > "$sps" ;;
    logit)
        title="LOGIT, 8 predictors"
        printf 'STUDY Big\nTITLE Logistic regression of Q01 in 1-3\nNEW (N1) HIGH\nCOMPUTE HIGH = Q01\nRECODE HIGH (1-3=1)(4-9=0)\nOPTIONS DP=4 CT=Y\nLOGIT HIGH N01 N02 N03 N04 N05 N06 N07 N08\n..\n' > "$pro"
        { data_list q01 $n_all
          echo "RECODE q01 (1 thru 3=1) (4 thru 9=0) INTO high."
          echo "LOGISTIC REGRESSION high WITH n01 n02 n03 n04 n05 n06 n07 n08."; } > "$sps" ;;
    probit)
        title="PROBIT, 8 predictors"
        printf 'STUDY Big\nTITLE Probit regression of Q01 in 1-3\nNEW (N1) HIGH\nCOMPUTE HIGH = Q01\nRECODE HIGH (1-3=1)(4-9=0)\nOPTIONS DP=4 CT=Y\nPROBIT HIGH N01 N02 N03 N04 N05 N06 N07 N08\n..\n' > "$pro"
        pspp_run= ;;
    banners)
        title="BANNERS, 10 by 5"
        printf 'STUDY Big\nOPTIONS CC=D PF=NC ST=P C1=.05 C2=.01 ZR=Y ZC=Y CO=Y\nBANNERS %s BY Q11 Q12 Q13 Q19 Q20\n..\n' \
            "Q01 Q02 Q03 Q04 Q05 Q06 Q07 Q08 Q09 Q10" > "$pro"
        { data_list q01 q02 q03 q04 q05 q06 q07 q08 q09 q10 q11 q12 q13 q19 q20
          echo "CROSSTABS /TABLES=q01 TO q10 BY q11 q12 q13 q19 q20 /CELLS=COUNT."; } > "$sps" ;;
    discriminant)
        title="DISCRIMINANT, 3 groups by 8"
        printf 'STUDY Groups\nTITLE Groups of q01 by the numeric variables\nOPTIONS FO=8 CO=Y CM=Y CV=Y GM=Y DP=3\nDISCRIMINANT Q01 %s\n..\n' \
            "N01 N02 N03 N04 N05 N06 N07 N08" > "$pro"
        pspp_run= ;;
    canonical)
        title="CANONICAL, 4 with 4"
        printf 'STUDY Big\nTITLE Canonical correlation of N01-N04 with N05-N08\nOPTIONS DS=Y RS=Y CT=Y CL=Y RT=Y RF=Y DP=4\nCANONICAL N01 N02 N03 N04 WITH N05 N06 N07 N08\n..\n' > "$pro"
        pspp_run= ;;
    aggregate)
        title="Aggregation of 8 by Q01"
        orvalis="$tools/bench_aggregate Big.cod sorted.dat Aggregated"
        orvalis_tail=
        { DATA_FILE=sorted.dat data_list q01 $n_all
          echo "AGGREGATE OUTFILE='pspp_aggregate.sav' /PRESORTED /BREAK=q01"
          echo "  /m1 TO m8 = MEAN(n01 TO n08) /s1 TO s8 = SD(n01 TO n08)"
          echo "  /lo1 TO lo8 = MIN(n01 TO n08) /hi1 TO hi8 = MAX(n01 TO n08)."; } > "$sps"
        r_run="Rscript $repo/bench/fair_peer.R aggregate sorted.dat"
        cat_file=sorted.dat ;;
    datapass)
        title="Data pass (RECODE, COMPUTE, IF)"
        orvalis="$tools/bench_datapass $data/datapass $records --job pass"
        orvalis_tail=
        sed "s|'Big.dat'|'datapass/Big.dat'|; s|'out/|'datapass/out/|" "$peer/datapass_min.sps" > "$sps"
        r_run="Rscript $peer/datapass.R pass datapass/Big.dat datapass/out/r-pass.dat min"
        cat_file=datapass/Big.dat ;;
    sort)
        title="SORT by 2 keys"
        orvalis="$tools/bench_datapass $data/datapass $records --job sort"
        orvalis_tail=
        sed "s|'Big.dat'|'datapass/Big.dat'|; s|'out/|'datapass/out/|" "$peer/datapass_sort.sps" > "$sps"
        r_run="Rscript $peer/datapass.R sort datapass/Big.dat datapass/out/r-sort.dat"
        cat_file=datapass/Big.dat ;;
    csv-export)
        title="CSV export"
        orvalis="$tools/bench_importexport export-csv $data/Big.cod $data/Big.dat $data/export"
        orvalis_tail=.csv
        { data_list $q_all $n_all s01 s02
          echo "SAVE TRANSLATE /OUTFILE='pspp.csv' /TYPE=CSV /FIELDNAMES /REPLACE."; } > "$sps" ;;
    csv-import | csv-read)
        orvalis="$tools/bench_importexport import-csv $data/orvalis.csv $data/New"
        orvalis_tail=".cod $data/New.dat"
        { echo "GET DATA /TYPE=TXT /FILE='orvalis.csv' /ARRANGEMENT=DELIMITED /DELCASE=LINE /FIRSTCASE=2"
          echo "  /DELIMITERS=',' /QUALIFIER='\"' /VARIABLES="
          awk 'NR > 1 { w = $3 - $2 + 1; printf "  %s %s\n", $1, ($4 == "str") ? "A" w : "F" (w + 1) "." (($4 == "num") ? 2 : 0) }' \
              "$peer/layout.tsv" | sed '$s/$/./'
          if [ "$1" = csv-import ]; then echo "SAVE OUTFILE='pspp.sav'."; else echo "EXECUTE."; fi; } > "$sps"
        r_run="Rscript $repo/bench/fair_peer.R $1 orvalis.csv"
        cat_file=orvalis.csv
        if [ "$1" = csv-import ]; then
            title="CSV import (each writes its data)"
        else
            title="CSV import; peers only read"
        fi ;;
    *) echo "unknown job: $1" >&2; exit 1 ;;
    esac
}

cd "$data"
export ORVALIS_HOME="$data/home" QT_QPA_PLATFORM=offscreen
# What some jobs read, made once: the study Groups (q01 labelled 1-3 only),
# the study sorted on Q01, bench_datapass's study, and the study as CSV.
for j in $jobs; do
    case $j in
    aggregate | datapass | sort | csv-*) [ -x "$tools/bench_importexport" ] && [ -x "$tools/bench_aggregate" ] &&
        [ -x "$tools/bench_datapass" ] || { echo "missing: the bench programs in $tools (run make first)" >&2; exit 1; } ;;
    esac
done
case " $jobs " in *" discriminant "*)
    sed 's/^Response = 1=Strongly disagree.*$/Response = 1=Low^^2=Middle^^3=High^^\r/' Big.cod > Groups.cod
    ln -sf Big.dat Groups.dat ;;
esac
case " $jobs " in *" aggregate "*)
    if [ ! -f sorted.dat ] || [ sorted.dat -ot Big.dat ]; then
        LC_ALL=C sort -s -t'|' -k1.1,1.1 Big.dat > sorted.dat
    fi ;;
esac
case " $jobs " in *" datapass "* | *" sort "*)
    mkdir -p datapass/out
    "$tools/bench_datapass" "$data/datapass" "$records" --job pass > /dev/null ;;
esac
case " $jobs " in *" csv-"*)
    "$tools/bench_importexport" export-csv "$data/Big.cod" "$data/Big.dat" "$data/orvalis.csv" > /dev/null ;;
esac
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for j in $jobs; do
    job "$j"
    for t in cat one all pspp r; do : > "$j.$t.times"; done
done
# A warm page cache for everyone.
for j in $jobs; do
    job "$j"
    cat "$cat_file" > /dev/null
done
i=0
while [ "$i" -lt "$rounds" ]; do
    for j in $jobs; do
        job "$j"
        timed sh -c "cat $cat_file > /dev/null" >> "$j.cat.times"
        timed $orvalis${orvalis_tail:+1$orvalis_tail} >> "$j.one.times"
        timed_all_cores $orvalis${orvalis_tail:+n$orvalis_tail} >> "$j.all.times"
        [ -z "$pspp_run" ] || timed $pspp_run >> "$j.pspp.times"
        timed $r_run >> "$j.r.times"
    done
    i=$((i + 1))
done

r_reader=base
Rscript -e 'quit(status = !requireNamespace("data.table", quietly = TRUE))' 2>/dev/null && r_reader=data.table
{
    echo "$records records ($(wc -c < data.dat) bytes), median of $rounds rounds; one-core runs pinned to core $core"
    echo "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors); R reads with $r_reader"
    echo
    printf '| %-34s | %8s | %8s | %8s | %9s | %8s | %8s | %8s | %7s | %7s | %9s |\n' job "cat s" "Orvalis" "MiB" \
        "all cores" "PSPP s" "MiB" "R s" "PSPP/O" "R/O" "O/cat"
    printf '|%s|\n' "---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:"
    for j in $jobs; do
        job "$j"
        echo "$title|$(median "$j.cat.times")|$(median "$j.one.times")|$(median "$j.all.times")|$([ -s "$j.pspp.times" ] && median "$j.pspp.times")|$(median "$j.r.times")"
    done | awk -F'|' '
    function cell(v, f) { return v == "" ? "-" : sprintf(f, v) }
    function ratio(a, b) { return (a == "" || b == "" || b <= 0) ? "-" : sprintf("%.1fx", a / b) }
    {
        split($2, c, " "); split($3, o, " "); split($4, a, " "); split($5, p, " "); split($6, r, " ")
        printf "| %-34s | %8.3f | %8.2f | %8.1f | %9.2f | %8s | %8s | %8.2f | %7s | %7s | %9s |\n",
            $1, c[1], o[1], o[2] / 1024, a[1], cell(p[1], "%.2f"), (p[1] == "" ? "-" : sprintf("%.1f", p[2] / 1024)),
            r[1], ratio(p[1], o[1]), ratio(r[1], o[1]), ratio(o[1], c[1])
    }'
    echo
    echo "Orvalis: orvalis-run (or the bench program of the job) pinned to one core, MiB its peak;"
    echo "all cores: the same run unpinned. PSPP and R: pinned to the same core, reading only the"
    echo "fields of the job; \"-\": the peer has no such procedure. O/cat: Orvalis over cat of the job's file."
} | tee "$data/fair.txt"
